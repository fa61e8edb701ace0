/*
 * Runs the interpreter through a shell that rearranges its descriptors, so that the one output
 * pipe the test reads can carry the drive table handed back while the printed text goes to a file.
 */
#include "support/interpreterRun.hpp"

#include "support/scratchFolder.hpp"

InterpreterRun runInterpreterWithTable(const DriveState& state,
                                       const std::vector<std::string>& arguments,
                                       const std::string& input, const TableChannel& channel) {
  std::string output = channel.folder + "/out.txt";
  // With the default target &1, descriptor 3 has to copy the pipe before descriptor 1 is turned to
  // the file.
  std::string script = "exec \"$0\" \"$@\" 3>" + channel.returnTarget + " 1>\"$OUT\"";
  ProgramSetup setup{"/bin/sh", {"-c", script, TARNWICK_INTERPRETER_BINARY}, {}, channel.folder};
  setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
  setup.environment = {{"OUT", output},
                       {"TARNWICK_DRIVE_STATE", encodeDriveState(state)},
                       {"TARNWICK_DRIVE_RETURN", channel.returnVariable}};
  addEnvironment(setup, channel.more);
  InterpreterRun run;
  run.result = runRedirected(setup, input);
  run.printed = readFileBytes(output);
  run.handedBack = decodeDriveState(run.result.output);
  return run;
}
