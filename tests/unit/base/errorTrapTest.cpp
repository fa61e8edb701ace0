#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "base/text.hpp"
#include "support/capturedOutput.hpp"
#include "support/raisedError.hpp"

namespace {

// Runs the body with no handler installed and gives what it wrote to standard output and the
// exit code with which it ended the program.
struct Ending {
  std::string output;
  int exitCode = -1;
};

Ending endingOf(const std::function<void()>& body) {
  startErrorTrap();
  Ending ending;
  {
    CapturedOutput output;
    ending.exitCode = exitCodeOf(body);
    ending.output = output.text();
  }
  startErrorTrap();
  return ending;
}

const std::regex reportForm(
    "\r\n(.*) in line 0 of module TARNWIK1 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");

std::string reportedText(const std::string& output) {
  std::smatch match;
  if (!std::regex_match(output, match, reportForm)) return "(not a report: " + output + ")";
  return match[1];
}

}  // namespace

TEST(FatalReport, ShowsTheMessageOfEachNumberAndTheAddress) {
  struct Case {
    int number;
    const char* text;
  };
  const Case cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {1, "Unprintable error"},
      {2, "Unprintable error"},
      {255, "Unprintable error"},
      {0, "Illegal function call"},
      {256, "Illegal function call"},
      {-1, "Illegal function call"},
      {-32768, "Illegal function call"},
  };
  for (const Case& c : cases) {
    Ending ending = endingOf([&] { raiseError(c.number); });
    EXPECT_EQ(reportedText(ending.output), c.text) << "error " << c.number;
    EXPECT_EQ(ending.exitCode, 1) << "error " << c.number;
  }
}

TEST(FatalReport, IsExactlyTheReportBytes) {
  EXPECT_EQ(endReportText(ProgramEnd{62, CodePlace{0x0A1B, 0x00C3}, 1, {}}),
            "\r\nInput past end of file in line 0 of module TARNWIK1 at address 0A1B:00C3\r\n");
  ProgramEnd failure{
      startUpFailureCode, {}, 1, "TARNWICK_DRIVE_C=/nope: No such file or directory"};
  EXPECT_EQ(endReportText(failure), "");
  EXPECT_EQ(startUpFailureText(failure, "tarnwick"),
            "tarnwick: TARNWICK_DRIVE_C=/nope: No such file or directory\n");
}

TEST(FatalReport, TheSameCallGivesTheSameAddress) {
  auto raiseAtOnePlace = [] { raiseError(76); };
  Ending first = endingOf(raiseAtOnePlace);
  Ending second = endingOf(raiseAtOnePlace);
  EXPECT_EQ(first.output, second.output);
  Ending elsewhere = endingOf([] { raiseError(76); });
  EXPECT_NE(first.output, elsewhere.output);
}

TEST(ProgramEnd, EndsWithExitCodeZeroAndNoOutput) {
  Ending ending = endingOf([] { endProgram(); });
  EXPECT_EQ(ending.exitCode, 0);
  EXPECT_EQ(ending.output, "");
}

TEST(ProgramEnd, TheBreakPrintsItsTextAndEndsWithZero) {
  Ending ending = endingOf([] { breakProgram(); });
  EXPECT_EQ(ending.output, "*Break*");
  EXPECT_EQ(ending.exitCode, 0);
}

namespace {

int handlerEntries = 0;
int failuresLeft = 0;
std::int16_t numberInHandler = 0;
int handlerRaiseLine = 0;

void retryingHandler() {
  ++handlerEntries;
  numberInHandler = errorNumber();
  retryFailedStatement();
}

// A service call that fails with 53 while failuresLeft is above zero, as an open fails while a
// file is missing; the count is looked at anew by every attempt.
void failingStep() {
  serviceCall(CallSite::current(), [] {
    if (failuresLeft > 0) {
      --failuresLeft;
      throwError(53);
    }
  });
}

void raisingAgainHandler() {
  ++handlerEntries;
  handlerRaiseLine = __LINE__ + 1;
  raiseError(errorNumber());
}

void resetCounts(int failures) {
  handlerEntries = 0;
  failuresLeft = failures;
  numberInHandler = 0;
}

}  // namespace

TEST(ErrorTrap, NumberIsZeroBeforeTheFirstErrorAndAfterARetry) {
  startErrorTrap();
  EXPECT_EQ(errorNumber(), 0);
  resetCounts(1);
  installHandler(retryingHandler);
  failingStep();
  EXPECT_EQ(numberInHandler, 53);
  EXPECT_EQ(errorNumber(), 0);
  startErrorTrap();
}

