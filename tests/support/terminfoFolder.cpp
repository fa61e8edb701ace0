/*
 * Writes terminal descriptions as source text into a scratch folder and has tic compile them, so
 * that a program given the path as TERMINFO finds them. They vanish with the folder.
 */
#include "support/terminfoFolder.hpp"

#include <stdexcept>

#include "support/redirectedProgram.hpp"

namespace {

// The doubled backslashes leave single ones for tic to interpret.
constexpr const char* descriptions =
    "tarnwick-hardcopy|a printing terminal,\n"
    "\thc, os, am, cols#132, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "tarnwick-noclear|cursor addressing without clear,\n"
    "\tam, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n, ind=\\n, cup=\\E[%i%p1%d;%p2%dH,\n"
    "tarnwick-noaddress|clear without cursor addressing,\n"
    "\tam, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n, ind=\\n, clear=\\E[H\\E[J,\n"
    "tarnwick-glass|a glass teletype,\n"
    "\tam, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "tarnwick-shaped|a VT terminal that names the cursor shape,\n"
    "\tam, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n, ind=\\n, cup=\\E[%i%p1%d;%p2%dH,\n"
    "\tclear=\\E[H\\E[J, el=\\E[K, Ss=\\E[%p1%d q, Se=\\E[0 q,\n";

}  // namespace

// The folder is declared before the path and so exists when the path is built from it.
TerminfoFolder::TerminfoFolder() : path(folder / "terminfo") {
  writeFileBytes(folder / "types.src", descriptions);
  RedirectedResult compiled =
      runRedirected({"/usr/bin/env", {"tic", "-x", "-o", path, folder / "types.src"}, {}, {}}, "");
  if (!compiled.status.exited || compiled.status.code != 0) {
    throw std::runtime_error("tic failed: " + compiled.errors);
  }
}
