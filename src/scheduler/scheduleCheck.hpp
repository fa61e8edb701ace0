#pragma once

// The check of the schedule (tarnwick --check): the settings and the schedule read as a start
// reads them, with no terminal, nothing run, nothing written, no dialog and no lock that a
// running timer holds. What the event will do goes to standard output, one "name: value" line
// each; every problem that would stop the event or keep it from ever running goes to standard
// error as "tarnwick: ...". Gives the exit status: 0 when the event will run, 1 for a problem
// (or an output that could not be written).
int checkSchedule();
