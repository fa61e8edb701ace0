#include "scheduler/scheduleFile.hpp"

// Stand-in until the channels land.
void openForReading(int, const Text&, CallSite) {}
void openForWriting(int, const Text&, CallSite) {}
Text readTextValue(int, CallSite) { return {}; }
void writeTextLine(int, const Text&, CallSite) {}
void closeChannel(int, CallSite) {}
void closeAllChannels() {}
