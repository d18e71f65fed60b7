// The bulk services against the byte loops that define them: each case runs on
// the test machine as it stands (watched, where they go byte by byte through
// the per-byte services) and unwatched (at memory speed with memchr and memcpy,
// as on Linux), and both must give what the loop written here gives.
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/services.h"
#include "test_support.h"

namespace {

constexpr uint8_t Cr = 13, Stop = 26;
constexpr uint32_t Mark = 0x10000;       // the first 64 KB mark
constexpr uint32_t BlockSize = 0x20010;  // past the second mark, and then some

class BulkServicesTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    watcher_ = pc::CurrentWatcher();
    ASSERT_EQ(DosAllocate(BlockSize / 16, block_), 0);
    ASSERT_EQ(pc::BlockSize(block_), BlockSize);
  }
  void TearDown() override {
    pc::Watch(watcher_);
    DosFree(block_);
    PcTest::TearDown();
  }

  // Fills the block with 'x' and puts each byte at its position.
  void Fill(const std::vector<std::pair<uint32_t, uint8_t>>& bytes) {
    for (uint32_t i = 0; i < BlockSize; ++i) BlockPoke(block_, i, 'x');
    for (const auto& [at, value] : bytes) BlockPoke(block_, at, value);
  }

  // Runs the body watched, then unwatched.
  template <typename Body>
  void BothWays(Body body) {
    for (const bool watched : {true, false}) {
      SCOPED_TRACE(watched ? "watched" : "unwatched");
      pc::Watch(watched ? watcher_ : nullptr);
      body();
    }
    pc::Watch(watcher_);
  }

  uint16_t block_ = 0;
  pc::Watcher* watcher_ = nullptr;
};

// The definition of BlockPassEither: BlockFindEither's scan byte by byte, again
// and again.
bool PassLoop(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a, uint8_t b,
              bool forwards) {
  const uint32_t size = pc::BlockSize(block);
  uint32_t p = position;
  for (;;) {
    if (forwards) {
      if (p >= size || p + 1 >= size) {
        position = size;
        return false;
      }
      ++p;
    } else {
      if (p > size) p = size;
      if (p == 0) {
        position = 0xFFFFFFFFu;
        return false;
      }
      --p;
    }
    const uint8_t byte = BlockPeek(block, p);
    if (byte == a) break;
    if (byte == b && --count == 0) break;
  }
  position = p;
  return true;
}

TEST_F(BulkServicesTest, PassingLineEndsGivesWhatTheByteLoopGives) {
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
    uint32_t start;
    uint16_t count;
    bool forwards;
  } cases[] = {
      {"the next byte is a line end", {{11, Cr}}, 10, 1, true},
      {"one byte before the line end", {{12, Cr}}, 10, 1, true},
      {"the next byte is the stop byte", {{11, Stop}, {12, Cr}}, 10, 1, true},
      {"the stop byte before the line end", {{30, Stop}, {40, Cr}}, 10, 1, true},
      {"the stop byte after the line end", {{40, Stop}, {30, Cr}}, 10, 1, true},
      {"the stop byte between line ends", {{20, Cr}, {30, Stop}, {40, Cr}}, 10, 3, true},
      {"three line ends, the third the last", {{20, Cr}, {21, Cr}, {900, Cr}}, 10, 3, true},
      {"line ends across the first mark",
       {{Mark - 2, Cr}, {Mark - 1, Cr}, {Mark, Cr}, {Mark + 1, Cr}},
       Mark - 100,
       4,
       true},
      {"one line of 70,000 bytes across the mark", {{Mark + 4000, Cr}}, Mark - 66000, 1, true},
      {"two marks passed, stop beyond", {{2 * Mark + 5, Stop}, {Mark, Cr}}, 3, 9, true},
      {"count 0 passes 65,536", {{100, Cr}, {200, Cr}, {300, Stop}}, 0, 0, true},
      {"at the block's end: off at once", {}, BlockSize - 1, 1, true},
      {"at the block's end: its last byte", {{BlockSize - 1, Cr}}, BlockSize - 2, 1, true},
      {"neither byte: off the block", {}, 5, 1, true},
      {"from outside the block", {}, BlockSize + 3, 1, true},
      {"back: the byte before is a line end", {{9, Cr}}, 10, 1, false},
      {"back: the stop byte before the line end", {{5, Cr}, {8, Stop}}, 10, 2, false},
      {"back: the stop byte after the line end", {{8, Cr}, {5, Stop}}, 10, 2, false},
      {"back across the mark", {{Mark - 1, Cr}, {Mark, Cr}, {10, Cr}}, Mark + 50, 3, false},
      {"back to the block's start", {{0, Cr}}, 1, 1, false},
      {"back from 0", {}, 0, 1, false},
      {"back from outside the block", {{BlockSize - 1, Cr}}, BlockSize + 9, 1, false},
      {"back: off the block's start", {{500, Cr}}, 1000, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.bytes);
    uint32_t expectedPosition = c.start;
    uint16_t expectedCount = c.count;
    const bool expectedFound =
        PassLoop(block_, expectedPosition, expectedCount, Stop, Cr, c.forwards);
    BothWays([&] {
      uint32_t position = c.start;
      uint16_t count = c.count;
      EXPECT_EQ(BlockPassEither(block_, position, count, Stop, Cr, c.forwards), expectedFound);
      EXPECT_EQ(position, expectedPosition);
      EXPECT_EQ(count, expectedCount);
      // The single scan is the pass of one line end.
      position = c.start;
      uint16_t one = 1;
      const bool found = PassLoop(block_, position, one, Stop, Cr, c.forwards);
      const uint32_t single = position;
      position = c.start;
      EXPECT_EQ(BlockFindEither(block_, position, Stop, Cr, c.forwards), found);
      EXPECT_EQ(position, single);
    });
  }
}

