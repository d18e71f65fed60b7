// A guard on every access to a memory block: the block services answer a read
// outside the block with 26 and drop a write, so a scan that runs off its block
// ends quietly there. Under the fuzzers such an access is a finding: the guard
// stops the process with the call, the block and the position.
#pragma once

#include <cstdint>

namespace blockguard {

// Reads of this block must stay within [0, last] (the text between its two
// sentinels), which is stricter than the block, whose size is rounded up to 16.
void HoldTo(uint16_t block, uint32_t last);
// Every block is again held to its own size.
void Release();
// How many accesses the guard has checked: at start-up, proof that it stands in
// the way of the services (a change of their signatures would let calls pass it).
uint64_t Checked();
// Stops the process if the guard saw no access since the count `before`.
void ExpectChecked(uint64_t before, const char* what);

}  // namespace blockguard