TEST(ErrorTrap, TheHandlerSeesTheNumberRaised) {
  struct Case {
    int raised;
    int seen;
  };
  const Case cases[] = {{1, 1}, {53, 53}, {254, 254}, {255, 255}, {0, 5}, {256, 5}};
  auto endingHandler = +[] {
    numberInHandler = errorNumber();
    endProgram();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("error " + std::to_string(c.raised));
    resetCounts(0);
    Ending ending = endingOf([&] {
      installHandler(endingHandler);
      raiseError(c.raised);
    });
    EXPECT_EQ(numberInHandler, c.seen);
    EXPECT_EQ(ending.exitCode, 0);
  }
}

TEST(ErrorTrap, ARetryThatFailsAgainEntersTheHandlerAgain) {
  startErrorTrap();
  resetCounts(3);
  installHandler(retryingHandler);
  failingStep();
  EXPECT_EQ(handlerEntries, 3);
  EXPECT_EQ(failuresLeft, 0);
  startErrorTrap();
}

TEST(ErrorTrap, ARetryPerformsTheFailedCallFromItsStart) {
  startErrorTrap();
  resetCounts(0);
  int code = 300;  // out of range: raises 5 until the handler has made it valid
  auto handler = +[] {
    ++handlerEntries;
    retryFailedStatement();
  };
  installHandler(handler);
  Text made;
  int attempts = 0;
  serviceCall(CallSite::current(), [&] {
    ++attempts;
    if (attempts > 1) code = 66;
    made = oneCharacter(code);
  });
  EXPECT_EQ(made, "B");
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(handlerEntries, 1);
  startErrorTrap();
}

TEST(ErrorTrap, AnErrorInsideTheHandlerIsFatalWithItsOwnPlace) {
  resetCounts(1);
  Ending ending = endingOf([] {
    installHandler(raisingAgainHandler);
    failingStep();
  });
  EXPECT_EQ(handlerEntries, 1);
  EXPECT_EQ(ending.exitCode, 1);
  EXPECT_EQ(reportedText(ending.output), "File not found");
  char expected[5];
  std::snprintf(expected, sizeof expected, "%04X", handlerRaiseLine);
  EXPECT_NE(ending.output.find(std::string(":") + expected + "\r\n"), std::string::npos)
      << ending.output;
}

TEST(ErrorTrap, ServicesCalledByServicesReportTheOutermostCall) {
  int line = 0;
  auto raised = raisedBy([&] {
    line = __LINE__ + 1;
    oneCharacter(join(Text(maxTextLength, 'x'), "y").size() > 0 ? 65 : 66);
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->code, 5);
  EXPECT_EQ(raised->place.offset, line);
}

TEST(Texts, JoinAndOneCharacterKeepTheirLimits) {
  EXPECT_EQ(errorRaisedBy([] { join(Text(maxTextLength - 1, 'a'), "b"); }), 0);
  EXPECT_EQ(errorRaisedBy([] { join(Text(maxTextLength, 'a'), "b"); }), 5);
  EXPECT_EQ(errorRaisedBy([] { oneCharacter(-1); }), 5);
  EXPECT_EQ(errorRaisedBy([] { oneCharacter(256); }), 5);
  Text nul;
  EXPECT_EQ(errorRaisedBy([&] { nul = oneCharacter(0); }), 0);
  EXPECT_EQ(nul.size(), 1u);
  EXPECT_EQ(codeAt(nul, 0), 0u);
  Text last;
  EXPECT_EQ(errorRaisedBy([&] { last = oneCharacter(255); }), 0);
  EXPECT_EQ(last, Text(1, '\xFF'));
}

TEST(SingleToInteger, RoundsHalfToEvenWithinSixteenBits) {
  struct Case {
    float value;
    int expected;
  };
  const Case cases[] = {
      {53.0f, 53}, {2.5f, 2},         {3.5f, 4},         {-2.5f, -2},         {-3.5f, -4},
      {0.49f, 0},  {32767.0f, 32767}, {32767.4f, 32767}, {-32768.0f, -32768}, {-32768.5f, -32768}};
  for (const Case& c : cases) {
    std::int16_t result = 0;
    EXPECT_EQ(errorRaisedBy([&] { result = singleToInteger(c.value); }), 0) << c.value;
    EXPECT_EQ(result, c.expected) << c.value;
  }
  for (float outside : {32767.5f, 32768.0f, -32769.0f, 1e9f}) {
    EXPECT_EQ(errorRaisedBy([&] { singleToInteger(outside); }), 6) << outside;
  }
}
