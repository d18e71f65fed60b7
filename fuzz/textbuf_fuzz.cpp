// The line stepper, the line renderer and the text scan on arbitrary texts,
// positions, counts, fields and tab widths, in blocks from DosAllocate on the
// test machine.
//
// The text lies in its block as the program loads it, between two sentinels.
// The block guard stops any access outside them; the field of the row is an
// exactly sized array, so a cell written past it is caught; and each routine
// must give what a plain byte-by-byte reading of the text gives, whatever fast
// path it takes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_guard.h"
#include "input.h"
#include "platform/host/text/code_pages.h"
#include "platform/pc/pc.h"
#include "test_support.h"
#include "textbuf/render_line.h"
#include "textbuf/step_lines.h"
#include "textbuf/text_buffer.h"

namespace {

constexpr uint8_t Tab = 9;
constexpr uint8_t Untouched = 1;  // a control byte: no text byte is ever stored as it

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "textbuf: %s\n", what);
  std::abort();
}

// The text with its sentinels, position by position.
struct Text {
  std::vector<uint8_t> bytes;
  uint32_t Last() const { return static_cast<uint32_t>(bytes.size() - 1); }
};

// What StepLines must leave: the scan read byte by byte.
void ExpectedStep(const Text& text, uint32_t& position, uint16_t& count, uint8_t lineEnd,
                  uint8_t stop, bool forwards) {
  uint32_t p = position;
  uint16_t left = count;
  for (;;) {
    p = forwards ? p + 1 : p - 1;
    const uint8_t byte = text.bytes[p];
    if (byte == stop) break;
    if (byte == lineEnd && --left == 0) break;
  }
  position = p;
  count = left;
}

