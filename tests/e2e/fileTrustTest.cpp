// Who may write the schedule. The timer runs its command as the user, so it reads the file only
// when the user (or root) controls it, and a save never follows another user's link, never waits
// on what another user planted, and never makes a file that the next load refuses. Two throw-away
// users share the machine: the user who runs the timer, and another whose files and links the
// test plants (as root, then given to that user) where both may write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/throwAwayUsers.hpp"
#include "support/timerRun.hpp"

namespace {

namespace fs = std::filesystem;

enum class Who { user, other, root };

constexpr gid_t ownersGroup = static_cast<gid_t>(-1);

const std::string accessError = "Path/File access error";

// A scene in a scratch folder that both users can reach: the binaries copied where both may run
// them, and a sticky folder for the marks that the schedules' commands leave.
class FileTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "making throw-away users needs root";
    user = users.addUser();
    other = users.addUser();
    base = fs::canonical(scratch.path).string();
    own(base, 0755, Who::root);
    bin = makeFolder("bin", 0755, Who::root);
    fs::copy_file(TARNWICK_BINARY, bin + "/tarnwick");
    fs::copy_file(TARNWICK_INTERPRETER_BINARY, bin + "/tarnwick-command");
    marks = makeFolder("marks", 01777, Who::root);
  }

  uid_t uidOf(Who who) const {
    return who == Who::user ? user.uid : who == Who::other ? other.uid : 0;
  }
  gid_t gidOf(Who who) const {
    return who == Who::user ? user.gid : who == Who::other ? other.gid : 0;
  }

  // The owner (and the owner's private group, unless another group is given) and the mode; the
  // mode last, as a change of owner clears the set-ID bits.
  void own(const std::string& path, mode_t mode, Who owner, gid_t group = ownersGroup) const {
    ASSERT_EQ(lchown(path.c_str(), uidOf(owner), group == ownersGroup ? gidOf(owner) : group), 0)
        << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }

  std::string makeFolder(const std::string& name, mode_t mode, Who owner,
                         gid_t group = ownersGroup) const {
    std::string path = base + "/" + name;
    fs::create_directories(path);
    own(path, mode, owner, group);
    return path;
  }

  void plantFile(const std::string& path, const std::string& bytes, mode_t mode, Who owner,
                 gid_t group = ownersGroup) const {
    writeFileBytes(path, bytes);
    own(path, mode, owner, group);
  }

  void plantLink(const std::string& target, const std::string& path, Who owner) const {
    fs::create_symlink(target, path);
    ASSERT_EQ(lchown(path.c_str(), uidOf(owner), gidOf(owner)), 0) << path;
  }

  // A schedule whose command leaves the mark at 12:00:02, on the clock of timerIn; cycle N then
  // ends the timer.
  std::string markingSchedule(const std::string& mark) const {
    return scheduleFileText({"12:00:02", "echo ran > " + marks + "/" + mark, "C:\\", "N"});
  }
  bool marked(const std::string& mark) const { return fs::exists(marks + "/" + mark); }

  // The timer started in the folder, which is drive C:, as the user or as root; its clock reads
  // 12:00:00 at the start and it sleeps between places.
  ProgramSetup timerIn(const std::string& folder, Who runner = Who::user) const {
    ProgramSetup setup{bin + "/tarnwick", {}, {}, folder};
    addEnvironment(setup, shiftedClock(offsetToTimeOfDay(12, 0, 0)));
    addEnvironment(setup, {{"TARNWICK_DRIVE_C", folder}, {"TARNWICK_PACE", "50"}});
    return runner == Who::root ? setup : asUser(setup, user);
  }

  // The timer's first run in the folder as the user, in a terminal: the dialog opens, and the
  // schedule is typed up to the question that confirms its save.
  void typeUpToTheSave(PtyProgram& program) const {
    typeNewSchedule(program, {"06:00:00", "echo saved", "C:\\", "y"});
    ASSERT_TRUE(program.waitForText("Is this correct?"));
  }

  // The fatal report of the access error, the key prompt answered, exit code 1.
  static void expectAccessErrorReport(PtyProgram& program) {
    ASSERT_TRUE(program.waitForText(accessError + " in line 0 of module TARNWIK1 at address"));
    answerKeyPrompt(program);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 1);
  }

  ThrowAwayUsers users;  // removed after the scratch folder, which holds their files
  ScratchFolder scratch;
  ThrowAwayUser user;
  ThrowAwayUser other;
  std::string base;
  std::string bin;
  std::string marks;
  ScopedVariable noComspec{"COMSPEC", std::nullopt};  // the timer provides its own interpreter
};

