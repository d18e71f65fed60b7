#include "textbuf/render_line.h"

#include "platform/services.h"

namespace {
constexpr uint8_t Tab = 9;
constexpr uint8_t CarriageReturn = 13;
// The line's bytes are taken out of the block this many at a time, up to its
// end: a screen row's worth, and the columns that a scroll to the right hides,
// in one or two.
constexpr uint16_t ChunkBytes = 128;

// The columns from `column` (from 1) to the next tab stop.
uint16_t TabSpan(uint16_t column, uint8_t tabWidth) {
  return tabWidth == 0 ? uint16_t{1} : static_cast<uint16_t>(tabWidth - (column - 1) % tabWidth);
}
}  // namespace

void RenderLine(uint8_t* destination, uint16_t fieldOffset, uint8_t fieldWidth,
                uint8_t firstVisibleColumn, uint8_t tabWidth, const TextBuffer& buffer,
                TextPos anchor) {
  if (fieldWidth == 0) return;
  // The destination never overlaps the text, and saying so lets the compiler
  // keep the pointers in registers through the loops.
  uint8_t* const field = destination + fieldOffset;
  uint8_t* const fieldEnd = field + fieldWidth;
  uint8_t* __restrict write = field;
  // The next column (from 1) while columns are still hidden; wider than 8 bits,
  // so that a very wide tab far to the right cannot wrap it round.
  uint16_t column = 1;
  // The first column shown: columns count from 1, so a first visible column of
  // 0 shows them all, as 1 does.
  const uint16_t firstShown = firstVisibleColumn > 1 ? firstVisibleColumn : uint16_t{1};
  uint8_t chunk[ChunkBytes];
  for (TextPos p = anchor + 1;; p += ChunkBytes) {
    // The line ends on its CR or on the sentinel, whichever comes first; past it
    // nothing is read.
    uint16_t n = BlockCopyUntil(buffer.block, p, chunk, ChunkBytes, CarriageReturn, Sentinel);
    const bool lineEnds = n < ChunkBytes || chunk[n - 1] == CarriageReturn || chunk[n - 1] == Sentinel;
    if (lineEnds) --n;
    const uint8_t* q = chunk;
    const uint8_t* const last = chunk + n;
    // Columns before the first visible one are counted, not written.
    while (column < firstShown && q != last) {
      const uint8_t byte = *q++;
      if (byte >= 32) {
        ++column;
      } else if (byte == Tab) {
        column = static_cast<uint16_t>(column + TabSpan(column, tabWidth));
        if (column > firstShown) {  // the tab reaches into the field
          const uint16_t shown = static_cast<uint16_t>(column - firstShown);
          if (shown >= fieldWidth) return;
          write += shown;
        }
      }  // any other control byte takes no column
    }
    // From the first visible column on, each column is a cell of the field.
    while (q != last) {
      // A run of printable bytes, as far as the chunk or the field goes: one
      // test a byte besides the copy.
      const uint8_t* const runEnd =
          q + (last - q < fieldEnd - write ? last - q : fieldEnd - write);
      while (q != runEnd && *q >= 32) *write++ = *q++;
      if (write == fieldEnd) return;
      if (q == last) break;
      if (*q++ == Tab) {
        const uint16_t at = static_cast<uint16_t>(firstShown + (write - field));
        const uint16_t span = TabSpan(at, tabWidth);
        if (span >= fieldEnd - write) return;
        write += span;
      }  // any other control byte takes no column
    }
    if (lineEnds) return;
  }
}
