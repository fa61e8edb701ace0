// Desktop notifications through the terminal (TARNWICK_NOTIFY) from the real timer at its event:
// one before the command runs, one after a failed end, in a pseudo-terminal read by libvterm,
// wrapped for tmux and GNU screen, and through real ones to the terminal that they run in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "support/eventRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/tmuxSession.hpp"

namespace {

// A command whose output ("RAN-MARK") differs from its text, so that the two can be told apart in
// the bytes that reach the terminal.
const std::string marking = "printf 'RAN-%s\\n' MARK";

// Runs the timer to the event, which ends it (cycle "n"), and gives what reached the terminal.
void runToTheEnd(EventRun& run, PtyProgram& program) {
  ASSERT_TRUE(program.waitForText("Current time 11:00:0"));
  run.stepToTheEvent();
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "[" + text + "] ";
  return all;
}

// Whether a text in UTF-8 holds nothing that a terminal takes as a control: no C0, DEL or C1.
bool printableOnly(std::string_view text) {
  while (!text.empty()) {
    Utf8Character character = decodeUtf8(text);
    char32_t glyph = character.glyph;
    if (character.state != Utf8Character::complete || glyph < 0x20 || glyph == 0x7F ||
        (glyph >= 0x80 && glyph <= 0x9F)) {
      return false;
    }
    text.remove_prefix(character.length);
  }
  return true;
}

// GNU screen of the test's own: its sockets in a folder of the test's (SCREENDIR), no
// configuration of the user's or the system's. The session is ended when this goes, so that its
// window's program does not outlive the test.
class ScreenSession {
 public:
  ScreenSession() {
    chmod(folder.path.c_str(), 0700);  // screen refuses a socket folder that others may enter
    writeFileBytes(folder / "screenrc", "");
  }
  ~ScreenSession() {
    ProgramSetup quit{"/usr/bin/screen", {"-S", name, "-X", "quit"}, environment(), {}};
    runRedirected(quit, "");
  }
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

  static bool available() { return access("/usr/bin/screen", X_OK) == 0; }

  // screen with one window that runs the shell line, for a terminal of the test's (PtyProgram).
  ProgramSetup window(const std::string& shellLine) const {
    return {"/usr/bin/screen",
            {"-c", folder / "screenrc", "-S", name, "/bin/sh", "-c", shellLine},
            environment(),
            {}};
  }

 private:
  Environment environment() const {
    return {{"SCREENDIR", folder.path}, {"SYSSCREENRC", folder / "screenrc"}, {"STY", ""}};
  }

  ScratchFolder folder;
  std::string name = "tarnwick-notices";
};

}  // namespace

