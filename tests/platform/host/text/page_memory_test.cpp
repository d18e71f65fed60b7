// The host's page memory: the PC's blocks taken from it, zeroed however the
// memory was come by, and a snapshot's room kept for the next one.
#include <cstring>

#include "platform/host/text/page_memory.h"
#include "platform/services.h"
#include "test_support.h"

namespace {

// The PC with the host's memory installed, as the host resets it.
class PageMemoryTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    pc::Reset(pc::AdapterFor(Adapters::VgaColour), host::g_pageMemory);
  }
};

// Memory made ready for a text (part of it, as piped text is made ready while
// it comes in) serves the next large block that it can hold, as zeroed as fresh
// memory, the pages it did not reach included; a block too large for it, or
// any after it, is fresh memory as before.
TEST_F(PageMemoryTest, MemoryMadeReadyServesTheNextLargeBlockZeroed) {
  host::g_pageMemory.Ready(30000);
  host::g_pageMemory.Ready(70000);
  uint16_t small = 0, text = 0, next = 0;
  ASSERT_EQ(DosAllocate(4, small), 0);      // small blocks leave it alone
  ASSERT_EQ(DosAllocate(0x8000, text), 0);  // 512 KB, beyond what was made ready
  EXPECT_EQ(pc::BlockSize(text), 0x80000u);
  for (const uint32_t at : {0u, 69999u, 70000u, 0x7FFFFu}) EXPECT_EQ(BlockPeek(text, at), 0) << at;
  EXPECT_EQ(BlockPeek(text, 0x80000), 0x1A);
  BlockPoke(text, 0x7FFFF, 9);
  EXPECT_EQ(BlockPeek(text, 0x7FFFF), 9);
  ASSERT_EQ(DosAllocate(0x1000, next), 0);
  EXPECT_EQ(BlockPeek(next, 0xFFFF), 0);
  EXPECT_EQ(DosFree(text), 0);
  DosFree(next);
  DosFree(small);
}

// A snapshot's room given back is what the next snapshot that fits gets, its
// bytes as they were; a block of the PC never gets it, and reads zeros.
TEST_F(PageMemoryTest, ASnapshotsRoomServesTheNextSnapshotAndNoBlock) {
  size_t bytes = 300000;
  uint8_t* room = host::g_pageMemory.TakeRoom(bytes, true);
  EXPECT_EQ(bytes, 300000u);
  std::memset(room, 'x', bytes);
  host::g_pageMemory.GiveRoom(room, bytes);
  uint16_t block = 0;
  ASSERT_EQ(DosAllocate(300000 / 16, block), 0);
  for (const uint32_t at : {0u, 4096u, 299999u}) EXPECT_EQ(BlockPeek(block, at), 0) << at;
  DosFree(block);
  size_t smaller = 100000;
  uint8_t* again = host::g_pageMemory.TakeRoom(smaller, true);
  EXPECT_EQ(again, room);
  EXPECT_EQ(smaller, 300000u);  // the whole room kept is given
  EXPECT_EQ(again[299999], 'x');
  host::g_pageMemory.GiveRoom(again, smaller);
  // Below 64 KB, room comes from the heap and goes back to it.
  size_t little = 100;
  uint8_t* heap = host::g_pageMemory.TakeRoom(little, true);
  EXPECT_EQ(little, 100u);
  host::g_pageMemory.GiveRoom(heap, little);
}

}  // namespace
