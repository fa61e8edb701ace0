#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <csignal>
#include <string>

#include "console/notification.hpp"
#include "console/renderer.hpp"
#include "support/freshScreen.hpp"
#include "support/renderedTerminal.hpp"
#include "support/scopedVariable.hpp"
#include "support/settingRefusal.hpp"

namespace {

const char* clientName(TerminalClient client) {
  switch (client) {
    case TerminalClient::none: return "a terminal";
    case TerminalClient::tmux: return "tmux";
    case TerminalClient::screen: return "GNU screen";
  }
  return "";
}

// The text that a notification's bytes carry: from its "Tarnwick: " to the end of the sequence
// (BEL or ST) inside any pass-through, with the ESCs that tmux doubles made single again.
std::string carriedText(std::string bytes, TerminalClient client) {
  if (client == TerminalClient::tmux) {
    bytes = bytes.substr(7, bytes.size() - 9);  // ESC P tmux; ... ESC backslash
    for (std::size_t at = bytes.find("\033\033"); at != std::string::npos;
         at = bytes.find("\033\033", at + 1)) {
      bytes.erase(at, 1);
    }
  } else if (client == TerminalClient::screen) {
    bytes = bytes.substr(2, bytes.size() - 4);
  }
  std::size_t end = bytes.back() == '\a' ? bytes.size() - 1 : bytes.size() - 2;
  std::size_t start = bytes.find("Tarnwick: ");
  return start == std::string::npos ? "" : bytes.substr(start, end - start);
}

}  // namespace

TEST(Notification, Osc9Osc777OrNoneWhenUnsetOrEmpty) {
  const struct {
    const char* value;
    NotificationKind kind;
  } cases[] = {
      {nullptr, NotificationKind::none},
      {"", NotificationKind::none},
      {"osc9", NotificationKind::osc9},
      {"osc777", NotificationKind::osc777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    EXPECT_EQ(notificationKindOf(c.value), c.kind);
  }
}

TEST(Notification, AnyOtherValueIsAStartUpFailureNamingTheVariableAndTheValue) {
  for (const char* value : {"OSC9", "osc", "9", "777", "osc99", " osc9", "osc9 ", "1", "yes"}) {
    SCOPED_TRACE(value);
    expectSettingRefused([&] { notificationKindOf(value); },
                         std::string("TARNWICK_NOTIFY=") + value + ": not osc9, osc777 or empty");
  }
}

// The launch tells the event time and the command; the end only a failure, by its status or the
// name of its signal, before the command so that a cut leaves it whole.
TEST(Notification, TheLaunchNamesTheEventAndAFailedEndItsStatusOrSignal) {
  EXPECT_EQ(launchNoticeText("12:00:00", "backup.sh"), "Tarnwick: 12:00:00 backup.sh");
  const struct {
    const char* what;
    int waitStatus;
    Text text;
  } ends[] = {
      {"exit status 0", W_EXITCODE(0, 0), ""},
      {"exit status 1", W_EXITCODE(1, 0), "Tarnwick: 12:00:00 exit status 1: backup.sh"},
      {"exit status 255", W_EXITCODE(255, 0), "Tarnwick: 12:00:00 exit status 255: backup.sh"},
      {"SIGKILL", SIGKILL, "Tarnwick: 12:00:00 ended by SIGKILL: backup.sh"},
      {"SIGSEGV with a core", SIGSEGV | 0x80, "Tarnwick: 12:00:00 ended by SIGSEGV: backup.sh"},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.what);
    EXPECT_EQ(commandEndNoticeText("12:00:00", "backup.sh", end.waitStatus), end.text);
  }
}

