#include "system/drives.hpp"

// Stand-in until the drive layer lands.
namespace {
DriveTable table;
}
DriveTable& driveTable() { return table; }
void startDrives() {}
std::string hostFileName(const Text& dosName) { return dosName; }
std::string currentHostDirectory() { return "."; }
void changeDirectory(const Text&, CallSite) {}
