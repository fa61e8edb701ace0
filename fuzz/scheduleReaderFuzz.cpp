// Reads arbitrary bytes as the schedule file, through the channels as the program loads it, and
// checks every record against a plain model of the cutting rule: the same values in the same
// order, and the same error where the reads stop (62 at the end of data, which stays met; 14 for
// a record longer than a text holds).
//
// Each input is written as TARNWICK.CFG into a temporary folder of this process, mapped as the
// current drive C:. Errors are expected: the reads run under a handler that records the error
// and leaves the reads at once.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/drives.hpp"

namespace {

// A record may take this much of the file (blanks skipped, NULs and LFs dropped) before the read
// gives up; the model leaves that limit out, so longer inputs are not tried.
constexpr std::size_t longestStretch = 1 << 20;

std::string folder;
std::string filePath;

void fail(const char* what, std::size_t read) {
  std::fprintf(stderr, "fault: schedule reader: %s (read %zu)\n", what, read + 1);
  std::abort();
}

// The fuzzer's own set-up failed: no fault of the reader.
void cannot(const char* what) {
  std::fprintf(stderr, "schedule reader: cannot %s\n", what);
  std::exit(2);
}

void removeFolder() {
  unlink(filePath.c_str());
  rmdir(folder.c_str());
}

// Runs the body with no handler, so that its first error ends it with the fatal report; the
// error it raised, 0 when none.
template <class Body>
int errorOf(Body&& body) {
  startErrorTrap();
  int error = 0;
  try {
    body();
  } catch (const ProgramEnd& end) {
    error = end.code;
  }
  startErrorTrap();
  return error;
}

// The cutting rule, written out plainly on the file's data. NULs are dropped from what a record
// holds; where the rule looks for a byte (the blanks before a record, its first byte, what
// follows a closing quote, the LF behind a CR) a NUL is a byte like any other.

struct ModelReads {
  std::vector<std::string> values;
  int error = 0;
};

std::string scanValue(const std::string& cut) {
  std::size_t start = cut.find_first_not_of(" \t\n");
  if (start == std::string::npos) return {};
  if (cut[start] == '"') {
    std::size_t closing = cut.find('"', start + 1);
    return cut.substr(start + 1,
                      closing == std::string::npos ? std::string::npos : closing - start - 1);
  }
  std::string value = cut.substr(start, cut.find(',', start) - start);
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

std::string withoutNuls(std::string_view bytes) {
  std::string kept;
  for (char c : bytes) {
    if (c != 0) kept += c;
  }
  return kept;
}

ModelReads modelReads(std::string_view file) {
  std::string data(file.substr(0, file.find('\x1a')));
  ModelReads result;
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < data.size() && data[at] == ' ') ++at;
  };
  auto takeLineEnd = [&] {
    ++at;
    if (at < data.size() && data[at] == '\n') ++at;
  };
  for (;;) {
    skipBlanks();
    if (at == data.size()) {
      result.error = 62;
      return result;
    }
    std::string cut;
    std::size_t collected = 0;
    if (data[at] == '"') {
      std::size_t closing = data.find('"', at + 1);
      std::size_t end = closing == std::string::npos ? data.size() : closing;
      cut = withoutNuls(std::string_view(data).substr(at, end - at));
      collected = cut.size() - 1;
      at = end;
      if (closing != std::string::npos) {
        ++at;
        skipBlanks();
        if (at < data.size() && data[at] == ',') {
          ++at;
        } else if (at < data.size() && data[at] == '\r') {
          takeLineEnd();
        }
      }
    } else {
      // The record ends at a comma, or at a CR that does not follow one of its own LFs (NULs in
      // between are dropped, so they do not count). Every LF in it is dropped, and so is every
      // CR left in it (each follows an LF).
      auto followsLineFeed = [&](std::size_t i) {
        while (i > at && data[i - 1] == 0) --i;
        return i > at && data[i - 1] == '\n';
      };
      auto endsRecord = [&](std::size_t i) {
        return data[i] == ',' || (data[i] == '\r' && !followsLineFeed(i));
      };
      std::size_t end = at;
      while (end < data.size() && !endsRecord(end)) ++end;
      for (std::size_t i = at; i < end; ++i) {
        if (data[i] != '\n' && data[i] != '\r' && data[i] != 0) cut += data[i];
      }
      collected = cut.size();
      if (end == data.size()) {
        at = end;
      } else if (data[end] == ',') {
        at = end + 1;
      } else {
        at = end;
        takeLineEnd();
      }
    }
    if (collected > 32767) {
      result.error = 14;
      return result;
    }
    result.values.push_back(scanValue(cut));
  }
}

void writeInput(const std::uint8_t* data, std::size_t size) {
  int file = open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) cannot("write the input file");
  for (std::size_t done = 0; done < size;) {
    ssize_t wrote = write(file, data + done, size - done);
    if (wrote <= 0) cannot("write the input file");
    done += static_cast<std::size_t>(wrote);
  }
  close(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarnwick-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) cannot("make the temporary folder");
  char resolved[PATH_MAX];
  if (realpath(pattern.c_str(), resolved) == nullptr) cannot("resolve the temporary folder");
  folder = resolved;
  filePath = folder + "/TARNWICK.CFG";
  std::atexit(removeFolder);
  DriveTable table;
  table.hostRoot[2] = folder;
  table.currentDrive = 2;
  setDrives(table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= longestStretch) return 0;
  writeInput(data, size);
  ModelReads expected = modelReads({reinterpret_cast<const char*>(data), size});

  std::vector<Text> values;
  int error = errorOf([&] {
    openForReading(1, "tarnwick.cfg");
    // Every read that succeeds takes at least one byte of the file.
    while (values.size() <= size) values.push_back(readTextValue(1));
  });
  if (error == 0) fail("the reads never end", values.size());
  for (std::size_t read = 0; read < values.size(); ++read) {
    if (values[read].size() > maxTextLength) fail("a record longer than a text", read);
    if (read >= expected.values.size()) fail("a record where the model has none", read);
    if (values[read] != expected.values[read]) fail("a record other than the model's", read);
  }
  if (values.size() < expected.values.size())
    fail("the reads stop before the model's", values.size());
  if (error != expected.error)
    fail("the reads stop with another error than the model's", values.size());
  // The end of data, once met, stays met.
  if (error == 62 && errorOf([] { readTextValue(1); }) != 62) {
    fail("a read after the end of data", values.size() + 1);
  }
  if (errorOf([] { closeChannel(1); }) != 0) fail("the close fails", values.size());
  return 0;
}
