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
  if (beforeA == 0 || a == b) return beforeA;
  const uint16_t beforeB = BytesBefore(segment, offset, beforeA, b, direction);
  return beforeB < beforeA ? beforeB : beforeA;
}

// Scans `count` bytes (1 to 65,520) from segment:offset up or down for `byte`,
// on past each one found until `left` of them were passed, one string
// instruction for each stretch between two; `left` is counted down for each one
// (from 0 it goes to 65,535). True when it came to 0, with `scanned` the bytes
// scanned up to that one, that one included.
bool PassBytes(uint16_t segment, uint16_t offset, uint16_t count, uint8_t byte, Direction direction,
               uint16_t& left, uint16_t& scanned) {
  uint32_t rest = count;
  uint32_t at = offset;
  const uint16_t before = left;
  uint16_t n = left;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "cmpb $0, %[down]\n\t"
      "je 1f\n\t"
      "std\n"
      "1:\n\t"
      "repne scasb %%es:(%%edi), %%al\n\t"
      "jne 2f\n\t"  // the stretch ended without one
      "decw %[n]\n\t"
      "jz 2f\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jnz 1b\n"
      "2:\n\t"
      "cld\n\t"
      "popw %%es"
      : "+c"(rest), "+D"(at), [n] "+r"(n)
      : "a"(byte), [segment] "r"(segment),
        [down] "qm"(static_cast<uint8_t>(direction == Direction::Down))
      : "memory", "cc");
  left = n;
  scanned = static_cast<uint16_t>(count - rest);
  // From 0 the count cannot come back to 0 within one stretch.
  return n == 0 && before != 0;
}

// One stretch of a pass, the `count` bytes from `first` up or down. The line
// ends are passed first, and the stop byte looked for only among the bytes that
// pass went over, so that neither scan goes further than the pass does. True
// when the pass ends in the stretch, with `at` the number of bytes before the
// byte it ends on.
bool PassStretch(uint16_t block, uint32_t first, uint16_t count, uint8_t a, uint8_t b,
                 Direction direction, uint16_t& left, uint16_t& at) {
  // Addressed from the stretch's lowest byte, so that all of it is in one segment.
  const uint32_t lowest = direction == Direction::Up ? first : first - (count - 1u);
  const uint16_t segment = dos::SegmentAt(block, lowest);
  const uint16_t offset = static_cast<uint16_t>(dos::OffsetAt(lowest) + (first - lowest));
  uint16_t scanned = 0;
  const bool passed = PassBytes(segment, offset, count, b, direction, left, scanned);
  const uint16_t reach = passed ? scanned : count;
  const uint16_t beforeA = BytesBefore(segment, offset, reach, a, direction);
  if (beforeA == reach) {
    at = static_cast<uint16_t>(scanned - 1);
    return passed;
  }
  // The stop byte comes first: the line ends from it on, which the pass counted,
  // are given back. (From 0 the count of them cannot come back to 0.)
  uint16_t after = 0;
  const uint16_t from =
      static_cast<uint16_t>(direction == Direction::Up ? offset + beforeA : offset - beforeA);
  PassBytes(segment, from, static_cast<uint16_t>(reach - beforeA), b, direction, after, scanned);
  left = static_cast<uint16_t>(left - after);
  at = beforeA;
  return true;
}

}  // namespace

namespace dos {

void MapLoneLineFeeds(uint16_t block, uint32_t position, uint16_t count, uint8_t before) {
  // From the last byte down, so that the byte before each line feed is still
  // as read when the line feed is judged: one string instruction from each line
  // feed to the next, which finds the byte before it where it stops. Each
  // stretch leaves out its lowest byte, whose byte before may lie outside the
  // stretch's segment; that one is judged on its own.
  for (uint32_t end = position + count; end > position;) {
    const uint32_t run = end - position < LongestRun ? end - position : LongestRun;
    const uint32_t lowest = end - run;
    if (run > 1) {
      const uint16_t segment = SegmentAt(block, lowest);
      uint32_t at = OffsetAt(lowest) + run - 1u;
      uint32_t left = run - 1u;
      asm volatile(
          "pushw %%es\n\t"
          "movw %w[segment], %%es\n\t"
          "std\n"
          "1:\n\t"
          "repne scasb %%es:(%%edi), %%al\n\t"
          "jne 2f\n\t"  // no line feed left in the stretch
          "cmpb %[cr], %%es:(%%edi)\n\t"
          "je 3f\n\t"
          "movb %[cr], %%es:1(%%edi)\n"
          "3:\n\t"
          "testl %%ecx, %%ecx\n\t"
          "jnz 1b\n"
          "2:\n\t"
          "cld\n\t"
          "popw %%es"
          : "+c"(left), "+D"(at)
          : "a"(DosText::LineFeed), [segment] "r"(segment), [cr] "i"(DosText::CarriageReturn)
          : "memory", "cc");
    }
    if (BlockPeek(block, lowest) == DosText::LineFeed &&
        (lowest == position ? before : BlockPeek(block, lowest - 1)) != DosText::CarriageReturn) {
      BlockPoke(block, lowest, DosText::CarriageReturn);
    }
    end = lowest;
  }
}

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
  uint16_t one = 1;
  return BlockPassEither(block, position, one, a, b, forwards);
}

