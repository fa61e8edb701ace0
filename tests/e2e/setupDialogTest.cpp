// The setup dialog through the real program: reached by a missing schedule file with redirected
// standard input and output, and by F1 in a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

const std::string lineEnd = "\r\n";

// The trailing blanks of some rows are part of the text. Both the redirected output and the screen
// are compared with them exactly.
const std::vector<std::string> bannerRows = {
    "                            Compliments",
    "                                Of ",
    "                      Juniper Ridge Software",
    "",
    "             Voice (555) 014-2368   BBS (555) 014-2369",
    "",
    "This Is A Scheduled Event Timer. You Must Enter The Time That You",
    "Want The Event To Take Place, As Well As The Command. This Will Be ",
    "Written To Disk, And You Will Have To Press F1 To Change The Time",
    "Or To Abort The Scheduled Event Time.",
    "The Time MUST Be Entered in 24 Hour Format And MUST Have Seconds.",
    "Example,  13:30:30 Will Execute Program at 1:30 & 30 Seconds PM  ",
};

// The prompts stand here without the "? " that the program puts behind each; answered() and the
// waits add it.
const std::string firstQuestion = "Would You Like To Change The Event Time or Abort";
const std::string abortQuestion = "Would You Like To Abort Now";
const std::string timePrompt = "Enter The Time For The Event.";
const std::string programPrompt = "Enter The File Or Program That You Wish To Schedule";
// This is just the second line of the path question. The line above it takes no input, so
// entryOutput() writes it out separately.
const std::string pathPrompt = "ie, C:\\telix";
const std::string cyclePrompt = "Enter Y for EVENT TIME To Continue with Cycle";
const std::string confirmPrompt = "Is this correct";

// What the dialog writes to redirected standard output: a prompt with its accepted line.
std::string answered(const std::string& prompt, const std::string& line) {
  return prompt + "? " + line + lineEnd;
}

// The bell comes after the banner and before the two fields. With an empty Schedule the labels
// remain, each with its trailing blanks and nothing behind them.
std::string bannerOutput(const Schedule& shown) {
  std::string text;
  for (const auto& row : bannerRows) text += row + lineEnd;
  return text + "\a" + lineEnd + "An Event Time Is Scheduled For " + shown.eventTime + lineEnd +
         lineEnd + "The Scheduled Program Is      " + shown.programName + lineEnd + lineEnd;
}

// The entry and the summary, for typed lines that are their own values. The current time stands
// as "hh:mm:ss"; compare with the output's time replaced by that.
std::string entryOutput(const Schedule& typed, const std::string& confirmation) {
  return lineEnd + lineEnd + "The Current Time Is hh:mm:ss" + lineEnd + lineEnd +
         answered(timePrompt, typed.eventTime) + answered(programPrompt, typed.programName) +
         "Enter The Drive And Path Where The Program Is Located" + lineEnd +
         answered(pathPrompt, typed.programPath) + answered(cyclePrompt, typed.cycleAnswer) + "\a" +
         "The Event Time Is        " + typed.eventTime + lineEnd + "The Program Scheduled Is " +
         typed.programName + lineEnd + "The PATH is " + typed.programPath + lineEnd +
         typed.programPath + "\\" + typed.programName + lineEnd + "Cycle Through Event  " +
         typed.cycleAnswer + lineEnd + lineEnd + answered(confirmPrompt, confirmation);
}

// The pattern takes the label along with the digits, so event times elsewhere in the output stay
// as they are. A malformed current time is not replaced and makes the comparison fail.
std::string withTimeMasked(const std::string& output) {
  return std::regex_replace(output, std::regex("The Current Time Is \\d\\d:\\d\\d:\\d\\d"),
                            "The Current Time Is hh:mm:ss");
}

// A drive C: whose root holds (or not) the schedule file, and a start directory below it that
// holds none, so that the first load fails and the dialog opens.
struct FirstRun {
  // The folder belongs to this object, which therefore has to outlive the program run in it.
  ScratchFolder root;
  ProgramSetup setup() const { return timerBelowRoot(root.path); }
  std::string start() const { return root / "START"; }
  // The upper-case name is the one a newly created file gets. Tests that put a file there first
  // use lower case and expect that name to be kept.
  std::string schedulePath() const { return root / "TARNWICK.CFG"; }
};

