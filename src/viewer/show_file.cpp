#include "viewer/show_file.h"

#include "platform/services.h"
#include "screen/text_screen.h"
#include "textbuf/render_line.h"
#include "textbuf/step_lines.h"
#include "viewer/find_text.h"

ViewPosition g_viewPosition;

namespace {

constexpr uint16_t ScreenColumns = 80;
constexpr uint8_t LastFirstColumn = 160;

struct View {
  const TextBuffer* text;
  TextPos start, end;
  uint8_t tabWidth;
  uint8_t headingColour, textColour;
  std::string_view heading;
  uint16_t firstTextRow, textRows;
  TextPos& top;
  uint8_t& firstColumn;
  // Where a forwards step met the text's stop byte. For most texts that is the end
  // of text itself; a text with 65,535 or more line ends has its end of text on
  // its 65,535th carriage return and its stop byte further on, and the top must
  // never move past that byte, or a redraw would read beyond the text.
  TextPos stopByte;
  bool stopByteKnown;
};

bool AtEnd(const View& v, TextPos anchor) {
  return anchor == v.end || (v.stopByteKnown && anchor == v.stopByte);
}

void Redraw(const View& v) {
  static uint8_t page[MostTextRows * ScreenColumns];
  const uint16_t cells = static_cast<uint16_t>(v.textRows * ScreenColumns);
  for (uint16_t i = 0; i < cells; ++i) page[i] = ' ';
  TextPos row = v.top;
  bool ended = AtEnd(v, row);
  for (uint16_t r = 0; r < v.textRows && !ended; ++r) {
    RenderLine(page, static_cast<uint16_t>(r * ScreenColumns), ScreenColumns, v.firstColumn,
               v.tabWidth, *v.text, row);
    uint16_t count = 1;
    StepLines(*v.text, row, count, LineEnd, Sentinel, Forwards);
    ended = count != 0;  // the scan met the stop byte: the rows below stay blank
  }
  PutText(std::string_view(reinterpret_cast<const char*>(page), cells), v.textColour, 0,
          static_cast<uint16_t>(v.firstTextRow - 1));
}

void Step(View& v, uint16_t lines, uint8_t direction) {
  uint16_t count = lines;
  StepLines(*v.text, v.top, count, LineEnd, Sentinel, direction);
  if (direction == Forwards && count != 0) {
    v.stopByte = v.top;
    v.stopByteKnown = true;
  }
}

// Acts on one key; false when the key is refused or means nothing here.
bool Apply(View& v, KeyCode key) {
  switch (key) {
    case Keys::Home:
      if (v.top == v.start && v.firstColumn == 1) return false;
      v.top = v.start;
      v.firstColumn = 1;
      return true;
    case Keys::End:
      if (v.top == v.end && v.firstColumn == 1) return false;
      v.top = v.end;
      v.firstColumn = 1;
      return true;
    case Keys::PgUp:
      if (v.top == v.start) return false;
      Step(v, v.textRows, Backwards);
      return true;
    case Keys::PgDn:
      if (AtEnd(v, v.top)) return false;
      Step(v, v.textRows, Forwards);
      return true;
    case Keys::Up:
      if (v.top == v.start) return false;
      Step(v, 1, Backwards);
      return true;
    case Keys::Down:
      if (AtEnd(v, v.top)) return false;
      Step(v, 1, Forwards);
      return true;
    case Keys::Left:
      if (v.firstColumn == 1) return false;
      --v.firstColumn;
      return true;
    case Keys::Right:
      if (v.firstColumn == LastFirstColumn) return false;
      ++v.firstColumn;
      return true;
    default:
      return false;
  }
}

// The rows that the screen shows can change while a file is viewed (a terminal
// resized under the program; on a PC they never do). The page then takes the
// rows shown below the heading at once, at least one, keeping its top line and
// first column, so that no text row is out of sight and a page step never skips
// one. The screen's rows are never more than its mode's, so neither is the page.
// True when the page changed and must be drawn again.
bool FollowShownRows(View& v, uint16_t& shownRows) {
  const uint16_t now = ScreenRows();
  if (now == shownRows) return false;
  shownRows = now;
  const uint16_t above = static_cast<uint16_t>(v.firstTextRow - 1);
  uint16_t rows = now > above ? static_cast<uint16_t>(now - above) : 1;
  if (rows > MostTextRows) rows = MostTextRows;
  if (rows == v.textRows) return false;
  v.textRows = rows;
  return true;
}

void WriteHeading(const View& v) {
  WriteHeadingRow(v.heading, {}, v.headingColour);
}

// The found text's cells in the top row, in the heading colour, so that the eye
// finds them; the next redraw takes the colour off again.
void ShowMatch(const View& v, uint32_t column, uint8_t length) {
  if (column < v.firstColumn || column - v.firstColumn >= ScreenColumns) return;
  const uint16_t from = static_cast<uint16_t>(column - v.firstColumn);
  uint8_t row[ScreenColumns];
  for (uint8_t& cell : row) cell = ' ';
  RenderLine(row, 0, ScreenColumns, v.firstColumn, v.tabWidth, *v.text, v.top);
  const uint16_t room = static_cast<uint16_t>(ScreenColumns - from);
  const uint16_t cells = length < room ? length : room;
  PutText(std::string_view(reinterpret_cast<const char*>(row) + from, cells), v.headingColour, from,
          static_cast<uint16_t>(v.firstTextRow - 1));
}

// Looks for the last text forwards or backwards from the top line; true when
// "Not found." is left in the heading row.
bool Search(View& v, bool forwards) {
  TextPos anchor = 0, match = 0;
  if (!FindLine(*v.text, v.start, v.end, v.top, g_lastFind, forwards, anchor, match)) {
    if (g_lastFind.length == 0) return false;  // nothing searched for yet
    WriteHeadingRow("Not found.", {}, v.headingColour);
    return true;
  }
  v.top = anchor;
  // The first column moves only when the text's first character would be off
  // the screen, and then as little as shows it.
  const uint32_t column = ColumnOf(*v.text, anchor, match, v.tabWidth);
  if (column < v.firstColumn || column - v.firstColumn >= ScreenColumns) {
    const uint32_t first = column <= ScreenColumns ? 1 : column - (ScreenColumns - 1);
    v.firstColumn = first < LastFirstColumn ? static_cast<uint8_t>(first) : LastFirstColumn;
  }
  Redraw(v);
  ShowMatch(v, column, g_lastFind.length);
  return false;
}

// The letters every pager answers, each the key it stands for; any other key
// is itself.
KeyCode PagerMeaning(KeyCode key) {
  switch (key) {
    case 'q':
    case 'Q':
      return Keys::Esc;
    case ' ':
      return Keys::PgDn;
    case 'b':
      return Keys::PgUp;
    case 'j':
      return Keys::Down;
    case 'k':
      return Keys::Up;
    case 'g':
      return Keys::Home;
    case 'G':
      return Keys::End;
    default:
      return key;
  }
}

}  // namespace

