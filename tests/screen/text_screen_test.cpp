// Text screen access: the direct writers, the clear and the cursor.
#include "screen/text_screen.h"

#include <string>

#include "platform/services.h"
#include "screen/adapter.h"
#include "test_support.h"
#include "textbuf/text_buffer.h"

namespace {

// Adds both counters of BIOS requests, so comparing the sum before and after a call shows whether
// the call asked the BIOS anything.
uint32_t BiosCalls() {
  return testpc::g_test.videoBiosCalls + testpc::g_test.equipmentCalls;
}

// Reads a cell straight from the given video segment, with row and column counted from 0. A row
// takes 160 bytes and a cell two, the character first and its attribute after it: row 1, column 3
// is at offset 166. The attribute becomes the high byte of the result.
uint16_t CellAt(uint16_t segment, int row, int column) {
  const uint16_t offset = static_cast<uint16_t>(row * 160 + column * 2);
  return MakeWord(PeekByte(segment, static_cast<uint16_t>(offset + 1)), PeekByte(segment, offset));
}

class TextScreenTest : public PcTest {};

TEST_F(TextScreenTest, PutTextRunsOnAcrossRows) {
  // PutText takes the column before the row, while pc::Cell takes the row first. Column 79 is the
  // last one, so the second character must land in column 0 of row 4.
  PutText("ab", 0x1F, 79, 3);
  EXPECT_EQ(pc::Cell(3, 79), 0x1F61);
  EXPECT_EQ(pc::Cell(4, 0), 0x1F62);
  std::string page;
  // 3920 characters are 49 full rows. Each row gets one letter, starting again at 'A' after 26
  // rows, so a row written to the wrong place shows by its letter.
  for (int i = 0; i < 3920; ++i) page += static_cast<char>('A' + i / 80 % 26);
  PutText(page, 0x4F, 0, 1);
  for (int row = 1; row <= 49; ++row) {
    EXPECT_EQ(pc::Cell(row, 0), 0x4F00 | ('A' + (row - 1) % 26));
    EXPECT_EQ(pc::Cell(row, 79), 0x4F00 | ('A' + (row - 1) % 26));
  }
  EXPECT_EQ(pc::Cell(50, 0), 0);
  EXPECT_EQ(pc::Cell(0, 0), 0);
}

TEST_F(TextScreenTest, EmptyTextAndEmptyRectanglesAskNothing) {
  const uint32_t before = BiosCalls();
  PutText("", 0x1F, 0, 0);
  const BlockHandle area = AllocBytes(4000);
  // 256 has a low byte of zero, and it must count as empty just as 0 does.
  for (uint16_t width : {uint16_t{0}, uint16_t{256}}) CopyScreenRect(area, 0, 0, 0, width, 25, 0);
  for (uint16_t height : {uint16_t{0}, uint16_t{256}}) CopyScreenRect(area, 0, 0, 0, 80, height, 1);
  EXPECT_EQ(BiosCalls(), before);
  EXPECT_EQ(testpc::g_test.videoCellAccesses, 0u);
}

TEST_F(TextScreenTest, SaveThenRestoreGivesBackEveryCharacterAndAttribute) {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // The character wraps at 256, so control codes and zero bytes go through the round trip too.
      // The attribute peaks at 24 * 7 + 79 = 247 and still fits in its byte.
      const char c = static_cast<char>(row * 80 + column);
      PutText(std::string(1, c), static_cast<uint16_t>(row * 7 + column),
              static_cast<uint16_t>(column), static_cast<uint16_t>(row));
    }
  }
  std::vector<uint16_t> before;
  pc::ScreenCells(before);
  const BlockHandle area = AllocBytes(4000);
  // The last argument gives the direction: 0 copies the screen to the buffer, 1 copies the buffer
  // back.
  CopyScreenRect(area, 0, 0, 0, 80, 25, 0);
  EXPECT_EQ(BlockPeek(area, 3998), static_cast<uint8_t>(24 * 80 + 79));
  ClearScreen();
  CopyScreenRect(area, 0, 0, 0, 80, 25, 1);
  std::vector<uint16_t> after;
  pc::ScreenCells(after);
  EXPECT_EQ(after, before);
  // A rectangle inside the screen: buffer rows follow each other with no gap.
  CopyScreenRect(area, 100, 10, 5, 3, 2, 0);
  // Three columns take 6 bytes, so the second row of the rectangle starts at 100 + 6 = 106.
  EXPECT_EQ(BlockPeek(area, 100), LowByte(pc::Cell(5, 10)));
  EXPECT_EQ(BlockPeek(area, 106), LowByte(pc::Cell(6, 10)));
}

