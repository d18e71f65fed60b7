// The PC model's fast paths against what they stand for: the scroll of the
// video BIOS row by row, the forward scan of a block, a reset after video memory
// was written, and blocks large enough to be mapped from the kernel.
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/services.h"
#include "screen/text_screen.h"
#include "test_support.h"
#include "textbuf/text_buffer.h"

namespace {

class PcModelTest : public PcTest {};

// Fills the colour screen's first `rows` rows: character 'A' + row, attribute
// the column, so that every cell says where it was.
void FillRows(int rows) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 80; ++column) {
      const auto at = static_cast<uint16_t>(row * 160 + column * 2);
      PokeByte(VideoSegment::Colour, at, static_cast<uint8_t>('A' + row % 26));
      PokeByte(VideoSegment::Colour, static_cast<uint16_t>(at + 1), static_cast<uint8_t>(column));
    }
  }
}

void Scroll(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
  Regs regs;
  regs.ax = MakeWord(VideoBios::ScrollUp, lines);
  regs.bx = MakeWord(attribute, 0);
  regs.cx = MakeWord(top, left);
  regs.dx = MakeWord(bottom, right);
  BiosVideo(regs);
}

uint16_t CellAt(int row, int column) {
  const auto at = static_cast<uint16_t>(row * 160 + column * 2);
  return MakeWord(PeekByte(VideoSegment::Colour, static_cast<uint16_t>(at + 1)),
                  PeekByte(VideoSegment::Colour, at));
}

TEST_F(PcModelTest, ScrollMovesTheWindowsCellsAndBlanksTheRowsItFreed) {
  FillRows(25);
  Scroll(2, 0x1E, 3, 10, 8, 20);     // rows 3 to 8, columns 10 to 20, up by two
  EXPECT_EQ(CellAt(3, 10), 0x0A46);  // row 5's 'F' at column 10
  EXPECT_EQ(CellAt(6, 20), 0x1449);  // row 8's 'I' at column 20
  EXPECT_EQ(CellAt(7, 15), 0x1E20);  // the freed rows: blanks in the attribute
  EXPECT_EQ(CellAt(8, 10), 0x1E20);
  EXPECT_EQ(CellAt(3, 9), 0x0944);  // outside the window: as it was
  EXPECT_EQ(CellAt(3, 21), 0x1544);
  EXPECT_EQ(CellAt(9, 15), 0x0F4A);
  Scroll(0, 0x07, 0, 0, 24, 79);  // 0 lines: the whole window blanked
  EXPECT_EQ(CellAt(0, 0), 0x0720);
  EXPECT_EQ(CellAt(24, 79), 0x0720);
}

TEST_F(PcModelTest, ScrollStopsAtTheEndOfVideoMemory) {
  // On the colour segment row 204 holds the last 64 cells of video memory.
  FillRows(204);
  Scroll(1, 0x70, 202, 0, 255, 79);
  EXPECT_EQ(CellAt(202, 79), 0x4F56);  // row 203's 'V', which row 202 took over
  EXPECT_EQ(CellAt(203, 0), 0x0000);   // row 204's cells, never written
  EXPECT_EQ(CellAt(203, 63), 0x0000);
  EXPECT_EQ(CellAt(203, 64), 0x7020);  // from past the end: blanks
  EXPECT_EQ(CellAt(203, 79), 0x7020);
  EXPECT_EQ(CellAt(204, 63), 0x7020);  // the last cell in video memory
  EXPECT_EQ(PeekByte(VideoSegment::Colour, 204 * 160 + 64 * 2), 0xFF);  // past it: nothing
}

TEST_F(PcModelTest, AResetClearsVideoMemoryThatWasWritten) {
  PokeByte(VideoSegment::Monochrome, 0x7FFE, 'x');
  PokeByte(VideoSegment::Colour, 0, 'y');
  pc::Reset(pc::AdapterFor(Adapters::VgaColour), testpc::Memory());
  EXPECT_EQ(PeekByte(VideoSegment::Monochrome, 0x7FFE), 0);
  EXPECT_EQ(PeekByte(VideoSegment::Colour, 0), 0);
}

