#include <gtest/gtest.h>

#include "system/interpreterCommand.hpp"

namespace {

struct Case {
  Text line;
  CommandKind kind;
  Text argument;
};

constexpr CommandKind cd = CommandKind::changeDirectory;
constexpr CommandKind shell = CommandKind::hostCommand;

}  // namespace

TEST(InterpreterCommand, DosFormsAreTheInterpretersAndEveryOtherLineIsTheShells) {
  const Case cases[] = {
      {"", CommandKind::nothing, ""},
      {" \t ", CommandKind::nothing, ""},
      // the drive commands in DOS's forms, without regard to case
      {"cd\\", cd, "\\"},
      {"CD\\", cd, "\\"},
      {"cd\\telix", cd, "\\telix"},
      {"cd..", cd, ".."},
      {"cd..\\sub", cd, "..\\sub"},
      {"cd \\dir", cd, "\\dir"},
      {"cd c:\\dir", cd, "c:\\dir"},
      {"  cd\tsub  ", cd, "sub"},
      {"cd", cd, ""},
      {"chdir", cd, ""},
      {"CHDIR d:", cd, "d:"},
      {"chdir\\", cd, "\\"},
      {"chdir..", cd, ".."},
      {"d:", CommandKind::selectDrive, "D"},
      {" Q: ", CommandKind::selectDrive, "Q"},
      {"exit", CommandKind::leave, ""},
      {"EXIT", CommandKind::leave, ""},
      // a shell control operator anywhere hands the line to the shell as it stands
      {"cd build && make", shell, "cd build && make"},
      {"cd sub || true", shell, "cd sub || true"},
      {"cd sub; pwd", shell, "cd sub; pwd"},
      {"cd sub | cat", shell, "cd sub | cat"},
      {"cd > out", shell, "cd > out"},
      {"cd < in", shell, "cd < in"},
      {"cd sub &", shell, "cd sub &"},
      {"cd $(echo sub)", shell, "cd $(echo sub)"},
      {"cd `echo sub`", shell, "cd `echo sub`"},
      {"exit;", shell, "exit;"},
      {"d: && ls", shell, "d: && ls"},
      // so does a first word, cut at blanks, that is none of the interpreter's own
      {"exit.sh", shell, "exit.sh"},
      {"cd.sh", shell, "cd.sh"},
      {"cd...", shell, "cd..."},
      {"cdrom", shell, "cdrom"},
      {"cd/tmp", shell, "cd/tmp"},
      {"chdir=x", shell, "chdir=x"},
      {"  ls -l ", shell, "  ls -l "},
      {"echo cd\\", shell, "echo cd\\"},
  };
  for (const Case& c : cases) {
    InterpreterCommand command = interpreterCommandOf(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    EXPECT_EQ(command.argument, c.argument) << c.line;
  }
}
