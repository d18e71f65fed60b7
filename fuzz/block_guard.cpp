#include "block_guard.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "platform/pc/pc.h"
#include "platform/services.h"

// The linker's --wrap sends every call of the six services here, under these
// names; the originals stay reachable under the "__real_" names.
uint8_t RealBlockPeek(uint16_t block, uint32_t position) asm("__real__Z9BlockPeektj");
void RealBlockPoke(uint16_t block, uint32_t position, uint8_t value) asm("__real__Z9BlockPoketjh");
bool RealBlockFindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b,
                         bool forwards) asm("__real__Z15BlockFindEithertRjhhb");
bool RealBlockFindText(uint16_t block, uint32_t& position, uint32_t limit, const uint8_t* text,
                       uint16_t length, bool forwards) asm("__real__Z13BlockFindTexttRjjPKhtb");
uint8_t GuardedBlockPeek(uint16_t block, uint32_t position) asm("__wrap__Z9BlockPeektj");
void GuardedBlockPoke(uint16_t block, uint32_t position,
                      uint8_t value) asm("__wrap__Z9BlockPoketjh");
bool GuardedBlockFindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b,
                            bool forwards) asm("__wrap__Z15BlockFindEithertRjhhb");
bool GuardedBlockFindText(uint16_t block, uint32_t& position, uint32_t limit, const uint8_t* text,
                          uint16_t length, bool forwards) asm("__wrap__Z13BlockFindTexttRjjPKhtb");
bool RealBlockPassEither(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a, uint8_t b,
                         bool forwards) asm("__real__Z15BlockPassEithertRjRthhb");
bool GuardedBlockPassEither(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a,
                            uint8_t b, bool forwards) asm("__wrap__Z15BlockPassEithertRjRthhb");
uint16_t RealBlockCopyUntil(uint16_t block, uint32_t position, uint8_t* to, uint16_t count,
                            uint8_t a, uint8_t b) asm("__real__Z14BlockCopyUntiltjPhthh");
uint16_t GuardedBlockCopyUntil(uint16_t block, uint32_t position, uint8_t* to, uint16_t count,
                               uint8_t a, uint8_t b) asm("__wrap__Z14BlockCopyUntiltjPhthh");

// The wrapped names are the mangled forms of exactly these signatures.
static_assert(std::is_same_v<decltype(&BlockPeek), decltype(&RealBlockPeek)>);
static_assert(std::is_same_v<decltype(&BlockPoke), decltype(&RealBlockPoke)>);
static_assert(std::is_same_v<decltype(&BlockFindEither), decltype(&RealBlockFindEither)>);
static_assert(std::is_same_v<decltype(&BlockFindText), decltype(&RealBlockFindText)>);
static_assert(std::is_same_v<decltype(&BlockPassEither), decltype(&RealBlockPassEither)>);
static_assert(std::is_same_v<decltype(&BlockCopyUntil), decltype(&RealBlockCopyUntil)>);

namespace blockguard {
namespace {

uint16_t g_heldBlock = 0;
uint32_t g_heldLast = 0;
uint64_t g_checked = 0;

[[noreturn]] void Fail(const char* call, uint16_t block, uint32_t position, const char* why) {
  std::fprintf(stderr, "block guard: %s of block %u at position %u: %s (block size %u)\n", call,
               block, position, why, pc::BlockSize(block));
  std::abort();
}

// The last position of the block that may be read: the held text's trailing
// sentinel, or the block's last byte.
bool LastReadable(uint16_t block, uint32_t& last) {
  if (block != 0 && block == g_heldBlock) {
    last = g_heldLast;
    return true;
  }
  const uint32_t size = pc::BlockSize(block);
  if (size == 0) return false;
  last = size - 1;
  return true;
}

}  // namespace

void HoldTo(uint16_t block, uint32_t last) {
  g_heldBlock = block;
  g_heldLast = last;
}

void Release() {
  g_heldBlock = 0;
}

uint64_t Checked() {
  return g_checked;
}

void ExpectChecked(uint64_t before, const char* what) {
  if (g_checked > before) return;
  std::fprintf(stderr, "block guard: %s passed the guard unchecked\n", what);
  std::abort();
}

}  // namespace blockguard

