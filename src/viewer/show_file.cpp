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
constexpr uint16_t PlaceWidth = 4;  // the heading's columns 77 to 80
// How many lines a search's count passes per step.
constexpr uint16_t CountingStep = 256;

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
  // The heading's line count, and the lines above the top line, kept as the
  // top moves: each move knows how many lines it passed.
  uint32_t lineCount;
  uint32_t linesAbove;
  // Whether the heading shows the page's place; the exact screens do not.
  bool placeShown;
  char place[PlaceWidth];  // as the heading row shows it now
  // The line at which the last text was last found in this file: searched
  // again, the text is looked for after it.
  TextPos lastFound;
  bool lastFoundKnown;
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

// A forwards step that falls short ends on the stop byte, which stands one
// line below the last line end passed (the last line's own anchor is that line
// end); a backwards one that falls short ends on the start of text.
void Step(View& v, uint16_t lines, uint8_t direction) {
  uint16_t count = lines;
  StepLines(*v.text, v.top, count, LineEnd, Sentinel, direction);
  const uint16_t passed = static_cast<uint16_t>(lines - count);
  if (direction == Forwards) {
    v.linesAbove += passed;
    if (count != 0) {
      ++v.linesAbove;
      v.stopByte = v.top;
      v.stopByteKnown = true;
    }
  } else {
    v.linesAbove = count != 0 ? 0 : v.linesAbove - passed;
  }
}

// The line ends between the line anchors `from` and `to` (`to` not before
// `from`): the lines a move from one to the other passes. Counted in steps of
// many lines while they do not pass `to`, then line by line.
uint32_t LinesBetween(const TextBuffer& text, TextPos from, TextPos to) {
  uint32_t lines = 0;
  for (;;) {
    TextPos at = from;
    uint16_t count = CountingStep;
    StepLines(text, at, count, LineEnd, Sentinel, Forwards);
    if (count != 0 || at > to) break;
    from = at;
    lines += CountingStep;
  }
  // A step onto the stop byte counts as a line, as the viewer's own steps count it.
  while (from < to) {
    uint16_t count = 1;
    StepLines(text, from, count, LineEnd, Sentinel, Forwards);
    ++lines;
    if (count != 0) break;
  }
  return lines;
}

// The place of the page in the text, right-aligned in 4: "Top", "Bot", "All",
// or the share of the lines above the page in whole percent, at most 99.
void PlaceText(const View& v, char (&place)[PlaceWidth]) {
  const bool top = v.top == v.start;
  const bool bottom = AtEnd(v, v.top) || v.linesAbove + v.textRows >= v.lineCount;
  const char* word = top && bottom ? " All" : top ? " Top" : bottom ? " Bot" : nullptr;
  if (word != nullptr) {
    for (uint16_t i = 0; i < PlaceWidth; ++i) place[i] = word[i];
    return;
  }
  uint32_t percent = v.linesAbove * 100 / v.lineCount;
  if (percent > 99) percent = 99;
  place[0] = ' ';
  place[1] = percent < 10 ? ' ' : static_cast<char>('0' + percent / 10);
  place[2] = static_cast<char>('0' + percent % 10);
  place[3] = '%';
}

