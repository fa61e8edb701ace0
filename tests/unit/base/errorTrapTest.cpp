/*
 * Raises errors on purpose and checks which ones reach an installed handler, how a retry runs the
 * failed call again, and which end the program. The handlers are plain functions that capture
 * nothing, so they tell the tests what happened through the counters below, which resetCounts puts
 * back. Tests that outlive their errors stand between two calls of startErrorTrap, so that no
 * state passes to the next test. Tests whose error or handler ends the program run inside
 * endingOf, which gives back the exit code and the output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "base/text.hpp"
#include "support/raisedError.hpp"

namespace {

int handlerEntries = 0;
int failuresLeft = 0;
std::int16_t numberInHandler = 0;
int handlerRaiseLine = 0;

void retryingHandler() {
  ++handlerEntries;
  // Read before the retry, since errorNumber() is 0 again once the repeated call has succeeded.
  numberInHandler = errorNumber();
  retryFailedStatement();
}

// A service call that fails with 53 while failuresLeft is above zero, as an open fails while a
// file is missing; the count is looked at anew by every attempt.
void failingStep() {
  serviceCall(CallSite::current(), [] {
    if (failuresLeft > 0) {
      // Counted down before the throw, so that the next attempt finds the new value: from 1, the
      // first attempt throws and the second passes.
      --failuresLeft;
      throwError(53);
    }
  });
}

void raisingAgainHandler() {
  ++handlerEntries;
  // The line of the raiseError call below, which the report must name; the two statements have to
  // stay on adjacent lines.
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
  // raiseError turns a number outside 1..255 into 5 before the handler sees it; 0 and 256 are the
  // nearest such numbers.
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
    // The handler's variable is still readable here because endingOf runs its function in this
    // process.
    EXPECT_EQ(numberInHandler, c.seen);
    EXPECT_EQ(ending.exitCode, 0);
  }
}

// Only the ordinary errors 1..255 reach the handler; a code outside them that a service throws is
// a fatal condition, which ends the program with its report although a handler is installed.
TEST(ErrorTrap, FatalCodesBypassTheHandler) {
  struct Case {
    std::uint16_t thrown;
    const char* text;
  };
  const Case cases[] = {
      {0, nullptr},  // no error at all: the report has nothing to name
      {256, "Unprintable error"},
      {stringSpaceCorrupt, "String space corrupt"},
      {outOfStackSpace, "Out of stack space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.thrown));
    resetCounts(0);
    Ending ending = endingOf([&] {
      installHandler(retryingHandler);
      serviceCall(CallSite::current(), [&] { throwError(c.thrown); });
    });
    EXPECT_EQ(handlerEntries, 0);
    EXPECT_EQ(ending.exitCode, 1);
    if (c.text != nullptr) {
      EXPECT_EQ(reportedText(ending.output), c.text);
    }
  }
}

TEST(ErrorTrap, ARetryThatFailsAgainEntersTheHandlerAgain) {
  startErrorTrap();
  resetCounts(3);
  installHandler(retryingHandler);
  failingStep();
  // From 3, three attempts throw and enter the handler once each; the fourth passes.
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
    // The body itself sets the valid code on its second run: 300 raises 5, the handler retries,
    // and 66 gives "B". Two attempts show that the whole body ran again, not just oneCharacter.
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
    // join passes the limit by one character and raises 5 while the argument is worked out. Both
    // calls share the line that the place must name.
    oneCharacter(join(Text(maxTextLength, 'x'), "y").size() > 0 ? 65 : 66);
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->code, 5);
  EXPECT_EQ(raised->place.offset, line);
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
  // 32767.5 lies halfway and goes to the even 32768, which does not fit, while -32768.5 above goes
  // to -32768, which does.
  for (float outside : {32767.5f, 32768.0f, -32769.0f, 1e9f}) {
    EXPECT_EQ(errorRaisedBy([&] { singleToInteger(outside); }), 6) << outside;
  }
}
