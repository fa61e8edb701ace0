#pragma once
#include <string>
#include <vector>

#include "support/programSetup.hpp"

// What the tests of the setup dialog share: a timer that goes straight into the dialog with
// redirected input, the answers that save a schedule, and what is left on the drive afterwards.

struct Schedule {
  std::string eventTime, programName, programPath, cycleAnswer;
};

// The file's bytes for the schedule: each field followed by CR LF.
std::string fileOf(const Schedule& schedule);

// The timer on drive C: at the host folder `root`, started in its folder START, which holds no
// schedule file: the first load fails and the dialog opens on the file in the root.
ProgramSetup timerBelowRoot(const std::string& root);

// The typed lines, each followed by Enter.
std::string typedLines(const std::vector<std::string>& lines);

class PtyProgram;

// On a terminal, at the dialog's first question: goes on to a new schedule and types it, up to
// the summary's question that confirms the save.
void typeNewSchedule(PtyProgram& program, const Schedule& schedule);

// The dialog's answers that type the schedule and confirm it, and so save it.
std::vector<std::string> answersSaving(const Schedule& schedule);

// The message of the fatal report in the output ("Disk full"), or empty when there is none.
std::string fatalMessageIn(const std::string& output);

// The names in a host folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);
