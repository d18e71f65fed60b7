#include "platform/host/terminal/host_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/host/process/console_hold.h"
#include "platform/host/process/exact_dos.h"
#include "platform/host/terminal/host_screen.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/process/signals.h"
#include "platform/host/terminal/terminal_reader.h"
#include "platform/pc/pc.h"

namespace host {

namespace {

constexpr int EscapePauseMs = 35;  // a lone ESC is the Esc key after this pause
// With the screen painted the program only asks again and again whether a key
// has come; it has nothing else to do until one does. So the answer "no key"
// waits, with no time limit, for a key, a signal or a resize: a waiting viewer
// takes no processor time and wakes no one.
constexpr int UntilSomethingComes = -1;

constexpr uint8_t CtrlL = 0x0C, CtrlZ = 0x1A;

Terminal* g_terminal = nullptr;
// The terminal hung up: the run is ended rather than left waiting on it.
bool g_hungUp = false;
keys::KeyDecoder g_decoder;
std::deque<pc::Keystroke> g_typed;
std::string g_typedAhead;  // bytes kept by KeepTypedAhead, not yet decoded

void DeliverTyped() {
  while (!g_typed.empty()) {
    if (pc::KeyBufferFull()) return;  // wait until the program reads some
    const pc::Keystroke key = g_typed.front();
    g_typed.pop_front();
    pc::PressKey(key);
  }
}

// What the host itself answers rather than the program, off under
// SKIM_EXACT_DOS: Ctrl-Z stops skim (with its pipeline) as a terminal's Ctrl-Z
// would, since one that did nothing would look like a hang; Ctrl-L paints the
// terminal again from the screen's cells, after some other program wrote on it.
bool HostAnswers(const pc::Keystroke& key) {
  if (ExactDos()) return false;
  if (key.ascii == CtrlZ) {
    DeliverTyped();  // what came before it is the program's, in its order
    StopLikeCtrlZ();
    return true;
  }
  if (key.ascii == CtrlL) {
    RepaintWhole();
    return true;
  }
  return false;
}

// The keyboard BIOS found no key: paint, then wait for the terminal to deliver
// one (or for a signal, whose handler writes to the wake pipe, so that one that
// comes just before the wait still ends it).
void KeyboardIdle() {
  if (g_breakRequested) {
    g_breakRequested = 0;
    Regs regs;
    pc::RaiseInterrupt(Vector::CtrlBreak, regs);
  }
  if (g_hungUp) {
    // The terminal is gone: every wait for a key answers Esc, and the run ends.
    pc::PressKey(keys::EscKey);
    return;
  }
  if (!g_terminal->Present()) {
    pc::PressKey(keys::EnterKey);  // nobody to ask: Enter
    return;
  }
  DeliverTyped();
  if (pc::KeyWaiting()) return;
  SyncScreen();
  console::Send();  // all that was written shows before the wait
  std::vector<pc::Keystroke> keys;
  // One byte a read: the terminal is read no further than the key being
  // decoded needs, so that what is typed after the key that ends the run
  // (Esc, under a multiplexer that glues it to the next key) is left for the
  // shell. Keys come no faster than a read each.
  uint8_t bytes[1];
  size_t got = 0;
  TerminalRead read = TerminalRead::Bytes;
  if (!g_typedAhead.empty()) {
    bytes[0] = static_cast<uint8_t>(g_typedAhead[0]);
    got = 1;
    g_typedAhead.erase(0, 1);
  } else {
    read = ReadTerminal(g_terminal->ReadFd(), WakeFd(),
                        g_decoder.Pending() ? EscapePauseMs : UntilSomethingComes, bytes,
                        sizeof bytes, got);
  }
  TakeTerminalSize();  // before any key typed after a resize is delivered
  switch (read) {
    case TerminalRead::Bytes:
      g_decoder.Feed(bytes, got, keys);
      break;
    case TerminalRead::Quiet:
      if (g_decoder.Pending()) g_decoder.Expire(keys);
      break;
    case TerminalRead::Woken:
      DrainWake();
      return;  // a signal: the next call paints or raises what it asked for
    case TerminalRead::NothingYet:
      return;
    case TerminalRead::HungUp:
      g_terminal->Lost();
      g_hungUp = true;
      return;
  }
  for (const pc::Keystroke& key : keys) {
    if (!HostAnswers(key)) g_typed.push_back(key);
  }
  DeliverTyped();
}

}  // namespace

bool WaitForRoom(int fd) {
  for (;;) {
    const int terminalFd = g_terminal->Present() && !g_hungUp ? g_terminal->ReadFd() : -1;
    pollfd p[3] = {{fd, POLLOUT, 0}, {terminalFd, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const int ready = ::poll(p, 3, g_decoder.Pending() ? EscapePauseMs : UntilSomethingComes);
    if (ready < 0 && errno != EINTR) return true;  // the write itself tells what is wrong
    if (p[0].revents != 0) return true;  // room, or an error that the write tells
    std::vector<pc::Keystroke> keys;
    if (ready == 0) g_decoder.Expire(keys);
    if (p[2].revents & POLLIN) {
      DrainWake();
      TakeTerminalSize();
    }
    if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      g_terminal->Lost();
      g_hungUp = true;
    } else if (p[1].revents & POLLIN) {
      uint8_t byte = 0;
      if (::read(terminalFd, &byte, 1) == 1) g_decoder.Feed(&byte, 1, keys);
    }
    for (const pc::Keystroke& key : keys) {
      if (key.scan == Scan::Escape || key.ascii == 'q' || key.ascii == 'Q') return false;
      if (!HostAnswers(key)) g_typed.push_back(key);
    }
  }
}

void KeepTypedAhead(const std::string& bytes) {
  g_typedAhead += bytes;
}

void StartKeyboard(Terminal& terminal, bool escapeGlued) {
  g_terminal = &terminal;
  g_decoder.SetEscapeGlued(escapeGlued);
  pc::g_pc.keyboardIdle = KeyboardIdle;
}

}  // namespace host
