// The signals the host answers: Ctrl-C at the terminal (SIGINT) becomes the
// PC's Ctrl-Break, a resize is noted for the next paint, a stop gives the
// terminal back until the continue, and whatever would end the process gives
// the terminal back first. Each wakes a wait for a key.
#pragma once

#include <csignal>

#include "platform/host/terminal.h"

namespace host {

extern volatile sig_atomic_t g_breakRequested;
extern volatile sig_atomic_t g_resized;
// The process went on after a stop (or was told to): the terminal is raw
// again, and the next paint takes the screen again and paints it whole.
extern volatile sig_atomic_t g_continued;
// Standard output is a terminal and its last line stands open: a listing line
// whose file is being shown. A signal that ends the process ends that line
// first, so that what the shell writes then ("Terminated") has a line of its own.
extern volatile sig_atomic_t g_consoleLineOpen;

// Installs the handlers; `terminal` is torn down before a signal ends the process.
void InstallSignals(Terminal& terminal);
// The read end of the pipe that a signal writes to, for poll().
int WakeFd();
// Empties the wake pipe.
void DrainWake();

// While one lives, the signals that stop or end the process from outside wait:
// a frame and the record of what the terminal shows are changed together, and
// a stop never lands in the middle of an escape sequence.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace host
