/*
 * Turns a grid of 16-bit cells, attribute in the high byte and character in the low, into the
 * escape sequences that bring the terminal from its last picture to the new one. Paint keeps a
 * copy of what the terminal shows, with its cursor and attribute, and sends only differences. When
 * rows seem to have moved, it also builds a frame that scrolls first, and keeps the shorter of the
 * two. Output must reach the terminal complete and in order, since each frame builds on the state
 * the last one left.
 */
#include "platform/terminal_painter.h"

#include <algorithm>

#include "platform/cp437.h"

namespace term {

namespace {

constexpr int Columns = 80;
// PC colour numbers (blue = 1, red = 4) to ANSI colour numbers (red = 1, blue = 4).
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Sent as a plain reset, so these cells take the terminal's own default colours.
constexpr uint8_t DefaultAttribute = 0x07;

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// Hashes only help to choose a scroll. A collision can cost extra output but not a wrong picture,
// because PaintCells compares the cells themselves.
uint64_t RowHash(const uint16_t* row, int columns) {
  uint64_t hash = 1469598103934665603ull;
  for (int c = 0; c < columns; ++c) hash = (hash ^ row[c]) * 1099511628211ull;
  return hash;
}

// For known cells this must give the same value as the overload above, since ScrollCandidate
// compares the two.
uint64_t RowHash(const uint32_t* row, int columns) {
  uint64_t hash = 1469598103934665603ull;
  for (int c = 0; c < columns; ++c) {
    if (row[c] > 0xFFFF) return 0;  // unknown cells match nothing
    hash = (hash ^ row[c]) * 1099511628211ull;
  }
  return hash;
}

// Both colours are always sent, so only the blink bit of `previous` matters; a negative one means
// unknown and switches blink off explicitly. Attribute 1Eh after 07h gives ESC[93;44m: 14 is
// bright, 90 + 3, and background 1 is 40 + 4.
std::string Sgr(uint8_t attribute, int previous) {
  if (attribute == DefaultAttribute) return "\x1b[0m";
  std::string out = "\x1b[";
  const bool blink = (attribute & 0x80) != 0;
  if (blink) {
    out += "5;";
  } else if (previous < 0 || (previous & 0x80) != 0) {
    out += "25;";
  }
  const int fg = attribute & 0x0F;
  AppendNumber(out, fg < 8 ? 30 + AnsiColour[fg] : 90 + AnsiColour[fg - 8]);
  out += ';';
  AppendNumber(out, 40 + AnsiColour[(attribute >> 4) & 7]);
  out += 'm';
  return out;
}

}  // namespace

std::string AttributeSgr(uint8_t attribute) { return Sgr(attribute, -1); }

void Painter::Resize(int rows, int columns) {
  termRows_ = rows;
  termColumns_ = columns;
  valid_ = false;
}

// Positions count from 0 here and from 1 in the sequences; row 4, column 0 becomes ESC[5H. A
// cursorRow_ of -1 matches no row, which forces an absolute move.
void Painter::MoveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += "\x1b[";
  if (row == cursorRow_) {
    AppendNumber(out, column + 1);
    out += 'G';
  } else if (row == 0 && column == 0) {
    out += 'H';
  } else {
    AppendNumber(out, row + 1);
    if (column != 0) {
      out += ';';
      AppendNumber(out, column + 1);
    }
    out += 'H';
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Painter::SetAttribute(uint8_t attribute, std::string& out) {
  if (attribute_ == attribute) return;
  out += Sgr(attribute, attribute_);
  attribute_ = attribute;
}

// Updates the `front` it is given, not front_, so that Paint can try two ways on separate copies.
void Painter::PaintCells(const uint16_t* cells, int rows, std::vector<uint32_t>& front,
                         std::string& out) {
  const int shownRows = std::min(rows, termRows_);
  const int shownColumns = std::min(Columns, termColumns_);
  auto write = [&](int r, int c) {
    const uint16_t cell = cells[r * Columns + c];
    SetAttribute(static_cast<uint8_t>(cell >> 8), out);
    out += cp437::Glyphs[cell & 0xFF];
    front[r * Columns + c] = cell;
    if (++cursorColumn_ >= termColumns_) cursorRow_ = -1;  // pending wrap: unknown
  };
  for (int r = 0; r < shownRows; ++r) {
    for (int c = 0; c < shownColumns; ++c) {
      if (front[r * Columns + c] == cells[r * Columns + c]) continue;
      // A short run of unchanged cells is cheaper to write again than to jump.
      if (cursorRow_ == r && cursorColumn_ >= 0 && cursorColumn_ < c && c - cursorColumn_ <= 3) {
        while (cursorColumn_ < c) write(r, cursorColumn_);
      }
      MoveTo(r, c, out);
      write(r, c);
    }
  }
}

// Finds the span of changed rows and the shift that explains most of them; a positive shift means
// the text moved up. Rows A B C D becoming B C D E give shift 1 with three matches.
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
  // Two rows could yield one match at most, below the two required at the end.
  if (top < 0 || bottom - top < 2) return false;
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
  return best >= 2;
}

void Painter::Paint(const uint16_t* cells, int rows, int cursorRow, int cursorColumn,
                    std::string& out) {
  scrolled_ = false;
  std::string frame;
  if (!valid_ || frontRows_ != rows) {
    front_.assign(static_cast<size_t>(rows) * Columns, Unknown);
    frontRows_ = rows;
    frame += "\x1b[0m\x1b[2J";
    attribute_ = DefaultAttribute;
    cursorRow_ = cursorColumn_ = -1;
    PaintCells(cells, rows, front_, frame);
  } else {
    // PaintCells moves this state along, and the second attempt must start from where the terminal
    // really is.
    const int startRow = cursorRow_, startColumn = cursorColumn_, startAttribute = attribute_;
    std::vector<uint32_t> plainFront = front_;
    PaintCells(cells, rows, plainFront, frame);
    int top = 0, bottom = 0, shift = 0;
    if (ScrollCandidate(cells, rows, top, bottom, shift)) {
      const int plainRow = cursorRow_, plainColumn = cursorColumn_, plainAttribute = attribute_;
      cursorRow_ = startRow;
      cursorColumn_ = startColumn;
      attribute_ = startAttribute;
      std::string scrolled = "\x1b[";
      AppendNumber(scrolled, top + 1);
      scrolled += ';';
      AppendNumber(scrolled, bottom + 1);
      scrolled += "r\x1b[";
      AppendNumber(scrolled, shift > 0 ? shift : -shift);
      scrolled += shift > 0 ? "S\x1b[r" : "T\x1b[r";
      cursorRow_ = cursorColumn_ = -1;  // setting the region moves the cursor
      // Models the screen after the scroll. Rows scrolled in are marked unknown, so their shown
      // cells are all written.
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
        // Cursor, attribute and front copy must all belong to the frame that is sent.
        cursorRow_ = plainRow;
        cursorColumn_ = plainColumn;
        attribute_ = plainAttribute;
        front_ = std::move(plainFront);
      }
    } else {
      front_ = std::move(plainFront);
    }
  }
  const bool visible = cursorRow >= 0 && cursorRow < std::min(rows, termRows_) &&
                       cursorColumn >= 0 && cursorColumn < std::min(Columns, termColumns_);
  // The cursor is placed last because painting moves it.
  if (visible) {
    MoveTo(cursorRow, cursorColumn, frame);
    if (!cursorShown_) frame += "\x1b[?25h";
  } else if (cursorShown_) {
    frame += "\x1b[?25l";
  }
  cursorShown_ = visible;
  valid_ = true;
  if (frame.empty()) return;
  // Synchronized output: a terminal that supports it shows the frame in one step.
  out += "\x1b[?2026h";
  out += frame;
  out += "\x1b[?2026l";
}

}  // namespace term
