// The file channels 1 to 255 through which the schedule is read and written, and the only code
// that changes them: a channel bound to a host file at its open, its records read or its lines
// gathered and handed to the host, and the file replaced as a whole at the close.

#include "scheduler/scheduleFile.hpp"

#include <array>
#include <string>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "console/textScreen.hpp"
#include "scheduler/recordReader.hpp"
#include "system/drives.hpp"
#include "system/fileTrust.hpp"
#include "system/hostFile.hpp"

namespace {

enum class ChannelMode { closed, reading, writing };

struct Channel {
  ChannelMode mode = ChannelMode::closed;
  std::string hostName;   // fixed at the open
  FileIdentity identity;  // of the file read, or of the old file replaced
  ReadBuffer input;
  Replacement output;
  std::string pending;  // written and not yet handed to the host
};

// Lines are handed to the host in pieces of about this size; the rest waits for the close.
constexpr std::size_t pendingLimit = 4096;

std::array<Channel, lastChannel + 1> channels;

// The channel of that number, open or closed; a number outside 1 to lastChannel is error 52.
Channel& channelNumbered(int channel) {
  if (channel < 1 || channel > lastChannel) throwError(badFileNameOrNumber);
  return channels[static_cast<std::size_t>(channel)];
}

// The channel of that number for an open: it must be closed.
Channel& closedChannel(int channel) {
  Channel& found = channelNumbered(channel);
  if (found.mode != ChannelMode::closed) throwError(fileAlreadyOpen);
  return found;
}

bool sameFile(const Channel& channel, const std::string& hostName, const FileIdentity& identity) {
  return channel.hostName == hostName || (identity.known && channel.identity == identity);
}

// Whether a channel open in that mode holds the file.
bool heldOpenFor(ChannelMode mode, const std::string& hostName, const FileIdentity& identity) {
  for (const Channel& channel : channels) {
    if (channel.mode == mode && sameFile(channel, hostName, identity)) return true;
  }
  return false;
}

// Whether any open channel holds the file.
bool heldOnAnyChannel(const std::string& hostName, const FileIdentity& identity) {
  return heldOpenFor(ChannelMode::reading, hostName, identity) ||
         heldOpenFor(ChannelMode::writing, hostName, identity);
}

void freeChannel(Channel& channel) { channel = Channel{}; }

// Frees a channel when it goes out of scope, unless it was kept: a failed write or close leaves
// the channel closed, free for the next open.
struct ChannelGuard {
  explicit ChannelGuard(Channel& guarded) : channel(&guarded) {}
  ~ChannelGuard() {
    if (channel != nullptr) freeChannel(*channel);
  }
  ChannelGuard(const ChannelGuard&) = delete;
  ChannelGuard& operator=(const ChannelGuard&) = delete;
  // The channel stays open.
  void keep() { channel = nullptr; }
  Channel* channel;
};

// Hands the pending lines to the host; a failure closes and frees the channel first.
void flushPending(Channel& channel) {
  ChannelGuard guard(channel);
  writeReplacement(channel.output, channel.pending.data(), channel.pending.size());
  channel.pending.clear();
  guard.keep();
}

// Closes the channel's file and frees the channel, also when the close fails.
void closeOne(Channel& channel) {
  ChannelGuard guard(channel);
  if (channel.mode == ChannelMode::reading) {
    closeHostFile(channel.input.file);
  } else if (channel.mode == ChannelMode::writing) {
    flushPending(channel);
    completeReplacement(channel.output);
  }
}

// The schedule's command runs as the user: a file that another user owns or could change is not
// read. Before anything is on the screen, the refusal is a start-up failure that says why.
void refuseUntrustedSchedule(Channel& reading) {
  FileTrust trust = trustOfFile(reading.input.file, reading.hostName);
  if (trust == FileTrust::trusted) return;
  std::string refusal = trustRefusalText(trust, reading.hostName);
  closeOne(reading);
  if (!textScreen().firstUseDone) startUpFailure(refusal);
  throwError(pathFileAccessError);
}

// Another user's link at the schedule's name, or on its way, is never followed: before anything
// is on the screen, a start-up failure that names it.
void refuseAnotherUsersLinkAtStart(const Text& name) {
  if (textScreen().firstUseDone) return;
  LinkWalk walk = walkOwnLinks(hostEntryName(name));
  if (!walk.refusedLink.empty()) startUpFailure(linkRefusalText(walk.refusedLink));
}

void openReadingChannel(int channel, const Text& name, ReadLock lock) {
  Channel& opened = closedChannel(channel);
  std::string hostName = hostFileName(name);
  FileIdentity identity = identityOf(hostName);
  // A file that this program is writing is already locked by it against everyone else.
  bool shared = lock == ReadLock::shared && !heldOpenFor(ChannelMode::writing, hostName, identity);
  int file = openFileForReading(hostName, shared);
  opened.mode = ChannelMode::reading;
  opened.hostName = hostName;
  opened.identity = identity;
  opened.input.file = file;
}

}  // namespace

void openForReading(int channel, const Text& name, CallSite site) {
  serviceCall(site, [&] { openReadingChannel(channel, name, ReadLock::shared); });
}

void openForWriting(int channel, const Text& name, CallSite site) {
  serviceCall(site, [&] {
    Channel& opened = closedChannel(channel);
    std::string hostName = hostFileName(name);
    // The next load would refuse a file in a folder that others may change: nothing is written.
    if (folderWritableByOthers(hostName)) throwError(pathFileAccessError);
    FileIdentity identity = identityOf(hostName);
    if (heldOnAnyChannel(hostName, identity)) throwError(fileAlreadyOpen);
    opened.output = beginReplacement(hostName);
    opened.mode = ChannelMode::writing;
    opened.hostName = hostName;
    opened.identity = identity;
  });
}

Text readTextValue(int channel, CallSite site) {
  return serviceCall(site, [&] {
    Channel& reading = channelNumbered(channel);
    if (reading.mode == ChannelMode::closed) throwError(badFileNameOrNumber);
    if (reading.mode == ChannelMode::writing) throwError(badFileMode);
    return readRecord(reading.input);
  });
}

void writeTextLine(int channel, const Text& text, CallSite site) {
  serviceCall(site, [&] {
    Channel& writing = channelNumbered(channel);
    if (writing.mode == ChannelMode::closed) throwError(badFileNameOrNumber);
    if (writing.mode == ChannelMode::reading) throwError(badFileMode);
    writing.pending += text;
    writing.pending += lineEndBytes;
    if (writing.pending.size() >= pendingLimit) flushPending(writing);
  });
}

void closeChannel(int channel, CallSite site) {
  serviceCall(site, [&] {
    if (channel < 1 || channel > lastChannel) return;
    closeOne(channels[static_cast<std::size_t>(channel)]);
  });
}

bool fileExists(const Text& name, CallSite site) {
  return serviceCall(site, [&] { return identityOf(hostFileName(name)).known; });
}

void closeAllChannels() {
  for (Channel& channel : channels) closeOne(channel);
}

void loadSchedule(int channel, const Text& name, ScheduleRecord& schedule, ReadLock lock,
                  CallSite site) {
  serviceCall(site, [&] {
    refuseAnotherUsersLinkAtStart(name);
    openReadingChannel(channel, name, lock);
    refuseUntrustedSchedule(channels[static_cast<std::size_t>(channel)]);
    schedule.eventTime = readTextValue(channel);
    schedule.programName = readTextValue(channel);
    schedule.programPath = readTextValue(channel);
    schedule.cycleAnswer = readTextValue(channel);
    closeChannel(channel);
  });
}
