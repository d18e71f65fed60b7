#include "platform/host/process/console_hold.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/host/process/write_all.h"

namespace host::console {

namespace {

// A screen of listing lines and more; a longer text goes out as it comes.
constexpr size_t Capacity = 4096;
uint8_t g_bytes[Capacity];
// Set after the bytes are in place, so that a handler sends only whole ones.
volatile sig_atomic_t g_size = 0;
// The main flow or a handler is writing them out.
volatile sig_atomic_t g_sending = 0;
bool g_holding = false;

}  // namespace

void SetHolding(bool holding) {
  if (!holding) Send();
  g_holding = holding;
}

bool Holding() {
  return g_holding;
}

bool Hold(const uint8_t* bytes, size_t count) {
  const auto size = static_cast<size_t>(g_size);
  if (count > Capacity - size) return false;
  std::memcpy(g_bytes + size, bytes, count);
  std::atomic_signal_fence(std::memory_order_release);
  g_size = static_cast<sig_atomic_t>(size + count);
  return true;
}

bool Send() {
  if (g_size == 0) return true;
  g_sending = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  PollWait noBound(-1);
  const Written sent = WriteAll(STDOUT_FILENO, g_bytes, static_cast<size_t>(g_size), noBound);
  g_size = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_sending = 0;
  return sent.error == 0;
}

bool Take(std::string& out) {
  if (g_size == 0) return false;
  g_sending = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  out.append(reinterpret_cast<const char*>(g_bytes), static_cast<size_t>(g_size));
  g_size = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_sending = 0;
  return true;
}

void SendFromHandler() {
  if (g_sending || g_size == 0) return;
  g_sending = 1;
  // As the teardown waits: a terminal that takes nothing for 2 s is given up.
  PollWait twoSeconds(20);
  WriteAll(STDOUT_FILENO, g_bytes, static_cast<size_t>(g_size), twoSeconds);
  g_size = 0;
  g_sending = 0;
}

}  // namespace host::console
