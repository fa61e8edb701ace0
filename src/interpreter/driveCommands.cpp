#include "interpreter/driveCommands.hpp"

#include "system/drives.hpp"
#include "system/errorTrap.hpp"

namespace {

constexpr const char* lineEnd = "\r\n";

struct LeaveWithError {
  int code;
};

void leaveWithError() { throw LeaveWithError{errorTrap().errorCode}; }

// The error that the drive layer raised in the body, 0 when none: the body is left at once.
template <class Body>
int errorRaisedIn(Body&& body) {
  resetErrorTrap();
  installHandler(leaveWithError);
  int code = 0;
  try {
    body();
  } catch (const LeaveWithError& error) {
    code = error.code;
  }
  resetErrorTrap();
  return code;
}

bool isMapped(int drive) { return drive >= 0 && drive < 26 && !driveTable().hostRoot[drive].empty(); }

int driveOfLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// The drive that a path names with "X:" at its start, else the current drive.
int driveOfPath(const Text& path) {
  if (path.size() >= 2 && path[1] == ':') return driveOfLetter(path[0]);
  return driveTable().currentDrive;
}

DriveCommandResult failure(const char* message) { return {false, {}, Text(message) + lineEnd}; }

}  // namespace

Text currentDirectoryText(int drive) {
  Text text(1, static_cast<char>('A' + drive));
  text += ":\\";
  for (char c : driveTable().currentDirectory[drive]) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    text.push_back(c);
  }
  return text;
}

DriveCommandResult changeDirectoryCommand(const Text& path) {
  int drive = driveOfPath(path);
  if (!isMapped(drive)) return failure("Invalid drive specification");
  bool namesOnlyDrive = path.size() == 2 && path[1] == ':';
  if (path.empty() || namesOnlyDrive) return {true, currentDirectoryText(drive) + lineEnd, {}};
  if (errorRaisedIn([&] { changeDirectory(path); }) != 0) return failure("Invalid directory");
  return {};
}

DriveCommandResult selectDriveCommand(char letter) {
  int drive = driveOfLetter(letter);
  if (!isMapped(drive)) return failure("Invalid drive specification");
  driveTable().currentDrive = drive;
  return {};
}