// The first schedule is what the disk holds before a test, the second what is typed. They differ
// in time, program and path, so the output shows which one is in use.
const Schedule saved{"12:00:00", "echo hi", "C:\\", "Y"};
const Schedule telix{"13:30:30", "telix", "C:\\telix", "Y"};

}  // namespace

// The load fails in the start directory, but the dialog runs "cd\" before it reads, so it finds
// the file in the root and shows its fields.
TEST(SetupDialog, AMissingFileOpensTheDialogOnTheRootsSchedule) {
  FirstRun run;
  writeFileBytes(run.root / "tarnwick.cfg", fileOf(saved));
  // The typed lines are y, n, the four fields and an empty confirmation, as the expected output
  // below spells out.
  auto result = runRedirected(run.setup(), typedLines(answersSaving(telix)));
  std::string expected = bannerOutput(saved) + answered(firstQuestion, "y") + "\a" + lineEnd +
                         answered(abortQuestion, "n") + entryOutput(telix, "") +
                         "\a";  // the load after the dialog, then the end of the input
  EXPECT_EQ(visibleBytes(withTimeMasked(result.output)), visibleBytes(expected));
  EXPECT_EQ(result.status.code, 0);
  // The worked example: 30 bytes, in the root, under the name the file already had.
  EXPECT_EQ(readFileBytes(run.root / "tarnwick.cfg"), "13:30:30\r\ntelix\r\nC:\\telix\r\nY\r\n");
  // The save goes to the root as well; a copy in the start directory would be a second schedule.
  EXPECT_FALSE(std::filesystem::exists(run.start() + "/TARNWICK.CFG"));
}

// Empty answers to the first two questions lead on to the entry: the first counts as a wish to
// change, the second as no abort. The y at the end confirms just as an empty line does in the test
// above.
TEST(SetupDialog, AFirstRunWithNoScheduleAnywhereStartsFromEmptyFields) {
  FirstRun run;
  auto result = runRedirected(run.setup(), typedLines({"", "", telix.eventTime, telix.programName,
                                                       telix.programPath, telix.cycleAnswer, "y"}));
  std::string expected = bannerOutput(Schedule{}) + answered(firstQuestion, "") + "\a" + lineEnd +
                         answered(abortQuestion, "") + entryOutput(telix, "y") + "\a";
  EXPECT_EQ(visibleBytes(withTimeMasked(result.output)), visibleBytes(expected));
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(readFileBytes(run.schedulePath()), fileOf(telix));
}

TEST(SetupDialog, NoAtTheFirstQuestionWritesTheFileBackAsItWasRead) {
  FirstRun run;
  // Leading blanks are lost by the read, and only four records are read.
  writeFileBytes(run.root / "tarnwick.cfg",
                 scheduleFileText({"  12:00:00", "echo hi", "C:\\", "Y", "left over"}));
  // After the single n the input is at its end, which ends the program once the schedule is
  // loaded.
  auto result = runRedirected(run.setup(), typedLines({"n"}));
  EXPECT_EQ(result.output, bannerOutput(saved) + answered(firstQuestion, "n") + "\a");
  EXPECT_EQ(result.status.code, 0);
  // The file is written even though nothing was changed: the two leading blanks and the fifth
  // record are gone.
  EXPECT_EQ(readFileBytes(run.root / "tarnwick.cfg"), fileOf(saved));
}

TEST(SetupDialog, YesAtTheAbortQuestionEndsAndKeepsTheFile) {
  FirstRun run;
  // The fifth record would not survive a write, so finding it afterwards proves that the file was
  // left alone.
  std::string before = scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y", "extra"});
  writeFileBytes(run.root / "tarnwick.cfg", before);
  auto result = runRedirected(run.setup(), typedLines({"yes", "Y", "never read"}));
  // The output stops at the abort answer. No bell of a load follows, and the third typed line goes
  // unused.
  EXPECT_EQ(result.output, bannerOutput(saved) + answered(firstQuestion, "yes") + "\a" + lineEnd +
                               answered(abortQuestion, "Y"));
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(readFileBytes(run.root / "tarnwick.cfg"), before);
}

