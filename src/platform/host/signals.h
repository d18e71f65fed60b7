// The signals the host answers: Ctrl-C at the terminal (SIGINT) becomes the
// PC's Ctrl-Break, a resize is noted for the next paint, and whatever would end
// the process gives the terminal back first. Each wakes a wait for a key.
#pragma once

#include <csignal>

#include "platform/host/terminal.h"

namespace host {

extern volatile sig_atomic_t g_breakRequested;
extern volatile sig_atomic_t g_resized;

// Installs the handlers; `terminal` is torn down before a signal ends the process.
void InstallSignals(Terminal& terminal);
// The read end of the pipe that a signal writes to, for poll().
int WakeFd();
// Empties the wake pipe.
void DrainWake();

}  // namespace host