void ShowFile(std::string_view heading, const TextBuffer& text, TextPos startOfText,
              TextPos endOfText, int16_t tabWidth, int16_t headingColour, int16_t textColour,
              uint16_t firstTextRow, uint16_t textRows, KeyCode& lastKey) {
  g_viewPosition = {startOfText, 1};
  // At least one row, so that no step is ever asked for 0 lines; at most what
  // the page buffer holds.
  uint16_t rows = textRows < MostTextRows ? textRows : MostTextRows;
  if (rows == 0) rows = 1;
  View v{&text,
         startOfText,
         endOfText,
         LowByte(static_cast<uint16_t>(tabWidth)),
         LowByte(static_cast<uint16_t>(headingColour)),
         LowByte(static_cast<uint16_t>(textColour)),
         heading,
         firstTextRow,
         rows,
         g_viewPosition.top,
         g_viewPosition.firstColumn,
         0,
         false};
  SetCursor(firstTextRow, 1);
  WriteHeading(v);
  Redraw(v);
  uint16_t shownRows = ScreenRows();
  bool headingCovered = false;  // by "Not found.", until the next key
  bool findLineOpen = false;    // every key is then the find line's
  FindText typed;
  for (;;) {
    KeyCode key = 0;
    while (key == 0) {
      key = ReadKey();
      // Also before a key is acted on: the key may be the first one read
      // after the change.
      if (FollowShownRows(v, shownRows)) Redraw(v);
    }
    if (findLineOpen) {
      const FindLineStep step = TypeIntoFindLine(v.headingColour, typed, key);
      if (step == FindLineStep::Open) continue;
      findLineOpen = false;
      WriteHeading(v);
      SetCursor(firstTextRow, 1);
      if (step == FindLineStep::Search) {
        if (typed.length != 0) g_lastFind = typed;  // an empty Enter searches again
        headingCovered = Search(v, true);
      }
      continue;
    }
    key = PagerMeaning(key);
    lastKey = key;
    if (headingCovered) {
      WriteHeading(v);
      headingCovered = false;
    }
    if (key == Keys::Enter || key == Keys::Esc) return;
    if (key == '/') {
      OpenFindLine(v.headingColour, typed);
      findLineOpen = true;
    } else if (key == 'n' || key == 'N') {
      headingCovered = Search(v, key == 'n');
    } else if (Apply(v, key)) {
      Redraw(v);
    }
  }
}
