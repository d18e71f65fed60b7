#include "platform/host/host_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/host/host_screen.h"
#include "platform/host/key_decoder.h"
#include "platform/host/signals.h"
#include "platform/pc/pc.h"

namespace host {

namespace {

constexpr int EscapePauseMs = 35;  // a lone ESC is the Esc key after this pause
// With the screen painted the program only asks again and again whether a key
// has come; it has nothing else to do until one does. So the answer "no key"
// waits, with no time limit, for a key, a signal or a resize: a waiting viewer
// takes no processor time and wakes no one.
constexpr int UntilSomethingComes = -1;

Terminal* g_terminal = nullptr;
keys::KeyDecoder g_decoder;
std::deque<pc::Keystroke> g_typed;

void DeliverTyped() {
  while (!g_typed.empty()) {
    if (pc::KeyBufferFull()) return;  // wait until the program reads some
    const pc::Keystroke key = g_typed.front();
    g_typed.pop_front();
    pc::PressKey(key);
  }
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
  if (!g_terminal->Present()) {
    pc::PressKey({13, Scan::Enter, Scan::Enter, false});  // nobody to ask: Enter
    return;
  }
  DeliverTyped();
  if (pc::KeyWaiting()) return;
  SyncScreen();
  pollfd p[2] = {{g_terminal->ReadFd(), POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int ready = ::poll(p, 2, g_decoder.Pending() ? EscapePauseMs : UntilSomethingComes);
  TakeTerminalSize();  // before any key typed after a resize is delivered
  if (ready > 0 && (p[1].revents & POLLIN)) {
    DrainWake();
    return;  // a signal: the next call paints or raises what it asked for
  }
  std::vector<pc::Keystroke> keys;
  if (ready > 0) {
    uint8_t bytes[256];
    const ssize_t n = ::read(g_terminal->ReadFd(), bytes, sizeof bytes);
    if (n > 0) g_decoder.Feed(bytes, static_cast<size_t>(n), keys);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      g_terminal->Lost();  // the terminal went away: answer Enter from now on
    }
  } else if (ready == 0 && g_decoder.Pending()) {
    g_decoder.Expire(keys);
  }
  for (const pc::Keystroke& key : keys) g_typed.push_back(key);
  DeliverTyped();
}

}  // namespace

void StartKeyboard(Terminal& terminal) {
  g_terminal = &terminal;
  pc::g_pc.keyboardIdle = KeyboardIdle;
}

}  // namespace host
