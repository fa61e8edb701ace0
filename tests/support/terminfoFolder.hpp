#pragma once
#include <string>

#include "support/scratchFolder.hpp"

// Terminal descriptions of a test's own, compiled by tic into a scratch folder that TERMINFO
// names, so that types the system does not have can be tried:
//   tarnwick-hardcopy   a printing terminal (hc)
//   tarnwick-noclear    cursor addressing, no clear
//   tarnwick-noaddress  clear, no cursor addressing
//   tarnwick-glass      neither
//   tarnwick-shaped     both, and the cursor-shape sequence (Ss)
struct TerminfoFolder {
  TerminfoFolder();

  ScratchFolder folder;
  std::string path;  // for TERMINFO
};