TEST_F(PcModelTest, ForwardScanFindsTheFirstOfEitherByteAtEveryDistance) {
  // Distances across the 32- and 16-byte steps and the byte-wise tail, of the
  // scan at memory speed: with nothing watched.
  pc::Watcher* watcher = pc::CurrentWatcher();
  pc::Watch(nullptr);
  constexpr uint32_t Size = 100;
  uint16_t block = 0;
  ASSERT_EQ(DosAllocate(Size / 16 + 1, block), 0);
  const uint32_t size = pc::BlockSize(block);
  for (uint32_t start = 0; start < 40; ++start) {
    for (uint32_t hit = start + 1; hit < size; ++hit) {
      for (uint32_t i = 0; i < size; ++i) BlockPoke(block, i, 'x');
      BlockPoke(block, hit, hit % 2 ? '\r' : '\x1A');
      BlockPoke(block, start, '\r');  // the start itself is never a hit
      uint32_t position = start;
      ASSERT_TRUE(BlockFindEither(block, position, '\x1A', '\r', true)) << start << " " << hit;
      EXPECT_EQ(position, hit) << "from " << start;
    }
    for (uint32_t i = 0; i < size; ++i) BlockPoke(block, i, 'x');
    uint32_t position = start;
    EXPECT_FALSE(BlockFindEither(block, position, '\x1A', '\r', true));
    EXPECT_EQ(position, size);
  }
  DosFree(block);
  pc::Watch(watcher);
}

// The text scan against a comparison at each start in turn, over a block of a
// few letters (so that matches and near misses are many), with bounds inside,
// at and beyond the block's ends, in both directions, watched (its byte loop)
// and at memory speed. The test PC's pairs of letters are code page 437's: ü
// and Ü are one, â is only itself, and so is a beside â.
TEST_F(PcModelTest, TextScanFindsWhatAComparisonAtEachByteFinds) {
  constexpr uint32_t Size = 160;
  uint16_t block = 0;
  ASSERT_EQ(DosAllocate(Size / 16, block), 0);
  std::string bytes;
  uint32_t seed = 7;
  for (uint32_t i = 0; i < Size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += "aAbB[{\r\x81\x9A\x83"[(seed >> 16) % 10];
    BlockPoke(block, i, static_cast<uint8_t>(bytes.back()));
  }
  const auto fold = [](char c) -> char {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    return c == '\x81' ? '\x9A' : c;
  };
  const auto standsAt = [&](const std::string& text, uint64_t at) {
    if (at + text.size() > Size) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (fold(bytes[at + i]) != fold(text[i])) return false;
    }
    return true;
  };
  pc::Watcher* watcher = pc::CurrentWatcher();
  for (const bool watched : {true, false}) {
    pc::Watch(watched ? watcher : nullptr);
    for (const std::string text :
         {"a", "B", "ab", "[", "{a", "aBa", "Ab[B", "b{b{", "\x81", "\x9A\x83", "a\x81\x62",
          "\x83"}) {
      for (uint32_t position : {0u, 1u, 15u, 16u, 17u, 40u, 100u, 158u, 159u, 160u, 500u}) {
        for (uint32_t limit : {0u, 2u, 17u, 33u, 90u, 150u, 159u, 160u, 1000u}) {
          for (bool forwards : {true, false}) {
            int64_t expected = -1;
            if (forwards) {
              for (uint64_t at = uint64_t{position} + 1; expected < 0 && at + text.size() <= limit;
                   ++at) {
                if (standsAt(text, at)) expected = static_cast<int64_t>(at);
              }
            } else {
              for (uint64_t at = uint64_t{limit} + 1; at + text.size() <= position; ++at) {
                if (standsAt(text, at)) expected = static_cast<int64_t>(at);
              }
            }
            uint32_t at = position;
            const bool found =
                BlockFindText(block, at, limit, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint16_t>(text.size()), forwards);
            SCOPED_TRACE(testing::PrintToString(text) + " from " + std::to_string(position) +
                         " to " + std::to_string(limit) + (forwards ? " forwards" : " backwards") +
                         (watched ? " watched" : ""));
            ASSERT_EQ(found, expected >= 0);
            ASSERT_EQ(at, found ? static_cast<uint32_t>(expected) : position);
          }
        }
      }
    }
  }
  pc::Watch(watcher);
  DosFree(block);
}