TEST(SetupDialog, NoAtTheConfirmationDropsTheTypedValuesAndStartsAgain) {
  FirstRun run;
  writeFileBytes(run.root / "tarnwick.cfg", fileOf(saved));
  // Every command the dialog runs goes through a recording interpreter first.
  std::string log = run.root / "commands.log";
  // The script notes its first argument and then hands its arguments on to the real interpreter by
  // exec, so the command still takes effect and its status comes back unchanged.
  writeFileBytes(run.root / "rec.sh", "#!/bin/sh\necho \"$1\" >> '" + log + "'\nexec '" +
                                          TARNWICK_INTERPRETER_BINARY + "' \"$@\"\n");
  std::filesystem::permissions(run.root / "rec.sh", std::filesystem::perms::owner_all);
  ProgramSetup setup = run.setup();
  // The program looks for its command interpreter in COMSPEC. The script is stored as rec.sh, so
  // this path too relies on a lookup that disregards case.
  addEnvironment(setup, {{"COMSPEC", "C:\\REC.SH"}});
  // The N refuses the summary, and the dialog begins again at the banner. The last n is the answer
  // to the first question of that second pass.
  auto result = runRedirected(setup, typedLines({"y", "n", telix.eventTime, telix.programName,
                                                 telix.programPath, telix.cycleAnswer, "N", "n"}));
  // The second banner shows the saved schedule and not the typed one, because the fields are read
  // from the file again at each pass.
  std::string expected = bannerOutput(saved) + answered(firstQuestion, "y") + "\a" + lineEnd +
                         answered(abortQuestion, "n") + entryOutput(telix, "N") +
                         bannerOutput(saved) + answered(firstQuestion, "n") + "\a";
  EXPECT_EQ(visibleBytes(withTimeMasked(result.output)), visibleBytes(expected));
  EXPECT_EQ(readFileBytes(run.root / "tarnwick.cfg"), fileOf(saved));
  // "cd\" before each of the two passes.
  EXPECT_EQ(readFileBytes(log), "/C cd\\\n/C cd\\\n");
}

TEST(SetupDialog, FieldsThatWouldNotReadBackAreSavedInQuotes) {
  FirstRun run;
  writeFileBytes(run.root / "tarnwick.cfg", fileOf(saved));
  // The quotes are typed because a comma would otherwise end the field in the middle of the path.
  Schedule typed{"13:30:30", "telix", "\"C:\\my,dir\"", "Y"};
  auto result = runRedirected(run.setup(), typedLines(answersSaving(typed)));
  // The summary shows the path without quotes, so they are not part of the value. The save has to
  // put them back, and does so for this field alone.
  EXPECT_NE(result.output.find("The PATH is C:\\my,dir\r\n"), std::string::npos)
      << visibleBytes(result.output);
  EXPECT_EQ(readFileBytes(run.root / "tarnwick.cfg"),
            "13:30:30\r\ntelix\r\n\"C:\\my,dir\"\r\nY\r\n");
}

namespace {

// A failed assertion leaves just this function, and the calling test goes on to its next step.
void waitForClock(PtyProgram& program, const std::string& eventTime) {
  ASSERT_TRUE(program.waitForText("Time For Scheduled Event " + eventTime));
}

}  // namespace