bool BlockPassEither(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a, uint8_t b,
                     bool forwards) {
  // Each stretch is as long as one segment allows: the pass stops at the last
  // line end it must pass, and the stop byte is looked for only where the pass
  // went, so that a long stretch costs no more than the distance covered.
  const uint32_t size = dos::BlockBytes(block);
  uint16_t at = 0;
  if (forwards) {
    if (position >= size) {
      position = size;
      return false;
    }
    for (uint32_t first = position + 1; first < size; first += LongestRun) {
      const uint32_t run = size - first < LongestRun ? size - first : LongestRun;
      if (PassStretch(block, first, static_cast<uint16_t>(run), a, b, Direction::Up, count, at)) {
        position = first + at;
        return true;
      }
    }
    position = size;
    return false;
  }
  // Down from the byte before `position`, or from the block's last byte.
  for (uint32_t end = position < size ? position : size; end > 0;) {
    const uint32_t run = end < LongestRun ? end : LongestRun;
    if (PassStretch(block, end - 1, static_cast<uint16_t>(run), a, b, Direction::Down, count, at)) {
      position = end - 1 - at;
      return true;
    }
    end -= run;
  }
  position = 0xFFFFFFFFu;
  return false;
}

namespace {

using DosText::UpperCase;

// The find's pairs of letters: A-Z and a-z, and those of DOS's country-dependent
// upper-case table (INT 21h AX=6502h, DOS 3.30 on) that map a byte of 80h-FFh
// to another of 80h-FFh, one small letter to each capital. Without an answer,
// ASCII's only. Asked at the first find.
struct CaseFold {
  bool asked = false;
  uint8_t fold[256];   // each byte as the find compares it
  uint8_t other[256];  // the other byte of its pair, or itself
} g_case;

void AskCaseFold() {
  g_case.asked = true;
  for (unsigned b = 0; b < 256; ++b) {
    g_case.fold[b] = UpperCase(static_cast<uint8_t>(b));
    g_case.other[b] = b >= 'A' && b <= 'Z'   ? static_cast<uint8_t>(b + ('a' - 'A'))
                      : b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - ('a' - 'A'))
                                             : static_cast<uint8_t>(b);
  }
  // The answer is an information ID of 02h and a far pointer to the table: a
  // word of its size, then the capitals of 80h-FFh. A DOS that does not know
  // the call may leave the buffer as it was, so it starts cleared.
  uint8_t answer[5] = {0, 0, 0, 0, 0};
  dos::DosCall call;
  call.ax = dos::Function(DosFunction::CountryInfo, DosFunction::UpperCaseTable);
  call.bx = 0xFFFF;  // the active code page
  call.dx = 0xFFFF;  // the default country
  call.cx = sizeof answer;
  call.di = dos::Near(answer);
  if (dos::CallDos(call) || answer[0] != 0x02) return;
  const uint16_t offset = static_cast<uint16_t>(answer[1] | answer[2] << 8);
  const uint16_t segment = static_cast<uint16_t>(answer[3] | answer[4] << 8);
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const uint8_t capital = PeekByte(segment, static_cast<uint16_t>(offset + 2 + (b - 0x80)));
    if (capital < 0x80 || capital == b || g_case.other[capital] != capital ||
        g_case.other[b] != b) {
      continue;
    }
    g_case.fold[b] = capital;
    g_case.other[b] = capital;
    g_case.other[capital] = static_cast<uint8_t>(b);
  }
}

// How common a byte is in prose, letters of either case alike: the blank most,
// then the letters from e to z; every other byte least.
uint8_t Commonness(uint8_t byte) {
  const char ByFrequency[] = "zqxjkvbpygfwmucldrhsnioate ";
  const uint8_t upper = UpperCase(byte);
  for (uint8_t i = 0; i < sizeof ByFrequency - 1; ++i) {
    if (UpperCase(static_cast<uint8_t>(ByFrequency[i])) == upper) {
      return static_cast<uint8_t>(i + 1);
    }
  }
  return 0;
}