TEST(Notification, EachKindInEachClientIsOneSequenceOfTheCleanedText) {
  const Text text = "Tarnwick: 12:00:00 a;b";
  const struct {
    NotificationKind kind;
    TerminalClient client;
    std::string bytes;
  } cases[] = {
      {NotificationKind::osc9, TerminalClient::none, "\033]9;Tarnwick: 12:00:00 a;b\a"},
      {NotificationKind::osc777, TerminalClient::none,
       "\033]777;notify;Tarnwick;Tarnwick: 12:00:00 a,b\033\\"},
      {NotificationKind::osc9, TerminalClient::tmux,
       "\033Ptmux;\033\033]9;Tarnwick: 12:00:00 a;b\a\033\\"},
      {NotificationKind::osc777, TerminalClient::tmux,
       "\033Ptmux;\033\033]777;notify;Tarnwick;Tarnwick: 12:00:00 a,b\033\033\\\033\\"},
      {NotificationKind::osc9, TerminalClient::screen,
       "\033P\033]9;Tarnwick: 12:00:00 a;b\a\033\\"},
      {NotificationKind::osc777, TerminalClient::screen,
       "\033P\033]777;notify;Tarnwick;Tarnwick: 12:00:00 a,b\a\033\\"},
      {NotificationKind::none, TerminalClient::none, ""},
      {NotificationKind::none, TerminalClient::tmux, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind == NotificationKind::osc9     ? "osc9"
                             : c.kind == NotificationKind::osc777 ? "osc777"
                                                                  : "none") +
                 " in " + clientName(c.client));
    EXPECT_EQ(notificationBytes(c.kind, c.client, text), c.bytes);
  }
}

// A schedule's command with ESC, BEL, ST, ';' and the bytes 0x80 to 0x9F, longer than a
// notification takes: whatever the kind and the client, the text arrives without one control,
// whole characters of at most 200 bytes, and OSC 777 keeps its fields.
TEST(Notification, NoByteOfTheScheduleBecomesPartOfTheSequence) {
  Text hostile = "Tarnwick: 12:00:00 \033]0;owned\a\033\\;x;";
  for (int code = 0x80; code <= 0x9F; ++code) hostile += static_cast<char>(code);
  hostile += std::string(300, '\xC4');
  for (NotificationKind kind : {NotificationKind::osc9, NotificationKind::osc777}) {
    for (TerminalClient client :
         {TerminalClient::none, TerminalClient::tmux, TerminalClient::screen}) {
      SCOPED_TRACE(std::string(kind == NotificationKind::osc9 ? "osc9" : "osc777") + " in " +
                   clientName(client));
      std::string bytes = notificationBytes(kind, client, hostile);
      std::string text = carriedText(bytes, client);
      EXPECT_EQ(text.rfind("Tarnwick: 12:00:00 ]0", 0), 0u) << text;
      EXPECT_LE(text.size(), longestNotification);
      EXPECT_GT(text.size(), longestNotification - 3) << "cut at a character's end, not sooner";
      EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) {
        auto code = static_cast<unsigned char>(c);
        return code < 0x20 || code == 0x7F;
      }));
      EXPECT_EQ(text.find("\xC2\x80"), std::string::npos);  // U+0080, the first C1
      EXPECT_NE(text.find("\u00C7"), std::string::npos) << "0x80 is the PC's letter";
      if (kind == NotificationKind::osc777) {
        EXPECT_EQ(text.find(';'), std::string::npos);
      }
      // The bytes are the sequence around the text that it carries, and nothing else.
      std::string around = notificationBytes(kind, client, "Tarnwick: text");
      std::size_t at = around.find("Tarnwick: text");
      EXPECT_EQ(bytes, around.substr(0, at) + text + around.substr(at + 14));
    }
  }
}

// A notification waits for the next frame and goes out with it once; a clean end has none, and a
// program without a terminal to draw on queues none.
TEST(Notification, GoesOutWithTheNextFrameOnceAndOnlyToATerminalThatIsDrawnOn) {
  FreshScreen fresh;
  ScopedVariable setting("TARNWICK_NOTIFY", "osc9");
  startNotification();
  {
    RenderedTerminal terminal(25, 80);
    startRenderer();
    const struct {
      const char* what;
      void (*notice)();
      std::string bytes;
    } steps[] = {
        {"the launch", [] { notifyLaunch("12:00:00", "c"); }, "\033]9;Tarnwick: 12:00:00 c\a"},
        {"a clean end", [] { notifyCommandEnd("12:00:00", "c", W_EXITCODE(0, 0)); }, ""},
        {"a failed end", [] { notifyCommandEnd("12:00:00", "c", W_EXITCODE(2, 0)); },
         "\033]9;Tarnwick: 12:00:00 exit status 2: c\a"},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      step.notice();
      EXPECT_EQ(notificationDueWithFrame(), !step.bytes.empty());
      renderFrame();
      EXPECT_EQ(terminal.take(), step.bytes);
      renderFrame();
      EXPECT_EQ(terminal.take(), "") << "sent once";
    }
  }
  notifyLaunch("12:00:00", "c");  // no terminal now
  EXPECT_FALSE(notificationDueWithFrame());
  setting.set(std::nullopt);
  startNotification();
}
