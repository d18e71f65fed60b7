#include "platform/host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

volatile sig_atomic_t g_breakRequested = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_consoleLineOpen = 0;

namespace {

Terminal* g_terminal = nullptr;
// Written to by the signal handlers, so that a wait for a key ends at once.
int g_wakePipe[2] = {-1, -1};

// The faults a running instruction raises. They end the process like the others
// but are never held back: a fault that cannot be delivered kills at once.
constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGXFSZ};
// What others send to end the process (besides SIGINT, which is Ctrl-Break, and
// SIGPIPE, which stays ignored: a reader that went away is a failed write). The
// real-time signals are added where the sets are made.
constexpr int Endings[] = {SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int Stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Every signal that comes from outside and that a handler of ours answers by
// giving the terminal back or taking it again.
const sigset_t& FromOutside() {
  static const sigset_t outside = [] {
    sigset_t set;
    sigemptyset(&set);
    for (int s : Endings) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    for (int s : Stops) sigaddset(&set, s);
    sigaddset(&set, SIGCONT);
    return set;
  }();
  return outside;
}

void Wake() {
  const char byte = 0;
  ssize_t ignored = ::write(g_wakePipe[1], &byte, 1);
  (void)ignored;
}

// Raw mode set again, and the main flow woken to paint the picture again.
void TakeTerminalAgain() {
  if (g_terminal != nullptr) g_terminal->Resume();
  g_continued = 1;
  Wake();
}

void OnEndingSignal(int signal) {
  if (g_terminal != nullptr) g_terminal->TearDown();
  if (g_consoleLineOpen) {
    // The line end the program gives a line on a terminal.
    ssize_t ignored = ::write(STDOUT_FILENO, "\r\n", 2);
    (void)ignored;
  }
  // Delivered again, by default, as soon as this handler returns; a fault's
  // instruction runs again and faults for good.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// A stop from outside: the terminal is given back, and the process stops as it
// would without this handler. In an orphaned process group the kernel drops a
// stop (nobody could continue it), so the process goes on at once.
void OnStop(int signal) {
  const int savedErrno = errno;
  if (g_terminal != nullptr) g_terminal->Suspend();
  struct sigaction byDefault {};
  struct sigaction ours {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, &ours);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(signal);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &just, nullptr);
  sigaction(signal, &ours, nullptr);
  TakeTerminalAgain();
  errno = savedErrno;
}

// Also after a SIGSTOP, which no handler sees: the shell may have set its own
// modes meanwhile, so raw mode is set again here, before any key is read; the
// picture is painted again by the main flow, which the wake pipe wakes.
void OnContinue(int) {
  const int savedErrno = errno;
  TakeTerminalAgain();
  errno = savedErrno;
}

void OnInterrupt(int) {
  g_breakRequested = 1;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

void Handle(int signal, void (*handler)(int), const sigset_t& mask, int flags = SA_RESTART) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignals(Terminal& terminal) {
  g_terminal = &terminal;
  if (pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  // The teardown runs to its end: no other signal of ours breaks into it.
  const sigset_t& outside = FromOutside();
  for (int s : Faults) Handle(s, OnEndingSignal, outside);
  for (int s : Endings) Handle(s, OnEndingSignal, outside);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) Handle(s, OnEndingSignal, outside);
  // A continue must reach a stop handler that is stopped, so it is not held.
  sigset_t none;
  sigemptyset(&none);
  for (int s : Stops) Handle(s, OnStop, none);
  Handle(SIGCONT, OnContinue, none);
  Handle(SIGINT, OnInterrupt, none, 0);
  Handle(SIGWINCH, OnResize, none, 0);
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

SignalsHeld::SignalsHeld() {
  sigprocmask(SIG_BLOCK, &FromOutside(), &before_);
}

SignalsHeld::~SignalsHeld() {
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace host
