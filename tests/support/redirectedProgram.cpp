/*
 * Runs a program with pipes as its standard streams and moves bytes between them and strings in
 * memory. transfer does the moving: it writes pending input, closes the input pipe once nothing is
 * pending and closing is wanted, then collects both outputs. send and closeInput only change what
 * is pending or wanted and then call it, and the waits call it in a loop, so nothing moves between
 * calls. A descriptor of -1 stands for a closed pipe throughout. The functions at the end turn
 * collected bytes into readable text for failure messages.
 */
#include "support/redirectedProgram.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "support/processWatch.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Once both output pipes are closed, poll has nothing to wake it; this step then bounds how late
// the child's end is noticed.
constexpr std::chrono::milliseconds pollStep{20};

// Setting -1 makes a second call harmless, ends the loops that test the descriptor, and makes poll
// skip its entry.
void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what a pipe holds; closes it at its end.
void collect(int& fd, std::string& into, std::size_t& count) {
  char bytes[65536];
  while (fd >= 0) {
    ssize_t got = read(fd, bytes, sizeof bytes);
    if (got > 0) {
      auto length = static_cast<std::size_t>(got);
      // Counted in full, also when the limit below cuts what is kept.
      count += length;
      if (into.size() < keptOutputLimit) {
        into.append(bytes, std::min(length, keptOutputLimit - into.size()));
      }
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // A read of 0 means that no process holds the writing end any more, neither the program nor
      // anything that inherited it.
      closeIfOpen(fd);
    } else if (errno == EAGAIN) {
      return;
    }
  }
}

}  // namespace

RedirectedProgram::RedirectedProgram(const ProgramSetup& setup, std::string input,
                                     bool keepInputOpen)
    : pendingInput(std::move(input)), closeWhenFed(!keepInputOpen) {
  // A program that stops reading must not kill the test with SIGPIPE; the child gets the default
  // disposition back before it starts.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Without O_CLOEXEC the child would inherit the writing end of its own input and never see that
  // input end.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  try {
    childPid = spawnProgram(setup, {in[0], out[1], err[1], -1});
  } catch (...) {
    // The destructor does not run for a constructor that throws, so all six ends are closed here.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    throw;
  }
  // The child's ends must go: a writing end held here would keep the outputs from ever reporting
  // their end, and the reading end would keep a write from failing with EPIPE after the program
  // has gone.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  inputPipe = in[1];
  outputPipe = out[0];
  errorPipe = err[0];
  for (int fd : {inputPipe, outputPipe, errorPipe}) {
    // The two ends of a pipe have separate status flags, so the program's own ends stay blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // Starts the feeding; an empty input that need not stay open is closed right here.
  transfer(std::chrono::milliseconds(0));
}

RedirectedProgram::~RedirectedProgram() {
  endChild(childPid, ended);
  closeIfOpen(inputPipe);
  closeIfOpen(outputPipe);
  closeIfOpen(errorPipe);
}

void RedirectedProgram::send(std::string_view bytes) {
  // Unless the test keeps the input open, the pipe closes as soon as the pending bytes are
  // written, and a later send fails here.
  if (inputPipe < 0) {
    ADD_FAILURE() << "input sent after the input was closed";
    return;
  }
  pendingInput.append(bytes);
  transfer(std::chrono::milliseconds(0));
}

void RedirectedProgram::closeInput() {
  // Only marks the wish: transfer closes the pipe after the pending bytes have gone out.
  closeWhenFed = true;
  transfer(std::chrono::milliseconds(0));
}

