/*
 * Checks the window title from the setting that asks for it to the bytes that reach the terminal.
 * Pure calls cover the setting's values and the title's text. The tests with frames set
 * TARNWICK_TITLE, give the terminal type its title stack and start the renderer, then offer clock
 * texts and compare what each frame writes. The setting is read when the title starts, not when a
 * frame is drawn, so it has to be in place first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/renderer.hpp"
#include "console/terminalType.hpp"
#include "console/windowTitle.hpp"
#include "support/freshScreen.hpp"
#include "support/renderedTerminal.hpp"
#include "support/scopedVariable.hpp"
#include "support/settingRefusal.hpp"

namespace {

// Either sequence is enough to fail a case: OSC 2 sets the title, and CSI 22 saves the terminal's
// own on its stack.
bool holdsTitleBytes(const std::string& bytes) {
  return bytes.find("\033]2;") != std::string::npos || bytes.find("\033[22;") != std::string::npos;
}

// TARNWICK_TITLE as a start reads it, and the title put away again at the end of the test.
class TitleSetting {
 public:
  // The member is initialised before the body runs, so startWindowTitle() finds the new value
  // already set.
  explicit TitleSetting(const std::optional<std::string>& value)
      : variable("TARNWICK_TITLE", value) {
    startWindowTitle();
  }
  // The title's state outlives the object. The variable is unset first so that the second start
  // reads no request and leaves the next test without a title.
  ~TitleSetting() {
    variable.set(std::nullopt);
    startWindowTitle();
  }
  // A copy's destructor would put the title away while the original is still in use.
  TitleSetting(const TitleSetting&) = delete;
  TitleSetting& operator=(const TitleSetting&) = delete;

 private:
  ScopedVariable variable;
};

TerminalType withTitleStack(bool takesIt) {
  TerminalType type;
  type.takesTitleStack = takesIt;
  return type;
}

}  // namespace

// The value is compared as text, not read as a number: "01" and "1 " are refused like "yes".
TEST(WindowTitle, OnlyTheValue1AsksForTheTitleAndAnyOtherButEmptyIsAStartUpFailure) {
  EXPECT_FALSE(titleWantedBy(nullptr));
  EXPECT_FALSE(titleWantedBy(""));
  EXPECT_TRUE(titleWantedBy("1"));
  for (const char* value : {"0", "yes", "true", "on", "01", " 1", "1 ", "2"}) {
    SCOPED_TRACE(value);
    expectSettingRefused([&] { titleWantedBy(value); },
                         std::string("TARNWICK_TITLE=") + value + ": not 1 or empty");
  }
}

// The time left wraps past midnight: 09:00:00 seen at 10:00:01 is 3601 seconds back, so 86400 -
// 3601 = 82799 are left, shown as 22:59:59.
TEST(WindowTitle, ShowsTheEventTheTimeLeftToItAndTheCommandWhenItFits) {
  // "Tarnwick 12:00:00 in 1:23:45 (" is 30 bytes; with 49 of command and the closing bracket the
  // title is 80 bytes. One more byte and the command is dropped whole, not cut, while an overlong
  // event time is cut to fill the same 80.
  const std::string fits49(49, 'c');
  const struct {
    const char* what;
    Text eventTime;
    Text command;
    Text clock;
    std::string title;
  } cases[] = {
      {"hours ahead", "12:00:00", "backup.sh", "10:36:15",
       "Tarnwick 12:00:00 in 1:23:45 (backup.sh)"},
      {"seconds ahead", "12:00:00", "backup.sh", "11:59:55",
       "Tarnwick 12:00:00 in 0:00:05 (backup.sh)"},
      {"at the event", "12:00:00", "backup.sh", "12:00:00",
       "Tarnwick 12:00:00 in 0:00:00 (backup.sh)"},
      {"passed today: tomorrow's", "09:00:00", "x", "10:00:01",
       "Tarnwick 09:00:00 in 22:59:59 (x)"},
      {"across midnight", "00:00:10", "x", "23:59:50", "Tarnwick 00:00:10 in 0:00:20 (x)"},
      {"00:00:00 from the last half second", "00:00:00", "x", "24:00:00",
       "Tarnwick 00:00:00 in 0:00:00 (x)"},
      {"24:00:00 just passed", "24:00:00", "x", "00:00:00", "Tarnwick 24:00:00 in 24:00:00 (x)"},
      {"24:00:00 a second ahead", "24:00:00", "x", "23:59:59", "Tarnwick 24:00:00 in 0:00:01 (x)"},
      {"no command", "12:00:00", "", "11:00:00", "Tarnwick 12:00:00 in 1:00:00"},
      {"a time the clock never shows", "9:00:00", "x", "08:00:00", "Tarnwick 9:00:00 (x)"},
      {"a command of the title's last byte", "12:00:00", fits49, "10:36:15",
       "Tarnwick 12:00:00 in 1:23:45 (" + fits49 + ")"},
      {"a command a byte too long", "12:00:00", fits49 + "c", "10:36:15",
       "Tarnwick 12:00:00 in 1:23:45"},
      {"the command cleaned", "12:00:00", "a\033]2;x\ab\x80", "11:00:00",
       "Tarnwick 12:00:00 in 1:00:00 (a]2;xb\u00C7)"},
      {"an event time cut", std::string(100, 'e'), "x", "11:00:00",
       "Tarnwick " + std::string(71, 'e')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string title = windowTitleText(c.eventTime, c.command, c.clock);
    EXPECT_EQ(title, c.title);
    EXPECT_LE(title.size(), longestTitle);
  }
}

// The terminal's own title is saved with the first title of the program's; the title goes out
// with a frame when the clock text changes, never again for the same one, and not after the end.
TEST(WindowTitle, FramesCarryTheSaveOnceAndEachChangedTitleOnce) {
  FreshScreen fresh;
  TitleSetting title("1");
  RenderedTerminal terminal(25, 80, withTitleStack(true));
  startRenderer();
  const struct {
    const char* clock;
    bool ends;  // the program ends before the step
    std::string bytes;
  } steps[] = {
      {"11:59:50", false, "\033[22;0t\033]2;Tarnwick 12:00:00 in 0:00:10 (c)\033\\"},
      {"11:59:50", false, ""},
      {"11:59:51", false, "\033]2;Tarnwick 12:00:00 in 0:00:09 (c)\033\\"},
      {"11:59:51", false, ""},
      {"11:59:52", true, ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.clock);
    if (step.ends) endWindowTitle();
    showTimeLeftInTitle("12:00:00", "c", step.clock);
    // A title is due only until a frame has carried it, so this is asked before renderFrame().
    EXPECT_EQ(titleDueWithFrame(), !step.bytes.empty());
    renderFrame();
    EXPECT_EQ(terminal.take(), step.bytes);
  }
}

TEST(WindowTitle, NoByteOfItWhenItIsNotAskedForOrTheTypeLacksTheStack) {
  const struct {
    const char* what;
    std::optional<std::string> setting;
    bool typeTakesIt;
  } cases[] = {
      {"TARNWICK_TITLE unset", std::nullopt, true},
      {"TARNWICK_TITLE empty", "", true},
      {"a type without the title stack", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshScreen fresh;
    TitleSetting title(c.setting);
    RenderedTerminal terminal(25, 80, withTitleStack(c.typeTakesIt));
    startRenderer();
    // The second clock text differs from the first, so a title held back at first but sent on a
    // change would be caught too.
    for (const char* clock : {"11:59:50", "11:59:51"}) {
      showTimeLeftInTitle("12:00:00", "c", clock);
      EXPECT_FALSE(titleDueWithFrame());
      renderFrame();
      EXPECT_FALSE(holdsTitleBytes(terminal.take()));
    }
  }
}
