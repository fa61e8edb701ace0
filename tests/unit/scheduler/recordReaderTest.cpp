/*
 * Checks how a file's bytes are cut into records, and what reading does at the end of the data.
 * Each table case writes its bytes to a scratch file, reads values through channel 1 until an
 * error comes, and compares both the values and that error. Further tests show that a channel that
 * has met its end stays there, and that a huge file is not read ahead without bound.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scheduler/scheduleFile.hpp"
#include "support/drivesFixture.hpp"
#include "support/raisedError.hpp"

namespace {

struct ReadCase {
  const char* title;
  std::string bytes;
  std::vector<Text> values;
  int errorAfter;  // the error of the read after the last value
};

class RecordReading : public ScratchDrives {
 protected:
  // The values that reads of a file with these bytes give, and the error that ends them.
  std::pair<std::vector<Text>, int> readAll(const std::string& bytes) {
    writeFileBytes(host("c/TARNWICK.CFG"), bytes);
    std::vector<Text> values;
    int error = errorRaisedBy([&] {
      openForReading(1, "tarnwick.cfg");
      // Twenty reads are more than a case has values, so the error ends the loop; the values read
      // before it are kept, because the vector lies outside the lambda.
      for (int read = 0; read < 20; ++read) values.push_back(readTextValue(1));
    });
    // The error leaves the loop before a close, so the channel is closed here for the next case to
    // open it again.
    closeChannel(1);
    return {values, error};
  }
};

TEST_F(RecordReading, CutsRecordsByteForByte) {
  using namespace std::string_literals;
  // The length is given because a plain C string would end at the first NUL. The 18 bytes are
  // three lines, which read as "ab", "" and "q" once the NULs are dropped.
  const std::string nulls("a\0b\r\n\0\0\r\n\0 \0\"q\0\"\r\n", 18);
  // Error 62 is a read past the end, 14 a record that grows too long. A lone LF is dropped and
  // ends nothing, so two runs of 20000 characters with an LF between them make one record of
  // 40000, over the limit of 32767. Dropped bytes do not count without bound either: two megabytes
  // of NULs before a single x also give 14.
  const ReadCase cases[] = {
      {"three lines", "13:30:30\r\ntelix\r\nC:\\telix\r\n", {"13:30:30", "telix", "C:\\telix"}, 62},
      {"three lines and blanks", "a\r\nb\r\nc\r\n   ", {"a", "b", "c"}, 62},
      {"a line of blanks", "a\r\nb\r\nc\r\n   \r\n", {"a", "b", "c", ""}, 62},
      {"empty file", "", {}, 62},
      {"no final line end", "a\r\nb", {"a", "b"}, 62},
      {"LF-only lines", "a\nb\nc\n", {"abc"}, 62},
      {"LF CR drops the CR", "a\n\rb\r\n", {"ab"}, 62},
      {"CR alone ends a line", "a\rb\r", {"a", "b"}, 62},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, 62},
      {"comma inside a field", "C:\\my,dir\r\nY\r\n", {"C:\\my", "dir", "Y"}, 62},
      {"quote at the start",
       "\"quoted, with\r\nline\" rest\r\nnext\r\n",
       {"quoted, with\r\nline", "rest", "next"},
       62},
      {"quote then comma", "\"a\" , b\r\n", {"a", "b"}, 62},
      {"quote never closed", "\"open\r\nmore", {"open\r\nmore"}, 62},
      {"quote behind blanks", "   \"q\"   \r\nz", {"q", "z"}, 62},
      {"blanks and tabs",
       "  \t lead\t  \r\ntrail  \t\r\n trail \r\n",
       {"lead\t", "trail  \t", "trail"},
       62},
      {"Ctrl-Z inside a field",
       "ab\x1A"
       "cd\r\nnext\r\n",
       {"ab"},
       62},
      {"more than four records", "1\r\n2\r\n3\r\n4\r\n5\r\n", {"1", "2", "3", "4", "5"}, 62},
      {"NUL bytes", nulls, {"ab", "", "q"}, 62},
      // A NUL where a record begins is no blank: it begins a record that is not a quoted one,
      // and is then dropped from it.
      {"NUL behind the last line", "A\r\nB\r\nC\r\n\0"s, {"A", "B", "C", ""}, 62},
      {"NUL before a quote", "\0\"a,b\"\r\n"s, {"a", "b\""}, 62},
      {"NUL behind blanks", "  \0 x\r\n"s, {"x"}, 62},
      {"NUL behind a closing quote", "\"q\"\0,x\r\n"s, {"q", "", "x"}, 62},
      {"NUL behind a CR", "a\r\0\"b,c\"\r\n"s, {"a", "b", "c\""}, 62},
      {"longest text", std::string(32767, 'x'), {Text(32767, 'x')}, 62},
      {"longest quoted text", "\"" + std::string(32767, 'y') + "\"", {Text(32767, 'y')}, 62},
      {"record over the longest text", "a\r\n" + std::string(32768, 'x') + "\r\n", {"a"}, 14},
      {"LF lines over the longest text",
       std::string(20000, 'x') + "\n" + std::string(20000, 'x'),
       {},
       14},
      {"dropped bytes over a megabyte", std::string(2 << 20, '\0') + "x", {}, 14},
  };
  for (const ReadCase& c : cases) {
    auto [values, error] = readAll(c.bytes);
    EXPECT_EQ(values, c.values) << c.title;
    EXPECT_EQ(error, c.errorAfter) << c.title;
  }
}

TEST_F(RecordReading, TheEndOfDataStaysMet) {
  writeFileBytes(host("c/TARNWICK.CFG"), "a");
  EXPECT_EQ(errorRaisedBy([] {
              openForReading(1, "tarnwick.cfg");
              EXPECT_EQ(readTextValue(1), "a");
            }),
            0);
  // Data that turns up later is not read: the channel has met its end.
  writeFileBytes(host("c/TARNWICK.CFG"), "a\r\nb\r\n");
  EXPECT_EQ(errorRaisedBy([] { readTextValue(1); }), 62);
  EXPECT_EQ(errorRaisedBy([] { readTextValue(1); }), 62);
}

// The read position of the host file that a channel holds open, from the process's own
// descriptor table; -1 when no descriptor holds it.
long long hostReadPosition(const std::string& hostName) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failure;
    // A link that cannot be read gives an empty path here, which matches no name, so the search
    // goes on instead of throwing.
    if (std::filesystem::read_symlink(entry.path(), failure).string() != hostName) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    long long position = -1;
    // The first line of fdinfo is the label "pos:" and then the offset, so the label is read first
    // and thrown away.
    info >> key >> position;
    return position;
  }
  return -1;
}

TEST_F(RecordReading, AHugeFileIsReadOnlyAsFarAsTheRecords) {
  std::string bytes = "a\r\nb\r\n";
  // Eight megabytes without a line end follow the two short records; a reader that took in the
  // whole file would end far beyond the bound below.
  bytes += std::string(8 << 20, 'z');
  writeFileBytes(host("c/TARNWICK.CFG"), bytes);
  EXPECT_EQ(errorRaisedBy([&] {
              openForReading(1, "tarnwick.cfg");
              EXPECT_EQ(readTextValue(1), "a");
              EXPECT_EQ(readTextValue(1), "b");
              long long position = hostReadPosition(host("c/TARNWICK.CFG"));
              // This also fails when no descriptor was found, since the position is then -1.
              EXPECT_GT(position, 0);
              EXPECT_LE(position, 64 * 1024);
              closeChannel(1);
            }),
            0);
}

}  // namespace
