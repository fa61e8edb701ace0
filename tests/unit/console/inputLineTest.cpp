/*
 * Feeds inputLine scripted keys through the fixture's key feed, or bytes through redirected
 * standard input, and compares the returned value with what reached the screen and standard
 * output. LineInputFeed::beforeKeyWait is handed to each call, and useConsole decides for input
 * and output separately whether they count as the console. A line must end in a carriage return,
 * and a refused one needs a second answer behind it, because inputLine asks again until it can
 * return a value. Rows and columns of the screen count from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "console/inputLine.hpp"
#include "support/lineInputFeed.hpp"
#include "support/raisedError.hpp"

namespace {

using InputLine = LineInputTest;

struct ValueCase {
  const char* typed;
  // A refused row is answered a second time with "ok", so its own value is not compared.
  bool refused;
  const char* value;
};

TEST_F(InputLine, ALineGivesTheOneValueThatItHolds) {
  const std::vector<ValueCase> cases = {
      {"", false, ""},
      {"     ", false, ""},
      {"13:30:30", false, "13:30:30"},
      {"  plain words  ", false, "plain words"},
      {"hello, world", true, ""},
      {"\"hello, world\"", false, "hello, world"},
      {"\"  padded  \"", false, "  padded  "},
      {"\"quoted\" word", true, ""},
      {"\"quoted\"   ", false, "quoted"},
      {"\"never closed, to the end ", false, "never closed, to the end "},
      {"ab\"cd\"ef", false, "ab\"cd\"ef"},
      {"trailing,", true, ""},
  };
  for (const ValueCase& c : cases) {
    // Every case starts on row 1, which keeps the refusal message on a fixed row: the typed line
    // is on 1, a blank one on 2, the message on 3.
    clearScreen();
    keys.type(std::string(c.typed) + "\r");
    if (c.refused) keys.type("ok\r");
    Text value = inputLine("Q", LineInputFeed::beforeKeyWait);
    EXPECT_EQ(value, c.refused ? "ok" : c.value) << c.typed;
    EXPECT_EQ(screenRow(3).starts_with("Redo from start"), c.refused) << c.typed;
  }
}

TEST_F(InputLine, EnterTakesTheWholeLineFromAnyPosition) {
  keys.type("hello world");
  // Home, then Right: Enter comes with the cursor just behind the "h", and the text to its right
  // still belongs to the value.
  keys.press({extendedKey(71), extendedKey(77), controlKey(13)});
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), "hello world");
}

TEST_F(InputLine, BreakKeysEndTheProgramBehindTheLine) {
  catchBreaks();
  // Standard output off the console keeps the end from waiting for a key at its key prompt.
  useConsole(consoleSetup().inputIsConsole, false);
  // Ctrl+C as a typed key, and the two zero characters that waitKey gives for a break signal.
  for (const KeyCode& breakKey : {controlKey(3), extendedKey(0)}) {
    clearScreen();
    keys.type("abc");
    // Home takes the cursor back to column 1, so column 4 below shows that the break itself moved
    // it behind the three letters.
    keys.press({extendedKey(71)});
    // Keys typed behind the break wait with it.
    std::vector<KeyCode> breakAndMore = {breakKey};
    for (char c : std::string("never read\r")) breakAndMore.emplace_back(1, c);
    keys.burst(breakAndMore);
    // Without this the second round could find the "*Break*" of the first.
    captured->clear();
    std::optional<CursorAtWait> cursorAtBreak;
    // A start value that is no key: the empty text can then come only from takeWaitingKey in the
    // handler.
    KeyCode waitingAfterBreak = "not looked at";
    EXPECT_EQ(exitCodeOf([&] {
                try {
                  inputLine("Q", LineInputFeed::beforeKeyWait);
                } catch (const ProgramEnd&) {
                  // Cursor and waiting keys are looked at while the exception is on its way,
                  // before exitCodeOf handles the end of the program.
                  cursorAtBreak = screenCursor();
                  waitingAfterBreak = takeWaitingKey();
                  throw;
                }
              }),
              0);
    EXPECT_NE(output().find("*Break*"), std::string::npos);
    // The break threw the keys behind it away.
    EXPECT_EQ(waitingAfterBreak, "");
    // The prompt went to standard output; on the screen the break leaves the cursor behind "abc".
    ASSERT_TRUE(cursorAtBreak);
    EXPECT_EQ(cursorAtBreak->row, 1);
    EXPECT_EQ(cursorAtBreak->column, 4);
    startErrorTrap();
  }
}

TEST_F(InputLine, BeepsForRefusedKeys) {
  framesToOutput();
  keys.press({extendedKey(72), controlKey(7)});
  // The line holds 255 characters, so the "y" is the 256th and is refused.
  keys.type(std::string(255, 'x') + "y\r");
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), std::string(255, 'x'));
  const std::string& shown = terminalShown();
  // One bell each for Up, for control key 7 and for the "y".
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), 3);
}

// Standard input and output redirected.
class RedirectedInputLine : public LineInputTest {
 protected:
  void SetUp() override {
    LineInputTest::SetUp();
    useConsole(false, false);
  }
};

TEST_F(RedirectedInputLine, BytesAreKeysAndTheAcceptedLineGoesOut) {
  // Esc empties the line of "xy", the backspace takes the "b", and the line feed neither adds a
  // character nor ends the line: "ac" is left.
  redirectInput(std::string("xy\x1b") + "ab\x08" + "c\n\r");
  EXPECT_EQ(inputLine("Name", LineInputFeed::beforeKeyWait), "ac");
  EXPECT_EQ(output(), "Name? ac\r\n");
}

TEST_F(RedirectedInputLine, ARefusedLineIsAskedForAgain) {
  redirectInput("a,b\rok\r");
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), "ok");
  EXPECT_EQ(output(), "Q? a,b\r\n\r\nRedo from start\r\nQ? ok\r\n");
}

TEST_F(RedirectedInputLine, TheEndOfInputRaisesError62AtTheCaller) {
  redirectInput("abc");
  int line = 0;
  auto raised = raisedBy([&] {
    // The call has to stay on the line directly below this one, since the error must carry the
    // caller's line number.
    line = __LINE__ + 1;
    inputLine("Q", LineInputFeed::beforeKeyWait);
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->code, 62);
  EXPECT_EQ(raised->place.offset, line);
}

TEST_F(RedirectedInputLine, CtrlCBreaks) {
  // The literal is in two pieces because "\x03cd" would be read as a single hexadecimal escape.
  redirectInput(
      "ab\x03"
      "cd\r");
  EXPECT_EQ(exitCodeOf([&] { inputLine("Q", LineInputFeed::beforeKeyWait); }), 0);
  EXPECT_NE(output().find("*Break*"), std::string::npos);
}

TEST_F(RedirectedInputLine, WithOutputOnTheConsoleTheLineIsShownAsTyped) {
  useConsole(consoleSetup().inputIsConsole, true);
  redirectInput("hello\x08p!\r");
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), "hellp!");
  // The tenth cell is compared too: it must be blank behind the nine characters of prompt and
  // line.
  EXPECT_EQ(screenRow(1).substr(0, 10), "Q? hellp! ");
  EXPECT_EQ(textScreen().cursorRow, 2);
  EXPECT_TRUE(keys.waits.empty());
}

TEST_F(RedirectedInputLine, WithInputOnTheConsoleTheEditingIsShownOnTheScreen) {
  useConsole(true, consoleSetup().outputIsConsole);
  keys.type("hello");
  // The backspace must also blank the fifth cell, where the "o" stood.
  keys.press({controlKey(8), controlKey(13)});
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), "hell");
  EXPECT_EQ(output(), "Q? hell\r\n");
  // The prompt went to standard output; the screen shows only the editing, and its line end.
  EXPECT_EQ(screenRow(1).substr(0, 5), "hell ");
  EXPECT_EQ(textScreen().cursorRow, 2);
  EXPECT_EQ(textScreen().cursorColumn, 1);
}

}  // namespace
