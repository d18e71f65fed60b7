// The PC set up afresh, part by part: the machine first, then what stands on it.
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc_parts.h"

namespace pc {

void Reset(const Adapter& adapter, BlockMemory& memory) {
  ResetMemory(memory);
  SetCaseFold(nullptr);
  ResetMachine();
  ResetVideo(adapter);
  ResetKeyboard();
}

}  // namespace pc
