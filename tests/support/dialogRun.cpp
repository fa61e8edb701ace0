/*
 * Prepares, drives and inspects runs of the setup dialog. A schedule becomes either a whole list
 * of answers for redirected input or answers given prompt by prompt on a terminal; the other
 * functions read the outcome from the output and the folder.
 */
#include "support/dialogRun.hpp"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "support/timerRun.hpp"

std::string fileOf(const Schedule& schedule) {
  return scheduleFileText(
      {schedule.eventTime, schedule.programName, schedule.programPath, schedule.cycleAnswer});
}

ProgramSetup timerBelowRoot(const std::string& root) {
  std::string start = root + "/START";
  std::filesystem::create_directories(start);
  // The start folder lies below the folder mapped as C:, and the fixed TZ keeps the host's zone
  // out of the run.
  return {TARNWICK_BINARY, {}, {{"TZ", "UTC"}, {"TARNWICK_DRIVE_C", root}}, start};
}

std::string typedLines(const std::vector<std::string>& lines) {
  std::string input;
  for (const auto& line : lines) input += line + "\r";
  return input;
}

std::vector<std::string> answersSaving(const Schedule& schedule) {
  // "y" asks for a change, "n" declines to abort, and the last, empty answer accepts the summary.
  return {"y",
          "n",
          schedule.eventTime,
          schedule.programName,
          schedule.programPath,
          schedule.cycleAnswer,
          ""};
}

std::string fatalMessageIn(const std::string& output) {
  static const std::regex report(
      "\r\n([^\r\n]*) in line 0 of module TARNWIK1 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  std::smatch match;
  return std::regex_search(output, match, report) ? match[1].str() : std::string();
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified, so only sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Stops before the confirming Enter, so the caller can still look at the summary.
void typeNewSchedule(PtyProgram& program, const Schedule& schedule) {
  answerPrompt(program, "Would You Like To Change The Event Time or Abort", "y");
  answerPrompt(program, "Would You Like To Abort Now", "n");
  answerPrompt(program, "Enter The Time For The Event.", schedule.eventTime);
  answerPrompt(program, "Enter The File Or Program That You Wish To Schedule",
               schedule.programName);
  answerPrompt(program, "ie, C:\\telix", schedule.programPath);
  answerPrompt(program, "Enter Y for EVENT TIME To Continue with Cycle", schedule.cycleAnswer);
}
