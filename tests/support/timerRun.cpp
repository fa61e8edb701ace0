/*
 * Prepares runs of the timer in a scratch folder, converts times of day for them and answers the
 * prompts on its terminal. Schedule times are UTC, matching the TZ that timerInFolder sets.
 */
#include "support/timerRun.hpp"

#include <gtest/gtest.h>

#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/terminalKeys.hpp"

#include <cmath>
#include <cstdio>

ProgramSetup timerInFolder(const ScratchFolder& folder) {
  return {TARNWICK_BINARY, {}, {{"TZ", "UTC"}, {"TARNWICK_DRIVE_C", folder.path}}, folder.path};
}

std::string scheduleFileText(std::initializer_list<std::string> records) {
  std::string text;
  for (const auto& record : records) text += record + "\r\n";
  return text;
}

std::string timeTextOfSeconds(long long seconds) {
  // The second modulo brings negative values into the day: -1 becomes 86399, shown as 23:59:59.
  seconds = (seconds % 86400 + 86400) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

std::string distantEventTime() {
  // The sum may pass midnight: from 20:00:00 it is 115200, which wraps to 08:00:00.
  return timeTextOfSeconds(static_cast<long long>(secondsSinceMidnightUtc()) + 12 * 3600);
}

std::string writeQuietSchedule(const ScratchFolder& folder, const std::string& command) {
  std::string eventTime = distantEventTime();
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({eventTime, command, "C:\\", "Y"}));
  return eventTime;
}

long long secondsOfTimeText(const std::string& text) {
  auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
  // The length is checked before digit looks at any position.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return -1;
  for (std::size_t at : {0, 1, 3, 4, 6, 7}) {
    if (!digit(at)) return -1;
  }
  return std::stoll(text.substr(0, 2)) * 3600 + std::stoll(text.substr(3, 2)) * 60 +
         std::stoll(text.substr(6, 2));
}

double timeOfDayDistance(double first, double second) {
  double distance = std::fmod(std::fabs(first - second), 86400.0);
  // The shorter way round the day counts: 86390 and 10 lie 86380 apart one way and 20 the other,
  // giving 20.
  return std::min(distance, 86400.0 - distance);
}

void answerKeyPrompt(PtyProgram& program) {
  // A failed assertion leaves only this function, so the caller goes on with the failure recorded.
  ASSERT_TRUE(program.waitForText("Hit any key to return to system"));
  // Keys that arrive during the prompt's pause are thrown away: the key goes in once the pause is
  // over and the program waits for it in a poll.
  ASSERT_TRUE(program.waitFor([&] { return blockedInPoll(program.pid()); }, "the wait for a key"));
  program.send(" ");
}

void answerPrompt(PtyProgram& program, const std::string& prompt, const std::string& line) {
  ASSERT_TRUE(program.waitForText(prompt + "?"));
  program.send(line);
  program.send(terminalKeys::enter);
}
