// The memory DOS grants: blocks of 16-byte units behind 16-bit handles, every
// access bounded by its block.
#include <cstddef>
#include <vector>

#include "platform/pc/block_table.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc_parts.h"

namespace pc {

uint32_t g_freeUnits = Unlimited;
bool g_memoryChainDamaged = false;

namespace {

constexpr uint8_t OutsideBlock = DosText::EndOfFile;  // so no scan runs past a block

// Block h is g_blocks[h - 1]; a freed slot is reused by the next request. What
// is still granted when the process ends goes back with the table.
struct BlockTable : std::vector<Block> {
  ~BlockTable();
};
BlockTable g_blocks;

// The program reads its text and saves its screens a byte at a time through the
// block services, one block at a time: the block last named is kept at hand, so
// that finding it again is one comparison. Handle 0 names no block, as before
// anything was looked up; a change to the table forgets the block kept.
struct Named {
  uint16_t handle = 0;
  Block block;
};
Named g_named;

[[gnu::noinline]] void LookUp(uint16_t handle) {
  const uint16_t slot = static_cast<uint16_t>(handle - 1);  // 0 wraps past every slot
  g_named = {handle, slot < g_blocks.size() ? g_blocks[slot] : Block{}};
}

void Forget() {
  g_named = {};
}

// Where the blocks' memory comes from: the machine's, installed at its reset.
BlockMemory* g_memory = nullptr;

void DeleteBytes(Block& b) {
  g_memory->Give(b.bytes, b.size);
  b = {};
}

BlockTable::~BlockTable() {
  for (Block& b : *this) {
    if (b.bytes != nullptr) DeleteBytes(b);
  }
}

}  // namespace

Block At(uint16_t handle) {
  if (handle != g_named.handle) LookUp(handle);
  return g_named.block;
}

void ResetMemory(BlockMemory& memory) {
  for (Block& b : g_blocks) {
    if (b.bytes != nullptr) DeleteBytes(b);
  }
  g_blocks.clear();
  g_memory = &memory;
  Forget();
  g_freeUnits = Unlimited;
  g_memoryChainDamaged = false;
}

uint32_t BlockSize(uint16_t block) {
  return At(block).size;
}

uint32_t BlocksInUse() {
  uint32_t count = 0;
  for (const Block& b : g_blocks) count += b.bytes != nullptr;
  return count;
}

uint8_t* BlockBytes(uint16_t block, uint32_t position, uint32_t& available) {
  const Block b = At(block);
  if (position >= b.size) {
    available = 0;
    return nullptr;
  }
  available = b.size - position;
  return b.bytes + position;
}

}  // namespace pc

uint16_t DosAllocate(uint16_t units, uint16_t& blockOrLargest) {
  using pc::g_blocks;
  if (pc::g_memoryChainDamaged) {
    blockOrLargest = 0;
    return DosError::MemoryChainDamaged;
  }
  // Conventional memory never holds 65,535 free units, so a request for that many
  // (what a count beyond one request's reach is asked as) always fails.
  const uint32_t largest = pc::g_freeUnits < 0xFFFE ? pc::g_freeUnits : 0xFFFE;
  if (units > largest) {
    blockOrLargest = static_cast<uint16_t>(largest);
    return DosError::NotEnoughMemory;
  }
  size_t slot = 0;
  while (slot < g_blocks.size() && g_blocks[slot].bytes != nullptr) ++slot;
  if (slot == 0xFFFF) {  // no handle left to name a block by
    blockOrLargest = 0;
    return DosError::NotEnoughMemory;
  }
  const uint32_t bytes = static_cast<uint32_t>(units) * DosMemory::ParagraphBytes;
  uint8_t* memory = pc::g_memory->Take(bytes);
  if (memory == nullptr) {
    blockOrLargest = 0;
    return DosError::NotEnoughMemory;
  }
  if (slot == g_blocks.size()) g_blocks.emplace_back();
  g_blocks[slot] = {memory, bytes};
  pc::Forget();
  if (pc::g_freeUnits != pc::Unlimited) pc::g_freeUnits -= units;
  blockOrLargest = static_cast<uint16_t>(slot + 1);
  return 0;
}

uint16_t DosFree(uint16_t block) {
  if (block == 0 || block > pc::g_blocks.size() || pc::g_blocks[block - 1].bytes == nullptr) {
    return DosError::InvalidBlock;
  }
  pc::Block& b = pc::g_blocks[block - 1];
  if (pc::g_freeUnits != pc::Unlimited) pc::g_freeUnits += b.size / DosMemory::ParagraphBytes;
  pc::DeleteBytes(b);
  pc::Forget();
  return 0;
}

uint8_t BlockPeek(uint16_t block, uint32_t position) {
  const pc::Block b = pc::At(block);
  return position < b.size ? b.bytes[position] : pc::OutsideBlock;
}

void BlockPoke(uint16_t block, uint32_t position, uint8_t value) {
  const pc::Block b = pc::At(block);
  if (position < b.size) b.bytes[position] = value;
}