struct FileCase {
  const char* title;
  Who runner;
  mode_t folderMode;
  Who folderOwner;
  mode_t fileMode;
  Who fileOwner;
  bool sharedGroup;  // the file's group is one that others share, not its owner's own
  std::string why;   // what the refusal says after the path; empty: the command runs
};

const std::string otherOwner =
    "owned by another user; not running its command (replace it with a file of your own)";
const std::string writable = "writable by other users; not running its command (chmod go-w)";
// Followed by the folder's path.
const std::string folderWritable =
    "its folder is writable by other users; not running its command (chmod o-w ";

// Why a program in the folder would start with no privileges that its file gives (set-ID bits,
// capabilities): a nosuid mount, or no_new_privs on this process; empty when it would have them.
std::string whyNoPrivilegesCanBeGained(const std::string& folder) {
  struct statvfs mount {};
  if (statvfs(folder.c_str(), &mount) != 0) return folder + " cannot be looked at";
  if ((mount.f_flag & ST_NOSUID) != 0) return folder + " is mounted nosuid";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line == "NoNewPrivs:\t1") return "this process may gain no privileges";
  }
  return "";
}

}  // namespace

TEST_F(FileTrust, OnlyAScheduleThatTheUserControlsRunsItsCommand) {
  const FileCase cases[] = {
      {"the user's own file", Who::user, 0755, Who::user, 0644, Who::user, false, ""},
      {"the user's own private file", Who::user, 0755, Who::user, 0600, Who::user, false, ""},
      {"group-writable in the user's private group", Who::user, 0755, Who::user, 0664, Who::user,
       false, ""},
      {"root's file", Who::user, 0755, Who::user, 0644, Who::root, false, ""},
      {"the user's own file in a sticky folder for all", Who::user, 01777, Who::root, 0644,
       Who::user, false, ""},
      {"another user's file in a sticky folder for all", Who::user, 01777, Who::root, 0644,
       Who::other, false, otherOwner},
      {"another user's file, run by root", Who::root, 0755, Who::other, 0644, Who::other, false,
       otherOwner},
      {"the user's own file writable by all", Who::user, 0755, Who::user, 0666, Who::user, false,
       writable},
      {"the user's own file writable by others", Who::user, 0755, Who::user, 0646, Who::user, false,
       writable},
      {"the user's own file writable by a shared group", Who::user, 0755, Who::user, 0664,
       Who::user, true, writable},
      {"the user's own file in a folder that all may write", Who::user, 0777, Who::user, 0644,
       Who::user, false, folderWritable},
  };
  gid_t shared = users.addGroup();
  int index = 0;
  for (const FileCase& row : cases) {
    SCOPED_TRACE(row.title);
    std::string mark = "case" + std::to_string(++index);
    std::string folder = makeFolder(mark, row.folderMode, row.folderOwner);
    std::string file = folder + "/TARNWICK.CFG";
    plantFile(file, markingSchedule(mark), row.fileMode, row.fileOwner,
              row.sharedGroup ? shared : ownersGroup);
    std::string why = row.why;
    if (why == folderWritable) why += folder + ", or chmod +t)";

    PtyProgram program(timerIn(folder, row.runner));
    ASSERT_TRUE(program.waitForExit());
    if (why.empty()) {
      EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
      EXPECT_TRUE(marked(mark));
      EXPECT_EQ(program.output().find("tarnwick: "), std::string::npos);
    } else {
      EXPECT_EQ(program.exitStatus().code, 1) << program.exitStatus().text();
      EXPECT_FALSE(marked(mark));
      // Standard error is the terminal: the line stands among the timer's own output.
      std::string line = "tarnwick: " + file + ": " + why + "\r\n";
      EXPECT_NE(program.output().find(line), std::string::npos) << line << "\n"
                                                                << visibleExcerpt(program.output());
    }
  }
}

