#include "platform/host/process/signals.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/process/console_hold.h"

namespace host {

volatile sig_atomic_t g_breakRequested = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_consoleLineOpen = 0;
volatile sig_atomic_t g_consoleLineEnded = 0;

namespace {

Terminal* g_terminal = nullptr;
// Written to by the signal handlers, so that a wait for a key ends at once.
int g_wakePipe[2] = {-1, -1};

// The faults a running instruction raises. They end the process like the others
// but are never held back: a fault that cannot be delivered kills at once.
constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGXFSZ};
// What others send to end the process (besides SIGINT, which is Ctrl-Break once
// the terminal is taken, and SIGPIPE, which stays ignored: a reader that went
// away is a failed write). Signals 32 to 64 are added where the sets are made.
constexpr int Endings[] = {SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int Stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// The real-time signals as the kernel numbers them. The C library keeps the
// first two (32 and 33) for its threads and refuses to set their actions, so
// every action here is set by the system call itself: a kill with either must
// give the terminal back as any other does.
constexpr int FirstRealTime = 32, LastRealTime = 64;

// The kernel's signal set, one bit a signal, and its sigaction.
using Mask = uint64_t;
constexpr Mask Bit(int signal) {
  return Mask{1} << (signal - 1);
}
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  Mask mask;
};

#if defined(__x86_64__)
// On x86-64 the kernel returns from a handler through the code the action
// names: rt_sigreturn, which the C library's sigaction would name for it.
extern "C" void SkimSignalReturn();
asm(".text\n"
    ".globl SkimSignalReturn\n"
    ".hidden SkimSignalReturn\n"
    ".type SkimSignalReturn,@function\n"
    "SkimSignalReturn:\n"
    "  movq $15, %rax\n"  // __NR_rt_sigreturn
    "  syscall\n"
    "  hlt\n"
    ".size SkimSignalReturn,.-SkimSignalReturn\n");
constexpr unsigned long RestorerFlag = 0x04000000;  // SA_RESTORER
#elif !defined(__aarch64__)
#error "the signal actions are set by system call on x86-64 and AArch64 only"
#endif

int RawAction(int signal, const KernelAction* action, KernelAction* before) {
  return static_cast<int>(::syscall(SYS_rt_sigaction, signal, action, before, sizeof(Mask)));
}

void SetAction(int signal, void (*handler)(int), Mask mask, unsigned long flags,
               KernelAction* before = nullptr) {
  KernelAction action{handler, flags, nullptr, mask};
#if defined(__x86_64__)
  action.flags |= RestorerFlag;
  action.restorer = SkimSignalReturn;
#endif
  RawAction(signal, &action, before);
}

void SetDefault(int signal) {
  const KernelAction byDefault{SIG_DFL, 0, nullptr, 0};
  RawAction(signal, &byDefault, nullptr);
}

void SetBlocked(int how, Mask mask, Mask* before) {
  ::syscall(SYS_rt_sigprocmask, how, &mask, before, sizeof(Mask));
}

// Every signal that comes from outside and that a handler of ours answers by
// giving the terminal back or taking it again.
Mask FromOutside() {
  Mask mask = Bit(SIGCONT) | Bit(SIGINT);
  for (int s : Endings) mask |= Bit(s);
  for (int s = FirstRealTime; s <= LastRealTime; ++s) mask |= Bit(s);
  for (int s : Stops) mask |= Bit(s);
  return mask;
}

void Wake() {
  const char byte = 0;
  ssize_t ignored = ::write(g_wakePipe[1], &byte, 1);
  (void)ignored;
}

void OnEndingSignal(int signal) {
  console::SendFromHandler();
  if (g_terminal != nullptr) g_terminal->TearDown();
  if (g_consoleLineOpen) {
    // The line end the program gives a line on a terminal.
    ssize_t ignored = ::write(STDOUT_FILENO, "\r\n", 2);
    (void)ignored;
  }
  // Delivered again, by default, as soon as this handler returns; a fault's
  // instruction runs again and faults for good.
  SetDefault(signal);
  ::syscall(SYS_tgkill, ::getpid(), ::gettid(), signal);
}

// Stops the process (with `wholeGroup`, its whole process group, as the kernel
// stops a job) as `signal` does without a handler, and comes back once it is
// continued. In an orphaned process group the kernel drops the stop (nobody
// could continue it), and this comes back at once.
void StopByDefault(int signal, bool wholeGroup) {
  if (g_consoleLineOpen) g_consoleLineEnded = 1;
  KernelAction ours{};
  const KernelAction byDefault{SIG_DFL, 0, nullptr, 0};
  RawAction(signal, &byDefault, &ours);
  Mask before = 0;
  SetBlocked(SIG_UNBLOCK, Bit(signal), &before);
  // Stopped here until SIGCONT.
  if (wholeGroup) {
    ::kill(0, signal);
  } else {
    ::syscall(SYS_tgkill, ::getpid(), ::gettid(), signal);
  }
  SetBlocked(SIG_SETMASK, before, nullptr);
  RawAction(signal, &ours, nullptr);
}

// After a continue: raw mode set again, and the main flow woken to paint the
// picture again; but only in the terminal's foreground. Continued in the
// background (bg), the shell owns the terminal and its modes: the job stops
// again as the kernel stops one that touches the terminal from the background,
// the rest of a pipeline with it (a shell sends fg's continue only to a job
// that has stopped), and the continue that fg sends takes the terminal.
void TakeTerminalAgain() {
  if (g_terminal != nullptr && g_terminal->Taken() && !g_terminal->Foreground()) {
    StopByDefault(SIGTTOU, true);
    return;
  }
  if (g_terminal != nullptr) g_terminal->Resume();
  g_continued = 1;
  Wake();
}

// A stop from outside: the terminal is given back, and the process stops as it
// would without this handler.
void OnStop(int signal) {
  const int savedErrno = errno;
  console::SendFromHandler();
  if (g_terminal != nullptr) g_terminal->Suspend();
  StopByDefault(signal, false);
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

// Sets the handler, unless the signal's default would end or stop the process
// and the parent set it to be ignored (nohup's SIGHUP, a background job's
// SIGINT and SIGQUIT without job control): the user asked for it. One call sets
// the handler and tells what was there, which is put back where it was
// SIG_IGN; the signals are held meanwhile (InstallSignals), so none finds the
// handler set where it should have stayed ignored.
void Handle(int signal, void (*handler)(int), Mask mask, unsigned long flags = SA_RESTART) {
  KernelAction before{};
  SetAction(signal, handler, mask, flags, &before);
  if (signal != SIGCONT && signal != SIGWINCH && before.handler == SIG_IGN) {
    RawAction(signal, &before, nullptr);
  }
}

}  // namespace

void InstallSignals(Terminal& terminal) {
  g_terminal = &terminal;
  Mask before = 0;
  SetBlocked(SIG_BLOCK, ~Mask{0}, &before);
  // The teardown runs to its end: no other signal of ours breaks into it.
  const Mask outside = FromOutside();
  for (int s : Faults) Handle(s, OnEndingSignal, outside);
  for (int s : Endings) Handle(s, OnEndingSignal, outside);
  for (int s = FirstRealTime; s <= LastRealTime; ++s) Handle(s, OnEndingSignal, outside);
  // Until the terminal is taken, Ctrl-C ends skim as it ends any program.
  Handle(SIGINT, OnEndingSignal, outside);
  // A continue must reach a stop handler that is stopped, so it is not held.
  for (int s : Stops) Handle(s, OnStop, 0);
  Handle(SIGCONT, OnContinue, 0);
  Handle(SIGWINCH, OnResize, 0, 0);
  SetAction(SIGPIPE, SIG_IGN, 0, 0);
  SetBlocked(SIG_SETMASK, before, nullptr);
}

void TakeInterrupt() {
  // Made after the terminal's descriptor, which a process allowed only a few
  // must get first, and only with a terminal: without one no key is waited
  // for, and the drive has the descriptors. Without the pipe a signal still
  // ends a wait under way (it interrupts the poll), though not one that begins
  // just after it.
  const bool waits = g_terminal != nullptr && g_terminal->Present();
  if (!waits || pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wakePipe[0] = g_wakePipe[1] = -1;
  }
  Mask before = 0;
  SetBlocked(SIG_BLOCK, Bit(SIGINT), &before);
  Handle(SIGINT, OnInterrupt, 0, 0);
  SetBlocked(SIG_SETMASK, before, nullptr);
}

int WakeFd() {
  return g_wakePipe[0];
}

void DrainWake() {
  char drained[64];
  while (::read(g_wakePipe[0], drained, sizeof drained) > 0) {
  }
}

void StopLikeCtrlZ() {
  // The terminal is given back first, while skim is still the terminal's
  // foreground: the stop reaches a script's shell as soon as skim, and its
  // parent shell may take the terminal back before skim's own handler runs.
  if (g_terminal != nullptr) {
    const SignalsHeld held;
    g_terminal->Suspend();
  }
  ::kill(0, SIGTSTP);
}

SignalsHeld::SignalsHeld() {
  SetBlocked(SIG_BLOCK, FromOutside(), &before_);
}

SignalsHeld::~SignalsHeld() {
  SetBlocked(SIG_SETMASK, before_, nullptr);
}

}  // namespace host
