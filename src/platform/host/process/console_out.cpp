#include "platform/host/process/console_out.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/host/process/signals.h"
#include "platform/host/process/write_all.h"

namespace host {

namespace {

// More than a screen's worth of listing lines between two waits is rare; a
// longer burst goes out in pieces of this size.
char g_held[8192];
volatile size_t g_length = 0;
volatile int g_error = 0;  // of the last flush that failed, until told
bool g_holding = false;

}  // namespace

void HoldConsole() {
  g_holding = true;
}

void FlushConsole() {
  if (g_length == 0) return;  // no signal to hold for nothing
  const SignalsHeld held;
  FlushConsoleAtEnd();
}

void FlushConsoleAtEnd() {
  const size_t length = g_length;
  if (length == 0) return;
  PollWait noBound(-1);
  const Written sent = WriteAll(STDOUT_FILENO, g_held, length, noBound);
  if (sent.bytes < length) g_error = sent.error != 0 ? sent.error : EIO;
  g_length = 0;
}

int WriteConsole(const uint8_t* bytes, size_t count) {
  if (!g_holding) {
    PollWait noBound(-1);
    const Written sent = WriteAll(STDOUT_FILENO, bytes, count, noBound);
    return sent.bytes < count ? (sent.error != 0 ? sent.error : EIO) : 0;
  }
  if (g_length + count > sizeof g_held) FlushConsole();
  // A signal that ends the process may flush what is held while more is
  // added: the bytes are in place before the length says so.
  if (count > sizeof g_held) {
    PollWait noBound(-1);
    const Written sent = WriteAll(STDOUT_FILENO, bytes, count, noBound);
    if (sent.bytes < count) g_error = sent.error != 0 ? sent.error : EIO;
  } else {
    std::memcpy(g_held + g_length, bytes, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the bytes before the length
    g_length = g_length + count;
  }
  const int error = g_error;
  g_error = 0;
  return error;
}

}  // namespace host
