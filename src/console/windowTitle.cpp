// The window title that TARNWICK_TITLE asks for: the setting read at start, the title's text for
// the event and the clock, and what each frame carries of it: the terminal's own title saved on
// its stack once the program has the terminal, then the program's title when it changed. The
// terminal restores the saved title whenever it is given away (console/terminal).

#include "console/windowTitle.hpp"

#include <cstdlib>
#include <optional>

#include "base/programEnd.hpp"
#include "console/clock.hpp"
#include "console/terminal.hpp"
#include "console/terminalSequences.hpp"

namespace {

constexpr const char* titleVariable = "TARNWICK_TITLE";
constexpr int secondsPerDay = 86400;

struct WindowTitle {
  bool wanted = false;  // asked for at start, and the program has not ended
  Text eventTime;       // what the title was made for
  Text command;
  Text clockText;
  std::string title;  // the title to show; empty before the clock first ran
  std::string shown;  // the title that the terminal was last given since the save
};

WindowTitle theTitle;

bool titleShown() {
  const Terminal& term = terminal();
  return theTitle.wanted && term.showsScreen && term.takesTitleStack;
}

// "1:23:45": hours without a leading zero, minutes and seconds with one.
std::string timeLeftText(int seconds) {
  std::string text = std::to_string(seconds / 3600) + ":";
  auto twoDigits = [&text](int value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
  };
  twoDigits(seconds / 60 % 60);
  text += ':';
  twoDigits(seconds % 60);
  return text;
}

}  // namespace

bool titleWantedBy(const char* value) {
  std::string text = value == nullptr ? "" : value;
  if (text.empty()) return false;
  if (text != "1") startUpFailure(std::string(titleVariable) + "=" + text + ": not 1 or empty");
  return true;
}

void startWindowTitle() {
  theTitle = WindowTitle{};
  theTitle.wanted = titleWantedBy(std::getenv(titleVariable));
}

std::string windowTitleText(const Text& eventTime, const Text& command, const Text& clockText) {
  Text title = "Tarnwick " + eventTime;
  std::optional<int> event = secondOfTimeText(eventTime);
  std::optional<int> now = secondOfTimeText(clockText);
  if (event && now) {
    // Passed today: tomorrow's. 24:00:00 at 00:00:00 has just passed, and comes a day later.
    int left = *event - *now;
    if (left < 0) left += secondsPerDay;
    title += " in " + timeLeftText(left);
  }
  if (!command.empty()) {
    std::string whole = sequenceFieldText(title + " (" + command + ")", std::string::npos, false);
    if (whole.size() <= longestTitle) return whole;
  }
  return sequenceFieldText(title, longestTitle, false);
}

void showTimeLeftInTitle(const Text& eventTime, const Text& command, const Text& clockText) {
  if (!titleShown()) return;
  if (clockText == theTitle.clockText && eventTime == theTitle.eventTime &&
      command == theTitle.command) {
    return;
  }
  theTitle.eventTime = eventTime;
  theTitle.command = command;
  theTitle.clockText = clockText;
  theTitle.title = windowTitleText(eventTime, command, clockText);
}

void endWindowTitle() {
  theTitle.wanted = false;
  giveTitleBack();
}

bool appendTitleForFrame(std::string& frame) {
  if (!titleDueWithFrame()) return false;
  bool saves = !titleSaved();
  if (saves) frame += saveTitle();
  appendWindowTitle(frame, theTitle.title);
  theTitle.shown = theTitle.title;
  return saves;
}

bool titleDueWithFrame() {
  if (!titleShown() || theTitle.title.empty()) return false;
  return !titleSaved() || theTitle.shown != theTitle.title;
}
