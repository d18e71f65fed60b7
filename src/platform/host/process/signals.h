// The signals the host answers: SIGINT becomes the PC's Ctrl-Break once the
// terminal is taken, a resize is noted for the next paint, a stop (SIGTSTP,
// SIGTTIN, SIGTTOU) gives the terminal back until the continue, and whatever
// would end the process gives the terminal back first, signals 32 and 33
// included. SIGSTOP cannot be caught: the terminal stays as it is until the
// continue takes it again. Each wakes a wait for a key. A signal whose default
// would end or stop the process and that the parent set to be ignored stays
// ignored.
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/host/terminal/terminal.h"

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
// A stop came while the console's line stood open: the shell wrote its own
// lines below it ("Stopped", the command fg names), so the line end the
// program writes next would leave an empty line. Cleared where skim writes the
// open line again.
extern volatile sig_atomic_t g_consoleLineEnded;

// Installs the handlers, before the terminal is taken: `terminal` is torn down
// before a signal ends the process, whenever it comes. SIGINT ends the process
// too, until TakeInterrupt.
void InstallSignals(Terminal& terminal);
// Once the terminal is taken: from now on SIGINT is Ctrl-Break, and each
// signal wakes a wait for a key.
void TakeInterrupt();
// Stops skim's process group as the terminal's Ctrl-Z would: skim gives the
// terminal back, and so does every program of a pipeline with it.
void StopLikeCtrlZ();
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
  uint64_t before_ = 0;  // the kernel's mask, signals 32 and 33 included
};

}  // namespace host
