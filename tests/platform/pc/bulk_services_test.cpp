// The bulk services against their rules, read off the bytes the test put
// there rather than run as a loop: each case runs on the test machine as it
// stands (watched, where they go byte by byte through the per-byte services)
// and unwatched (at memory speed with SSE2, memchr and memcpy, as on Linux),
// and both must give what the rule gives.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/services.h"
#include "test_support.h"

namespace {

constexpr uint8_t Cr = 13, Stop = 26;
constexpr uint8_t Outside = DosText::EndOfFile;  // what a read outside a block gives
constexpr uint32_t Mark = 0x10000;               // the first 64 KB mark
constexpr uint32_t BlockSize = 0x20010;          // past the second mark, and then some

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

  // Fills the block with 'x' and puts each byte at its position; `bytes_` is
  // what it then holds.
  void Fill(const std::vector<std::pair<uint32_t, uint8_t>>& bytes) {
    bytes_.assign(BlockSize, 'x');
    for (const auto& [at, value] : bytes) bytes_[at] = value;
    for (uint32_t i = 0; i < BlockSize; ++i) BlockPoke(block_, i, bytes_[i]);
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
  std::vector<uint8_t> bytes_;
};

struct Pass {
  bool found;
  uint32_t position;
  uint16_t count;
};

// The rule of BlockPassEither, read off where the two bytes stand: of the
// positions after `start` (forwards) or before it (backwards), the pass ends
// at the nearest `a` or at the count-th `b` from `start` (a count of 0 is
// 65,536), whichever is nearer, a byte that is both ending it as an `a`; the
// count left is that less the `b`s passed. With neither it ends just outside
// the block.
Pass PassRule(const std::vector<uint8_t>& bytes, uint32_t start, uint16_t count, uint8_t a,
              uint8_t b, bool forwards) {
  std::vector<uint32_t> as, bs;  // where each stands, in ascending order
  for (uint32_t p = 0; p < bytes.size(); ++p) {
    if (bytes[p] == a) {
      as.push_back(p);
    } else if (bytes[p] == b) {
      bs.push_back(p);
    }
  }
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const uint32_t want = count == 0 ? 0x10000u : count;
  const auto left = [&](size_t passed) { return static_cast<uint16_t>(want - passed); };
  if (forwards) {
    if (start >= size) return {false, size, count};
    const uint32_t from = start + 1;
    const auto stop = std::lower_bound(as.begin(), as.end(), from);
    const uint32_t end = stop == as.end() ? size : *stop;
    const auto first = std::lower_bound(bs.begin(), bs.end(), from);
    const auto passed = static_cast<size_t>(std::lower_bound(first, bs.end(), end) - first);
    if (passed >= want) return {true, first[want - 1], 0};
    if (stop != as.end()) return {true, *stop, left(passed)};
    return {false, size, left(passed)};
  }
  const uint32_t end = std::min(start, size);  // the positions below it
  const auto stopAfter = std::lower_bound(as.begin(), as.end(), end);
  const bool stops = stopAfter != as.begin();
  const uint32_t from = stops ? stopAfter[-1] + 1 : 0;
  const auto last = std::lower_bound(bs.begin(), bs.end(), end);
  const auto passed = static_cast<size_t>(last - std::lower_bound(bs.begin(), last, from));
  if (passed >= want) return {true, last[-static_cast<ptrdiff_t>(want)], 0};
  if (stops) return {true, from - 1, left(passed)};
  return {false, 0xFFFFFFFFu, left(passed)};
}

TEST_F(BulkServicesTest, PassingLineEndsFollowsTheRule) {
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
    const Pass expected = PassRule(bytes_, c.start, c.count, Stop, Cr, c.forwards);
    // The single scan is the pass of one line end.
    const Pass single = PassRule(bytes_, c.start, 1, Stop, Cr, c.forwards);
    BothWays([&] {
      uint32_t position = c.start;
      uint16_t count = c.count;
      EXPECT_EQ(BlockPassEither(block_, position, count, Stop, Cr, c.forwards), expected.found);
      EXPECT_EQ(position, expected.position);
      EXPECT_EQ(count, expected.count);
      position = c.start;
      EXPECT_EQ(BlockFindEither(block_, position, Stop, Cr, c.forwards), single.found);
      EXPECT_EQ(position, single.position);
    });
  }
}

