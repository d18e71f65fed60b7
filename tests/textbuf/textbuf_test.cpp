// The text buffer, file loading, line stepping and line rendering.
#include <string>
#include <vector>

#include "common/run_error.h"
#include "platform/pc/pc.h"
#include "platform/services.h"
#include "screen/keyboard_guards.h"
#include "test_support.h"
#include "textbuf/render_line.h"
#include "textbuf/step_lines.h"
#include "textbuf/text_buffer.h"

namespace {

using testpc::g_test;

// The drive is a member, so it exists before SetUp starts the machine and goes only after TearDown
// has removed the handlers.
class TextBufferTest : public PcTest {
 protected:
  TempDrive drive;

  // A buffer holding the bytes between its sentinels, as the Driver builds it.
  TextBuffer Buffer(const std::string& bytes) {
    // Byte i of the text lies at position i + 1. For "ab" the block has four bytes: a 26 at 0, the
    // letters at 1 and 2, and a 26 at 3.
    TextBuffer text;
    uint16_t error = 0;
    AllocBlock(static_cast<uint32_t>(bytes.size() + 2), text.block, error);
    EXPECT_EQ(error, 0);
    PutBytes(text.block, 0, std::string_view("\x1A", 1));
    PutBytes(text.block, 1, bytes);
    PutBytes(text.block, static_cast<TextPos>(bytes.size() + 1), std::string_view("\x1A", 1));
    return text;
  }

  // Loads a file of the bytes the way the Driver does; returns the position.
  TextPos Load(const std::string& bytes, uint32_t listedSize, uint16_t& error, TextBuffer& text) {
    // The listed size is separate from the real one, so a test can act out a file that changed
    // after it was listed.
    drive.Write("F.TXT", bytes);
    AllocBlock(listedSize + 2, text.block, error);
    EXPECT_EQ(error, 0);
    TextPos position = 1;
    // The limit is the last position a read may fill, which is also the place of the closing
    // sentinel. Loading starts at 1 to leave position 0 free; neither sentinel is written here.
    LoadFile("C:\\F.TXT", text.block, position, listedSize + 1, error);
    return position;
  }