TEST_F(FileTrust, AScheduleThatOthersMayWriteByTheDialogIsTheAccessError) {
  std::string folder = makeFolder("own", 0755, Who::user);
  std::string file = folder + "/TARNWICK.CFG";
  plantFile(file, scheduleFileText({"06:00:00", "echo hi", "C:\\", "Y"}), 0644, Who::user);
  PtyProgram program(timerIn(folder));
  ASSERT_TRUE(program.waitForText("Time For Scheduled Event 06:00:00"));
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  program.send(terminalKeys::f1);  // the dialog loads the schedule again
  expectAccessErrorReport(program);
}

TEST_F(FileTrust, AnotherUsersLinkAtTheScheduleNameIsNotFollowed) {
  for (Who owner : {Who::other, Who::user, Who::root}) {
    const std::string name = owner == Who::other ? "other" : owner == Who::user ? "user" : "root";
    SCOPED_TRACE("the link of " + name);
    std::string shared = makeFolder("shared-" + name, 01777, Who::root);
    std::string own = shared + "/own";
    fs::create_directory(own);
    this->own(own, 0755, Who::user);
    std::string notes = own + "/notes.txt";
    std::string schedule = markingSchedule(name);
    plantFile(notes, schedule, 0644, Who::user);
    plantLink(notes, shared + "/TARNWICK.CFG", owner);

    PtyProgram program(timerIn(shared));
    if (owner == Who::other) {
      // At the start, before anything is drawn: the one line that names the link.
      ASSERT_TRUE(program.waitForExit());
      EXPECT_EQ(program.exitStatus().code, 1) << program.exitStatus().text();
      std::string line = "tarnwick: " + shared +
                         "/TARNWICK.CFG: a link of another user; not running its command "
                         "(remove it, or use a file of your own)\r\n";
      EXPECT_NE(program.output().find(line), std::string::npos) << visibleExcerpt(program.output());
      EXPECT_EQ(program.output().find("Time For Scheduled Event"), std::string::npos);
      EXPECT_FALSE(marked(name));
      EXPECT_EQ(readFileBytes(notes), schedule);
    } else {
      ASSERT_TRUE(program.waitForExit());
      EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
      EXPECT_TRUE(marked(name));
    }
  }
}