// Lines of a byte or a few, as a column of numbers has them: many line ends in
// each run that the fast pass takes at once, the count running out anywhere
// among them, a stop byte now and then, and a block's end that is no run's.
TEST_F(BulkServicesTest, PassingManyShortLinesFollowsTheRule) {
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
      const Pass expected = PassRule(bytes_, start, count, Stop, Cr, true);
      BothWays([&] {
        uint32_t position = start;
        uint16_t left = count;
        EXPECT_EQ(BlockPassEither(block_, position, left, Stop, Cr, true), expected.found);
        EXPECT_EQ(position, expected.position);
        EXPECT_EQ(left, expected.count);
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

TEST_F(BulkServicesTest, CopyingUpToALineEndFollowsTheRule) {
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
    // The rule: the `count` bytes from the position as a read gives them (those
    // beyond the block as 26), cut just after the first `a` or `b` among them.
    std::vector<uint8_t> read(c.count, Outside);
    if (c.position < BlockSize) {
      std::copy_n(bytes_.begin() + c.position, std::min<uint32_t>(c.count, BlockSize - c.position),
                  read.begin());
    }
    const uint8_t ends[] = {c.a, c.b};
    const auto end = std::find_first_of(read.begin(), read.end(), ends, ends + 2);
    const auto expectedCount = static_cast<uint16_t>(end == read.end() ? c.count : end - read.begin() + 1);
    std::vector<uint8_t> expected(300, '.');
    std::copy_n(read.begin(), expectedCount, expected.begin());
    BothWays([&] {
      std::vector<uint8_t> got(300, '.');
      EXPECT_EQ(BlockCopyUntil(block_, c.position, got.data(), c.count, c.a, c.b), expectedCount);
      EXPECT_EQ(got, expected);  // and nothing written past what was copied
    });
  }
}

// Where the i-th byte of a run from segment:offset lies in the video memory
// B000:0000 to B000:FFFF, its offset wrapping round within its segment.
uint32_t VideoIndex(uint16_t segment, uint16_t offset, uint32_t i) {
  return segment * 16u + static_cast<uint16_t>(offset + i) - pc::VideoBase;
}

TEST_F(BulkServicesTest, VideoRunsFollowTheirRules) {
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
  std::vector<uint8_t> numbered(pc::VideoBytes);
  for (uint32_t i = 0; i < pc::VideoBytes; ++i) numbered[i] = static_cast<uint8_t>(i % 251);
  const auto setVideo = [](const std::vector<uint8_t>& video) {
    for (uint32_t i = 0; i < pc::VideoBytes; ++i) {
      PokeByte(VideoSegment::Monochrome, static_cast<uint16_t>(i), video[i]);
    }
  };
  const auto video = [] {
    std::vector<uint8_t> state(pc::VideoBytes);
    for (uint32_t i = 0; i < pc::VideoBytes; ++i) {
      state[i] = PeekByte(VideoSegment::Monochrome, static_cast<uint16_t>(i));
    }
    return state;
  };
  const auto block = [&] {
    std::vector<uint8_t> state(BlockSize);
    for (uint32_t i = 0; i < BlockSize; ++i) state[i] = BlockPeek(block_, i);
    return state;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool toBlock : {true, false}) {
      SCOPED_TRACE(toBlock ? "saved" : "restored");
      // The rule, on both sides fresh for each run (the video memory numbered,
      // the block 'x'): saved, each byte of the run goes to the block's byte at
      // the same distance from the position, and beyond the block nowhere;
      // restored, the other way, what lies beyond the block read as 26.
      Fill({});
      std::vector<uint8_t> expectedVideo = numbered, expectedBlock = bytes_;
      for (uint32_t i = 0; i < c.count; ++i) {
        uint8_t& cell = expectedVideo[VideoIndex(c.segment, c.offset, i)];
        const uint32_t at = c.position + i;
        if (toBlock && at < BlockSize) expectedBlock[at] = cell;
        if (!toBlock) cell = at < BlockSize ? bytes_[at] : Outside;
      }
      BothWays([&] {
        Fill({});
        setVideo(numbered);
        CopyVideoBlock(c.segment, c.offset, block_, c.position, c.count, toBlock);
        EXPECT_TRUE(video() == expectedVideo);
        EXPECT_TRUE(block() == expectedBlock);
      });
    }
    // The cells of a text in one attribute, over cleared video memory: the
    // text's bytes at every other byte of the run, the attribute after each.
    std::vector<uint8_t> text(c.count / 2);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>('A' + i % 26);
    std::vector<uint8_t> cells(pc::VideoBytes, 0);
    for (uint32_t i = 0; i < text.size(); ++i) {
      cells[VideoIndex(c.segment, c.offset, 2 * i)] = text[i];
      cells[VideoIndex(c.segment, c.offset, 2 * i + 1)] = 0x1F;
    }
    BothWays([&] {
      setVideo(std::vector<uint8_t>(pc::VideoBytes, 0));
      PokeCells(c.segment, c.offset, text.data(), static_cast<uint16_t>(text.size()), 0x1F);
      EXPECT_TRUE(video() == cells);
    });
  }
}

}  // namespace
