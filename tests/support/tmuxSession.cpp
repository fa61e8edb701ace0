// A tmux server of the test's own, for the runs of the timer in a real terminal client: every
// client command goes to its private socket, and the server goes when the session object does.
#include "support/tmuxSession.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "support/spawnProcess.hpp"

namespace {

constexpr const char* sessionName = "main";

// Closes the descriptors it holds when it goes.
struct Descriptors {
  ~Descriptors() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  std::vector<int> fds;
};

// Everything that is ready on the descriptor now, without waiting.
void readReady(int fd, std::string& into) {
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    into.append(buffer, static_cast<std::size_t>(got));
}

struct ClientResult {
  ExitStatus status;
  std::string output;
  std::string errors;
};

// Runs a tmux client to its end, collecting what it writes. The server that a client starts
// leaves its standard streams at once, so nothing waits on them once the client has ended.
ClientResult runClient(const std::vector<std::string>& arguments, const Environment& environment) {
  int output[2];
  int errors[2];
  if (pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(output[0]);
    close(output[1]);
    throw std::runtime_error("pipe2 failed");
  }
  Descriptors held{{output[0], output[1], errors[0], errors[1], open("/dev/null", O_RDONLY)}};
  ProgramSetup setup{"/usr/bin/env", {"-u", "TMUX", "tmux"}, environment, {}};
  setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
  pid_t client = spawnProgram(setup, {held.fds[4], output[1], errors[1], -1});
  close(output[1]);
  close(errors[1]);
  held.fds[1] = held.fds[3] = -1;
  ClientResult result;
  auto deadline = std::chrono::steady_clock::now() + generousDeadline;
  for (;;) {
    pollfd ready[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    poll(ready, 2, 10);
    readReady(output[0], result.output);
    readReady(errors[0], result.errors);
    if (auto status = statusIfEnded(client)) {
      result.status = *status;
      endChild(client, true);
      readReady(output[0], result.output);
      readReady(errors[0], result.errors);
      return result;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      killAndReap(client);
      throw std::runtime_error("a tmux client did not end");
    }
  }
}

std::string uniqueSocketName() {
  static std::atomic<int> count{0};
  return "tarnwick-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

// Rows with their numbers, one a line, for failure messages.
std::string numbered(const std::vector<std::string>& rows) {
  std::string text;
  int number = 1;
  for (const std::string& row : rows) text += std::to_string(number++) + "|" + row + "\n";
  return text;
}

std::string withoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const std::string& directory,
                         const Environment& environment, int columns, int rows)
    : socketName(uniqueSocketName()), clientEnvironment(environment) {
  // The socket in a folder of the session's own: no other server can share it.
  clientEnvironment.emplace_back("TMUX_TMPDIR", socketFolder.path);
  // No status line: the pane is the whole window, as a terminal of that size would be.
  tmux({"start-server", ";", "set-option", "-g", "status", "off", ";", "new-session", "-d", "-s",
        sessionName, "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", directory,
        command});
}

TmuxSession::~TmuxSession() {
  pid_t server = -1;
  try {
    server = static_cast<pid_t>(std::stol(tmux({"display-message", "-p", "#{pid}"})));
    tmux({"kill-server"});
  } catch (const std::exception&) {
    // the server has gone already: its last session ended
  }
  // The socket folder goes next; the server must have let go of it first.
  auto deadline = std::chrono::steady_clock::now() + generousDeadline;
  while (server > 0 && kill(server, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool TmuxSession::available() { return access("/usr/bin/tmux", X_OK) == 0; }

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> line = {"-L", socketName, "-f", "/dev/null"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  ClientResult result = runClient(line, clientEnvironment);
  if (!result.status.exited || result.status.code != 0) {
    throw std::runtime_error("tmux " + arguments.front() + " failed (" + result.status.text() +
                             "): " + withoutLineEnd(result.errors));
  }
  return result.output;
}

ProgramSetup TmuxSession::attachingClient() const {
  return {"/usr/bin/env",
          {"-u", "TMUX", "tmux", "-L", socketName, "-f", "/dev/null", "attach-session", "-t",
           sessionName},
          clientEnvironment,
          {}};
}

std::vector<std::string> TmuxSession::rows() const {
  std::string pane = tmux({"capture-pane", "-p", "-t", sessionName});
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = pane.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string row = pane.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    result.push_back(row);
  }
  return result;
}

std::string TmuxSession::paneText() const { return numbered(rows()); }

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", sessionName};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

void TmuxSession::type(const std::string& text) {
  tmux({"send-keys", "-t", sessionName, "-l", text});
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", sessionName, "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
}

std::string TmuxSession::paneFormat(const std::string& format) const {
  return withoutLineEnd(tmux({"display-message", "-p", "-t", sessionName, format}));
}

pid_t TmuxSession::panePid() const {
  return static_cast<pid_t>(std::stol(paneFormat("#{pane_pid}")));
}

::testing::AssertionResult TmuxSession::waitFor(
    const std::function<bool(const std::vector<std::string>&)>& predicate, const std::string& what,
    std::chrono::milliseconds deadline) {
  auto giveUp = std::chrono::steady_clock::now() + deadline;
  std::vector<std::string> shown;
  for (;;) {
    try {
      shown = rows();
    } catch (const std::runtime_error& error) {
      return ::testing::AssertionFailure()
             << what << " will not come: the pane has gone (" << error.what() << ")";
    }
    if (predicate(shown)) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > giveUp) {
      return ::testing::AssertionFailure() << what << " did not come in time; the pane:\n"
                                           << numbered(shown);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

::testing::AssertionResult TmuxSession::waitForText(const std::string& text,
                                                    std::chrono::milliseconds deadline) {
  return waitFor(
      [&](const std::vector<std::string>& shown) {
        for (const std::string& row : shown) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      "\"" + text + "\"", deadline);
}
