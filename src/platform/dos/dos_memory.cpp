// The memory DOS grants, outside the program's segment: a block is named by its
// segment, and a position in it is reached as a segment and an offset below 16,
// so that any run of up to 65,520 bytes from there lies within one segment.
#include "platform/dos/dos_machine.h"
#include "platform/services.h"

namespace {

constexpr uint8_t OutsideBlock = 26;  // what a read outside a block gives

// The blocks the program holds, with their sizes. It holds two at most: the
// screen save area and the text of one file.
struct Block {
  uint16_t segment = 0;
  uint16_t units = 0;
};
constexpr int MostBlocks = 4;
Block g_blocks[MostBlocks];

// The longest run that one string instruction scans, and the first run of a
// search: each later run is twice as long, so a search costs a few times the
// distance to what it finds, however rare the first byte is.
constexpr uint16_t LongestRun = 0xFFF0;
constexpr uint16_t FirstRun = 64;

enum class Direction { Up, Down };

// Scans `count` bytes (1 to 65,520) from segment:offset up or down for `byte`, with
// one string instruction; gives how many bytes were passed before it, or `count`.
uint16_t BytesBefore(uint16_t segment, uint16_t offset, uint16_t count, uint8_t byte,
                     Direction direction) {
  uint32_t left = count;
  uint32_t at = offset;
  bool found;
  if (direction == Direction::Up) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t"
        "repne scasb %%es:(%%edi), %%al\n\t"
        "popw %%es"
        : "+c"(left), "+D"(at), "=@ccz"(found)
        : "a"(byte), [segment] "r"(segment)
        : "memory");
  } else {
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t"
        "std\n\t"
        "repne scasb %%es:(%%edi), %%al\n\t"
        "cld\n\t"
        "popw %%es"
        : "+c"(left), "+D"(at), "=@ccz"(found)
        : "a"(byte), [segment] "r"(segment)
        : "memory");
  }
  return found ? static_cast<uint16_t>(count - left - 1) : count;
}

// The nearest byte that is `a` or `b` among the `count` bytes from `first` on,
// up or down: how many bytes come before it, or `count`.
uint16_t BytesBeforeEither(uint16_t block, uint32_t first, uint16_t count, uint8_t a, uint8_t b,
                           Direction direction) {
  // Addressed from the run's lowest byte, so that the whole run is in one segment.
  const uint32_t lowest = direction == Direction::Up ? first : first - (count - 1u);
  const uint16_t segment = dos::SegmentAt(block, lowest);
  const uint16_t offset = static_cast<uint16_t>(dos::OffsetAt(lowest) + (first - lowest));
  const uint16_t beforeA = BytesBefore(segment, offset, count, a, direction);
  if (beforeA == 0) return 0;
  const uint16_t beforeB = BytesBefore(segment, offset, beforeA, b, direction);
  return beforeB < beforeA ? beforeB : beforeA;
}

}  // namespace

namespace dos {

uint32_t BlockBytes(uint16_t block) {
  if (block == 0) return 0;
  for (const Block& b : g_blocks) {
    if (b.segment == block) return static_cast<uint32_t>(b.units) * DosMemory::ParagraphBytes;
  }
  return 0;
}

}  // namespace dos

uint16_t DosAllocate(uint16_t units, uint16_t& blockOrLargest) {
  dos::DosCall call;
  call.ax = dos::Function(DosFunction::Allocate);
  call.bx = units;
  if (dos::CallDos(call)) {
    blockOrLargest = call.bx;
    return call.ax;
  }
  for (Block& b : g_blocks) {
    if (b.segment == 0) {
      b = {call.ax, units};
      blockOrLargest = call.ax;
      return 0;
    }
  }
  // More blocks than the program ever holds: not granted after all.
  DosFree(call.ax);
  blockOrLargest = 0;
  return DosError::NotEnoughMemory;
}

uint16_t DosFree(uint16_t block) {
  uint16_t ax = dos::Function(DosFunction::Free);
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[block], %%es\n\t"
      "int %[dos]\n\t"
      "popw %%es"
      : "+a"(ax), "=@ccc"(carry)
      : [block] "r"(block), [dos] "i"(Vector::Dos)
      : "memory");
  if (carry) return ax;
  for (Block& b : g_blocks) {
    if (b.segment == block) b = {};
  }
  return 0;
}

