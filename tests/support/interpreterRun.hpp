#pragma once
#include <optional>
#include <string>
#include <vector>

#include "support/programSetup.hpp"
#include "support/redirectedProgram.hpp"
#include "system/driveHandOver.hpp"

struct InterpreterRun {
  RedirectedResult result;
  std::string printed;                   // standard output
  std::optional<DriveState> handedBack;  // what came back on the return pipe
};

// How the interpreter is started with a drive table handed in on the private channel.
struct TableChannel {
  std::string folder;                // where it starts; its standard output goes to out.txt here
  std::string returnVariable = "3";  // TARNWICK_DRIVE_RETURN
  std::string returnTarget = "&1";   // what descriptor 3 is open on: the pipe that the test reads
  Environment more = {};
};

// The interpreter run with redirected streams, the drive table of `state` handed in.
InterpreterRun runInterpreterWithTable(const DriveState& state,
                                       const std::vector<std::string>& arguments,
                                       const std::string& input, const TableChannel& channel);
