// The table of the blocks that DOS grants, as the scans over their bytes see it.
#pragma once

#include <cstdint>

namespace pc {

// A block's bytes and size; a handle that names no block gives no bytes and size 0.
struct Block {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

Block At(uint16_t handle);

}  // namespace pc
