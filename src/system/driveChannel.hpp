#pragma once
#include <string>
#include <vector>

#include "system/driveState.hpp"

// The private channel on which the timer hands its drive table to the command interpreter and
// takes it back: the encoded table in TARNWICK_DRIVE_STATE, and in TARNWICK_DRIVE_RETURN the
// number of an inherited pipe descriptor on which the interpreter writes its table when it ends.

inline constexpr const char* driveStateVariable = "TARNWICK_DRIVE_STATE";
inline constexpr const char* driveReturnVariable = "TARNWICK_DRIVE_RETURN";

// The timer's side of one run of the interpreter.
struct DriveChannel {
  std::string token;  // chosen afresh for the run
  int readEnd = -1;
  int writeEnd = -1;  // close-on-exec here; the child gets it without
};

// Opens the pipe and chooses the token; the errno of a failure, 0 on success.
int openDriveChannel(DriveChannel& channel);

// Closes the descriptors that are still open.
void closeDriveChannel(DriveChannel& channel);

// The environment for the interpreter: the given one without channel variables of an earlier
// run, and this run's two variables for the table.
std::vector<std::string> interpreterEnvironment(char** environment, const DriveChannel& channel,
                                                const DriveTable& table);

// The interpreter's side. Takes over the table handed in and removes the channel from the
// environment, so that the commands the interpreter runs neither see it nor inherit the pipe.
// False when there is no channel, or a malformed one.
bool receiveDriveState();

// Writes the current drive table on the return pipe, when a channel was received; once.
void handBackDriveState();
