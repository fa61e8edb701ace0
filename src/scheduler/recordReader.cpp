// The reading of records from a file: the next value cut out of the bytes, a piece at a time,
// with quotes, commas, line ends and the end-of-file mark treated as DOS's line input treats them;
// and the line that saves a field so that it reads back the same.

#include "scheduler/recordReader.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/runtimeError.hpp"
#include "system/hostError.hpp"

namespace {

constexpr std::size_t pieceSize = 4096;
// Blanks skipped, NULs and line feeds dropped: a record never takes more of the file than this,
// so that no file, however large or odd, keeps a read going for long.
constexpr std::size_t longestStretch = 1 << 20;

constexpr unsigned char blank = 32;
constexpr unsigned char quote = 34;
constexpr unsigned char comma = 44;
constexpr unsigned char carriageReturn = 13;
constexpr unsigned char lineFeed = 10;
constexpr unsigned char endOfFileMark = 26;

struct Cutter {
  ReadBuffer& input;
  std::size_t taken = 0;

  bool refill() {
    if (input.bytes.size() < pieceSize) input.bytes.resize(pieceSize);
    for (;;) {
      ssize_t got = read(input.file, input.bytes.data(), input.bytes.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throwHostError(HostAction::dataRead);
      input.position = 0;
      input.length = static_cast<std::size_t>(got);
      return got > 0;
    }
  }

  // The next byte of data, a NUL too; none at the end of data.
  std::optional<unsigned char> peekByte() {
    if (input.endOfData) return std::nullopt;
    if (input.position == input.length && !refill()) {
      input.endOfData = true;
      return std::nullopt;
    }
    auto byte = static_cast<unsigned char>(input.bytes[input.position]);
    if (byte == endOfFileMark) {
      input.endOfData = true;
      return std::nullopt;
    }
    return byte;
  }

  // The next byte of data inside a record, where NULs are dropped; none at the end of data.
  std::optional<unsigned char> peek() {
    for (std::optional<unsigned char> next = peekByte(); next; next = peekByte()) {
      if (*next != 0) return next;
      take();
    }
    return std::nullopt;
  }

  void take() {
    ++input.position;
    if (++taken > longestStretch) throwError(outOfStringSpace);
  }

  // Takes the next byte if it is the wanted one, a NUL being no byte to skip here: what ends a
  // record (a blank behind a closing quote, a comma, a CR and the LF right behind it) is looked
  // for as the file holds it, so that a NUL there is left to begin the next record.
  bool takeIf(unsigned char wanted) {
    if (peekByte() != wanted) return false;
    take();
    return true;
  }

  void collect(Text& record, unsigned char byte) {
    if (record.size() == maxTextLength) throwError(outOfStringSpace);
    record += static_cast<char>(byte);
  }

  // A record in double quotes: everything up to the next quote; behind it, blanks, then a
  // comma or a line end is taken, and any other byte starts the next record.
  Text quotedRecord() {
    Text record;
    for (std::optional<unsigned char> next = peek(); next; next = peek()) {
      take();
      if (*next == quote) {
        while (takeIf(blank)) {}
        if (!takeIf(comma) && takeIf(carriageReturn)) takeIf(lineFeed);
        break;
      }
      collect(record, *next);
    }
    return record;
  }

  // Any other record: up to a comma or a line end. Line feeds are dropped, and so is a CR that
  // follows them, so that only CR LF or a CR alone ends a line.
  Text plainRecord() {
    Text record;
    bool afterLineFeed = false;
    for (std::optional<unsigned char> next = peek(); next; next = peek()) {
      take();
      if (*next == comma) break;
      if (*next == lineFeed) {
        afterLineFeed = true;
        continue;
      }
      if (*next == carriageReturn) {
        if (afterLineFeed) {
          afterLineFeed = false;
          continue;
        }
        takeIf(lineFeed);
        break;
      }
      afterLineFeed = false;
      collect(record, *next);
    }
    return record;
  }
};

}  // namespace

Text readRecord(ReadBuffer& input) {
  Cutter cutter{input};
  // Only blanks are skipped: a NUL here begins a record that is not a quoted one.
  while (cutter.takeIf(blank)) {}
  std::optional<unsigned char> first = cutter.peekByte();
  if (!first) throwError(inputPastEndOfFile);
  Text cut;
  if (*first == quote) {
    cutter.take();
    cut = cutter.quotedRecord();
    cut.insert(cut.begin(), '"');
  } else {
    cut = cutter.plainRecord();
  }
  return scanTextValue(cut).value;
}

Text savedField(const Text& field) {
  bool readsBackPlainly =
      field.find_first_of(",\r\n") == Text::npos &&
      (field.empty() || (field.front() != ' ' && field.front() != '\t' && field.back() != ' '));
  if (readsBackPlainly || field.find('"') != Text::npos) return field;
  // Built directly rather than joined: a field of full length still gets its quotes.
  return "\"" + field + "\"";
}
