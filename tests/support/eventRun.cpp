/*
 * Prepares a timer run whose clock starts an hour before its 12:00:00 event, steps that clock
 * close to the event, and writes a setup as one shell line.
 */
#include "support/eventRun.hpp"

#include "support/timerRun.hpp"

namespace {

const std::string zone = "UTC";
const std::string day = "2026-06-01 ";

// A word for /bin/sh, taken as it stands.
std::string quoted(const std::string& word) {
  std::string text = "'";
  // A quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

EventRun::EventRun(const std::string& command, const std::string& cycleAnswer)
    : clock(folder / "clock.offset", epochOfLocalTime(zone, day + "11:00:00")) {
  writeFileBytes(folder / "tarnwick.cfg",
                 scheduleFileText({"12:00:00", command, "C:\\", cycleAnswer}));
}

ProgramSetup EventRun::timer(const Environment& more) const {
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, clock.environment(zone));
  addEnvironment(setup, {{"TARNWICK_PACE", "20"}});
  addEnvironment(setup, more);
  return setup;
}

void EventRun::stepToTheEvent() {
  // The step is the difference from the clock's present time: at 11:00:05 it is 3593 seconds,
  // leaving two before the event.
  clock.step(epochOfLocalTime(zone, day + "11:59:58") - static_cast<long long>(clock.now()));
}

std::string shellLineOf(const ProgramSetup& setup) {
  // exec puts the timer in the shell's own process, and && keeps it from starting in a wrong
  // directory.
  std::string line = "cd " + quoted(setup.workingDirectory) + " && exec env";
  for (const auto& [name, value] : setup.environment) line += " " + quoted(name + "=" + value);
  line += " " + quoted(setup.binary);
  for (const std::string& argument : setup.arguments) line += " " + quoted(argument);
  return line;
}
