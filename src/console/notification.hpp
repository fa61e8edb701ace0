#pragma once
#include <cstddef>
#include <string>

#include "base/text.hpp"
#include "console/terminalType.hpp"

// The opt-in desktop notifications through the terminal (TARNWICK_NOTIFY): one at each launch of
// the event, with its time and command, and one when the command ends with a status other than 0
// or by a signal. They go to the terminal with the next frame, never to redirected output, and
// inside tmux or GNU screen wrapped in its pass-through.

enum class NotificationKind {
  none,
  osc9,    // ESC ] 9 ; text BEL
  osc777,  // ESC ] 777 ; notify ; Tarnwick ; text ST
};

// The longest text of a notification, in bytes of UTF-8.
inline constexpr std::size_t longestNotification = 200;

// The kind that a value of TARNWICK_NOTIFY asks for: "osc9" or "osc777"; none when it is unset
// (null) or empty. Anything else is a start-up failure that names the variable and the value.
NotificationKind notificationKindOf(const char* value);

// Reads TARNWICK_NOTIFY, once at start.
void startNotification();

// The notification's text of a launch: "Tarnwick: ", the event time and the command.
Text launchNoticeText(const Text& eventTime, const Text& command);

// The notification's text of a command's end by its wait status: "Tarnwick: ", the event time, the
// exit status or the name of the signal that ended it ("exit status 3", "ended by SIGKILL"), then
// the command; empty for exit status 0.
Text commandEndNoticeText(const Text& eventTime, const Text& command, int waitStatus);

// The bytes that carry a notification of the text to a terminal inside `client`: the text cleaned
// (sequenceFieldText, at most longestNotification bytes, no ';' in OSC 777's fields), in the
// kind's sequence, wrapped in the client's pass-through. Empty for the kind none.
std::string notificationBytes(NotificationKind kind, TerminalClient client, const Text& text);

// A launch of the event, before its command starts, and the command's end, after it has ended:
// the notification goes with the next frame, when notifications are wanted and the terminal is
// drawn on.
void notifyLaunch(const Text& eventTime, const Text& command);
void notifyCommandEnd(const Text& eventTime, const Text& command, int waitStatus);

// Appends the notifications that wait for a frame to it; none wait afterwards.
void appendNotificationsForFrame(std::string& frame);

// Whether a notification waits for the next frame.
bool notificationDueWithFrame();
