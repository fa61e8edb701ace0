// The lines of the record of runs as they reach the file: each one whole, into the file that the
// path names at that moment (after a rotation renamed, removed, replaced or truncated the one
// open), and one that cannot be written counted on the next one that can.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/openDescriptors.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "system/runLog.hpp"

namespace {

using Json = nlohmann::json;

// The record of runs started on `log` in a scratch folder, and closed with the test (the next
// start with the variable unset records nothing). Each line the test writes is a withheld launch
// whose wall seconds number it.
class RunLogLines : public ::testing::Test {
 protected:
  void SetUp() override { startRunLog(); }
  void TearDown() override {
    logVariable.set(std::nullopt);
    startRunLog();
  }

  static void writeLine(int number) {
    logWithheldLaunch("12:00:00", std::chrono::seconds(1), number);
  }

  // The numbers of the lines in a file, each line read as JSON (a half line fails the test), and
  // the "lost" count each one carries (0 without).
  static std::vector<std::pair<int, int>> linesIn(const std::string& path) {
    std::vector<std::pair<int, int>> lines;
    std::istringstream in(readFileBytes(path));
    for (std::string line; std::getline(in, line);) {
      Json record = Json::parse(line);
      lines.emplace_back(record["wall_seconds_since_launch"].get<int>(), record.value("lost", 0));
    }
    return lines;
  }

  // Writes the line under a file-size limit of `limit` bytes, which takes a write up to the limit
  // and refuses the rest, as a disk that fills in the middle of the line does.
  static void writeLineWithin(rlim_t limit, int number) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit within = before;
    within.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &within) != 0) ADD_FAILURE() << "setrlimit";
    writeLine(number);
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &saved, nullptr);
  }

  using Lines = std::vector<std::pair<int, int>>;

  // How many of the test process's descriptors are open on files in the folder: a file that a
  // rotation took away from the path and that is still held keeps its disk space taken.
  int descriptorsInFolder() const {
    std::string inside = std::filesystem::canonical(folder.path).string() + "/";
    return static_cast<int>(filesOpenBelow(inside).size());
  }

  ScratchFolder folder;
  std::string log = folder / "run.log";
  ScopedVariable logVariable{"TARNWICK_LOG", log};
};

}  // namespace

TEST_F(RunLogLines, AfterARotationTheNextLineGoesToTheFileThatThePathNames) {
  struct Case {
    const char* what;
    std::function<void(const std::string&, const std::string&)> rotate;  // log, old name
    Lines oldFile;  // what the old name holds afterwards
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"renamed",
       [](const std::string& path, const std::string& old) { fs::rename(path, old); },
       {{1, 0}}},
      {"renamed and created anew",
       [](const std::string& path, const std::string& old) {
         fs::rename(path, old);
         writeFileBytes(path, "");
       },
       {{1, 0}}},
      {"removed", [](const std::string& path, const std::string&) { fs::remove(path); }, {}},
      {"copied and truncated",
       [](const std::string& path, const std::string& old) {
         fs::copy_file(path, old);
         std::filesystem::resize_file(path, 0);
       },
       {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string old = folder / "run.log.1";
    fs::remove(log);
    fs::remove(old);
    startRunLog();
    writeLine(1);
    c.rotate(log, old);
    writeLine(2);
    writeLine(3);
    EXPECT_EQ(linesIn(log), (Lines{{2, 0}, {3, 0}}));
    EXPECT_EQ(linesIn(old), c.oldFile);
    EXPECT_EQ(descriptorsInFolder(), 1) << "the file that the path named before is let go";
  }
}

TEST_F(RunLogLines, ALineThatFindsNoFileToWriteAtThePathIsLostAndCountedOnTheNextOne) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> put;  // what takes the log's place
  };
  const Case cases[] = {
      {"a FIFO that someone reads", [](const std::string& path) { mkfifo(path.c_str(), 0600); }},
      {"a FIFO that no one reads", [](const std::string& path) { mkfifo(path.c_str(), 0600); }},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"a link to a device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(log);
    startRunLog();
    writeLine(1);
    std::filesystem::rename(log, folder / "run.log.1");
    c.put(log);
    int reader = -1;
    if (std::string(c.what) == "a FIFO that someone reads") {
      reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
    }
    writeLine(2);
    writeLine(3);
    EXPECT_EQ(lostRecords(), 2u);
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(read(reader, &byte, 1), 0) << "nothing reached the FIFO";
      close(reader);
    }
    std::filesystem::remove_all(log);
    writeLine(4);
    EXPECT_EQ(linesIn(log), (Lines{{4, 2}}));
    EXPECT_EQ(linesIn(folder / "run.log.1"), (Lines{{1, 0}}));
    struct stat status {};
    ASSERT_EQ(stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u) << "made anew as at start";
  }
}

TEST_F(RunLogLines, ALineThatGoesOutInPartIsCutOffAndTheNextOneCountsIt) {
  writeLine(1);
  auto length = static_cast<rlim_t>(std::filesystem::file_size(log));
  for (rlim_t room : {rlim_t{1}, rlim_t{20}, rlim_t{0}}) {
    SCOPED_TRACE(room);
    writeLineWithin(length + room, 2);
    EXPECT_EQ(std::filesystem::file_size(log), length);
  }
  writeLine(3);
  EXPECT_EQ(linesIn(log), (Lines{{1, 0}, {3, 3}}));
}

// The part is cut off by the length of the file that the path names now, not of the one that a
// rotation took away.
TEST_F(RunLogLines, ALineThatGoesOutInPartIntoTheFileOpenedAfterARotationIsCutOffThere) {
  writeLine(1);
  std::filesystem::rename(log, folder / "run.log.1");
  writeLineWithin(20, 2);
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
  writeLine(3);
  EXPECT_EQ(linesIn(log), (Lines{{3, 1}}));
  EXPECT_EQ(linesIn(folder / "run.log.1"), (Lines{{1, 0}}));
}

// The rules of the file are those of its open: while the path names the file that is open, the
// lines go there, also after a change of its mode that a new open would refuse.
TEST_F(RunLogLines, TheOpenFileGetsTheLinesWhileThePathNamesIt) {
  writeLine(1);
  ASSERT_EQ(chmod(log.c_str(), 0666), 0);
  writeLine(2);
  EXPECT_EQ(linesIn(log), (Lines{{1, 0}, {2, 0}}));
}

TEST_F(RunLogLines, NothingIsWrittenWithTheVariableUnset) {
  logVariable.set(std::nullopt);
  startRunLog();
  std::filesystem::remove(log);  // made by the start with it set
  writeLine(1);
  logProgramEnd(ProgramEnd{});
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_EQ(lostRecords(), 0u);
}
