#pragma once
#include "system/text.hpp"

// The DOS path of the command interpreter: the value of the first environment string that begins
// with "COMSPEC=" (exactly so, in capitals), unchanged; "\COMMAND.COM" when there is none.
Text interpreterPath(char** environment);
Text interpreterPath();

// The COMSPEC that names the project's own interpreter on drive Z:.
Text ownInterpreterPath();