// Lines of a byte or a few, as a column of numbers has them: many line ends in
// each run that the fast pass takes at once, the count running out anywhere
// among them, a stop byte now and then, and a block's end that is no run's.
TEST_F(BulkServicesTest, PassingManyShortLinesGivesWhatTheByteLoopGives) {
  std::vector<std::pair<uint32_t, uint8_t>> bytes;
  uint32_t seed = 7;
  for (uint32_t at = 0; at < BlockSize; ++at) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t roll = (seed >> 16) % 1000;
    if (roll < 250) bytes.emplace_back(at, Cr);
    if (roll == 999) bytes.emplace_back(at, Stop);
  }
  Fill(bytes);
  const uint32_t starts[] = {
      0, 1, 5, 31, 32, 33, 100, 4095, Mark - 7, BlockSize - 40, BlockSize - 3};
  const uint16_t counts[] = {1, 2, 3, 7, 8, 9, 31, 32, 33, 500, 40000, 0};
  for (const uint32_t start : starts) {
    for (const uint16_t count : counts) {
      SCOPED_TRACE(testing::Message() << "from " << start << ", count " << count);
      uint32_t expectedPosition = start;
      uint16_t expectedCount = count;
      const bool expectedFound = PassLoop(block_, expectedPosition, expectedCount, Stop, Cr, true);
      BothWays([&] {
        uint32_t position = start;
        uint16_t left = count;
        EXPECT_EQ(BlockPassEither(block_, position, left, Stop, Cr, true), expectedFound);
        EXPECT_EQ(position, expectedPosition);
        EXPECT_EQ(left, expectedCount);
      });
    }
  }
}

TEST_F(BulkServicesTest, TheStopByteWinsWhenItIsAlsoTheLineEnd) {
  Fill({{20, Cr}, {30, Cr}});
  BothWays([&] {
    uint32_t position = 10;
    uint16_t count = 2;
    EXPECT_TRUE(BlockPassEither(block_, position, count, Cr, Cr, true));
    EXPECT_EQ(position, 20u);
    EXPECT_EQ(count, 2);  // a stop, not a line end passed
  });
}

