#pragma once
#include <gtest/gtest.h>

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/programSetup.hpp"
#include "support/scratchFolder.hpp"

// A command run in a real terminal client: a tmux server of the test's own (a private socket in a
// scratch folder, no configuration file) with one session, whose one pane runs the command in a
// window of the given size. The test sends keys, resizes the window and reads the pane as tmux
// shows it. The destructor kills this server only, and with it what runs in its pane.
class TmuxSession {
 public:
  // The command is a shell command line for the pane, started in `directory` with the test's own
  // environment and `environment` added (TMUX removed, so that a test run inside tmux works too).
  TmuxSession(const std::string& command, const std::string& directory,
              const Environment& environment = {}, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether tmux is installed; a test without it skips itself.
  static bool available();

  // The pane as it stands: one text per row, trailing blanks cut.
  std::vector<std::string> rows() const;
  // The same, joined with line ends, for failure messages.
  std::string paneText() const;

  // Keys as tmux's send-keys names them ("F1", "Enter", "C-c"), and text typed as it is.
  void sendKeys(const std::vector<std::string>& keys);
  void type(const std::string& text);
  // A new window size: the pane's program gets SIGWINCH from the client.
  void resize(int columns, int rows);

  // A tmux format of the pane ("#{cursor_flag}", "#{pane_pid}"), as display-message gives it.
  std::string paneFormat(const std::string& format) const;
  // The process that runs in the pane (the command's shell).
  pid_t panePid() const;

  // Waits until the predicate holds on the pane's rows; fails with the pane at the deadline or
  // when the pane has gone.
  ::testing::AssertionResult waitFor(
      const std::function<bool(const std::vector<std::string>&)>& predicate,
      const std::string& what, std::chrono::milliseconds deadline = generousDeadline);
  // Waits until the text stands on a row of the pane.
  ::testing::AssertionResult waitForText(const std::string& text,
                                         std::chrono::milliseconds deadline = generousDeadline);

  // A client that attaches to the session, for a test to run in a terminal of its own
  // (PtyProgram): what tmux passes on to the terminal that it runs in reaches that one.
  ProgramSetup attachingClient() const;

  // Runs a command of this session's server (tmux -L <name> <arguments>) and gives what it wrote
  // on standard output; throws std::runtime_error when it fails.
  std::string tmux(const std::vector<std::string>& arguments) const;

 private:
  ScratchFolder socketFolder;
  std::string socketName;
  Environment clientEnvironment;
};