TEST(SetupDialogOnTheConsole, F1ShowsTheBannerAndSavesANewSchedule) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", fileOf(saved));
  PtyProgram program(timerInFolder(folder));
  waitForClock(program, saved.eventTime);
  program.send(terminalKeys::f1);
  // The question is the last text of this screen, so once it is there the rows above it are
  // complete.
  ASSERT_TRUE(program.waitForText(firstQuestion + "?"));
  for (std::size_t row = 0; row < bannerRows.size(); ++row) {
    // The full 80 columns are compared, so that leftovers of the roving clock to the right of a
    // row would be noticed.
    EXPECT_EQ(program.rowText(static_cast<int>(row) + 1, false),
              bannerRows[row] + std::string(80 - bannerRows[row].size(), ' '))
        << "row " << row + 1;
  }
  // The banner takes rows 1 to 12 and a blank row follows. The two fields then stand on rows 14
  // and 16 and the question on 18, with blank rows between.
  EXPECT_EQ(program.rowText(14), "An Event Time Is Scheduled For 12:00:00");
  EXPECT_EQ(program.rowText(16), "The Scheduled Program Is      echo hi");
  EXPECT_EQ(program.rowText(18), firstQuestion + "?");
  EXPECT_EQ(program.cursor().row, 18);
  // The question has 48 characters and "? " two more, so typing starts in column 51.
  EXPECT_EQ(program.cursor().column, 51);

  answerPrompt(program, firstQuestion, "y");
  answerPrompt(program, abortQuestion, "n");
  ASSERT_TRUE(program.waitForText("The Current Time Is "));
  answerPrompt(program, timePrompt, "23:59:58");
  answerPrompt(program, programPrompt, "echo event");
  answerPrompt(program, pathPrompt, "C:\\");
  answerPrompt(program, cyclePrompt, "N");
  ASSERT_TRUE(program.waitForText(confirmPrompt + "?"));
  EXPECT_EQ(program.rowText(4), "C:\\\\echo event");
  program.send(terminalKeys::enter);

  // The clock with the new time shows that the file has been written and loaded again, so it can
  // be read now without a race.
  waitForClock(program, "23:59:58");
  EXPECT_EQ(readFileBytes(folder / "tarnwick.cfg"), "23:59:58\r\necho event\r\nC:\\\r\nN\r\n");
  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

TEST(SetupDialogOnTheConsole, CtrlCAtAnyPromptLeavesTheFileAsItWas) {
  // The answers that lead to each prompt, one after the other.
  const std::vector<std::pair<std::string, std::string>> way = {
      {firstQuestion, "y"}, {abortQuestion, "n"}, {timePrompt, "10:00:00"}, {programPrompt, "x"},
      {pathPrompt, "C:\\"}, {cyclePrompt, "Y"},   {confirmPrompt, ""}};
  // Each prompt gets a run of its own. For stop = 2 the first two questions are answered and the
  // break comes at the time prompt; the answer of the last pair is not sent in any run.
  for (std::size_t stop = 0; stop < way.size(); ++stop) {
    SCOPED_TRACE(way[stop].first);
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", fileOf(saved));
    PtyProgram program(timerInFolder(folder));
    waitForClock(program, saved.eventTime);
    program.send(terminalKeys::f1);
    for (std::size_t step = 0; step < stop; ++step)
      answerPrompt(program, way[step].first, way[step].second);
    ASSERT_TRUE(program.waitForText(way[stop].first + "?"));
    // The line is left unfinished, so the break has to work in the middle of typing and show its
    // mark right behind the typed text.
    program.send("typed");
    program.send(terminalKeys::ctrlC);
    ASSERT_TRUE(program.waitForText(way[stop].first + "? typed*Break*"));
    answerKeyPrompt(program);
    ASSERT_TRUE(program.waitForExit());
    // A break is an ordinary end, with status 0, unlike the fatal report with its 1.
    EXPECT_EQ(program.exitStatus().code, 0);
    // This holds at the confirmation too, where the new values are already complete: the file is
    // written only after that answer.
    EXPECT_EQ(readFileBytes(folder / "tarnwick.cfg"), fileOf(saved));
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  }
}