  // The byte at the end position itself is not included.
  std::string Bytes(const TextBuffer& text, TextPos from, TextPos to) {
    std::string out;
    for (TextPos p = from; p < to; ++p) out += static_cast<char>(BlockPeek(text.block, p));
    return out;
  }
};

TEST_F(TextBufferTest, AllocBlockAsksForWholeUnitsUpToTheCap) {
  const struct {
    uint32_t count;
    uint16_t units;
  } cases[] = {{2, 1}, {16, 1}, {17, 2}, {4002, 251}, {1048544, 65534}};
  // A unit is 16 bytes and a part of one counts as whole: 17 bytes take 2 units and 4002 take 251.
  // The error starts at 1, so success has to clear it.
  for (const auto& c : cases) {
    BlockHandle handle = 0;
    uint16_t error = 1;
    AllocBlock(c.count, handle, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(pc::BlockSize(handle), c.units * 16u) << c.count;
    FreeBlock(handle);
  }
  EXPECT_EQ(pc::BlocksInUse(), 0u);
  // 1,048,560 bytes take all 65,535 units one request can name: more than any
  // conventional memory holds, so the request fails.
  BlockHandle handle = 0;
  uint16_t error = 0;
  AllocBlock(1048560, handle, error);
  EXPECT_EQ(error, 8);
  // After a failure the handle is no block but the number of units that could still be had, so it
  // must not be used or freed.
  EXPECT_EQ(handle, 65534);
}

TEST_F(TextBufferTest, TooLargeRequestsFailWithTheLargestGrantableSize) {
  // 40,000 units are 640,000 bytes: that request just fits, while one byte more needs a unit that
  // is not there.
  pc::g_freeUnits = 40000;
  BlockHandle handle = 0;
  uint16_t error = 0;
  AllocBlock(1048561, handle, error);  // would be 65,536 units: asked as 65,535
  EXPECT_EQ(error, 8);
  EXPECT_EQ(handle, 40000);
  // Rounding this up in 32 bits would wrap round to almost nothing, so a tiny block could be
  // granted; the request has to fail instead.
  AllocBlock(0xFFFFFFFFu, handle, error);
  EXPECT_EQ(error, 8);
  AllocBlock(640001, handle, error);
  EXPECT_EQ(error, 8);
  AllocBlock(640000, handle, error);
  EXPECT_EQ(error, 0);
  // A damaged memory chain gives error 7, apart from the 8 for too little memory.
  pc::g_memoryChainDamaged = true;
  AllocBlock(16, handle, error);
  EXPECT_EQ(error, 7);
}

TEST_F(TextBufferTest, AllocBytesClearsTheErrorNumberAndSets7OnFailure) {
  // A stale error number must not survive a successful call.
  g_runError = 71;
  const BlockHandle area = AllocBytes(4000);
  EXPECT_NE(area, 0);
  EXPECT_EQ(g_runError, 0);
  // 4000 bytes are exactly 250 units, yet the block has 251.
  EXPECT_EQ(pc::BlockSize(area), 4016u);
  EXPECT_EQ(FreeBytes(area), 0);
  // The block is already free, so a second release reports failure.
  EXPECT_EQ(FreeBytes(area), -1);
  pc::g_freeUnits = 100;
  EXPECT_EQ(AllocBytes(4000), 0);
  EXPECT_EQ(g_runError, 7);
}

TEST_F(TextBufferTest, LoadFileReadsInChunksThatNeverCrossA64KMark) {
  const std::string bytes(200000, 'x');
  uint16_t error = 1;
  TextBuffer text;
  const TextPos end = Load(bytes, 200000, error, text);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(end, 200001u);
  // A read takes at most 32,768 bytes and stops short of the next multiple of 65,536. Starting at
  // 1, the second read is therefore cut to 65536 - 32769 = 32767 bytes, and from there the reads
  // are aligned. The last one asks for 200001 - 196608 + 1 = 3394 bytes, up to and including the
  // limit.
  const std::vector<std::pair<uint32_t, uint16_t>> expected = {
      {1, 32768},      {32769, 32767},  {65536, 32768}, {98304, 32768},
      {131072, 32768}, {163840, 32768}, {196608, 3394}};
  ASSERT_EQ(g_test.reads.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_test.reads[i].position, expected[i].first);
    EXPECT_EQ(g_test.reads[i].count, expected[i].second);
    const uint32_t last = g_test.reads[i].position + g_test.reads[i].count - 1;
    // Equal upper halves mean that the first and the last byte of the read lie in the same 64 KB.
    EXPECT_EQ(g_test.reads[i].position >> 16, last >> 16) << "read " << i << " crosses 64 KB";
  }
  EXPECT_EQ(g_test.reads.back().got, 3393);  // short: the end of the file
  EXPECT_EQ(g_test.opens, 1);
  EXPECT_EQ(g_test.closes, 1);
}

TEST_F(TextBufferTest, LoadFileEdgeSizes) {
  // The last read of a file filled exactly is followed by one that returns none.
  const struct {
    uint32_t size;
    TextPos end;
    std::vector<uint16_t> gots;
  } cases[] = {{0, 1, {0}},
               {32768, 32769, {32768, 0}},
               {65535, 65536, {32768, 32767, 0}},
               {100, 101, {100}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    StartPc();
    uint16_t error = 1;
    TextBuffer text;
    const TextPos end = Load(std::string(c.size, 'y'), c.size, error, text);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(end, c.end);
    // A short read ends the loading, a full one calls for another. At 100 bytes the single read
    // asks for 101 and gets 100; at 65,535 two full reads bring the position to 65536, and only
    // the third, for one byte, returns none.
    ASSERT_EQ(g_test.reads.size(), c.gots.size());
    for (size_t i = 0; i < c.gots.size(); ++i) EXPECT_EQ(g_test.reads[i].got, c.gots[i]);
  }
}

TEST_F(TextBufferTest, BytesAreStoredUnchangedBetweenTheSentinels) {
  // The length is given because the bytes include a zero. The literal is split because the c would
  // otherwise be read as a further hex digit of the 26 before it.
  const std::string bytes(
      "a\r\nb\x1A"
      "c\t\0\xFF",
      9);
  uint16_t error = 1;
  TextBuffer text;
  PutBytes(text.block, 0, "");  // nothing stored, nothing broken
  const TextPos end = Load(bytes, 9, error, text);
  // Loading stores the file's bytes alone, so the test sets both sentinels, the closing one at the
  // position that came back.
  PutBytes(text.block, 0, std::string_view("\x1A", 1));
  PutBytes(text.block, end, std::string_view("\x1A", 1));
  EXPECT_EQ(Bytes(text, 0, end + 1), "\x1A" + bytes + "\x1A");
  const TextBuffer empty = Buffer("");
  EXPECT_EQ(Bytes(empty, 0, 2), "\x1A\x1A");
}

TEST_F(TextBufferTest, AFileChangedSinceListingIsLoadedAsItIsWithinItsListedSize) {
  uint16_t error = 1;
  TextBuffer shrunk;
  // Three bytes from position 1 end at 4, whatever size was listed.
  EXPECT_EQ(Load("abc", 10, error, shrunk), 4u);
  EXPECT_EQ(error, 0);
  // Grown since it was listed: cut at the listed size, so the sentinel still fits.
  StartPc();
  TextBuffer grown;
  const TextPos end = Load(std::string(40000, 'g'), 32768, error, grown);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(end, 32769u);
  // The block has 32768 + 2 = 32770 bytes, and no read may reach beyond it.
  for (const auto& read : g_test.reads) EXPECT_LE(read.position + read.count, 32770u);
}

TEST_F(TextBufferTest, OpenAndReadFailures) {
  TextBuffer text;
  uint16_t error = 0;
  AllocBlock(100, text.block, error);
  TextPos position = 1;
  LoadFile("C:\\MISSING.TXT", text.block, position, 99, error);
  // 2 is the DOS code for a missing file and 3 for a missing folder on the way; neither moves the
  // position.
  EXPECT_EQ(error, 2);
  EXPECT_EQ(position, 1u);
  LoadFile("C:\\NODIR\\A.TXT", text.block, position, 99, error);
  EXPECT_EQ(error, 3);

  drive.Write("BIG.TXT", std::string(70000, 'z'));
  AllocBlock(70002, text.block, error);
  // Reads count from 0, so the first succeeds and the second fails with error 30.
  g_test.faults = {{testpc::Op::Read, 1, 30, false}};
  position = 1;
  LoadFile("C:\\BIG.TXT", text.block, position, 70001, error);
  EXPECT_EQ(error, 30);
  EXPECT_EQ(position, 32769u);  // after the read that completed
  // The file has to be closed after a failed read as well.
  EXPECT_EQ(g_test.closes, g_test.opens);
}

TEST_F(TextBufferTest, CriticalErrorDuringAReadLeavesNumber71) {
  InstallCriticalErrorHandler();
  drive.Write("A.TXT", "abc");
  TextBuffer text;
  uint16_t error = 0;
  AllocBlock(5, text.block, error);
  // The last field makes the fault a critical error. The caller still gets the DOS error, 21,
  // while the installed handler leaves 71 in g_runError.
  g_test.faults = {{testpc::Op::Read, 0, 21, true}};
  TextPos position = 1;
  LoadFile("C:\\A.TXT", text.block, position, 4, error);
  EXPECT_EQ(error, 21);
  EXPECT_EQ(g_runError, 71);
  EXPECT_EQ(g_test.closes, 1);
}

// ---- Line stepping ----------------------------------------------------------

class StepLinesTest : public TextBufferTest {
 protected:
  // Runs the same step with the watcher and without one, and both must give the same position and
  // remainder. The watcher is put back at the end, so later steps are watched again.
  void Step(const TextBuffer& text, TextPos from, uint16_t count, uint8_t direction,
            TextPos expectedPosition, uint16_t expectedLeft) {
    // On the test machine as it stands, and at memory speed with nothing watched.
    pc::Watcher* watcher = pc::CurrentWatcher();
    for (pc::Watcher* w : {watcher, static_cast<pc::Watcher*>(nullptr)}) {
      pc::Watch(w);
      TextPos position = from;
      uint16_t left = count;
      StepLines(text, position, left, LineEnd, Sentinel, direction);
      EXPECT_EQ(position, expectedPosition) << "from " << from << " by " << count;
      EXPECT_EQ(left, expectedLeft) << "from " << from << " by " << count;
    }
    pc::Watch(watcher);
  }
};

TEST_F(StepLinesTest, EdgeCases) {
  const TextBuffer empty = Buffer("");
  // The search starts beside the given position, not on it; otherwise the opening sentinel at 0
  // would end it at once. It stops on the closing one at 1 with the count untouched.
  Step(empty, 0, 65535, Forwards, 1, 65535);
  const TextBuffer noEnds = Buffer("no line ends");
  Step(noEnds, 0, 65535, Forwards, 13, 65535);
  const TextBuffer firstIsCr = Buffer("\rx");
  Step(firstIsCr, 0, 1, Forwards, 1, 0);
  const TextBuffer crlf = Buffer("a\r\nb\r\n");  // CRs at 2 and 5, LF at 6, sentinel 7
  // The carriage return at 5 is the starting point and does not count. Only the sentinel follows,
  // so the step ends there with 1 left.
  Step(crlf, 5, 1, Forwards, 7, 1);
  Step(crlf, 7, 1, Backwards, 5, 0);  // back from the end of text
  // Two line ends are passed before the sentinel, which leaves 65535 - 2 = 65533.
  Step(crlf, 0, 65535, Forwards, 7, 65533);
  const TextBuffer stop = Buffer(
      "a\rb\x1A"
      "c\rd\r");
  Step(stop, 0, 65535, Forwards, 4, 65534);  // the ends behind the 26 never count
  // Going back from a 26 inside the text finds the line end before it, at 2.
  Step(stop, 4, 1, Backwards, 2, 0);
}

TEST_F(StepLinesTest, BackwardsToTheStartLeavesTheShortfall) {
  std::string lines;
  for (int i = 0; i < 12; ++i) lines += "line\r";  // CR_k at 5k
  const TextBuffer text = Buffer(lines);
  // From 45 the line ends at 40 down to 5 use up eight of the 24, and the opening sentinel stops
  // the search with 16 left.
  Step(text, 45, 24, Backwards, 0, 16);  // from the anchor of line 10
  Step(text, 45, 8, Backwards, 5, 0);    // to the anchor of line 2
  Step(text, 45, 9, Backwards, 0, 1);    // exactly line 1 still leaves 1
  // The text has 60 bytes, so 61 is the closing sentinel, and three ends back from it are 60, 55
  // and 50.
  Step(text, 61, 3, Backwards, 50, 0);   // from the end of text: CR_(m+1-n)
}

TEST_F(StepLinesTest, CountingStopsOnThe65535thCarriageReturn) {
  const TextBuffer exact = Buffer(std::string(65535, '\r') + "tail");
  // 65535 is the largest count the 16-bit type holds; it must run down to exactly 0 and stop on
  // that line end, not on the sentinel behind the tail.
  Step(exact, 0, 65535, Forwards, 65535, 0);
  const TextBuffer more = Buffer(std::string(65540, '\r'));
  // Here five more line ends follow, so only the used-up count can stop the search.
  Step(more, 0, 65535, Forwards, 65535, 0);
}

TEST_F(StepLinesTest, ScansPassThe64KMarksWithoutABreak) {
  std::string text(200 * 1024, 'x');
  const std::vector<TextPos> ends = {65534, 65535, 65536, 65537, 131071, 131072, 131073};
  // Positions are one higher than string indexes, because the opening sentinel takes position 0.
  for (TextPos p : ends) text[p - 1] = '\r';
  const TextBuffer big = Buffer(text);
  TextPos position = 0;
  // The comma operator moves the start to the line end just found, so each step covers one gap,
  // some of them a single byte wide around a mark.
  for (TextPos expected : ends) Step(big, position, 1, Forwards, expected, 0), position = expected;
  Step(big, 0, 7, Forwards, 131073, 0);
  // The line end at 131073 is the start and is not counted, so six steps reach the first one. From
  // the closing sentinel below it takes seven.
  Step(big, 131073, 6, Backwards, 65534, 0);
  Step(big, static_cast<TextPos>(text.size() + 1), 7, Backwards, 65534, 0);
}

// ---- Line rendering ---------------------------------------------------------

class RenderLineTest : public TextBufferTest {};

TEST_F(RenderLineTest, Table) {
  const struct {
    const char* name;
    std::string bytes;
    // The first column counts from 1 and is the text column shown at the left edge. With 3 and a
    // tab width of 8, a leading tab covers columns 1 to 8, of which six show, and X at column 9
    // comes seventh.
    uint8_t firstColumn, tabWidth, width;
    std::string expected;  // the field's first cells; the rest stay '.'
  } cases[] = {
      {"tab width 4", "AB\tX", 1, 4, 80, "AB..X"},
      {"tab at column 1", "\tX", 1, 8, 80, "........X"},
      {"tab at column 8", "1234567\tX", 1, 8, 80, "1234567.X"},
      {"tab at column 9", "12345678\tX", 1, 8, 80, "12345678........X"},
      {"two tabs", "\t\tX", 1, 8, 80, std::string(16, '.') + "X"},
      {"tab width 1", "A\t\tB", 1, 1, 80, "A..B"},
      {"tab width 0: one column", "A\t\tB", 1, 0, 80, "A..B"},
      {"hidden columns", "AB\tX", 5, 4, 80, "X"},
      {"hidden tab start", "\tX", 3, 8, 80, "......X"},
      {"first column 0: as 1", "A\tX", 0, 4, 80, "A...X"},
      {"shorter than the first column", "ABC", 10, 8, 80, ""},
      {"control bytes dropped", std::string("A\bB\f\x1B\0C", 7), 1, 8, 80, "ABC"},
      {"CR LF", "\nAB\r\nCD", 1, 8, 80, "AB"},
      {"LF only", "A\nB\nC", 1, 8, 80, "ABC"},
      {"high bytes", "\x7F\x80\xFF", 1, 8, 80, "\x7F\x80\xFF"},
      {"empty line", "\r", 1, 8, 80, ""},
      {"empty line after LF", "\n\r", 1, 8, 80, ""},
      {"last line ends on 26", "END", 1, 8, 80, "END"},
      {"zero width", "ABC", 1, 8, 0, ""},
      {"field width cuts", "ABCDEF", 1, 8, 3, "ABC"},
      // The renderer takes a line out of the block 128 bytes at a time.
      {"a tab as the 128th byte", std::string(127, 'a') + "\tX", 125, 8, 80, "aaa.X"},
      {"the line end as the 128th byte", std::string(127, 'c') + "\rzz", 100, 8, 80,
       std::string(28, 'c')},
      {"hidden columns past the first 128 bytes", std::string(130, 'd') + "\t\tE", 135, 8, 80,
       std::string(10, '.') + "E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextBuffer text = Buffer(c.bytes);
    pc::Watcher* watcher = pc::CurrentWatcher();
    for (pc::Watcher* w : {watcher, static_cast<pc::Watcher*>(nullptr)}) {
      pc::Watch(w);
      uint8_t row[100];
      // The renderer writes no blanks for a tab or behind the end of a line, so a dot marks a cell
      // it left alone. A caller has to fill the row beforehand.
      std::fill(std::begin(row), std::end(row), '.');
      RenderLine(row, 10, c.width, c.firstColumn, c.tabWidth, text, 0);
      // All 80 cells are compared even when the width is smaller, so writing past the width would
      // show.
      std::string field(reinterpret_cast<char*>(row) + 10, 80);
      std::string expected = c.expected + std::string(80 - c.expected.size(), '.');
      EXPECT_EQ(field, expected) << (w ? "watched" : "unwatched");
      // The field starts at offset 10, and the cells to its left must stay as they were.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 10), std::string(10, '.'));
    }
    pc::Watch(watcher);
  }
}

TEST_F(RenderLineTest, ALongLineFillsTheFieldAndReadsNoFurther) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('!' + i % 90);
  const TextBuffer text = Buffer(line);
  uint8_t row[80];
  // Column 160 is index 159 of the string, so the field shows indexes 159 to 238 of the 300. The
  // row needs no filling first, because the line covers every cell.
  RenderLine(row, 0, 80, 160, 8, text, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 80), line.substr(159, 80));
}

}  // namespace
