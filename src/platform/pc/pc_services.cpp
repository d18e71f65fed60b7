// The services that both machines answer the same way, from the shared PC.
#include "platform/pc/pc_model.h"
#include "platform/services.h"

void BiosVideo(Regs& regs) {
  pc::Video(regs);
}
uint16_t BiosEquipment() {
  return pc::Equipment();
}
void BiosKeyboard(Regs& regs) {
  pc::Keyboard(regs);
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  return pc::Peek(segment, offset);
}
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  pc::Poke(segment, offset, value);
}
uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  // The offset wraps within its segment: a word at FFFFh takes its high byte from offset 0. On a
  // video cell at an even address, only the low byte counts as an access.
  return MakeWord(pc::Peek(segment, static_cast<uint16_t>(offset + 1)), pc::Peek(segment, offset));
}
// Goes through two byte writes, so each half is checked for a change by itself.
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  pc::Poke(segment, offset, LowByte(value));
  pc::Poke(segment, static_cast<uint16_t>(offset + 1), HighByte(value));
}
uint8_t InPort(uint16_t port) {
  return pc::In(port);
}
void OutPort(uint16_t port, uint8_t value) {
  pc::Out(port, value);
}
// Only sets a flag for the cell statistics; RaiseInterrupt does not look at it, so interrupts
// raised meanwhile still run.
void DisableInterrupts() {
  pc::g_pc.interruptsEnabled = false;
}
void EnableInterrupts() {
  pc::g_pc.interruptsEnabled = true;
}

// Gives a plain function an address that can be stored in the vector table and later resolved by
// ChainInterrupt.
FarAddress HandlerAddress(InterruptHandler handler) {
  return pc::AddressOf(handler);
}
void ChainInterrupt(FarAddress address, Regs& regs) {
  pc::Chain(address, regs);
}

uint16_t DosAllocate(uint16_t units, uint16_t& blockOrLargest) {
  return pc::Allocate(units, blockOrLargest);
}
uint16_t DosFree(uint16_t block) {
  return pc::Free(block);
}
uint8_t BlockPeek(uint16_t block, uint32_t position) {
  return pc::PeekBlock(block, position);
}
void BlockPoke(uint16_t block, uint32_t position, uint8_t value) {
  pc::PokeBlock(block, position, value);
}

bool BlockFindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b, bool forwards) {
  return pc::FindEither(block, position, a, b, forwards);
}

namespace {
// DOS's own transfer area, in the program prefix, until the program sets another.
uint8_t g_prefixTransferArea[128];
uint8_t* g_transferArea = g_prefixTransferArea;
}  // namespace

uint8_t* DosGetTransferArea() {
  return g_transferArea;
}
// Keeps the pointer without copying the area, so the caller's buffer must outlive its use.
// pc::Reset does not put the prefix area back.
void DosSetTransferArea(uint8_t* area) {
  g_transferArea = area;
}