// What RenderLine must leave in the row: the line's columns with tabs expanded,
// control bytes dropped, from the first visible column on, as far as the field.
void ExpectedRow(std::vector<uint8_t>& row, uint16_t offset, uint8_t width, uint8_t firstVisible,
                 uint8_t tabWidth, const Text& text, uint32_t anchor) {
  if (width == 0) return;
  uint64_t column = 1;
  size_t cell = 0;
  for (uint32_t p = anchor + 1;; ++p) {
    const uint8_t byte = text.bytes[p];
    if (byte == DosText::CarriageReturn || byte == Sentinel) return;
    uint64_t columns = 1;
    if (byte == Tab) {
      columns = tabWidth == 0 ? 1 : tabWidth - (column - 1) % tabWidth;
    } else if (byte < 32) {
      continue;
    }
    for (uint64_t i = 0; i < columns; ++i, ++column) {
      if (column < firstVisible) continue;
      if (byte != Tab) row[offset + cell] = byte;
      if (++cell == width) return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartPc();
  // The guard must see the routines' reads.
  BlockHandle block = 0;
  uint16_t error = 0;
  AllocBlock(4, block, error);
  PutBytes(block, 0,
           std::string_view("\x1A"
                            "ab\x1A",
                            4));
  const uint64_t before = blockguard::Checked();
  uint8_t row[2];
  RenderLine(row, 0, 2, 1, 8, TextBuffer{block}, 0);
  blockguard::ExpectChecked(before, "RenderLine");
  FreeBlock(block);
  return 0;
}

// The input: tab width, field width, field offset (2 bytes), first visible
// column, the row's anchor and the step's start (4 bytes each, taken modulo the
// text), the step's count (2 bytes) and direction (bit 0: backwards), then the
// text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t tabWidth = in.Byte();
  const uint8_t fieldWidth = in.Byte();
  const auto fieldOffset = static_cast<uint16_t>(in.Number(2) % 401);
  const uint8_t firstVisible = in.Byte();
  const uint32_t anchorSeed = in.Number(4);
  const uint32_t stepSeed = in.Number(4);
  const auto count = static_cast<uint16_t>(in.Number(2) % 0xFFFF + 1);  // never 0
  const bool forwards = (in.Byte() & 1) == 0;
  const std::string file = in.Rest();

  Text text;
  text.bytes.push_back(Sentinel);
  text.bytes.insert(text.bytes.end(), file.begin(), file.end());
  text.bytes.push_back(Sentinel);

  TextBuffer buffer;
  uint16_t error = 0;
  AllocBlock(static_cast<uint32_t>(text.bytes.size()), buffer.block, error);
  if (error != 0) Fail("no block for the text");
  PutBytes(buffer.block, 0,
           std::string_view(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()));
  blockguard::HoldTo(buffer.block, text.Last());

  // A row is drawn from any anchor before the trailing sentinel.
  const uint32_t anchor = anchorSeed % text.Last();
  std::vector<uint8_t> row(fieldOffset + fieldWidth, Untouched);
  std::vector<uint8_t> expected = row;
  RenderLine(row.data(), fieldOffset, fieldWidth, firstVisible, tabWidth, buffer, anchor);
  ExpectedRow(expected, fieldOffset, fieldWidth, firstVisible, tabWidth, text, anchor);
  if (row != expected) Fail("RenderLine drew another row than the line's columns");

  // A forwards step starts before the trailing sentinel, a backwards one after
  // the leading one.
  uint32_t position = forwards ? stepSeed % text.Last() : stepSeed % text.Last() + 1;
  uint16_t left = count;
  uint32_t expectedPosition = position;
  uint16_t expectedLeft = count;
  StepLines(buffer, position, left, LineEnd, Sentinel, forwards ? Forwards : Backwards);
  ExpectedStep(text, expectedPosition, expectedLeft, LineEnd, Sentinel, forwards);
  if (position != expectedPosition || left != expectedLeft) {
    std::fprintf(stderr, "textbuf: StepLines at %u, %u left; expected %u, %u left\n", position,
                 left, expectedPosition, expectedLeft);
    Fail("StepLines stopped elsewhere than a byte-by-byte scan");
  }

  // The text scan, for a run of the text's own bytes (so that it is often
  // there), their ASCII letters' case turned when the tab width is odd, between the
  // row's anchor and a bound from the step's start.
  const uint32_t from = stepSeed % text.Last();
  std::string find(reinterpret_cast<const char*>(text.bytes.data()) + from,
                   std::min<size_t>(count % 6 + 1, text.bytes.size() - from));
  for (char& c : find) {
    if ((tabWidth & 1) != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
  }
  const uint32_t limit = (stepSeed >> 8) % (text.Last() + 1);
  // (the test machine's pairs of letters are code page 437's: ü and Ü as well)
  const auto upper = [](uint8_t c) { return codepage::CaseFold(0)[c]; };
  int64_t expectedAt = -1;
  for (uint64_t at = forwards ? uint64_t{anchor} + 1 : uint64_t{limit} + 1;
       at + find.size() <= (forwards ? limit : anchor); ++at) {
    bool stands = true;
    for (size_t i = 0; i < find.size() && stands; ++i) {
      stands = upper(text.bytes[at + i]) == upper(static_cast<uint8_t>(find[i]));
    }
    if (!stands) continue;
    expectedAt = static_cast<int64_t>(at);
    if (forwards) break;  // the nearest after the anchor; backwards, the last before it
  }
  uint32_t at = anchor;
  const bool found =
      BlockFindText(buffer.block, at, limit, reinterpret_cast<const uint8_t*>(find.data()),
                    static_cast<uint16_t>(find.size()), forwards);
  if (found != (expectedAt >= 0) || at != (found ? static_cast<uint32_t>(expectedAt) : anchor)) {
    std::fprintf(stderr, "textbuf: BlockFindText from %u to %u: %d at %u; expected %lld\n", anchor,
                 limit, found, at, static_cast<long long>(expectedAt));
    Fail("BlockFindText found another run than a comparison at each byte");
  }

  blockguard::Release();
  FreeBlock(buffer.block);
  return 0;
}
