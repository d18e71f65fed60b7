#include "platform/host/signals.h"

#include <fcntl.h>
#include <unistd.h>

namespace host {

volatile sig_atomic_t g_breakRequested = 0;
volatile sig_atomic_t g_resized = 0;

namespace {

Terminal* g_terminal = nullptr;
// Written to by the signal handlers, so that a wait for a key ends at once.
int g_wakePipe[2] = {-1, -1};

void Wake() {
  const char byte = 0;
  ssize_t ignored = ::write(g_wakePipe[1], &byte, 1);
  (void)ignored;
}

void OnFatalSignal(int signal) {
  if (g_terminal != nullptr) g_terminal->TearDown();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void OnInterrupt(int) {
  g_breakRequested = 1;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

}  // namespace

void InstallSignals(Terminal& terminal) {
  g_terminal = &terminal;
  if (pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::signal(s, OnFatalSignal);
  }
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigaction(SIGINT, &interrupt, nullptr);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigaction(SIGWINCH, &resize, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

int WakeFd() {
  return g_wakePipe[0];
}

void DrainWake() {
  char drained[64];
  while (::read(g_wakePipe[0], drained, sizeof drained) > 0) {
  }
}

}  // namespace host
