#pragma once
#include <string>
#include <sys/types.h>

#include "support/programSetup.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"

// The timer started in a scratch folder that is its drive C:, with a schedule whose event lies
// twelve hours away, so that the roving clock runs undisturbed.
ProgramSetup idleTimer(const ScratchFolder& folder);

// The roving clock stands on the emulated screen: " Current time " and a time of day behind it.
bool clockShown(const PtyProgram& program);

// A "Vm...:" figure of /proc/<pid>/status in KiB; -1 when the process is gone (or a zombie).
long statusKiB(pid_t pid, const std::string& field);
