#pragma once
#include <string>

#include "support/programSetup.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "support/steppedClock.hpp"

// The timer brought to its event on a clock that the test steps, for what a launch and the clock
// show besides the screen: a scratch folder that is drive C: and holds the schedule (12:00:00, the
// command, C:\, the cycle answer), the clock at 11:00:00 UTC until the test steps it to just
// before the event, and COMSPEC unset, so that the timer provides its own interpreter.
class EventRun {
 public:
  explicit EventRun(const std::string& command, const std::string& cycleAnswer = "n");

  // The timer's start: on the clock, at a pace of 20 ms a place unless `more` says otherwise.
  ProgramSetup timer(const Environment& more = {}) const;

  // Steps the clock to 11:59:58, two seconds before the event; once the timer shows its clock.
  void stepToTheEvent();

  const ScratchFolder folder;

 private:
  SteppedClock clock;
  ScopedVariable noComspec{"COMSPEC", std::nullopt};
};

// A shell command line that starts the setup's program as a test would start it: in its folder,
// with its variables added to the environment, for a terminal client's window to run.
std::string shellLineOf(const ProgramSetup& setup);
