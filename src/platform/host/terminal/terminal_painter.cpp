#include "platform/host/terminal/terminal_painter.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/hash.h"
#include "platform/host/text/cp437.h"

namespace term {

namespace {

constexpr int Columns = 80;
// PC colour numbers (blue = 1, red = 4) to ANSI colour numbers (red = 1, blue = 4).
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t DefaultAttribute = 0x07;

// When a cheaper way than writing cells one by one is tried or taken. Each is
// a rough break-even point in bytes sent.
//
// A row with fewer changed cells is written as it is: no shift could save enough.
constexpr int ChangedCellsForShift = 12;
// Columns are shifted by at most this many places, as a few presses of Left or
// Right between two frames give; a larger move is painted as it is.
constexpr int LongestShift = 3;
// A shift is taken only when it leaves more than this many cells fewer to write:
// its sequence and the jump to the row's start cost about that much.
constexpr int ShiftSaving = 8;
// A run of at least this many like blanks is erased with ECH rather than
// written: the sequence and the jump past the run cost about as much.
constexpr int ErasedRun = 6;
// A gap of at most this many unchanged cells on the cursor's row is written
// again rather than jumped: a jump is 4 bytes or more.
constexpr int RewrittenGap = 3;
// Rows are moved by the terminal's scrolling only when at least this many of
// them come back in place; a single row is cheaper to write as it is.
constexpr int ScrollMatches = 2;

// The sequences the painter sends: ECMA-48 controls and xterm's private modes.
constexpr std::string_view Csi = "\x1b[";
// Synchronized output: the terminal shows the frame only when it is complete.
constexpr std::string_view SyncBegin = "\x1b[?2026h";
constexpr std::string_view SyncEnd = "\x1b[?2026l";
// The terminal's own colours, which stand for the PC's light grey on black.
constexpr std::string_view SgrReset = "\x1b[0m";
// Scrolling margins back to the whole screen, whatever a scroll left set.
constexpr std::string_view RegionReset = "\x1b[r";
// Every cell erased, so that a full frame starts from a known screen.
constexpr std::string_view ClearScreen = "\x1b[2J";
// Final bytes of the CSI sequences the painter writes with numbers.
constexpr char CursorPosition = 'H';  // CUP: row;column, 1-based, both left out for the home
constexpr char CursorColumn = 'G';    // CHA: a column on the cursor's row, fewer bytes than CUP
constexpr char Margins = 'r';         // DECSTBM: top;bottom rows of the scrolling region
constexpr char Graphics = 'm';        // SGR: colours and blinking
// Counted sequences, the count left out when it is 1:
constexpr char EraseCharacters = 'X';   // ECH: blanks in place, in the current colours
constexpr char EraseLine = 'K';         // EL: blanks from the cursor to the row's end (count 0)
constexpr char InsertCharacters = '@';  // ICH: the row's rest moves right, its end falls off
constexpr char DeleteCharacters = 'P';  // DCH: the row's rest moves left, blanks come in
constexpr char InsertLines = 'L';  // IL: the cursor's row and those below move down in the margins
constexpr char DeleteLines = 'M';  // DL: the rows below move up over the cursor's, in the margins
// SGR parameters.
constexpr std::string_view SgrBlink = "5;";
constexpr std::string_view SgrSteady = "25;";
constexpr int SgrForeground = 30, SgrBrightForeground = 90, SgrBackground = 40;

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// CSI, the count (left out when it is 1, the default, or 0, which EL takes as
// its default) and the final byte.
void AppendCounted(std::string& out, int count, char final) {
  out += Csi;
  if (count > 1) AppendNumber(out, count);
  out += final;
}

uint64_t RowHash(const uint16_t* row, int columns) {
  return fnv::Hash64(row, static_cast<size_t>(columns));
}

uint64_t RowHash(const uint32_t* row, int columns) {
  uint64_t hash = fnv::Offset64;
  for (int c = 0; c < columns; ++c) {
    if (row[c] > 0xFFFF) return 0;  // unknown cells match nothing
    hash = fnv::Step64(hash, row[c]);
  }
  return hash;
}

// The VGA's own palette of the 16 PC colours, as red, green and blue.
constexpr uint8_t Vga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void AppendRgb(std::string& out, int base, const uint8_t (&rgb)[3]) {
  AppendNumber(out, base + 8);  // 38 or 48: the colour given by its parts
  out += ";2";
  for (uint8_t part : rgb) {
    out += ';';
    AppendNumber(out, part);
  }
}

// On a monochrome display a background lighter than the PC's blue shows light:
// the cells look reversed. Blue, as black, is dark.
bool LightBackground(uint8_t attribute) {
  return ((attribute >> 4) & 7) > 1;
}

}  // namespace

// The SGR text of a PC attribute (background x 16 + foreground), given the one
// in force before (-1: unknown). Bit 7 blinks, as on a PC in its default mode.
// Light grey on black, the PC's own default, is the terminal's default colours,
// but where the PC's own colours are painted.
std::string Painter::Sgr(uint8_t attribute, int previous) const {
  const Colours colours = can_.colours;
  if (attribute == DefaultAttribute && colours != Colours::Rgb) return std::string(SgrReset);
  std::string out(Csi);
  const bool blink = (attribute & 0x80) != 0;
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 7;
  if (colours == Colours::Mono || colours == Colours::EightBold) {
    // From the terminal's defaults: bold and reverse are each on or off.
    out += '0';
    if (fg >= 8) out += ";1";
    if (blink) out += ";5";
    if (colours == Colours::Mono) {
      if (LightBackground(attribute)) out += ";7";
    } else {
      out += ';';
      AppendNumber(out, SgrForeground + AnsiColour[fg & 7]);
      out += ';';
      AppendNumber(out, SgrBackground + AnsiColour[bg]);
    }
    out += Graphics;
    return out;
  }
  if (blink) {
    out += SgrBlink;
  } else if (previous < 0 || (previous & 0x80) != 0) {
    out += SgrSteady;
  }
  if (colours == Colours::Rgb) {
    AppendRgb(out, SgrForeground, Vga[fg]);
    out += ';';
    AppendRgb(out, SgrBackground, Vga[bg]);
  } else {
    AppendNumber(out,
                 fg < 8 ? SgrForeground + AnsiColour[fg] : SgrBrightForeground + AnsiColour[fg - 8]);
    out += ';';
    AppendNumber(out, SgrBackground + AnsiColour[bg]);
  }
  out += Graphics;
  return out;
}

bool Painter::ErasesAs(uint8_t attribute) const {
  if (can_.backgroundErase) return true;
  switch (can_.colours) {
    case Colours::Rgb:
      return false;
    case Colours::Mono:
      return !LightBackground(attribute);
    default:
      return attribute == DefaultAttribute;
  }
}

void Painter::AppendGlyph(uint16_t cell, std::string& out) const {
  out += glyphs_->Text(cell & 0xFF);
}

void Painter::Resize(int rows, int columns) {
  termRows_ = rows;
  termColumns_ = columns;
  valid_ = false;
}

void Painter::MoveTo(int row, int column, std::string& out) {
  if (row == pen_.row && column == pen_.column) return;
  if (pen_.row >= 0 && column == 0 && (row == pen_.row || row == pen_.row + 1) &&
      row <= BottomMargin()) {
    out += row == pen_.row ? "\r" : "\r\n";  // a line feed inside the margins moves only
  } else if (row == pen_.row && pen_.column >= 0 && can_.columnAddress) {
    out += Csi;
    AppendNumber(out, column + 1);
    out += CursorColumn;
  } else {
    out += Csi;
    if (row != 0 || column != 0) {
      AppendNumber(out, row + 1);
      if (column != 0) {
        out += ';';
        AppendNumber(out, column + 1);
      }
    }
    out += CursorPosition;
  }
  pen_.row = row;
  pen_.column = column;
}

void Painter::SetAttribute(uint8_t attribute, std::string& out) {
  if (pen_.attribute == attribute) return;
  out += Sgr(attribute, pen_.attribute);
  pen_.attribute = attribute;
}

void Painter::SetRegion(int top, int bottom, std::string& out) {
  const bool whole = top <= 0 && bottom >= termRows_ - 1;
  if (whole ? pen_.regionBottom < 0 : (pen_.regionTop == top && pen_.regionBottom == bottom))
    return;
  if (whole) {
    out += RegionReset;
    pen_.regionTop = pen_.regionBottom = -1;
  } else {
    out += Csi;
    AppendNumber(out, top + 1);
    out += ';';
    AppendNumber(out, bottom + 1);
    out += Margins;
    pen_.regionTop = top;
    pen_.regionBottom = bottom;
  }
  pen_.row = pen_.column = -1;  // setting the region homes the cursor
}

void Painter::ShiftRow(const uint16_t* row, uint32_t* front, int r, std::string& out) {
  if (!can_.shiftCharacters) return;
  // Terminals ignore character insertion and deletion outside the margins.
  if (pen_.regionBottom >= 0 && (r < pen_.regionTop || r > pen_.regionBottom)) return;
  const int width = std::min(Columns, termColumns_);
  int changed = 0;
  bool known = false;
  for (int c = 0; c < width; ++c) {
    changed += front[c] != row[c];
    known = known || front[c] != Unknown;
  }
  // A row of which nothing is known (the first frame, or one after a
  // resize) gains nothing from a shift: every cell it brings in is unknown.
  if (changed < ChangedCellsForShift || !known) return;
  // Columns moved sideways by a few places: the terminal deletes (or inserts)
  // characters at the row's start and only the columns that come in are sent.
  // Inserting pushes cells past column 80, so only a terminal exactly that
  // wide may insert.
  for (int k = -LongestShift; k <= LongestShift; ++k) {
    if (k == 0 || (k < 0 && termColumns_ != Columns)) continue;
    const int n = std::abs(k);
    int left = 0;
    for (int c = 0; c < width; ++c) {
      const int from = c + k;
      const bool kept = from >= 0 && from < width;
      left += !kept || front[from] != row[c];
    }
    if (left + ShiftSaving >= changed) continue;
    MoveTo(r, 0, out);
    AppendCounted(out, n, k > 0 ? DeleteCharacters : InsertCharacters);
    std::vector<uint32_t> was(front, front + width);
    for (int c = 0; c < width; ++c) {
      const int from = c + k;
      front[c] = from >= 0 && from < width ? was[from] : Unknown;
    }
    return;
  }
}

void Painter::PaintCells(const uint16_t* cells, int rows, std::vector<uint32_t>& front,
                         std::string& out) {
  const int shownRows = std::min(rows, termRows_);
  const int shownColumns = std::min(Columns, termColumns_);
  auto write = [&](int r, int c) {
    const uint16_t cell = cells[r * Columns + c];
    SetAttribute(static_cast<uint8_t>(cell >> 8), out);
    AppendGlyph(cell, out);
    front[r * Columns + c] = cell;
    ++pen_.column;  // at the terminal's width a wrap is pending
  };
  auto blank = [](uint16_t cell) { return (cell & 0xFF) == ' ' || (cell & 0xFF) == 0; };
  for (int r = 0; r < shownRows; ++r) {
    ShiftRow(cells + r * Columns, front.data() + r * Columns, r, out);
    for (int c = 0; c < shownColumns; ++c) {
      const uint16_t cell = cells[r * Columns + c];
      if (front[r * Columns + c] == cell) continue;
      // A short run of unchanged cells is cheaper to write again than to jump.
      if (pen_.row == r && pen_.column >= 0 && pen_.column < c && c - pen_.column <= RewrittenGap) {
        while (pen_.column < c) write(r, pen_.column);
      }
      MoveTo(r, c, out);
      int run = 1;
      while (blank(cell) && c + run < shownColumns && cells[r * Columns + c + run] == cell) ++run;
      // To the row's end, which is the terminal's, an erase of the line is shorter.
      const bool toEnd = can_.eraseLine && c + run == termColumns_;
      if (run >= ErasedRun && (toEnd || can_.eraseCharacters) &&
          ErasesAs(static_cast<uint8_t>(cell >> 8))) {
        // A run of blanks is erased in place, in the run's colours.
        SetAttribute(static_cast<uint8_t>(cell >> 8), out);
        AppendCounted(out, toEnd ? 0 : run, toEnd ? EraseLine : EraseCharacters);
        for (int i = 0; i < run; ++i) front[r * Columns + c + i] = cell;
        c += run - 1;
        continue;
      }
      write(r, c);
    }
  }
}

bool Painter::ScrollCandidate(const uint16_t* cells, int rows, int& top, int& bottom,
                              int& shift) const {
  const int shownRows = std::min(rows, termRows_);
  const int shownColumns = std::min(Columns, termColumns_);
  std::vector<uint64_t> now(shownRows), was(shownRows);
  top = -1;
  bottom = -1;
  for (int r = 0; r < shownRows; ++r) {
    now[r] = RowHash(cells + r * Columns, shownColumns);
    was[r] = RowHash(front_.data() + r * Columns, shownColumns);
    if (now[r] != was[r]) {
      if (top < 0) top = r;
      bottom = r;
    }
  }
  // A band must be a row taller than the matches: a shift of one keeps all but one.
  if (top < 0 || bottom - top < ScrollMatches) return false;
  int best = 0;
  for (int s = -(bottom - top); s <= bottom - top; ++s) {
    if (s == 0) continue;
    int matches = 0;
    for (int r = top; r <= bottom; ++r) {
      const int from = r + s;
      if (from >= top && from <= bottom && now[r] == was[from] && was[from] != 0) ++matches;
    }
    if (matches > best) {
      best = matches;
      shift = s;
    }
  }
  return best >= ScrollMatches;
}

void Painter::Paint(const uint16_t* cells, int rows, int cursorRow, int cursorColumn,
                    std::string& out, bool cursorShown) {
  scrolled_ = false;
  std::string frame;
  if (!valid_ || frontRows_ != rows) {
    // Room for a whole screen's glyphs and a colour change every few cells,
    // so that the frame is not copied as it grows.
    frame.reserve(static_cast<size_t>(rows) * Columns * 3);
    front_.assign(static_cast<size_t>(rows) * Columns, Unknown);
    frontRows_ = rows;
    frame += SgrReset;
    frame += RegionReset;
    frame += ClearScreen;
    pen_ = Pen{};
    // The reset leaves the terminal's own colours, which are the PC's light
    // grey on black only where the PC's own colours are not painted.
    pen_.attribute = can_.colours == Colours::Rgb ? -1 : DefaultAttribute;
    PaintCells(cells, rows, front_, frame);
  } else {
    const Pen start = pen_;
    std::vector<uint32_t> plainFront = front_;
    PaintCells(cells, rows, plainFront, frame);
    int top = 0, bottom = 0, shift = 0;
    if (can_.scrollRegion && ScrollCandidate(cells, rows, top, bottom, shift)) {
      const Pen plain = pen_;
      pen_ = start;
      // Lines deleted or inserted at the band's top row move the band within
      // the scrolling margins; the lines that come in are painted afresh.
      std::string scrolled;
      SetRegion(top, bottom, scrolled);
      MoveTo(top, 0, scrolled);
      AppendCounted(scrolled, std::abs(shift), shift > 0 ? DeleteLines : InsertLines);
      std::vector<uint32_t> shifted = front_;
      for (int r = top; r <= bottom; ++r) {
        const int from = r + shift;
        for (int c = 0; c < Columns; ++c) {
          shifted[r * Columns + c] =
              from >= top && from <= bottom ? front_[from * Columns + c] : Unknown;
        }
      }
      PaintCells(cells, rows, shifted, scrolled);
      if (scrolled.size() < frame.size()) {
        frame = std::move(scrolled);
        front_ = std::move(shifted);
        scrolled_ = true;
      } else {
        pen_ = plain;
        front_ = std::move(plainFront);
      }
    } else {
      front_ = std::move(plainFront);
    }
  }
  const bool onTerminal = cursorRow >= 0 && cursorRow < std::min(rows, termRows_) &&
                          cursorColumn >= 0 && cursorColumn < std::min(Columns, termColumns_);
  // The terminal's cursor stands where the PC's does, hidden or not (a
  // terminal that cannot hide it shows it there).
  const bool hides = !can_.hideCursor.empty();
  const bool visible = onTerminal && (cursorShown || !hides);
  if (onTerminal) MoveTo(cursorRow, cursorColumn, frame);
  if (hides && visible != cursorShown_) frame += visible ? can_.showCursor : can_.hideCursor;
  cursorShown_ = visible;
  valid_ = true;
  if (frame.empty()) return;
  out += SyncBegin;
  out += frame;
  out += SyncEnd;
}

void Painter::AppendRowText(const uint16_t* row, int columns, std::string& out) const {
  // A blank in light grey, or a cell never written (0000h, which shows the same).
  auto plain = [](uint16_t cell) { return cell == 0 || cell == (DefaultAttribute << 8 | ' '); };
  int end = std::min(Columns, columns);
  while (end > 0 && plain(row[end - 1])) --end;
  int attribute = can_.colours == Colours::Rgb ? -1 : DefaultAttribute;
  for (int c = 0; c < end; ++c) {
    const uint8_t cellAttribute = static_cast<uint8_t>(row[c] >> 8);
    if (cellAttribute != attribute) out += Sgr(cellAttribute, attribute);
    attribute = cellAttribute;
    AppendGlyph(row[c], out);
  }
  if (attribute != DefaultAttribute || can_.colours == Colours::Rgb) out += SgrReset;
}

}  // namespace term
