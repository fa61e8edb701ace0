#include "scheduler/setupDialog.hpp"

#include "scheduler/scheduleFile.hpp"
#include "scheduler/scheduleRecord.hpp"

void setupDialog() {
  ScheduleRecord dialogSchedule;
  closeChannel(21);
  closeChannel(1);
  openForReading(20, "tarnwick.cfg");
  dialogSchedule.eventTime = readTextValue(20);
  dialogSchedule.programName = readTextValue(20);
  dialogSchedule.programPath = readTextValue(20);
  dialogSchedule.cycleAnswer = readTextValue(20);
  closeChannel(20);
}
