#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/drives.hpp"

// The drive table as it travels between the timer and its command interpreter: the drives' host
// roots, their current directories and the current drive, with the token that the timer chose
// for one run, so that the timer takes back only what belongs to that run.
struct DriveState {
  DriveTable table;
  std::string token;
};

// A text without NUL (host paths hold none), fit for an environment variable.
std::string encodeDriveState(const DriveState& state);

// The state that encodeDriveState wrote, or nothing for any other text. A current directory must
// stay below its root ("" or names joined by "/", none of them "." or ".."), and the current drive
// must be mapped.
std::optional<DriveState> decodeDriveState(std::string_view text);

// The current directories and the current drive of a handed-back state, when it is well formed,
// carries the token and has the same roots as the table: anything else leaves the table as it is.
// True when the table took the state over.
bool takeOverDriveState(DriveTable& table, std::string_view handedBack, const std::string& token);

// The private channel on which the timer hands its drive table to the command interpreter and
// takes it back: the encoded table in TARNWICK_DRIVE_STATE, and in TARNWICK_DRIVE_RETURN the
// number of an inherited pipe descriptor on which the interpreter writes its table when it ends.

// The variable that carries the encoded table to the interpreter.
inline constexpr const char* driveStateVariable = "TARNWICK_DRIVE_STATE";
// The variable that names the descriptor of the return pipe.
inline constexpr const char* driveReturnVariable = "TARNWICK_DRIVE_RETURN";

// The timer's side of one run of the interpreter.
struct DriveChannel {
  std::string token;  // chosen afresh for the run
  int readEnd = -1;   // the timer reads the handed-back table here
  int writeEnd = -1;  // close-on-exec here; the child gets it without
};

// Opens the pipe and chooses the token; the errno of a failure, 0 on success.
int openDriveChannel(DriveChannel& channel);

// Closes the descriptors that are still open.
void closeDriveChannel(DriveChannel& channel);

// The environment of a command that the interpreter runs: the given one without the channel's
// variables, as the interpreter leaves its own once it has taken the table in.
std::vector<std::string> commandEnvironment(char** environment);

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
