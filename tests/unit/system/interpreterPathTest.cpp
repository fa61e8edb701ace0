#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "system/drives.hpp"
#include "system/interpreterPath.hpp"
#include "system/runCommand.hpp"

namespace {

// Builds an environ-style block: pointers into the strings, ended by a null pointer. The vector is
// taken by value because data() must point at writable characters, and it stays unresized while
// the pointers are in use.
Text pathFrom(std::vector<std::string> strings) {
  std::vector<char*> environment;
  for (std::string& entry : strings) environment.push_back(entry.data());
  environment.push_back(nullptr);
  return interpreterPath(environment.data());
}

}  // namespace

TEST(Comspec, TheFirstStringThatBeginsWithComspecInCapitalsNamesTheInterpreter) {
  struct Case {
    std::vector<std::string> environment;
    Text path;
  };
  // An empty value counts as found and gives an empty path, whereas "COMSPEC" without "=" does not
  // count and leaves the default.
  const Case cases[] = {
      {{"PATH=/bin", "COMSPEC=C:\\DOS\\COMMAND.COM"}, "C:\\DOS\\COMMAND.COM"},
      {{"COMSPEC=Z:\\FIRST", "COMSPEC=Z:\\SECOND"}, "Z:\\FIRST"},
      {{"comspec=Z:\\LOWER", "ComSpec=Z:\\MIXED"}, "\\COMMAND.COM"},
      {{"comspec=Z:\\LOWER", "COMSPEC=Z:\\UPPER"}, "Z:\\UPPER"},
      {{"COMSPEC= padded = \\X "}, " padded = \\X "},  // the value as it stands
      {{"COMSPEC="}, ""},
      {{"COMSPECX=Z:\\NOT", "XCOMSPEC=Z:\\NOT", "COMSPEC"}, "\\COMMAND.COM"},
      {{}, "\\COMMAND.COM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathFrom(c.environment), c.path);
  }
}

// At start a COMSPEC is put into an environment that has none (the interpreter it names is on
// drive Z:); one that is there stays.
TEST(Comspec, StartUpProvidesTheProjectsInterpreterOnlyWhenThereIsNone) {
  DriveTable savedDrives = drives();
  DriveTable withInterpreter = savedDrives;
  withInterpreter.hostRoot['Z' - 'A'] =
      std::filesystem::path(TARNWICK_INTERPRETER_BINARY).parent_path().string();
  setDrives(withInterpreter);
  ScopedVariable comspec("COMSPEC", std::nullopt);
  ScopedVariable lowerCase("comspec", "Z:\\LOWER");
  provideComspec();
  EXPECT_EQ(interpreterPath(), "Z:\\TARNWICK-COMMAND");
  comspec.set("C:\\OWN.EXE");
  provideComspec();
  EXPECT_EQ(interpreterPath(), "C:\\OWN.EXE");
  setDrives(savedDrives);
}

// The interpreter on drive Z: is found as every name on a drive is, whatever the case of its
// name there.
TEST(Comspec, StartUpFindsTheInterpreterOnDriveZWhateverTheCaseOfItsName) {
  ScratchFolder folder;
  std::filesystem::copy_file(TARNWICK_INTERPRETER_BINARY, folder / "Tarnwick-Command");
  DriveTable savedDrives = drives();
  DriveTable withInterpreter = savedDrives;
  withInterpreter.hostRoot['Z' - 'A'] = folder.path;
  setDrives(withInterpreter);
  ScopedVariable comspec("COMSPEC", std::nullopt);
  EXPECT_NO_THROW(provideComspec());
  EXPECT_EQ(interpreterPath(), "Z:\\TARNWICK-COMMAND");
  setDrives(savedDrives);
}