using blockguard::Fail;
using blockguard::LastReadable;

uint8_t GuardedBlockPeek(uint16_t block, uint32_t position) {
  ++blockguard::g_checked;
  uint32_t last = 0;
  if (!LastReadable(block, last)) Fail("read", block, position, "no such block");
  if (position > last) Fail("read", block, position, "outside the block");
  return RealBlockPeek(block, position);
}

void GuardedBlockPoke(uint16_t block, uint32_t position, uint8_t value) {
  ++blockguard::g_checked;
  if (position >= pc::BlockSize(block)) Fail("write", block, position, "outside the block");
  RealBlockPoke(block, position, value);
}

namespace {

// A scan starts inside the readable part and, in this program, always meets its
// stop byte there: one that runs to the edge would have read on past the block
// on DOS, where no service bounds it.
void CheckScanStart(uint16_t block, uint32_t start, bool forwards, uint32_t& last) {
  ++blockguard::g_checked;
  if (!LastReadable(block, last)) Fail("scan", block, start, "no such block");
  if (forwards ? start >= last : start == 0 || start > last) {
    Fail(forwards ? "forwards scan" : "backwards scan", block, start,
         "starts where the next byte is outside the block");
  }
}

void CheckScanEnd(bool found, uint16_t block, uint32_t start, uint32_t position, bool forwards,
                  uint32_t last) {
  if (!found) {
    Fail(forwards ? "forwards scan" : "backwards scan", block, start,
         "ran off the block without meeting its bytes");
  }
  if (position > last) Fail("scan", block, start, "stopped outside the readable part");
}

}  // namespace

bool GuardedBlockFindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b,
                            bool forwards) {
  uint32_t last = 0;
  const uint32_t start = position;
  CheckScanStart(block, start, forwards, last);
  CheckScanEnd(RealBlockFindEither(block, position, a, b, forwards), block, start, position,
               forwards, last);
  return true;
}

// A text scan is bounded by the viewer, not by the block: its far bound (or,
// backwards, its start) never lies past the readable part, and what it finds
// lies inside it.
bool GuardedBlockFindText(uint16_t block, uint32_t& position, uint32_t limit, const uint8_t* text,
                          uint16_t length, bool forwards) {
  ++blockguard::g_checked;
  uint32_t last = 0;
  const uint32_t start = position;
  if (!LastReadable(block, last)) Fail("text scan", block, start, "no such block");
  if ((forwards ? limit : start) > last) {
    Fail("text scan", block, start, "bounded beyond the readable part");
  }
  const bool found = RealBlockFindText(block, position, limit, text, length, forwards);
  if (found && position + length - 1 > last) {
    Fail("text scan", block, start, "found a text outside the readable part");
  }
  return found;
}

bool GuardedBlockPassEither(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a,
                            uint8_t b, bool forwards) {
  uint32_t last = 0;
  const uint32_t start = position;
  CheckScanStart(block, start, forwards, last);
  CheckScanEnd(RealBlockPassEither(block, position, count, a, b, forwards), block, start,
               position, forwards, last);
  return true;
}

// A copy reads from its position on up to the byte it stops on, all of them in
// the readable part.
uint16_t GuardedBlockCopyUntil(uint16_t block, uint32_t position, uint8_t* to, uint16_t count,
                               uint8_t a, uint8_t b) {
  ++blockguard::g_checked;
  uint32_t last = 0;
  if (!LastReadable(block, last)) Fail("copy", block, position, "no such block");
  const uint16_t n = RealBlockCopyUntil(block, position, to, count, a, b);
  if (n != 0 && (position > last || n - 1u > last - position)) {
    Fail("copy", block, position, "read outside the readable part");
  }
  return n;
}
