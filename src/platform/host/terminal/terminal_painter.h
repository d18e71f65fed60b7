// The text screen painted on a terminal: the code page's glyphs as UTF-8, PC
// attributes in the colours the terminal has, and only what changed since the
// last frame, with only the sequences the terminal understands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/text/cp437.h"

namespace term {

// How the PC's 16 colours are shown.
enum class Colours {
  Sixteen,    // the 16 ANSI colours, the bright foregrounds as 90-97
  EightBold,  // eight colours, the bright foregrounds as bold
  Mono,       // none: bright as bold, a light background as reverse, as a monochrome display
  Rgb,        // 24-bit colour: the VGA's own palette
};

// What the terminal understands beyond cursor addressing and SGR, as its
// terminfo entry says. The defaults are what every terminal emulator in use
// takes (xterm's sequences), for a terminal whose entry is not found.
struct Abilities {
  bool backgroundErase = true;  // bce: erased cells take the current background
  bool eraseCharacters = true;  // ech
  bool eraseLine = true;        // el
  bool columnAddress = true;    // hpa: CHA moves along the row
  bool scrollRegion = true;     // csr, with il and dl
  bool shiftCharacters = true;  // ich and dch
  bool alternateScreen = true;  // smcup and rmcup
  Colours colours = Colours::Sixteen;
  // civis and cnorm, both empty where the entry lacks either: the cursor is
  // then never hidden.
  std::string hideCursor = "\x1b[?25l", showCursor = "\x1b[?25h";
};

class Painter {
 public:
  // What the terminal understands; the next frame is painted whole.
  void SetAbilities(const Abilities& abilities) {
    can_ = abilities;
    valid_ = false;
  }
  const Abilities& Can() const { return can_; }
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
  // one synchronized update; nothing is appended when nothing changed. The
  // cursor is shown when `cursorShown` and the cell is on the terminal, where
  // the terminal can hide it.
  void Paint(const uint16_t* cells, int rows, int cursorRow, int cursorColumn, std::string& out,
             bool cursorShown = true);

  // Appends one row of 80 cells as text written from the cursor on, in their
  // colours, cut to `columns`, without its trailing light grey blanks, and ending
  // in the terminal's own colours. Unlike a frame it places nothing, so rows
  // written one after another with line ends scroll as a shell's output does.
  void AppendRowText(const uint16_t* row, int columns, std::string& out) const;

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
  std::string Sgr(uint8_t attribute, int previous) const;
  // Whether an erase in this attribute's colours leaves the cells as the
  // attribute's blanks: with bce always, else only in the terminal's default
  // background.
  bool ErasesAs(uint8_t attribute) const;
  // The cell's character as the terminal shows it: its glyph in UTF-8.
  void AppendGlyph(uint16_t cell, std::string& out) const;
  bool ScrollCandidate(const uint16_t* cells, int rows, int& top, int& bottom, int& shift) const;
  int BottomMargin() const { return pen_.regionBottom >= 0 ? pen_.regionBottom : termRows_ - 1; }

  const cp437::GlyphTable* glyphs_ = &cp437::Glyphs;
  Abilities can_;
  int termRows_ = 25, termColumns_ = 80;
  bool valid_ = false;
  std::vector<uint32_t> front_;
  int frontRows_ = 0;
  Pen pen_;
  bool cursorShown_ = true;
  bool scrolled_ = false;
};

}  // namespace term
