// The memory DOS grants: blocks of 16-byte units behind 16-bit handles, their
// memory from the machine's BlockMemory.
#pragma once

#include <cstdint>

namespace pc {

// Where the memory of the blocks comes from: each machine installs its own at
// the reset, so that how the process gets memory is the machine's (the host
// maps pages; see host/text/page_memory.h).
class BlockMemory {
 public:
  // Memory for a block of `bytes`, zeroed as fresh memory is; nullptr when
  // there is none.
  virtual uint8_t* Take(uint32_t bytes) = 0;
  // The memory Take gave for a block of `size` bytes, freed.
  virtual void Give(uint8_t* bytes, uint32_t size) = 0;

 protected:
  ~BlockMemory() = default;
};

// How many 16-byte units DOS can still grant; without a set amount (the host)
// each request of up to 65,534 units is granted.
constexpr uint32_t Unlimited = 0xFFFFFFFFu;
extern uint32_t g_freeUnits;
extern bool g_memoryChainDamaged;
uint32_t BlockSize(uint16_t block);
uint32_t BlocksInUse();
// The bytes of a block from `position` on, and how many there are up to its end.
uint8_t* BlockBytes(uint16_t block, uint32_t position, uint32_t& available);

// The pairs of letters BlockFindText takes as one: each byte as the find
// compares it, the two of a pair as the same byte (at most two bytes to one).
// nullptr, as the reset puts it, is ASCII's A-Z and a-z alone.
void SetCaseFold(const uint8_t* fold);

}  // namespace pc
