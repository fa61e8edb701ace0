#pragma once
#include <initializer_list>
#include <string>

#include "support/programSetup.hpp"
#include "support/scratchFolder.hpp"

// The timer started in a scratch folder that is drive C: and its start directory, local time UTC.
ProgramSetup timerInFolder(const ScratchFolder& folder);

// The bytes of a schedule file: each record followed by CR LF.
std::string scheduleFileText(std::initializer_list<std::string> records);

// The time of day half a day from now (UTC), so that an event set for it does not come during a
// test.
std::string distantEventTime();

// Writes tarnwick.cfg into the folder: an event half a day away whose command runs every day in
// the root of drive C:, so that the timer shows its clock for as long as a test lasts. Gives the
// event time.
std::string writeQuietSchedule(const ScratchFolder& folder, const std::string& command = "echo hi");

// A time of day in seconds since midnight (taken modulo a day) as "hh:mm:ss".
std::string timeTextOfSeconds(long long seconds);

// "hh:mm:ss" back into seconds since midnight; -1 when the text is not of that form.
long long secondsOfTimeText(const std::string& text);

// The distance of two times of day in seconds, across midnight as well.
double timeOfDayDistance(double first, double second);

class PtyProgram;

// Answers the key prompt ("Hit any key to return to system") with a key, once the prompt's pause
// is over and the program waits for it (keys that arrive during the pause are thrown away).
void answerKeyPrompt(PtyProgram& program);

// Waits for the prompt with its "?" in the terminal, then types the line and Enter.
void answerPrompt(PtyProgram& program, const std::string& prompt, const std::string& line);
