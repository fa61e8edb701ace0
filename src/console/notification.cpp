// The desktop notifications that TARNWICK_NOTIFY asks for: the setting read at start, the texts of
// a launch and of a failed end, the bytes that carry them (cleaned, in OSC 9 or OSC 777, wrapped
// for tmux or GNU screen), and the notifications that wait for the next frame.

#include "console/notification.hpp"

#include <sys/wait.h>
#include <cstdlib>
#include <string_view>

#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "console/terminal.hpp"
#include "console/terminalSequences.hpp"

namespace {

constexpr const char* notifyVariable = "TARNWICK_NOTIFY";

// The title of an OSC 777 notification; its text begins with the same word.
constexpr std::string_view noticeTitle = "Tarnwick";

NotificationKind kind = NotificationKind::none;
std::string waiting;  // the bytes of notifications that wait for the next frame

// What the text begins with, so that no terminal reads leading digits as a sub-command of OSC 9.
Text noticeStart(const Text& eventTime) { return "Tarnwick: " + eventTime + " "; }

void notify(const Text& text) {
  if (kind == NotificationKind::none || !terminal().showsScreen) return;
  waiting += notificationBytes(kind, terminal().client, text);
}

}  // namespace

NotificationKind notificationKindOf(const char* value) {
  std::string text = value == nullptr ? "" : value;
  if (text.empty()) return NotificationKind::none;
  if (text == "osc9") return NotificationKind::osc9;
  if (text == "osc777") return NotificationKind::osc777;
  startUpFailure(std::string(notifyVariable) + "=" + text + ": not osc9, osc777 or empty");
}

void startNotification() {
  kind = notificationKindOf(std::getenv(notifyVariable));
  waiting.clear();
}

Text launchNoticeText(const Text& eventTime, const Text& command) {
  return noticeStart(eventTime) + command;
}

Text commandEndNoticeText(const Text& eventTime, const Text& command, int waitStatus) {
  if (WIFSIGNALED(waitStatus))
    return noticeStart(eventTime) + "ended by " + signalName(WTERMSIG(waitStatus)) + ": " + command;
  if (WEXITSTATUS(waitStatus) == 0) return {};
  return noticeStart(eventTime) + "exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ": " +
         command;
}

std::string notificationBytes(NotificationKind noticeKind, TerminalClient client,
                              const Text& text) {
  std::string sequence;
  switch (noticeKind) {
    case NotificationKind::none: return {};
    case NotificationKind::osc9:
      appendNotification9(sequence, sequenceFieldText(text, longestNotification, false));
      break;
    case NotificationKind::osc777:
      // Inside screen's pass-through an ST would end the pass-through itself.
      appendNotification777(sequence, noticeTitle,
                            sequenceFieldText(text, longestNotification, true),
                            client == TerminalClient::screen);
      break;
  }
  std::string bytes;
  switch (client) {
    case TerminalClient::none: return sequence;
    case TerminalClient::tmux: appendTmuxPassthrough(bytes, sequence); break;
    case TerminalClient::screen: appendScreenPassthrough(bytes, sequence); break;
  }
  return bytes;
}

void notifyLaunch(const Text& eventTime, const Text& command) {
  notify(launchNoticeText(eventTime, command));
}

void notifyCommandEnd(const Text& eventTime, const Text& command, int waitStatus) {
  Text text = commandEndNoticeText(eventTime, command, waitStatus);
  if (!text.empty()) notify(text);
}

void appendNotificationsForFrame(std::string& frame) {
  frame += waiting;
  waiting.clear();
}

bool notificationDueWithFrame() { return !waiting.empty(); }
