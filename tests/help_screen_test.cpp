// The help screen, compared cell by cell.
#include "driver/help_screen.h"

#include <string>

#include "screen/adapter.h"
#include "screen/text_screen.h"
#include "test_support.h"

namespace {

// The frame and the legend as the help screen must draw them: rows 1 to 19,
// characters and attributes, built here from the layout's description.
struct Picture {
  // Two parallel grids: a cell's character and its attribute have the same row and column.
  // Attributes are stored as char values, which 27, 30 and 31 fit.
  std::string chars[19];
  std::string attrs[19];

  // Later steps paint over earlier ones: first the frame with its blanks, then the strokes, then
  // the texts beside their feet.
  Picture() {
    for (int r = 0; r < 19; ++r) {
      std::string row(80, ' ');
      const bool lower = r >= 11;
      const char fill = (r == 0 || r == 11 || r == 18) ? '\xC4' : ' ';
      for (int c = 2; c < 78; ++c) row[c] = fill;
      row[1] = r == 0 ? '\xDA' : r == 11 ? '\xC3' : r == 18 ? '\xC0' : '\xB3';
      row[78] = r == 0 ? '\xBF' : r == 11 ? '\xB4' : r == 18 ? '\xD9' : '\xB3';
      // The divider exists only from row 11 down: a tee at the top, a tee at the bottom and a
      // plain stroke between.
      if (lower) row[46] = r == 11 ? '\xC2' : r == 18 ? '\xC1' : '\xB3';
      chars[r] = row;
      attrs[r] = std::string(80, 31);
    }
    Put(1, 2, 30, "SKIM d:path\\file /T:x /C:x,x /M");
    // The legend's strokes stand under columns 8, 20, 25 and 32 (1-based).
    const int strokes[4] = {7, 19, 24, 31};
    const int footRow[4] = {10, 8, 5, 3};  // 0-based rows of each foot
    // The stroke in column 19, for example, runs down rows 2 to 7 and has its corner on row 8.
    for (int s = 0; s < 4; ++s) {
      for (int r = 2; r <= footRow[s]; ++r) {
        chars[r][strokes[s]] = r == footRow[s] ? '\xC0' : '\xB3';
        // The colour reaches from column 2 to the rightmost stroke of the row: row 4 still has
        // strokes at 7, 19 and 24, so columns 2 to 24 are cyan.
        for (int c = 2; c <= strokes[s]; ++c) attrs[r][c] = 27;
      }
    }
    Put(3, 33, 27, "MAXimum number of lines (EGA = 43, VGA = 50)");
    Put(5, 26, 27, "Display COLORs: heading, text");
    Put(6, 26, 27, "(x = background * 16 + foreground)");
    Put(8, 21, 27, "TAB expansion (default = 8)");
    Put(10, 9, 27, "ASCII files(s) to view.  Globals are valid.");
  }
  // Nothing is clipped, so a text must fit its row. The longest, 44 characters from column 33,
  // ends at column 76, inside the border.
  void Put(int row, int column, char attribute, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      chars[row][column + i] = text[i];
      attrs[row][column + i] = attribute;
    }
    // Only the attributes change here, so strokes already drawn to the left of the text stay.
    for (int c = 2; c < column; ++c) attrs[row][c] = attribute;  // leading blanks too
  }
};

class HelpScreenTest : public PcTest {};

TEST_F(HelpScreenTest, FrameAndLegendCellByCell) {
  const Picture expected;
  ShowHelpScreen();
  for (int r = 0; r < 11; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(ScreenRow(r), expected.chars[r]);
    // Compared one by one, so that a failure names its column.
    for (int c = 0; c < 80; ++c) {
      EXPECT_EQ(AttributeAt(r, c), static_cast<uint8_t>(expected.attrs[r][c])) << c;
    }
  }
  for (int r = 11; r < 19; ++r) {  // the frame around the two lower panes
    // The texts of the lower panes are not in the expected picture, so only the border, divider
    // and outer blank columns are compared on these rows.
    for (int c : {0, 1, 46, 78, 79}) EXPECT_EQ(ScreenRow(r)[c], expected.chars[r][c]) << r;
  }
  EXPECT_EQ(ScreenRow(11), expected.chars[11]);
  EXPECT_EQ(ScreenRow(18), expected.chars[18]);
  EXPECT_EQ(pc::CursorRow(), 19);  // row 20, 1-based
  EXPECT_EQ(pc::CursorColumn(), 0);
  EXPECT_EQ(pc::g_pc.keyboardBiosCalls, 0u);
}

TEST_F(HelpScreenTest, PanesHoldTheirLinesAtTheirLengthsAndColours) {
  ShowHelpScreen();
  const int notice[6] = {40, 40, 38, 43, 44, 41};
  for (int i = 0; i < 6; ++i) {
    const std::string row = ScreenRow(12 + i);
    const std::string pane = row.substr(2, 44);
    // The last non-blank index plus one is the line's length.
    EXPECT_EQ(pane.find_last_not_of(' ') + 1, static_cast<size_t>(notice[i])) << i;
    EXPECT_NE(pane[0], ' ');
    for (int c = 2; c < 46; ++c) EXPECT_EQ(AttributeAt(12 + i, c), 31);
  }
  const int address[4] = {15, 27, 14, 29};
  for (int i = 0; i < 4; ++i) {
    const std::string pane = ScreenRow(13 + i).substr(47, 31);
    EXPECT_EQ(pane[0], ' ');  // one column in
    // With the text starting at index 1, its last index equals its length.
    EXPECT_EQ(pane.find_last_not_of(' '), static_cast<size_t>(address[i])) << i;
    for (int c = 48; c < 48 + address[i]; ++c) EXPECT_EQ(AttributeAt(13 + i, c), 30);
    EXPECT_EQ(AttributeAt(13 + i, 48 + address[i]), 31);
  }
  EXPECT_EQ(ScreenRow(12).substr(47, 31), std::string(31, ' '));
  EXPECT_EQ(ScreenRow(17).substr(47, 31), std::string(31, ' '));
}

TEST_F(HelpScreenTest, SamePictureOn43And50Rows) {
  ShowHelpScreen();
  std::string picture;
  for (int r = 0; r < 19; ++r) picture += ScreenRow(r);
  for (int adapter : {5, 7}) {
    StartPc(adapter);
    LoadTextFont(0);
    // Leftover 'x' cells would reveal any part of the screen that is not redrawn.
    for (int r = 0; r < 50; ++r) PutText(std::string(80, 'x'), 7, 0, static_cast<uint16_t>(r));
    ShowHelpScreen();
    std::string again;
    for (int r = 0; r < 19; ++r) again += ScreenRow(r);
    EXPECT_EQ(again, picture);
    // Row 42 exists at both heights, as the last of 43 rows.
    EXPECT_EQ(ScreenRow(42), std::string(80, ' '));  // cleared below the picture
    EXPECT_EQ(pc::CursorRow(), 19);
  }
}

}  // namespace
