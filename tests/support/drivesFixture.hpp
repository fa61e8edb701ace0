#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "scheduler/scheduleFile.hpp"
#include "support/scratchFolder.hpp"
#include "system/drives.hpp"

// Drives on a scratch folder: C: is its folder "c", current, at its root. Channels are closed and
// the drive table put back after each test.
class ScratchDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = drives();
    setDrives(DriveTable{});
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(folder.path.c_str(), resolved), nullptr);
    base = resolved;
    mapDrive('C', "c");
    makeCurrentDrive(2);
  }
  void TearDown() override {
    try {
      closeAllChannels();
    } catch (...) {}
    setDrives(saved);
  }

  // Maps the drive to a new folder of the scratch folder and gives its host path.
  std::string mapDrive(char letter, const std::string& name) {
    std::string root = base + "/" + name;
    std::filesystem::create_directories(root);
    DriveTable table = drives();
    table.hostRoot[letter - 'A'] = root;
    setDrives(table);
    return root;
  }

  // The current directory of a drive (host names below its root), as a test arranges it.
  static void placeDirectory(int drive, const std::string& directory) {
    DriveTable table = drives();
    table.currentDirectory[drive] = directory;
    setDrives(table);
  }

  static void makeCurrentDrive(int drive) {
    DriveTable table = drives();
    table.currentDrive = drive;
    setDrives(table);
  }

  // Makes a folder below the scratch folder (slashes allowed) and gives its host path.
  std::string makeFolder(const std::string& relative) {
    std::string path = base + "/" + relative;
    std::filesystem::create_directories(path);
    return path;
  }

  std::string host(const std::string& relative) const { return base + "/" + relative; }

  ScratchFolder folder;
  std::string base;
  DriveTable saved;
};

// Runs the body in a child process and gives the number it returns as the child's exit code;
// -1 when the child did not exit by itself.
inline int inChild(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The exit code that a child gives when it cannot set up what a test needs.
inline constexpr int childSetupFailed = 250;

// inChild, with the child running as an unprivileged user when the tests run as root, so that
// the host refuses access by the mode bits.
inline int inUnprivilegedChild(const std::function<int()>& body) {
  return inChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return childSetupFailed;
    return body();
  });
}

// The exit code of a child that cannot have a file system of its own here.
inline constexpr int childCannotMount = 251;

// inChild, with a small tmpfs of the given options mounted on `folder` in a mount namespace of
// the child's own, so that nothing of it is seen outside; childCannotMount where that is not
// allowed.
int inChildWithTmpfs(const std::string& folder, const char* options,
                     const std::function<int()>& body);
