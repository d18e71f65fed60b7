// A machine that does nothing, linked with the core's objects alone and no
// run-time library, so that the linker lists anything the core needs beyond the
// services of services.h and the five routines every freestanding build
// supplies. It is built, never run.
#include <cstddef>

#include "common/entry.h"
#include "platform/services.h"

// Each service has an empty body or gives back zero, false or null, and no state is kept between
// calls. Output parameters stay as the caller left them, except the command tail's length. Control
// would enter at BoundaryEntry, pass into RunSkim and come back here for each service the core
// calls.
void BiosVideo(Regs&) {}
uint16_t BiosEquipment() {
  return 0;
}
void BiosKeyboard(Regs&) {}
uint8_t PeekByte(uint16_t, uint16_t) {
  return 0;
}
void PokeByte(uint16_t, uint16_t, uint8_t) {}
uint16_t PeekWord(uint16_t, uint16_t) {
  return 0;
}
void PokeWord(uint16_t, uint16_t, uint16_t) {}
void PokeCells(uint16_t, uint16_t, const uint8_t*, uint16_t, uint8_t) {}
void CopyVideoBlock(uint16_t, uint16_t, uint16_t, uint32_t, uint16_t, bool) {}
uint8_t InPort(uint16_t) {
  return 0;
}
void OutPort(uint16_t, uint8_t) {}
void DisableInterrupts() {}
void EnableInterrupts() {}
FarAddress HandlerAddress(InterruptHandler) {
  return 0;
}
void ChainInterrupt(FarAddress, Regs&) {}
void CallInterruptHandler(FarAddress, Regs&) {}
uint16_t DosVersionWord() {
  return 0;
}
bool ExactScreens() {
  return false;
}
// The length is set to 0, an empty tail, while the tail's bytes are left unwritten.
void DosCommandTail(uint8_t (&)[DosPath::CommandTailBytes], uint8_t& length) {
  length = 0;
}
// The DOS machine's own version returns 0 for a granted block; here the second parameter is not
// written as well.
uint16_t DosAllocate(uint16_t, uint16_t&) {
  return 0;
}
uint16_t DosFree(uint16_t) {
  return 0;
}
uint8_t BlockPeek(uint16_t, uint32_t) {
  return 0;
}
void BlockPoke(uint16_t, uint32_t, uint8_t) {}
bool BlockFindEither(uint16_t, uint32_t&, uint8_t, uint8_t, bool) {
  return false;
}
bool BlockFindText(uint16_t, uint32_t&, uint32_t, const uint8_t*, uint16_t, bool) {
  return false;
}
bool BlockPassEither(uint16_t, uint32_t&, uint16_t&, uint8_t, uint8_t, bool) {
  return false;
}
uint16_t BlockCopyUntil(uint16_t, uint32_t, uint8_t*, uint16_t, uint8_t, uint8_t) {
  return 0;
}
uint16_t DosOpenRead(const char*, uint16_t&) {
  return 0;
}
uint16_t DosRead(uint16_t, uint16_t, uint32_t, uint16_t, uint16_t&) {
  return 0;
}
void DosClose(uint16_t) {}
uint16_t DosFullName(const char*, char (&)[DosPath::Bytes]) {
  return 0;
}
uint8_t* DosGetTransferArea() {
  return nullptr;
}
void DosSetTransferArea(uint8_t*) {}
uint16_t DosFindFirst(const char*, uint16_t) {
  return 0;
}
uint16_t DosFindNext() {
  return 0;
}
uint16_t DosWrite(uint16_t, const uint8_t*, uint16_t, uint16_t&) {
  return 0;
}
void DosTerminate(uint8_t) {}

extern "C" {
// C linkage keeps the plain name, which the compiler may call for a struct copy even where the
// source names no such function.
void* memcpy(void* to, const void* from, size_t n) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  while (n--) *t++ = *f++;
  // The walk moved `t`, so `to` still holds the start that the caller expects back.
  return to;
}
void* memmove(void* to, const void* from, size_t n) {
  return memcpy(to, from, n);
}
// Only the low byte of `value` is stored: 0x1FF fills with 0xFF.
void* memset(void* to, int value, size_t n) {
  auto* t = static_cast<unsigned char*>(to);
  while (n--) *t++ = static_cast<unsigned char>(value);
  return to;
}
int memcmp(const void* a, const void* b, size_t n) {
  (void)a;
  (void)b;
  (void)n;
  return 0;
}
size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}
// This call is the file's one reference into the core, from which the linker follows everything
// RunSkim needs.
void BoundaryEntry() {
  RunSkim();
}
}
