#pragma once
#include <optional>
#include <string>
#include <string_view>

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