// Whether the text stands at the position. The whole run lies in the segment
// of its first byte, which is loaded once; each byte is read with no call.
bool TextStandsAt(uint16_t block, uint32_t position, const uint8_t* text, uint16_t length) {
  const uint16_t segment = dos::SegmentAt(block, position);
  uint32_t offset = dos::OffsetAt(position);
  asm volatile("movw %w0, %%fs" : : "r"(segment) : "memory");
  for (uint16_t i = 0; i < length; ++i, ++offset) {
    uint8_t byte;
    asm volatile("movb %%fs:(%1), %0" : "=q"(byte) : "r"(offset) : "memory");
    if (g_case.fold[byte] != g_case.fold[text[i]]) return false;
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
  if (!g_case.asked) AskCaseFold();
  // The string instructions look for one byte of the text, the one that is
  // rarest in prose, so that they stop as seldom as they can; at each stop the
  // whole text is compared. A letter is looked for as both bytes of its pair:
  // the capital once over a long stretch, its place kept until it is passed,
  // and the small letter, which prose has more of, in runs no further than that.
  uint16_t key = 0;
  for (uint16_t i = 1; i < length; ++i) {
    if (Commonness(text[i]) < Commonness(text[key])) key = i;
  }
  const uint8_t capital = g_case.fold[text[key]];
  const uint8_t small = g_case.other[capital];
  const Direction direction = forwards ? Direction::Up : Direction::Down;
  // Positions are counted from `from`, the next one to look at, in the
  // direction of the search; the key byte stands at a start moved on by `key`.
  uint32_t from = (forwards ? low : high) + key;
  uint32_t left = high - low + 1;
  bool capitalAhead = false;  // at `capitalIn`
  uint32_t capitalIn = 0;     // or, without one, none in the next `capitalsKnown`
  uint32_t capitalsKnown = 0;
  uint32_t run = FirstRun;
  const auto advance = [&](uint32_t by) {
    from = forwards ? from + by : from - by;
    left -= by;
    if (!capitalAhead) {
      capitalsKnown -= capitalsKnown < by ? capitalsKnown : by;
    } else if (by > capitalIn) {
      capitalAhead = false;  // passed: look again
      capitalsKnown = 0;
    } else {
      capitalIn -= by;
    }
  };
  while (left != 0) {
    if (small != capital && !capitalAhead && capitalsKnown == 0) {
      const uint16_t count = static_cast<uint16_t>(left < LongestRun ? left : LongestRun);
      capitalIn = BytesBeforeEither(block, from, count, capital, capital, direction);
      capitalAhead = capitalIn < count;
      capitalsKnown = count;
    }
    const uint32_t reach = small == capital ? left : capitalAhead ? capitalIn : capitalsKnown;
    uint32_t hit = 0;  // how far on the byte stands: the capital itself when out of reach
    if (reach != 0) {
      if (run > LongestRun) run = LongestRun;
      if (run > reach) run = reach;
      const uint16_t count = static_cast<uint16_t>(run);
      hit = BytesBeforeEither(block, from, count, small, small, direction);
      if (hit == count && (!capitalAhead || count < reach)) {
        advance(count);
        run *= 2;
        continue;
      }
    }
    const uint32_t start = (forwards ? from + hit : from - hit) - key;
    if (TextStandsAt(block, start, text, length)) {
      position = start;
      return true;
    }
    advance(hit + 1);
    run = FirstRun;
  }
  return false;
}

uint16_t BlockCopyUntil(uint16_t block, uint32_t position, uint8_t* to, uint16_t count, uint8_t a,
                        uint8_t b) {
  const uint32_t size = dos::BlockBytes(block);
  uint16_t n = 0;
  // The run from the position on lies in one segment for 65,520 bytes, more than
  // any buffer of the program's own segment holds.
  const uint32_t inside = position < size ? size - position : 0;
  const uint16_t run = inside < count ? static_cast<uint16_t>(inside) : count;
  if (run != 0) {
    const uint16_t segment = dos::SegmentAt(block, position);
    const uint16_t offset = dos::OffsetAt(position);
    const uint16_t beforeA = BytesBefore(segment, offset, run, a, Direction::Up);
    const uint16_t beforeB =
        beforeA == 0 ? 0 : BytesBefore(segment, offset, beforeA, b, Direction::Up);
    const uint16_t before = beforeB < beforeA ? beforeB : beforeA;
    n = before < run ? static_cast<uint16_t>(before + 1) : run;
    uint32_t from = offset, into = dos::Near(to), left = n;
    asm volatile(
        "movw %w[segment], %%fs\n\t"
        "rep movsb %%fs:(%%esi), %%es:(%%edi)"
        : "+S"(from), "+D"(into), "+c"(left)
        : [segment] "r"(segment)
        : "memory");
    if (before < run) return n;
  }
  // Outside the block every byte reads as the end-of-file mark.
  while (n < count) {
    to[n++] = OutsideBlock;
    if (OutsideBlock == a || OutsideBlock == b) break;
  }
  return n;
}