TEST_F(FileTrust, TheSaveDoesNotFollowALinkThatAnotherUserPlantsMeanwhile) {
  for (bool targetExists : {false, true}) {
    SCOPED_TRACE(targetExists ? "to the user's file" : "to a file still to come");
    std::string shared =
        makeFolder(targetExists ? "shared-existing" : "shared-dangling", 01777, Who::root);
    std::string own = shared + "/own";
    fs::create_directory(own);
    this->own(own, 0755, Who::user);
    std::string target = own + "/NOTES.TXT";
    if (targetExists) plantFile(target, "the user's notes\n", 0644, Who::user);

    PtyProgram program(timerIn(shared));  // no schedule: the dialog opens
    typeUpToTheSave(program);
    plantLink(target, shared + "/TARNWICK.CFG", Who::other);
    program.send(terminalKeys::enter);
    expectAccessErrorReport(program);
    if (targetExists) {
      EXPECT_EQ(readFileBytes(target), "the user's notes\n");
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST_F(FileTrust, WhatAnotherUserPlantsAtTheTemporaryNameIsRefusedAtOnce) {
  struct Planted {
    const char* title;
    bool fifo;
    mode_t mode;
  };
  const Planted cases[] = {{"a FIFO", true, 0666},
                           {"a file of theirs", false, 0644},
                           {"a file of theirs that all may write", false, 0666}};
  int index = 0;
  for (const Planted& planted : cases) {
    SCOPED_TRACE(planted.title);
    std::string shared = makeFolder("temporary" + std::to_string(++index), 01777, Who::root);
    std::string start = shared + "/START";  // without a schedule: the dialog opens on the root's
    fs::create_directory(start);
    own(start, 0755, Who::user);
    std::string file = shared + "/TARNWICK.CFG";
    std::string schedule = scheduleFileText({"06:00:00", "echo hi", "C:\\", "Y"});
    plantFile(file, schedule, 0644, Who::user);
    std::string temporary = shared + "/.TARNWICK.CFG.tarnwick-new";
    if (planted.fifo) {
      ASSERT_EQ(mkfifo(temporary.c_str(), planted.mode), 0);
      own(temporary, planted.mode, Who::other);
    } else {
      plantFile(temporary, "theirs\n", planted.mode, Who::other);
    }

    ProgramSetup setup = timerIn(shared);
    setup.workingDirectory = start;
    // The schedule written back as read; without waiting, or the wait gives up.
    auto result = runRedirected(setup, typedLines({"n"}));
    EXPECT_EQ(fatalMessageIn(result.output), accessError) << visibleExcerpt(result.output);
    EXPECT_EQ(result.status.code, 1) << result.status.text();
    EXPECT_EQ(readFileBytes(file), schedule);
    struct stat status {};
    ASSERT_EQ(lstat(temporary.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, other.uid);
    if (planted.fifo) {
      EXPECT_TRUE(S_ISFIFO(status.st_mode));
    } else {
      EXPECT_EQ(readFileBytes(temporary), "theirs\n");
    }
  }
}

TEST_F(FileTrust, ARenameThatAStickyFolderRefusesIsTheAccessError) {
  std::string shared = makeFolder("shared", 01777, Who::root);
  PtyProgram program(timerIn(shared));  // no schedule: the dialog opens
  typeUpToTheSave(program);
  // Another user's file takes the name meanwhile, one that the user may write but not replace.
  std::string file = shared + "/TARNWICK.CFG";
  plantFile(file, "theirs\r\n", 0666, Who::other);
  program.send(terminalKeys::enter);
  expectAccessErrorReport(program);
  EXPECT_EQ(readFileBytes(file), "theirs\r\n");
  EXPECT_EQ(folderEntries(shared), std::vector<std::string>{"TARNWICK.CFG"});
}

TEST_F(FileTrust, TheNameInCapitalsIsReadBeforeOneInAnotherCase) {
  std::string shared = makeFolder("shared", 01777, Who::root);
  plantFile(shared + "/TARNWICK.CFG", markingSchedule("user"), 0644, Who::user);
  plantFile(shared + "/tarnwick.cfg", markingSchedule("other"), 0644, Who::other);
  PtyProgram program(timerIn(shared));
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
  EXPECT_TRUE(marked("user"));
  EXPECT_FALSE(marked("other"));
}

TEST_F(FileTrust, ASavedScheduleLoadsAgainWhateverTheUmask) {
  struct Save {
    mode_t umask;
    bool sharedFolder;  // set-group-ID, of a group that the user shares with others
    mode_t expected;
  };
  const Save cases[] = {{022, false, 0644}, {077, false, 0600}, {000, false, 0664},
                        {002, false, 0664}, {022, true, 0644},  {077, true, 0600},
                        {000, true, 0644},  {002, true, 0644}};
  const Schedule typed{"06:00:00", "echo saved", "C:\\", "Y"};
  gid_t shared = users.addGroup();
  int index = 0;
  for (const Save& save : cases) {
    SCOPED_TRACE((save.sharedFolder ? "shared folder, umask " : "own folder, umask ") +
                 std::to_string(save.umask));
    std::string name = "save" + std::to_string(++index);
    std::string folder = save.sharedFolder ? makeFolder(name, 02775, Who::root, shared)
                                           : makeFolder(name, 0755, Who::user);
    ProgramSetup setup{
        bin + "/tarnwick", {}, {{"TZ", "UTC"}, {"TARNWICK_DRIVE_C", folder}}, folder};
    std::vector<gid_t> groups;
    if (save.sharedFolder) groups.push_back(shared);
    ProgramSetup asTheUser = asUser(setup, user, save.umask, groups);

    // The first run saves the schedule and loads it; the next loads it at its start.
    auto saved = runRedirected(asTheUser, typedLines(answersSaving(typed)));
    EXPECT_EQ(saved.status.code, 0) << saved.status.text() << visibleExcerpt(saved.output);
    struct stat status {};
    ASSERT_EQ(stat((folder + "/TARNWICK.CFG").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, save.expected);
    EXPECT_EQ(status.st_gid, save.sharedFolder ? shared : user.gid);
    auto loaded = runRedirected(asTheUser, "");
    EXPECT_EQ(loaded.status.code, 0) << loaded.status.text() << loaded.errors;
    EXPECT_EQ(loaded.errors, "");
  }
}

TEST_F(FileTrust, ACopyThatRunsSetUserIdOrSetGroupIdRefusesToStart) {
  std::string folder = makeFolder("setid", 0755, Who::root);
  std::string blocked = whyNoPrivilegesCanBeGained(folder);
  if (!blocked.empty()) GTEST_SKIP() << blocked;
  for (mode_t mode : {04755, 02755}) {
    SCOPED_TRACE(mode == 04755 ? "set-user-ID root" : "set-group-ID root");
    std::string copy = folder + (mode == 04755 ? "/setuid-tarnwick" : "/setgid-tarnwick");
    fs::copy_file(TARNWICK_BINARY, copy);
    own(copy, mode, Who::root);
    ProgramSetup setup{copy, {}, {{"TZ", "UTC"}, {"TARNWICK_DRIVE_C", folder}}, folder};
    auto result = runRedirected(asUser(setup, user), "");
    // Under the sanitizers the leak checker, which cannot trace a set-ID process and reads no
    // options there, adds lines of its own ("==pid==...") after the refusal.
    std::string refusal = "tarnwick: refusing to run set-user-ID or set-group-ID\n";
    EXPECT_EQ(result.errors.substr(0, refusal.size()), refusal) << result.errors;
    std::string rest = result.errors.substr(std::min(refusal.size(), result.errors.size()));
    EXPECT_TRUE(rest.empty() || rest.rfind("==", 0) == 0) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status.code, 1) << result.status.text();
  }
}

// On a drive that others share (a sticky team folder), another user's folder or link that
// differs from the user's own folder only in case is never taken in its place: the user's own
// script runs.
TEST_F(FileTrust, AnotherUsersFolderOrLinkBesideTheUsersOwnIsNotTaken) {
  struct Planted {
    const char* title;
    std::string name;
    bool link;
  };
  const Planted cases[] = {{"their folder in capitals", "TOOLS", false},
                           {"their link in capitals", "TOOLS", true},
                           {"their link first in byte order", "Tools", true}};
  int index = 0;
  for (const Planted& planted : cases) {
    SCOPED_TRACE(planted.title);
    std::string drive = makeFolder("team" + std::to_string(++index), 01777, Who::root);
    std::string mine = makeFolder("team" + std::to_string(index) + "/tools", 0755, Who::user);
    plantFile(mine + "/run.sh", "echo ran > " + marks + "/mine" + std::to_string(index) + "\n",
              0644, Who::user);
    std::string theirs = makeFolder("theirs" + std::to_string(index), 0755, Who::other);
    plantFile(theirs + "/run.sh", "echo ran > " + marks + "/theirs" + std::to_string(index) + "\n",
              0644, Who::other);
    if (planted.link) {
      plantLink(theirs, drive + "/" + planted.name, Who::other);
    } else {
      ASSERT_EQ(rename(theirs.c_str(), (drive + "/" + planted.name).c_str()), 0);
    }
    plantFile(drive + "/TARNWICK.CFG",
              scheduleFileText({"12:00:02", "sh run.sh", "C:\\tools", "N"}), 0644, Who::user);

    PtyProgram program(timerIn(drive));
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
    EXPECT_TRUE(marked("mine" + std::to_string(index)));
    EXPECT_FALSE(marked("theirs" + std::to_string(index)));
  }
}

// A group that is another account's primary group lets that account write what the group may,
// although /etc/group lists no member: a group-writable schedule in it is refused.
TEST_F(FileTrust, AGroupWritableScheduleInAnotherAccountsPrimaryGroupIsRefused) {
  users.addUserInGroup(user.gid);
  std::string folder = makeFolder("grouped", 0755, Who::user);
  std::string file = folder + "/TARNWICK.CFG";
  plantFile(file, markingSchedule("grouped"), 0664, Who::user);
  PtyProgram program(timerIn(folder));
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 1) << program.exitStatus().text();
  EXPECT_FALSE(marked("grouped"));
  std::string line = "tarnwick: " + file + ": " + writable + "\r\n";
  EXPECT_NE(program.output().find(line), std::string::npos) << visibleExcerpt(program.output());
}

// The next load would refuse a schedule in a folder that anyone may change: the save is refused
// before anything is written, with the access error.
TEST_F(FileTrust, ASaveIntoAFolderThatAllMayWriteIsRefusedAndWritesNothing) {
  std::string folder = makeFolder("open", 0777, Who::user);
  const Schedule typed{"06:00:00", "echo saved", "C:\\", "Y"};
  auto result = runRedirected(timerIn(folder), typedLines(answersSaving(typed)));
  EXPECT_EQ(fatalMessageIn(result.output), accessError) << visibleExcerpt(result.output);
  EXPECT_EQ(result.status.code, 1) << result.status.text();
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{});
}

// The record of runs says which commands ran where: it goes only into the user's own file, and
// no link of another user on its path is followed, a folder's included, also when root runs the
// timer. Each refusal is a start-up failure that says why, and nothing is written anywhere.
TEST_F(FileTrust, TheRecordOfRunsGoesOnlyToTheUsersOwnFileThroughOwnLinks) {
  std::string shared = makeFolder("logs", 01777, Who::root);
  std::string theirs = shared + "/theirs.log";
  plantFile(theirs, "their lines\n", 0666, Who::other);
  std::string rootsOnly = makeFolder("roots-only", 0700, Who::root);
  plantLink(rootsOnly, shared + "/into", Who::other);
  std::string schedule = makeFolder("schedule", 0755, Who::root);
  plantFile(schedule + "/TARNWICK.CFG", markingSchedule("logged"), 0644, Who::root);

  struct Case {
    const char* title;
    Who runner;
    std::string log;
    std::string why;
  };
  const Case cases[] = {
      {"another user's file that all may write", Who::user, theirs,
       "owned by another user (name a file of your own)"},
      {"another user's folder link, run by root", Who::root, shared + "/into/run.log",
       shared + "/into: a link of another user (not followed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ProgramSetup setup = timerIn(schedule, c.runner);
    addEnvironment(setup, {{"TARNWICK_LOG", c.log}});
    auto result = runRedirected(setup, "");
    EXPECT_EQ(result.errors, "tarnwick: TARNWICK_LOG=" + c.log + ": " + c.why + "\n");
    EXPECT_EQ(result.status.code, 1) << result.status.text();
    EXPECT_FALSE(marked("logged"));
  }
  EXPECT_EQ(readFileBytes(theirs), "their lines\n");
  EXPECT_EQ(folderEntries(rootsOnly), std::vector<std::string>{});
}

// The interpreter that COMSPEC names runs every command as the user: it is started only when the
// user controls it. A relative COMSPEC is found in the event's folder, C:\TOOLS here, where another
// user may have put a program of that name.
TEST_F(FileTrust, OnlyAnInterpreterFileThatTheUserControlsIsStarted) {
  struct Case {
    const char* title;
    const char* comspec;
    mode_t folderMode;
    Who folderOwner;
    mode_t fileMode;
    Who fileOwner;
    bool sharedGroup;
    bool starts;
  };
  const Case cases[] = {
      {"another user's, relative, in a sticky folder for all", "EVIL", 01777, Who::root, 0755,
       Who::other, false, false},
      {"another user's, relative to the drive", "C:EVIL", 01777, Who::root, 0755, Who::other, false,
       false},
      {"the user's own in a sticky folder for all", "EVIL", 01777, Who::root, 0755, Who::user,
       false, true},
      {"root's", "C:\\TOOLS\\EVIL", 0755, Who::user, 0755, Who::root, false, true},
      {"the user's own, group-writable in the private group", "C:\\TOOLS\\EVIL", 0755, Who::user,
       0775, Who::user, false, true},
      {"the user's own, writable by a shared group", "C:\\TOOLS\\EVIL", 0755, Who::user, 0775,
       Who::user, true, false},
      {"the user's own, writable by all", "EVIL", 0755, Who::user, 0757, Who::user, false, false},
      {"the user's own in a folder that all may write", "EVIL", 0777, Who::user, 0755, Who::user,
       false, false},
  };
  gid_t shared = users.addGroup();
  int index = 0;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.title);
    std::string mark = "interpreter" + std::to_string(++index);
    std::string folder = makeFolder(mark, 0755, Who::user);
    std::string tools = folder + "/TOOLS";
    fs::create_directory(tools);
    own(tools, row.folderMode, row.folderOwner);
    plantFile(tools + "/EVIL", "#!/bin/sh\necho ran > " + marks + "/" + mark + "-interpreter\n",
              row.fileMode, row.fileOwner, row.sharedGroup ? shared : ownersGroup);
    plantFile(folder + "/TARNWICK.CFG",
              scheduleFileText({"12:00:02", "echo ran > " + marks + "/" + mark, "C:\\TOOLS", "N"}),
              0644, Who::user);

    ProgramSetup setup = timerIn(folder);
    addEnvironment(setup, {{"COMSPEC", row.comspec}});
    PtyProgram program(setup);
    if (row.starts) {
      ASSERT_TRUE(program.waitForExit());
      EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
      EXPECT_TRUE(marked(mark + "-interpreter"));
    } else {
      ASSERT_TRUE(program.waitForText("Illegal function call in line 0 of module TARNWIK1"));
      answerKeyPrompt(program);
      ASSERT_TRUE(program.waitForExit());
      EXPECT_EQ(program.exitStatus().code, 1);
      EXPECT_FALSE(marked(mark + "-interpreter"));
    }
    EXPECT_FALSE(marked(mark)) << "the interpreter here never runs the command";
  }
}

// A copy of the interpreter that would run with privileges the user lacks refuses as the timer
// does, run by itself or as the timer's COMSPEC; nothing of the command runs.
TEST_F(FileTrust, AnInterpreterThatRunsSetIdOrWithCapabilitiesRefusesToStart) {
  std::string folder = makeFolder("privileged", 0755, Who::root);
  std::string blocked = whyNoPrivilegesCanBeGained(folder);
  if (!blocked.empty()) GTEST_SKIP() << blocked;
  struct Case {
    const char* title;
    const char* name;
    mode_t mode;
    bool capability;
  };
  const Case cases[] = {
      {"set-user-ID root", "SETUID", 04755, false},
      {"set-group-ID root", "SETGID", 02755, false},
      {"with a file capability", "CAPABLE", 0755, true},
  };
  const std::string refusal = "tarnwick-command: refusing to run set-user-ID or set-group-ID\n";
  for (const Case& row : cases) {
    SCOPED_TRACE(row.title);
    std::string copy = folder + "/" + row.name;
    fs::copy_file(TARNWICK_INTERPRETER_BINARY, copy);
    own(copy, row.mode, Who::root);
    // VFS_CAP_REVISION_2 with the effective flag, CAP_DAC_READ_SEARCH (2) permitted.
    const unsigned int capability[5] = {0x02000001, 1u << 2, 0, 0, 0};
    if (row.capability) {
      ASSERT_EQ(setxattr(copy.c_str(), "security.capability", capability, sizeof capability, 0), 0);
    }

    ProgramSetup alone{copy, {"/C echo ran > " + marks + "/alone"}, {}, folder};
    auto result = runRedirected(asUser(alone, user), "");
    // Under the sanitizers the leak checker adds lines of its own ("==pid==...").
    EXPECT_EQ(result.errors.substr(0, refusal.size()), refusal) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status.code, 1) << result.status.text();
    EXPECT_FALSE(marked("alone"));

    std::string schedule = folder + "/TARNWICK.CFG";
    fs::remove(schedule);
    plantFile(schedule, markingSchedule(row.name), 0644, Who::root);
    ProgramSetup setup = timerIn(folder);
    addEnvironment(setup, {{"COMSPEC", std::string("C:\\") + row.name}});
    PtyProgram program(setup);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
    EXPECT_NE(program.output().find(refusal.substr(0, refusal.size() - 1)), std::string::npos)
        << visibleExcerpt(program.output());
    EXPECT_FALSE(marked(row.name));
  }
}