// Acts on one key; false when the key is refused or means nothing here.
bool Apply(View& v, KeyCode key) {
  switch (key) {
    case Keys::Home:
      if (v.top == v.start && v.firstColumn == 1) return false;
      v.top = v.start;
      v.linesAbove = 0;
      v.firstColumn = 1;
      return true;
    case Keys::End:
      if (v.top == v.end && v.firstColumn == 1) return false;
      v.top = v.end;
      // The end of text is the stop byte below the last line, or the 65,535th
      // line end, the last line's anchor: the heading's count says which.
      v.linesAbove = BlockPeek(v.text->block, v.end) == Sentinel ? v.lineCount : v.lineCount - 1;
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

// The heading, and the page's place at its right end unless the exact
// screens are asked for.
void WriteHeading(View& v) {
  if (!v.placeShown) {
    WriteHeadingRow(v.heading, {}, v.headingColour);
    return;
  }
  char row[ScreenColumns];
  for (uint16_t i = 0; i < ScreenColumns; ++i) row[i] = i < v.heading.size() ? v.heading[i] : ' ';
  PlaceText(v, v.place);
  for (uint16_t i = 0; i < PlaceWidth; ++i) row[ScreenColumns - PlaceWidth + i] = v.place[i];
  WriteHeadingRow(std::string_view(row, ScreenColumns), {}, v.headingColour);
}

// After a move: the heading again when the place it shows has changed.
void FollowPlace(View& v) {
  if (!v.placeShown) return;
  char now[PlaceWidth];
  PlaceText(v, now);
  for (uint16_t i = 0; i < PlaceWidth; ++i) {
    if (now[i] != v.place[i]) {
      WriteHeading(v);
      return;
    }
  }
}

// The found text's cells in the top row, those that the screen shows, in the
// heading colour, so that the eye finds them; the next redraw takes the colour
// off again.
void ShowMatch(const View& v, uint32_t column, uint8_t length) {
  const uint32_t lastShown = v.firstColumn + ScreenColumns - 1;
  const uint32_t first = column > v.firstColumn ? column : v.firstColumn;
  const uint32_t last = column + length - 1 < lastShown ? column + length - 1 : lastShown;
  if (length == 0 || first > last) return;
  const uint16_t from = static_cast<uint16_t>(first - v.firstColumn);
  uint8_t row[ScreenColumns];
  for (uint8_t& cell : row) cell = ' ';
  RenderLine(row, 0, ScreenColumns, v.firstColumn, v.tabWidth, *v.text, v.top);
  PutText(std::string_view(reinterpret_cast<const char*>(row) + from, last - first + 1),
          v.headingColour, from, static_cast<uint16_t>(v.firstTextRow - 1));
}

// The first column that shows a match of `length` cells from `column` on,
// moving as little as shows it whole: kept when the match is on the screen,
// the match's first column when it starts left of the screen (or is wider
// than the screen), else the one that puts its last cell in the last column.
uint8_t FirstColumnFor(uint8_t firstColumn, uint32_t column, uint8_t length) {
  const uint32_t last = column + (length != 0 ? length - 1u : 0u);
  uint32_t first = firstColumn;
  if (column < first || length > ScreenColumns) {
    first = column;
  } else if (last >= first + ScreenColumns) {
    first = last - (ScreenColumns - 1);
  }
  return first < LastFirstColumn ? static_cast<uint8_t>(first) : LastFirstColumn;
}

// Looks for the last text forwards or backwards: from the top line, or from the
// line after it when the text was last found there (`again`). True when
// "Not found." is left in the heading row.
bool Search(View& v, bool forwards, bool again) {
  const bool withTop = !(again && v.lastFoundKnown && v.lastFound == v.top);
  TextPos anchor = 0, match = 0;
  if (!FindLine(*v.text, v.start, v.end, v.top, g_lastFind, forwards, withTop, anchor, match)) {
    if (g_lastFind.length == 0) return false;  // nothing searched for yet
    WriteHeadingRow("Not found.", {}, v.headingColour);
    return true;
  }
  v.linesAbove = anchor >= v.top ? v.linesAbove + LinesBetween(*v.text, v.top, anchor)
                                 : v.linesAbove - LinesBetween(*v.text, anchor, v.top);
  v.top = anchor;
  v.lastFound = anchor;
  v.lastFoundKnown = true;
  const uint32_t column = ColumnOf(*v.text, anchor, match, v.tabWidth);
  v.firstColumn = FirstColumnFor(v.firstColumn, column, g_lastFind.length);
  Redraw(v);
  ShowMatch(v, column, g_lastFind.length);
  FollowPlace(v);
  return false;
}

// Waits for a key, the page following the rows that the screen shows
// meanwhile, and also before a key is acted on: the key may be the first one
// read after the change. The place follows too while the heading row shows
// the heading (`headingShown`); else when the heading is written again.
KeyCode NextKey(View& v, uint16_t& shownRows, bool headingShown) {
  KeyCode key = 0;
  while (key == 0) {
    key = ReadKey();
    if (FollowShownRows(v, shownRows)) {
      Redraw(v);
      if (headingShown) FollowPlace(v);
    }
  }
  return key;
}

// A key while the find line is open: typed into it, or the line closed, the
// heading and the cursor put back and, for Enter, the search made. True while
// the line stays open.
bool FindLineKey(View& v, FindText& typed, KeyCode key, bool& headingCovered) {
  const FindLineStep step = TypeIntoFindLine(v.headingColour, typed, key);
  if (step == FindLineStep::Open) return true;
  WriteHeading(v);
  SetCursor(v.firstTextRow, 1);
  if (step == FindLineStep::Search) {
    const bool again = typed.length == 0;  // an empty Enter searches again
    if (!again) {
      g_lastFind = typed;
      v.lastFoundKnown = false;
    }
    headingCovered = Search(v, true, again);
  }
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
              TextPos endOfText, uint32_t lineCount, int16_t tabWidth, int16_t headingColour,
              int16_t textColour, uint16_t firstTextRow, uint16_t textRows, KeyCode& lastKey) {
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
         false,
         lineCount != 0 ? lineCount : 1,
         0,
         !ExactScreens(),
         {},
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
    KeyCode key = NextKey(v, shownRows, !findLineOpen && !headingCovered);
    if (findLineOpen) {
      findLineOpen = FindLineKey(v, typed, key, headingCovered);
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
      headingCovered = Search(v, key == 'n', true);
    } else if (Apply(v, key)) {
      Redraw(v);
      FollowPlace(v);
    }
  }
}
