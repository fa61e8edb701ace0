#pragma once
#include <gtest/gtest.h>

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/programSetup.hpp"
#include "support/spawnProcess.hpp"

// What a redirected run gives back.
// Output is kept in full up to a limit far above what any test expects, so that a runaway program
// cannot exhaust the test's memory; beyond it bytes are only counted.
struct RedirectedResult {
  ExitStatus status;
  std::string output;           // standard output, every byte (up to the limit)
  std::string errors;           // standard error, every byte (up to the limit)
  std::size_t outputBytes = 0;  // how many bytes arrived on standard output
  std::size_t errorBytes = 0;
};

class InputWaitWatch;

inline constexpr std::size_t keptOutputLimit = 16 << 20;

// A program with no terminal at all, as under CI: a new session without a controlling terminal
// (so /dev/tty cannot be opened), standard input from a pipe, standard output and error into
// pipes, collected in full. The program and everything it started are killed in the destructor.
class RedirectedProgram {
 public:
  // The input is fed to the program; the pipe is then closed unless the test keeps it open.
  RedirectedProgram(const ProgramSetup& setup, std::string input, bool keepInputOpen = false);
  ~RedirectedProgram();
  RedirectedProgram(const RedirectedProgram&) = delete;
  RedirectedProgram& operator=(const RedirectedProgram&) = delete;

  // More input, while the pipe is open; and the end of input.
  void send(std::string_view bytes);
  void closeInput();

  // Waits until the output collected so far satisfies the predicate; fails with what was
  // collected at the deadline, when the program ends first, or when it has sat waiting for input
  // for a while (then nothing more comes until the test acts).
  ::testing::AssertionResult waitForOutput(const std::function<bool(const std::string&)>& predicate,
                                           const std::string& what,
                                           std::chrono::milliseconds deadline = generousDeadline);
  // Waits for the end, collecting all output; at the deadline, or once it has sat waiting for
  // input for a while, the program is killed and the wait fails.
  ::testing::AssertionResult waitForExit(std::chrono::milliseconds deadline = generousDeadline);

  const std::string& output() const { return result.output; }
  const std::string& errors() const { return result.errors; }
  bool hasEnded() const { return ended; }
  ExitStatus exitStatus() const { return result.status; }
  const RedirectedResult& outcome() const { return result; }
  pid_t pid() const { return childPid; }

 private:
  void transfer(std::chrono::milliseconds wait);
  void checkEnd();
  ::testing::AssertionResult failure(const std::string& what) const;
  std::optional<std::string> hopeless(InputWaitWatch& stillness, const std::string& what) const;

  int inputPipe = -1;
  int outputPipe = -1;
  int errorPipe = -1;
  std::string pendingInput;
  bool closeWhenFed = true;
  pid_t childPid = -1;
  bool ended = false;
  RedirectedResult result;
};

// Runs the program with the input (closed after it) to its end; a failed wait is a test failure.
RedirectedResult runRedirected(const ProgramSetup& setup, const std::string& input,
                               std::chrono::milliseconds deadline = generousDeadline);

// Bytes with control characters spelled out (\r, \n, \a, \xNN), for failure messages.
std::string visibleBytes(std::string_view bytes);

// The same, shortened to its start and its end when it is long.
std::string visibleExcerpt(std::string_view bytes);