void RedirectedProgram::transfer(std::chrono::milliseconds wait) {
  if (wait.count() > 0) {
    pollfd ready[3] = {{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}, {-1, POLLOUT, 0}};
    // Watched only while bytes are pending, since a pipe with room is always writable and would
    // end each wait at once.
    if (!pendingInput.empty()) ready[2].fd = inputPipe;
    poll(ready, 3, static_cast<int>(wait.count()));
  }
  while (inputPipe >= 0 && !pendingInput.empty()) {
    ssize_t written = write(inputPipe, pendingInput.data(), pendingInput.size());
    if (written > 0) {
      pendingInput.erase(0, static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // Full (EAGAIN) or nobody reads any more (EPIPE): the rest waits, or is dropped.
      if (errno != EAGAIN) pendingInput.clear();
      break;
    }
  }
  if (pendingInput.empty() && closeWhenFed) closeIfOpen(inputPipe);
  collect(outputPipe, result.output, result.outputBytes);
  collect(errorPipe, result.errors, result.errorBytes);
}

void RedirectedProgram::checkEnd() {
  if (ended || childPid <= 0) return;
  if (auto status = statusIfEnded(childPid)) {
    ended = true;
    result.status = *status;
  }
}

::testing::AssertionResult RedirectedProgram::failure(const std::string& what) const {
  return ::testing::AssertionFailure()
         << what << "\nstandard output: \"" << visibleExcerpt(result.output)
         << "\"\nstandard error: \"" << visibleExcerpt(result.errors) << "\"";
}

// Input that the program has not taken yet is still to come: the wait is not hopeless then.
std::optional<std::string> RedirectedProgram::hopeless(InputWaitWatch& stillness,
                                                       const std::string& what) const {
  if (!pendingInput.empty()) return std::nullopt;
  // Both streams go in as one sum, so output on either one changes the count.
  return stillness.hopeless(result.outputBytes + result.errorBytes, what);
}

::testing::AssertionResult RedirectedProgram::waitForOutput(
    const std::function<bool(const std::string&)>& predicate, const std::string& what,
    std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  InputWaitWatch stillness(childPid);
  for (;;) {
    // Reaped first, then read: all that an ended program wrote is then collected.
    checkEnd();
    transfer(std::chrono::milliseconds(0));
    // Sees standard output only, and is asked before the end is tested, so output followed at once
    // by the end still passes.
    if (predicate(result.output)) return ::testing::AssertionSuccess();
    if (ended) return failure("the program ended (" + result.status.text() + ") before " + what);
    if (auto verdict = hopeless(stillness, what)) return failure(*verdict);
    if (Clock::now() >= until) return failure("timed out waiting for " + what);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // With 0.4 ms left the cast gives 0, and transfer would not pause; the lower bound makes it 1.
    transfer(std::clamp(left, std::chrono::milliseconds(1), pollStep));
  }
}

::testing::AssertionResult RedirectedProgram::waitForExit(std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  InputWaitWatch stillness(childPid);
  for (;;) {
    checkEnd();
    transfer(std::chrono::milliseconds(0));
    if (ended) return ::testing::AssertionSuccess();
    std::optional<std::string> stuck = hopeless(stillness, "its end");
    if (stuck) {
      *stuck = "killed the program: " + *stuck;
    } else if (Clock::now() >= until) {
      stuck = "timed out waiting for the program's end; killed it";
    }
    if (stuck) {
      auto given = failure(*stuck);
      result.status = killAndReap(childPid);
      ended = true;
      // Collects what was still in the pipes at the kill, so outcome() holds it; the message above
      // was built before.
      transfer(std::chrono::milliseconds(0));
      return given;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    transfer(std::clamp(left, std::chrono::milliseconds(1), pollStep));
  }
}

RedirectedResult runRedirected(const ProgramSetup& setup, const std::string& input,
                               std::chrono::milliseconds deadline) {
  RedirectedProgram program(setup, input);
  // EXPECT, not ASSERT, which cannot be used in a function that returns a value; after a failed
  // wait the caller still gets what was collected.
  EXPECT_TRUE(program.waitForExit(deadline));
  return program.outcome();
}

std::string visibleBytes(std::string_view bytes) {
  std::string text;
  // Taken as unsigned, so that a byte such as 0xE9 prints as \xE9 and is not sign-extended.
  for (unsigned char byte : bytes) {
    if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\a') {
      text += "\\a";
    } else if (byte == '\\') {
      // Doubled, so that a backslash followed by n differs from a line feed.
      text += "\\\\";
    } else if (byte < 32 || byte >= 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

std::string visibleExcerpt(std::string_view bytes) {
  constexpr std::size_t shown = 1000;
  // 2000 bytes are shown whole; of 2001 the middle one is left out. The limit counts bytes before
  // they are spelled out.
  if (bytes.size() <= 2 * shown) return visibleBytes(bytes);
  // The quotes inside close and reopen the pair that failure() puts around the excerpt.
  return visibleBytes(bytes.substr(0, shown)) + "\" ...(" +
         std::to_string(bytes.size() - 2 * shown) + " bytes)... \"" +
         visibleBytes(bytes.substr(bytes.size() - shown));
}