TEST_F(TextScreenTest, RetraceWaitOnlyOnCga) {
  const struct {
    int adapter;
    uint16_t segment;
    bool waits;
  } cases[] = {{1, 0xB000, false}, {3, 0xB800, true}, {5, 0xB800, false}, {7, 0xB800, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapter);
    StartPc(c.adapter);
    PutText("hello", 0x07, 0, 0);
    const BlockHandle area = AllocBytes(4000);
    CopyScreenRect(area, 0, 0, 0, 80, 2, 0);
    CopyScreenRect(area, 0, 0, 0, 80, 2, 1);
    // Five cells for the text, then two rows of 80 cells for each of the two copies: 325 accesses.
    EXPECT_EQ(testpc::g_test.videoCellAccesses, 5u + 160u * 2);
    if (c.waits) {
      EXPECT_EQ(testpc::g_test.videoCellsWithoutRetrace, 0u);
      EXPECT_GE(testpc::g_test.portReads3DA, 5u + 320u);
    } else {
      EXPECT_EQ(testpc::g_test.portReads3DA, 0u);
    }
    EXPECT_EQ(CellAt(c.segment, 0, 0), 0x0768);
  }
}

TEST_F(TextScreenTest, PrintAtDecidesItsTargetOnceAndWaitsInTwoPhases) {
  StartPc(3);  // CGA: retrace port
  PrintAt("abc", 1, 1, 30);
  EXPECT_EQ(testpc::g_test.cellsWithTwoPhaseWait, 3u);
  EXPECT_TRUE(pc::g_pc.interruptsEnabled);
  EXPECT_EQ(CellAt(0xB800, 0, 2), 0x1E63);

  StartPc(7);
  pc::g_pc.low[BiosDataArea::CrtcPort] = BiosDataArea::MonochromeCrtc;
  // The row comes before the column here and both count from 1, so row 2, column 3 is CellAt's row
  // 1, column 2.
  PrintAt("m", 2, 3, 7);  // decided now: the monochrome controller is active
  pc::g_pc.low[BiosDataArea::CrtcPort] = BiosDataArea::ColourCrtc;
  // The port now names the colour controller, but the target chosen by the first call must stay in
  // force until StartPc clears it.
  PrintAt("n", 2, 4, 7);
  EXPECT_EQ(CellAt(0xB000, 1, 2), 0x076D);
  EXPECT_EQ(CellAt(0xB000, 1, 3), 0x076E);
  EXPECT_EQ(CellAt(0xB800, 1, 3), 0);
  EXPECT_EQ(testpc::g_test.portReads3DA, 0u);
}

TEST_F(TextScreenTest, ClearScreenBlanksTheModesRowsAndHomesTheCursor) {
  const struct {
    int adapter;
    bool eightByEight;
    int rows;
  } cases[] = {{7, false, 25}, {7, true, 50}, {5, true, 43}, {3, false, 25}, {6, true, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapter * 10 + c.eightByEight);
    StartPc(c.adapter);
    if (c.eightByEight) LoadTextFont(0);
    SetCursor(10, 20);
    EXPECT_EQ(CursorRow(), 10);
    EXPECT_EQ(CursorColumn(), 20);
    ClearScreen();
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 1);
    // The last cell of the mode's last row is a blank with attribute 7, and the row below it must
    // stay untouched.
    EXPECT_EQ(pc::Cell(c.rows - 1, 79), 0x0720);
    EXPECT_EQ(pc::Cell(c.rows, 0), 0);
    EXPECT_EQ(pc::Cell(0, 0), 0x0720);
  }
}

}  // namespace