uint8_t BlockPeek(uint16_t block, uint32_t position) {
  if (position >= dos::BlockBytes(block)) return OutsideBlock;
  return PeekByte(dos::SegmentAt(block, position), dos::OffsetAt(position));
}

void BlockPoke(uint16_t block, uint32_t position, uint8_t value) {
  if (position >= dos::BlockBytes(block)) return;
  PokeByte(dos::SegmentAt(block, position), dos::OffsetAt(position), value);
}

bool BlockFindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b, bool forwards) {
  const uint32_t size = dos::BlockBytes(block);
  uint32_t run = FirstRun;
  if (forwards) {
    if (position >= size) {
      position = size;
      return false;
    }
    for (uint32_t first = position + 1; first < size; first += run, run *= 2) {
      if (run > LongestRun) run = LongestRun;
      if (run > size - first) run = size - first;
      const uint16_t count = static_cast<uint16_t>(run);
      const uint16_t before = BytesBeforeEither(block, first, count, a, b, Direction::Up);
      if (before < count) {
        position = first + before;
        return true;
      }
    }
    position = size;
    return false;
  }
  // Down from the byte before `position`, or from the block's last byte.
  for (uint32_t end = position < size ? position : size; end > 0; end -= run, run *= 2) {
    if (run > LongestRun) run = LongestRun;
    if (run > end) run = end;
    const uint16_t count = static_cast<uint16_t>(run);
    const uint16_t before = BytesBeforeEither(block, end - 1, count, a, b, Direction::Down);
    if (before < count) {
      position = end - 1 - before;
      return true;
    }
  }
  position = 0xFFFFFFFFu;
  return false;
}

namespace {

uint8_t UpperCase(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - ('a' - 'A')) : byte;
}

bool TextStandsAt(uint16_t block, uint32_t position, const uint8_t* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    const uint32_t at = position + i;
    if (UpperCase(PeekByte(dos::SegmentAt(block, at), dos::OffsetAt(at))) != UpperCase(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool BlockFindText(uint16_t block, uint32_t& position, uint32_t limit, const uint8_t* text,
                   uint16_t length, bool forwards) {
  if (length == 0) return false;
  const uint32_t size = dos::BlockBytes(block);
  // The first and the last byte where the run may start.
  uint32_t low, high;
  if (forwards) {
    if (position >= size) return false;
    low = position + 1;
    high = limit < size ? limit : size;
  } else {
    low = limit + 1;
    high = position < size ? position : size;
  }
  if (low == 0 || high < length || high - length < low) return false;  // no room for the run
  high -= length;
  // The string instructions look for the first byte in either case; each byte
  // they stop on is compared in full. Runs grow as in BlockFindEither, and start
  // short again after each stop.
  const uint8_t a = UpperCase(text[0]);
  const uint8_t b = a >= 'A' && a <= 'Z' ? static_cast<uint8_t>(a + ('a' - 'A')) : a;
  uint32_t run = FirstRun;
  if (forwards) {
    for (uint32_t first = low; first <= high;) {
      if (run > LongestRun) run = LongestRun;
      if (run > high - first + 1) run = high - first + 1;
      const uint16_t count = static_cast<uint16_t>(run);
      const uint16_t before = BytesBeforeEither(block, first, count, a, b, Direction::Up);
      if (before == count) {
        first += count;
        run *= 2;
        continue;
      }
      const uint32_t at = first + before;
      if (TextStandsAt(block, at, text, length)) {
        position = at;
        return true;
      }
      first = at + 1;
      run = FirstRun;
    }
    return false;
  }
  for (uint32_t last = high; last >= low;) {
    if (run > LongestRun) run = LongestRun;
    if (run > last - low + 1) run = last - low + 1;
    const uint16_t count = static_cast<uint16_t>(run);
    const uint16_t before = BytesBeforeEither(block, last, count, a, b, Direction::Down);
    if (before == count) {
      if (last - low + 1 == count) break;
      last -= count;
      run *= 2;
      continue;
    }
    const uint32_t at = last - before;
    if (TextStandsAt(block, at, text, length)) {
      position = at;
      return true;
    }
    if (at == low) break;
    last = at - 1;
    run = FirstRun;
  }
  return false;
}
