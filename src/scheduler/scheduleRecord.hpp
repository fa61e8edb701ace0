#pragma once
#include "system/text.hpp"

// The schedule, in the order of its file's records.
struct ScheduleRecord {
  Text eventTime;    // time of day of the event, as typed, compared with the clock text
  Text programName;  // the command line that the event runs
  Text programPath;  // the drive and directory made current before the command runs
  Text cycleAnswer;  // "n" or "N" ends the program after the event
};