// The pairs a machine installs: at most two bytes to one, ASCII's letters
// always; a third letter of the same capital (the Greek final sigma) stays
// itself, and so does a fold that leaves 80h-FFh.
TEST_F(PcModelTest, TheCaseFoldKeepsPairs) {
  uint8_t fold[256];
  for (int b = 0; b < 256; ++b) fold[b] = static_cast<uint8_t>(b);
  fold[0xE0] = 0xC0;  // a pair
  fold[0xE1] = 0xC0;  // a third byte of the same capital
  fold[0xE2] = 0xE3;  // a capital that is not its own capital
  fold[0xE3] = 0xE4;
  pc::SetCaseFold(fold);
  uint16_t block = 0;
  ASSERT_EQ(DosAllocate(1, block), 0);
  const uint8_t text[] = {' ', 0xC0, 0xE1, 0xE4, 'X', 0xE3};  // searched from after the blank
  for (uint32_t i = 0; i < sizeof text; ++i) BlockPoke(block, i, text[i]);
  const auto finds = [&](uint8_t byte) {
    uint32_t at = 0;
    return BlockFindText(block, at, 16, &byte, 1, true) ? static_cast<int>(at) : -1;
  };
  EXPECT_EQ(finds(0xE0), 1);
  EXPECT_EQ(finds(0xE1), 2);
  EXPECT_EQ(finds(0xE2), -1);
  EXPECT_EQ(finds('x'), 4);
  pc::SetCaseFold(nullptr);
  EXPECT_EQ(finds(0xE0), -1);
  EXPECT_EQ(finds('x'), 4);
  DosFree(block);
}

TEST_F(PcModelTest, LargeBlocksComeZeroedAndTheirSlotsAreReused) {
  uint16_t big = 0, small = 0;
  ASSERT_EQ(DosAllocate(0x2000, big), 0);  // 128 KB
  ASSERT_EQ(DosAllocate(4, small), 0);
  EXPECT_EQ(pc::BlockSize(big), 0x20000u);
  EXPECT_EQ(BlockPeek(big, 0), 0);
  EXPECT_EQ(BlockPeek(big, 0x1FFFF), 0);
  EXPECT_EQ(BlockPeek(big, 0x20000), 0x1A);  // outside: the end-of-file mark
  BlockPoke(big, 0x1FFFF, 7);
  EXPECT_EQ(BlockPeek(big, 0x1FFFF), 7);
  EXPECT_EQ(DosFree(big), 0);
  EXPECT_EQ(DosFree(big), DosError::InvalidBlock);
  uint16_t again = 0;
  ASSERT_EQ(DosAllocate(0x2000, again), 0);
  EXPECT_EQ(again, big);
  EXPECT_EQ(BlockPeek(again, 0x1FFFF), 0);
  EXPECT_EQ(pc::BlocksInUse(), 2u);
  DosFree(again);
  DosFree(small);
}

}  // namespace

namespace {

// What a run of the screen writers leaves: video memory, the saved block, and
// whether the machine saw the screen change.
struct Outcome {
  std::vector<uint8_t> video, saved;
  bool touched = false;
};

Outcome WriteAndCopy(bool watched, uint16_t segment, uint16_t row0, uint16_t width) {
  StartPc(segment == VideoSegment::Monochrome ? 1 : 7);
  if (!watched) pc::Watch(nullptr);  // the host's case: the bulk paths
  std::string page;
  for (int i = 0; i < 3920; ++i) page += static_cast<char>(' ' + i % 90);
  PutText(page, 0x1F, 0, row0);
  PutText("edge", 0x4E, 78, 24);
  const BlockHandle area = AllocBytes(4000);
  CopyScreenRect(area, 0, 3, 2, width, 25, 0);
  PutText(std::string(2000, 'x'), 0x07, 0, 0);
  pc::g_pc.videoTouched = false;
  CopyScreenRect(area, 0, 3, 2, width, 25, 1);
  Outcome out;
  out.touched = pc::g_pc.videoTouched;
  out.video.assign(pc::g_video, pc::g_video + pc::VideoBytes);
  for (uint32_t i = 0; i < 4000; ++i) out.saved.push_back(BlockPeek(area, i));
  return out;
}

TEST(PcBulkVideo, TheBulkWritersLeaveWhatTheByteLoopsLeave) {
  const struct {
    uint16_t segment, row0, width;
  } cases[] = {
      {VideoSegment::Colour, 1, 80},      // the viewer's page and the driver's save
      {VideoSegment::Colour, 200, 80},    // a run past the end of video memory
      {VideoSegment::Monochrome, 1, 77},  // a narrower rectangle, the other segment
  };
  for (const auto& c : cases) {
    const Outcome byByte = WriteAndCopy(true, c.segment, c.row0, c.width);
    const Outcome bulk = WriteAndCopy(false, c.segment, c.row0, c.width);
    EXPECT_EQ(bulk.video, byByte.video) << c.row0;
    EXPECT_EQ(bulk.saved, byByte.saved) << c.row0;
    EXPECT_EQ(bulk.touched, byByte.touched) << c.row0;
    EXPECT_TRUE(bulk.touched);
  }
}

}  // namespace
