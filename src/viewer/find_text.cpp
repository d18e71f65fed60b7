#include "viewer/find_text.h"

#include "platform/services.h"
#include "screen/text_screen.h"
#include "textbuf/step_lines.h"

FindText g_lastFind;

namespace {

constexpr uint16_t ScreenColumns = 80;
constexpr uint8_t Backspace = 8;
constexpr uint8_t Tab = 9;
const char Prompt[] = "Find: ";

void DrawFindLine(uint8_t headingColour, const FindText& typed) {
  WriteHeadingRow(Prompt,
                  std::string_view(reinterpret_cast<const char*>(typed.bytes), typed.length),
                  headingColour);
  const uint16_t shown = static_cast<uint16_t>(sizeof Prompt - 1 + typed.length);
  SetCursor(1, static_cast<uint16_t>(shown + 1));  // 1-based: the cell after the text
}

// The bytes a key adds to the text: the printable ones, whatever they would mean
// to the viewer.
bool Printable(KeyCode key) {
  return (key >= 0x20 && key <= 0x7E) || (key >= 0x80 && key <= 0xFF);
}

}  // namespace

void WriteHeadingRow(std::string_view first, std::string_view second, uint8_t colour) {
  char row[ScreenColumns];
  for (uint16_t i = 0; i < ScreenColumns; ++i) {
    if (i < first.size()) {
      row[i] = first[i];
    } else if (i - first.size() < second.size()) {
      row[i] = second[i - first.size()];
    } else {
      row[i] = ' ';
    }
  }
  PutText(std::string_view(row, ScreenColumns), colour, 0, 0);
}

void OpenFindLine(uint8_t headingColour, FindText& typed) {
  typed.length = 0;
  DrawFindLine(headingColour, typed);
}

FindLineStep TypeIntoFindLine(uint8_t headingColour, FindText& typed, KeyCode key) {
  if (key == Keys::Enter) return FindLineStep::Search;
  if (key == Keys::Esc) return FindLineStep::Close;
  if (key == Backspace && typed.length > 0) {
    --typed.length;
  } else if (Printable(key) && typed.length < MostFindBytes) {
    typed.bytes[typed.length++] = static_cast<uint8_t>(key);
  } else {
    return FindLineStep::Open;  // nothing changed: nothing to draw
  }
  DrawFindLine(headingColour, typed);
  return FindLineStep::Open;
}

bool FindLine(const TextBuffer& text, TextPos startOfText, TextPos endOfText, TextPos top,
              const FindText& find, bool forwards, bool withTop, TextPos& lineAnchor,
              TextPos& match) {
  if (find.length == 0) return false;
  TextPos from = top;
  TextPos limit = startOfText;
  if (forwards) {
    // No line stands at the stop byte (End's blank page, or beyond the end of
    // text); Down is refused at the end of text, so a search that starts after
    // the top line finds nothing there either.
    if (top != startOfText && BlockPeek(text.block, top) == Sentinel) return false;
    if (!withTop) {
      if (top == endOfText) return false;
      uint16_t count = 1;
      StepLines(text, from, count, LineEnd, Sentinel, Forwards);
      if (count != 0) return false;  // the top line is the last: no line after it
    }
    // The last line that Down reaches from here: the one at the end of text, or
    // beyond it, the one that ends on the stop byte.
    limit = top < endOfText ? endOfText : top;
    if (top > endOfText) {
      BlockFindEither(text.block, limit, Sentinel, Sentinel, true);
    } else if (BlockPeek(text.block, limit) != Sentinel) {
      uint16_t count = 1;
      StepLines(text, limit, count, LineEnd, Sentinel, Forwards);
    }
  } else if (top == startOfText) {
    return false;
  }
  // The text holds no line end and no stop byte, so a run found between the two
  // bounds lies within one line.
  TextPos at = from;
  if (!BlockFindText(text.block, at, limit, find.bytes, find.length, forwards)) return false;
  TextPos anchor = at;
  uint16_t count = 1;
  StepLines(text, anchor, count, LineEnd, Sentinel, Backwards);
  lineAnchor = anchor;
  match = at;
  return true;
}

uint32_t ColumnOf(const TextBuffer& text, TextPos anchor, TextPos at, uint8_t tabWidth) {
  // The line's bytes come in runs copied out of the block, a line may be as long
  // as the text. No line end or stop byte comes before the found text, so each
  // copy runs its full length.
  uint8_t run[128];
  uint32_t column = 1;
  for (TextPos p = anchor + 1; p < at;) {
    const uint16_t want = at - p < sizeof run ? static_cast<uint16_t>(at - p) : sizeof run;
    const uint16_t got = BlockCopyUntil(text.block, p, run, want, LineEnd, Sentinel);
    for (uint16_t i = 0; i < got; ++i) {
      if (run[i] == Tab) {
        column += tabWidth == 0 ? 1u : tabWidth - (column - 1) % tabWidth;
      } else if (run[i] >= 32) {
        ++column;
      }
    }
    if (got == 0) break;
    p += got;
  }
  return column;
}