// Each notification is one sequence that the terminal takes whole: the launch's goes out before
// the command writes a byte, the failure's after its last; a clean end sends none of its own, and
// without the variable there are none.
TEST(Notification, TheLaunchAndAFailedEndEachSendOneAroundTheCommandsRun) {
  const struct {
    const char* what;
    const char* kind;  // TARNWICK_NOTIFY; empty for unset
    std::string command;
    std::vector<std::string> notices;
  } cases[] = {
      {"OSC 9, a clean end", "osc9", marking, {"9;Tarnwick: 12:00:00 printf 'RAN-%s\\n' MARK"}},
      {"OSC 777, exit status 3",
       "osc777",
       marking + "; exit 3",
       {"777;notify;Tarnwick;Tarnwick: 12:00:00 printf 'RAN-%s\\n' MARK, exit 3",
        "777;notify;Tarnwick;Tarnwick: 12:00:00 exit status 3: printf 'RAN-%s\\n' MARK, exit 3"}},
      {"OSC 9, killed by a signal",
       "osc9",
       marking + "; kill -KILL $$",
       {"9;Tarnwick: 12:00:00 printf 'RAN-%s\\n' MARK; kill -KILL $$",
        "9;Tarnwick: 12:00:00 ended by SIGKILL: printf 'RAN-%s\\n' MARK; kill -KILL $$"}},
      {"not asked for", "", marking + "; exit 3", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventRun run(c.command);
    Environment more;
    if (*c.kind != '\0') more.emplace_back("TARNWICK_NOTIFY", c.kind);
    PtyProgram program(run.timer(more));
    runToTheEnd(run, program);
    EXPECT_EQ(program.otherCommands(), c.notices) << joined(program.otherCommands());

    const std::string& output = program.output();
    std::size_t ran = output.find("RAN-MARK");
    ASSERT_NE(ran, std::string::npos) << "the command ran";
    if (c.notices.empty()) {
      EXPECT_EQ(output.find("\033]"), std::string::npos);
      continue;
    }
    EXPECT_LT(output.find("\033]" + c.notices.front()), ran);
    if (c.notices.size() > 1) {
      EXPECT_GT(output.find("\033]" + c.notices.back()), ran);
    }
  }
}

// The command holds ESC, BEL, ST, ';' and the bytes 0x80 to 0x9F (among them the C1 forms of
// OSC and ST): the terminal sees the two notifications and nothing else, no title changed, and
// each text is printable UTF-8 with the PC's letters in place of those bytes.
TEST(Notification, NoByteOfTheScheduleReachesTheTerminalAsASequence) {
  std::string command = ": \"\033]2;pwned\a\033\\;";
  for (int code = 0x80; code <= 0x9F; ++code) command += static_cast<char>(code);
  command += "\"; exit 2";
  for (const char* kind : {"osc9", "osc777"}) {
    SCOPED_TRACE(kind);
    EventRun run(command);
    PtyProgram program(run.timer({{"TARNWICK_NOTIFY", kind}}));
    runToTheEnd(run, program);

    const std::vector<std::string>& notices = program.otherCommands();
    ASSERT_EQ(notices.size(), 2u) << joined(notices);
    EXPECT_EQ(program.title(), "") << "no title came of the command's text";
    std::string start = std::string(kind) == "osc9" ? "9;" : "777;notify;Tarnwick;";
    for (const std::string& notice : notices) {
      ASSERT_EQ(notice.rfind(start + "Tarnwick: 12:00:00 ", 0), 0u) << notice;
      std::string text = notice.substr(start.size());
      EXPECT_TRUE(printableOnly(text)) << text;
      EXPECT_NE(text.find("]2"), std::string::npos) << text;
      EXPECT_NE(text.find("\u00C7\u00FC\u00E9"), std::string::npos) << "0x80..0x82: " << text;
      EXPECT_NE(text.find("\u0192"), std::string::npos) << "0x9F: " << text;
      if (start != "9;") {
        EXPECT_EQ(text.find(';'), std::string::npos) << text;
      }
    }
    EXPECT_NE(notices.back().find("exit status 2"), std::string::npos);
  }
}

// Inside tmux the sequence goes in tmux's pass-through, each ESC doubled; inside GNU screen in
// screen's, ended by BEL; a TMUX left over in an xterm's environment is no tmux.
TEST(Notification, InsideTmuxOrScreenItGoesInTheirPassThrough) {
  const std::string text = "Tarnwick: 12:00:00 echo hi";
  const struct {
    const char* what;
    Environment client;
    const char* kind;
    std::string bytes;
  } cases[] = {
      {"tmux",
       {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-1/default,1,0"}},
       "osc9",
       "\033Ptmux;\033\033]9;" + text + "\a\033\\"},
      {"tmux with a screen type",
       {{"TERM", "screen"}, {"TMUX", "/tmp/tmux-1/default,1,0"}},
       "osc777",
       "\033Ptmux;\033\033]777;notify;Tarnwick;" + text + "\033\033\\\033\\"},
      {"GNU screen",
       {{"TERM", "screen"}, {"STY", "1.pts-1.host"}, {"TMUX", ""}},
       "osc777",
       "\033P\033]777;notify;Tarnwick;" + text + "\a\033\\"},
      {"an xterm",
       {{"TERM", "xterm-256color"}, {"TMUX", "/tmp/tmux-1/default,1,0"}},
       "osc9",
       "\033]9;" + text + "\a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventRun run("echo hi");
    Environment more = c.client;
    more.emplace_back("TARNWICK_NOTIFY", c.kind);
    PtyProgram program(run.timer(more));
    runToTheEnd(run, program);
    const std::string& output = program.output();
    std::size_t at = output.find(c.bytes);
    EXPECT_NE(at, std::string::npos) << visibleExcerpt(output);
    EXPECT_EQ(output.find(c.bytes, at + 1), std::string::npos) << "sent once";
    EXPECT_EQ(output.find("\033P"), c.bytes[1] == 'P' ? at : std::string::npos);
  }
}

// Through a real tmux with allow-passthrough on, and a real GNU screen, the notification reaches
// the terminal that they run in.
TEST(Notification, ThroughRealTmuxAndScreenTheOuterTerminalGetsIt) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  {
    SCOPED_TRACE("tmux");
    EventRun run("echo hi");
    TmuxSession session(shellLineOf(run.timer({{"TARNWICK_NOTIFY", "osc9"}})), run.folder.path);
    session.tmux({"set-option", "-g", "allow-passthrough", "on"});
    PtyProgram outer(session.attachingClient());
    ASSERT_TRUE(outer.waitForText("Current time 11:00:0"));
    run.stepToTheEvent();
    ASSERT_TRUE(outer.waitForExit()) << "the session ends with the timer";
    EXPECT_EQ(outer.otherCommands(), std::vector<std::string>{"9;Tarnwick: 12:00:00 echo hi"});
  }
  if (!ScreenSession::available()) GTEST_SKIP() << "GNU screen is not installed";
  {
    SCOPED_TRACE("GNU screen");
    EventRun run("echo hi; exit 4");
    ScreenSession screen;
    PtyProgram outer(screen.window(shellLineOf(run.timer({{"TARNWICK_NOTIFY", "osc777"}}))));
    ASSERT_TRUE(outer.waitForText("Current time 11:00:0"));
    run.stepToTheEvent();
    ASSERT_TRUE(outer.waitForExit()) << "the session ends with the timer";
    EXPECT_EQ(outer.otherCommands(),
              (std::vector<std::string>{
                  "777;notify;Tarnwick;Tarnwick: 12:00:00 echo hi, exit 4",
                  "777;notify;Tarnwick;Tarnwick: 12:00:00 exit status 4: echo hi, exit 4"}));
  }
}