TEST_F(BulkServicesTest, CopyingUpToALineEndGivesWhatBlockPeekGives) {
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
    uint32_t position;
    uint16_t count;
    uint8_t a, b;
  } cases[] = {
      {"length 0", {}, 10, 0, Cr, Stop},
      {"length 1", {}, 10, 1, Cr, Stop},
      {"length 1, the byte a line end", {{10, Cr}}, 10, 1, Cr, Stop},
      {"up to the line end", {{20, Cr}}, 10, 128, Cr, Stop},
      {"the stop byte before the line end", {{15, Stop}, {20, Cr}}, 10, 128, Cr, Stop},
      {"the stop byte after the line end", {{25, Stop}, {20, Cr}}, 10, 128, Cr, Stop},
      {"the count before either", {{200, Cr}}, 10, 128, Cr, Stop},
      {"across the first mark", {{Mark + 3, Cr}}, Mark - 5, 128, Cr, Stop},
      {"across the second mark, no end", {}, 2 * Mark - 60, 128, Cr, Stop},
      {"at the block's end: then outside, where 26 stops it", {}, BlockSize - 3, 10, Cr, Stop},
      {"at the block's end: nothing stops it", {}, BlockSize - 3, 10, Cr, 'y'},
      {"the block's last byte a line end", {{BlockSize - 1, Cr}}, BlockSize - 3, 10, Cr, Stop},
      {"outside the block", {}, BlockSize + 7, 4, Cr, 'y'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.bytes);
    std::vector<uint8_t> expected(300, '.');
    uint16_t expectedCount = 0;
    while (expectedCount < c.count) {
      const uint8_t byte = BlockPeek(block_, c.position + expectedCount);
      expected[expectedCount++] = byte;
      if (byte == c.a || byte == c.b) break;
    }
    BothWays([&] {
      std::vector<uint8_t> got(300, '.');
      EXPECT_EQ(BlockCopyUntil(block_, c.position, got.data(), c.count, c.a, c.b), expectedCount);
      EXPECT_EQ(got, expected);  // and nothing written past what was copied
    });
  }
}

TEST_F(BulkServicesTest, VideoRunsGiveWhatTheirByteLoopsGive) {
  const struct {
    const char* name;
    uint16_t segment, offset;
    uint32_t position;
    uint16_t count;
  } cases[] = {
      {"length 0", VideoSegment::Colour, 0, 0, 0},
      {"length 1", VideoSegment::Colour, 7, 3, 1},
      {"a screen", VideoSegment::Colour, 0, 0, 4000},
      {"a row into the block across its mark", VideoSegment::Colour, 160, Mark - 80, 160},
      {"at the block's end", VideoSegment::Colour, 320, BlockSize - 100, 160},
      {"wrapping round the video segment", VideoSegment::Monochrome, 0xFFF0, 40, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool toBlock : {true, false}) {
      SCOPED_TRACE(toBlock ? "saved" : "restored");
      // Both sides fresh for each run: the video memory numbered, the block 'x'.
      const auto reset = [&] {
        Fill({});
        for (uint32_t i = 0; i < 0x10000; ++i) {
          PokeByte(VideoSegment::Monochrome, static_cast<uint16_t>(i),
                   static_cast<uint8_t>(i % 251));
        }
      };
      const auto snapshot = [&] {
        std::vector<uint8_t> state;
        for (uint32_t i = 0; i < 0x10000; ++i) {
          state.push_back(PeekByte(VideoSegment::Monochrome, static_cast<uint16_t>(i)));
        }
        for (uint32_t i = 0; i < BlockSize; ++i) state.push_back(BlockPeek(block_, i));
        return state;
      };
      reset();
      uint16_t offset = c.offset;
      for (uint16_t i = 0; i < c.count; ++i, offset = static_cast<uint16_t>(offset + 1)) {
        if (toBlock) {
          BlockPoke(block_, c.position + i, PeekByte(c.segment, offset));
        } else {
          PokeByte(c.segment, offset, BlockPeek(block_, c.position + i));
        }
      }
      const std::vector<uint8_t> expected = snapshot();
      BothWays([&] {
        reset();
        CopyVideoBlock(c.segment, c.offset, block_, c.position, c.count, toBlock);
        EXPECT_TRUE(snapshot() == expected);
      });
    }
    // The cells of a text in one attribute, over cleared video memory.
    std::vector<uint8_t> text(c.count / 2);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>('A' + i % 26);
    const auto video = [] {
      std::vector<uint8_t> state(0x10000);
      for (uint32_t i = 0; i < 0x10000; ++i) {
        state[i] = PeekByte(VideoSegment::Monochrome, static_cast<uint16_t>(i));
      }
      return state;
    };
    const auto clear = [] {
      for (uint32_t i = 0; i < 0x10000; ++i) {
        PokeByte(VideoSegment::Monochrome, static_cast<uint16_t>(i), 0);
      }
    };
    clear();
    uint16_t at = c.offset;
    for (const uint8_t character : text) {
      PokeByte(c.segment, at, character);
      PokeByte(c.segment, static_cast<uint16_t>(at + 1), 0x1F);
      at = static_cast<uint16_t>(at + 2);
    }
    const std::vector<uint8_t> cells = video();
    BothWays([&] {
      clear();
      PokeCells(c.segment, c.offset, text.data(), static_cast<uint16_t>(text.size()), 0x1F);
      EXPECT_TRUE(video() == cells);
    });
  }
}

}  // namespace