namespace {

// Answers the prompts in turn; stops at the first that does not come.
void answerPrompts(PtyProgram& program,
                   const std::vector<std::pair<std::string, std::string>>& answers) {
  for (const auto& [prompt, line] : answers) {
    answerPrompt(program, prompt, line);
    // A failed assertion inside answerPrompt() returns from that function alone. Without this
    // check the later answers would be typed into the wrong prompt, and the first failure would be
    // buried under others.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

TEST(SetupDialogOnTheConsole, TypedSymbolsAreNeitherEditingKeysNorTheBreak) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", fileOf(saved));
  PtyProgram program(timerInFolder(folder));
  waitForClock(program, saved.eventTime);
  program.send(terminalKeys::f1);
  // The section sign (code 21, Ctrl+U's) erases nothing, and the heart (code 3, Ctrl+C's) does
  // not break: both are dropped.
  ASSERT_NO_FATAL_FAILURE(answerPrompts(program, {{firstQuestion, "y"},
                                                  {abortQuestion, "n"},
                                                  {timePrompt, "23:59:58"},
                                                  {programPrompt, "echo one\u00a7 two\u2665"},
                                                  {pathPrompt, "C:\\"},
                                                  {cyclePrompt, "N"},
                                                  {confirmPrompt, ""}}));
  waitForClock(program, "23:59:58");
  // "echo one", the section sign, " two" and the heart leave "echo one two": the characters before
  // each symbol are kept, and the line goes on after it.
  EXPECT_EQ(readFileBytes(folder / "tarnwick.cfg"), "23:59:58\r\necho one two\r\nC:\\\r\nN\r\n");
  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

TEST(SetupDialogOnTheConsole, ADanglingLinkIsAMissingScheduleThatTheSaveCreates) {
  ScratchFolder folder;
  // The target is a relative name, so it is looked up beside the link in the scratch folder, where
  // no such file exists yet.
  std::filesystem::create_symlink("saved.cfg", folder / "tarnwick.cfg");
  {
    SCOPED_TRACE("the first run");
    PtyProgram program(timerInFolder(folder));
    // The dialog opens at once, with empty fields.
    ASSERT_NO_FATAL_FAILURE(answerPrompts(program, {{firstQuestion, "y"}}));
    // The field is empty, and the blank that ends the label does not appear in the row's text as
    // read here.
    EXPECT_EQ(program.rowText(14), "An Event Time Is Scheduled For");
    ASSERT_NO_FATAL_FAILURE(answerPrompts(program, {{abortQuestion, "n"},
                                                    {timePrompt, "23:59:58"},
                                                    {programPrompt, "echo event"},
                                                    {pathPrompt, "C:\\"},
                                                    {cyclePrompt, "Y"},
                                                    {confirmPrompt, ""}}));
    waitForClock(program, "23:59:58");
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
  }
  // Saved where the link leads; the link stays.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "tarnwick.cfg"));
  // The save wrote through the link to its target and did not put a new file in the link's place.
  EXPECT_EQ(readFileBytes(folder / "saved.cfg"), "23:59:58\r\necho event\r\nC:\\\r\nY\r\n");
  {
    // Now the link leads to a file, so the clock comes up without the dialog and with the saved
    // time.
    SCOPED_TRACE("the next start");
    PtyProgram program(timerInFolder(folder));
    waitForClock(program, "23:59:58");
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
  }
}

// With standard output on a pipe and the keys from the terminal, the reader of the pipe sees each
// question while the dialog waits for its answer, not only after the key.
TEST(SetupDialogOnTheConsole, WithOutputOnAPipeEachQuestionReachesItBeforeTheKey) {
  FirstRun run;
  std::string pipePath = run.root / "screens";
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  // The reading end is opened before the program starts, because the shell's redirection waits
  // until the pipe has a reader. O_NONBLOCK lets this open return with no writer yet, and
  // O_CLOEXEC keeps the descriptor out of the started program.
  int pipeEnd = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipeEnd, 0);
  // The timer's own setup is kept, since its path is still needed as an argument after the binary
  // of the copy has become the shell.
  ProgramSetup timer = run.setup();
  ProgramSetup setup = timer;
  setup.binary = "/bin/sh";
  // In the shell, $0 is the timer and $1 the pipe. Output goes to the pipe while input stays on
  // the terminal, and exec puts the timer in the shell's place, so the exit status is the timer's
  // own.
  setup.arguments = {"-c", "exec \"$0\" >\"$1\"", timer.binary, pipePath};
  PtyProgram program(setup);
  std::string read;
  // Each call takes what the pipe holds at that moment. The loop ends when the pipe is empty or
  // has no writer, and the text gathers across calls, so a question that arrives in pieces is
  // still found.
  auto received = [&](const std::string& question) {
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnd, buffer, sizeof buffer)) > 0;)
      read.append(buffer, static_cast<std::size_t>(got));
    return read.find(question + "? ") != std::string::npos;
  };
  EXPECT_TRUE(program.waitFor([&] { return received(firstQuestion); }, "the first question"))
      << visibleBytes(read);
  // The key is sent only after the wait for the question. If the question were held back until a
  // key came, that wait would fail.
  program.send("\r");
  EXPECT_TRUE(program.waitFor([&] { return received(abortQuestion); }, "the abort question"))
      << visibleBytes(read);
  // Yes to the abort question ends the program with status 0, so no signal is needed.
  program.send("y\r");
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  close(pipeEnd);
}
