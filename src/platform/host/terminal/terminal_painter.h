// The text screen painted on a terminal: the code page's glyphs as UTF-8, PC
// attributes as the 16 ANSI colours, and only what changed since the last frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/text/cp437.h"

namespace term {

class Painter {
 public:
  // The terminal's size; the next frame is painted whole.
  void Resize(int rows, int columns);
  // Forget what the terminal shows: the next frame is painted whole.
  void Invalidate() { valid_ = false; }
  // The glyphs of the code page the cells are shown in (437 until set); a
  // change of page paints the next frame whole.
  void SetGlyphs(const cp437::GlyphTable& glyphs) {
    if (&glyphs != glyphs_) valid_ = false;
    glyphs_ = &glyphs;
  }

  // Appends to `out` what brings the terminal from the last frame to this one:
  // `cells` holds `rows` rows of 80 cells (character in the low byte, attribute
  // in the high byte). Everything outside the terminal is left out. The frame is
  // one synchronized update; nothing is appended when nothing changed.
  void Paint(const uint16_t* cells, int rows, int cursorRow, int cursorColumn, std::string& out);

  // Whether the last frame shifted rows with the terminal's scrolling.
  bool LastFrameScrolled() const { return scrolled_; }

 private:
  // What the terminal shows, cell by cell; Unknown where it cannot be known.
  static constexpr uint32_t Unknown = 0xFFFFFFFFu;
  // The terminal's cursor, colours and scrolling region while a frame is
  // written; -1 where unknown (a region of -1 is the whole screen).
  struct Pen {
    int row = -1, column = -1;  // column == terminal width: a wrap is pending
    int attribute = -1;
    int regionTop = -1, regionBottom = -1;
  };
  void ShiftRow(const uint16_t* row, uint32_t* front, int r, std::string& out);
  void PaintCells(const uint16_t* cells, int rows, std::vector<uint32_t>& front, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetAttribute(uint8_t attribute, std::string& out);
  void SetRegion(int top, int bottom, std::string& out);
  bool ScrollCandidate(const uint16_t* cells, int rows, int& top, int& bottom, int& shift) const;
  int BottomMargin() const { return pen_.regionBottom >= 0 ? pen_.regionBottom : termRows_ - 1; }

  const cp437::GlyphTable* glyphs_ = &cp437::Glyphs;
  int termRows_ = 25, termColumns_ = 80;
  bool valid_ = false;
  std::vector<uint32_t> front_;
  int frontRows_ = 0;
  Pen pen_;
  bool cursorShown_ = true;
  bool scrolled_ = false;
};

// Appends one row of 80 cells as text written from the cursor on, in their
// colours, cut to `columns`, without its trailing light grey blanks, and ending
// in the terminal's own colours. Unlike a frame it places nothing, so rows
// written one after another with line ends scroll as a shell's output does.
void AppendRowText(const uint16_t* row, int columns, std::string& out,
                   const cp437::GlyphTable& glyphs = cp437::Glyphs);

}  // namespace term
