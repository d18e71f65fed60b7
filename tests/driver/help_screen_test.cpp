// The help screen, compared cell by cell.
#include "driver/help_screen.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "screen/adapter.h"
#include "screen/text_screen.h"
#include "test_support.h"

namespace {

// The help screen as it must look: rows 1 to 19, the line-drawing characters
// written as the glyphs a terminal shows for them.
constexpr const char* Picture[19] = {
    " ┌────────────────────────────────────────────────────────────────────────────┐ ",
    " │SKIM d:path\\file /T:x /C:x,x /M                                             │ ",
    " │     │           │    │      │                                              │ ",
    " │     │           │    │      └ MAXimum number of lines (EGA = 43, VGA = 50) │ ",
    " │     │           │    │                                                     │ ",
    " │     │           │    └ Display COLORs: heading, text                       │ ",
    " │     │           │      (x = background * 16 + foreground)                  │ ",
    " │     │           │                                                          │ ",
    " │     │           └ TAB expansion (default = 8)                              │ ",
    " │     │                                                                      │ ",
    " │     └ ASCII files(s) to view.  Globals are valid.                          │ ",
    " ├────────────────────────────────────────────┬───────────────────────────────┤ ",
    " │Copyright (c) the SKIM developers.  SKIM    │                               │ ",
    " │is free software, under the MIT licence:    │ The SKIM viewer               │ ",
    " │anyone may use, copy, change and share      │ A project of its developers   │ ",
    " │it freely, as long as this notice goes with │ Built in C++20                │ ",
    " │every copy. There is no warranty of any kind│ See the README.md of its code │ ",
    " │at all: you use it entirely at your risk.   │                               │ ",
    " └────────────────────────────────────────────┴───────────────────────────────┘ ",
};

// The attribute of each cell: F is the frame's 31 (bright white on blue), Y the
// usage line's and the address's 30 (yellow on blue), C the legend's 27 (light
// cyan on blue). The legend's colour starts at its leading blanks.
constexpr const char* Colours[19] = {
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCFFF",
    "FFCCCCCCCCCCCCCCCCCCCCCCCFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCCCCCCCCCCCCCFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFYYYYYYYYYYYYYYYFFFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFYYYYYYYYYYYYYYYYYYYYYYYYYYYFFFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFYYYYYYYYYYYYYYFFFFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFYYYYYYYYYYYYYYYYYYYYYYYYYYYYYFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
};

// A picture row in code page 437: ASCII as it is, each line-drawing glyph as its code.
std::string Cp437Row(std::string_view utf8) {
  // Each key is a glyph's UTF-8 bytes, three for a box-drawing character, and no key is the start
  // of another, so at most one entry can match. The top border, two blanks around 78 glyphs, is 2
  // + 78 * 3 = 236 bytes and comes out as 80 characters.
  static const std::pair<std::string_view, char> LineDrawing[] = {
      {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"─", '\xC4'},
      {"│", '\xB3'}, {"├", '\xC3'}, {"┤", '\xB4'}, {"┬", '\xC2'}, {"┴", '\xC1'},
  };
  std::string row;
  while (!utf8.empty()) {
    // The cast matters where char is signed: a glyph's lead byte would be negative there, pass for
    // ASCII and be copied byte by byte.
    if (static_cast<unsigned char>(utf8[0]) < 0x80) {
      row += utf8[0];
      utf8.remove_prefix(1);
      continue;
    }
    const auto* glyph = std::find_if(std::begin(LineDrawing), std::end(LineDrawing),
                                     [&](const auto& g) { return utf8.starts_with(g.first); });
    // An unknown glyph consumes nothing, so the loop has to be left here or it would never end.
    // The row then comes back short, and the length check in the test catches it.
    if (glyph == std::end(LineDrawing)) {
      ADD_FAILURE() << "not a line-drawing glyph: " << utf8;
      break;
    }
    row += glyph->second;
    utf8.remove_prefix(glyph->first.size());
  }
  return row;
}

// One row's attributes as the letters of the map above; '?' for any other.
std::string ColourRow(int row) {
  std::string letters;
  for (int c = 0; c < 80; ++c) {
    switch (AttributeAt(row, c)) {
      case 31:
        letters += 'F';
        break;
      case 30:
        letters += 'Y';
        break;
      case 27:
        letters += 'C';
        break;
      // The map holds no '?', so an unexpected attribute shows as a mismatch at its own column;
      // skipping it would shift the letters after it.
      default:
        letters += '?';
    }
  }
  return letters;
}

class HelpScreenTest : public PcTest {};

TEST_F(HelpScreenTest, PictureCellByCell) {
  ShowHelpScreen();
  for (int r = 0; r < 19; ++r) {
    SCOPED_TRACE(r);
    const std::string chars = Cp437Row(Picture[r]);
    // A miscounted picture row stops the test here, before it can pass for a drawing error. The
    // comparisons below only record a failure, so one run reports every row that differs.
    ASSERT_EQ(chars.size(), 80u);
    EXPECT_EQ(ScreenRow(r), chars);
    EXPECT_EQ(ColourRow(r), Colours[r]);
  }
  EXPECT_EQ(pc::CursorRow(), 19);  // row 20, 1-based
  EXPECT_EQ(pc::CursorColumn(), 0);
  // Drawing must neither poll nor wait for a key; that is left to whoever shows the screen.
  EXPECT_EQ(testpc::g_test.keyboardBiosCalls, 0u);
}

TEST_F(HelpScreenTest, PanesHoldTheirLinesAtTheirLengthsAndColours) {
  ShowHelpScreen();
  // Visible length of each notice line, on rows 12 to 17. The fifth, on row 16, fills the pane's
  // 44 columns exactly.
  const int notice[6] = {40, 40, 38, 43, 44, 41};
  for (int i = 0; i < 6; ++i) {
    const std::string row = ScreenRow(12 + i);
    // Columns 2 to 45, between the left border in column 1 and the divider in column 46.
    const std::string pane = row.substr(2, 44);
    // An empty pane gives npos, and npos + 1 wraps to 0, which matches none of the lengths and so
    // fails as it should.
    EXPECT_EQ(pane.find_last_not_of(' ') + 1, static_cast<size_t>(notice[i])) << i;
    EXPECT_NE(pane[0], ' ');
    for (int c = 2; c < 46; ++c) EXPECT_EQ(AttributeAt(12 + i, c), 31);
  }
  // Lengths of the lines on rows 13 to 16 of the right pane, which takes columns 47 to 77.
  const int address[4] = {15, 27, 14, 29};
  for (int i = 0; i < 4; ++i) {
    const std::string pane = ScreenRow(13 + i).substr(47, 31);
    EXPECT_EQ(pane[0], ' ');  // one column in
    // The text starts at index 1 of the pane, so the index of its last character equals its
    // length: 15 characters fill indexes 1 to 15.
    EXPECT_EQ(pane.find_last_not_of(' '), static_cast<size_t>(address[i])) << i;
    for (int c = 48; c < 48 + address[i]; ++c) EXPECT_EQ(AttributeAt(13 + i, c), 30);
    // Yellow ends with the text. The longest line, 29 characters, covers columns 48 to 76, and
    // column 77 must already have the frame's colour.
    EXPECT_EQ(AttributeAt(13 + i, 48 + address[i]), 31);
  }
  EXPECT_EQ(ScreenRow(12).substr(47, 31), std::string(31, ' '));
  EXPECT_EQ(ScreenRow(17).substr(47, 31), std::string(31, ' '));
}

TEST_F(HelpScreenTest, SamePictureOn43And50Rows) {
  ShowHelpScreen();
  std::string picture;
  // The reference holds characters only; colours are not part of this comparison.
  for (int r = 0; r < 19; ++r) picture += ScreenRow(r);
  for (int adapter : {5, 7}) {
    StartPc(adapter);
    LoadTextFont(0);
    // The screen is filled with 'x' first, so that a cell the help screen fails to overwrite shows
    // up in the comparison. On a blank screen a missed blank would go unnoticed.
    for (int r = 0; r < 50; ++r) PutText(std::string(80, 'x'), 7, 0, static_cast<uint16_t>(r));
    ShowHelpScreen();
    std::string again;
    for (int r = 0; r < 19; ++r) again += ScreenRow(r);
    EXPECT_EQ(again, picture);
    // Row 42 is the last of a 43-row screen and exists on a 50-row one too, so one check serves
    // both adapters.
    EXPECT_EQ(ScreenRow(42), std::string(80, ' '));  // cleared below the picture
    EXPECT_EQ(pc::CursorRow(), 19);
  }
}

}  // namespace
