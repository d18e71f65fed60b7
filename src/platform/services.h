// The services of DOS and of the PC BIOS and hardware, as the program calls them.
//
// This header is the whole of what the program knows about the machine under it:
// services and nothing else, no data of any machine. Three machines implement
// it: the host (a Linux terminal and file system), the test machine (a simulated
// PC) and DOS itself (SKIM.COM). The machine is chosen at link time.
#pragma once

#include <cstdint>

#include "platform/pc_facts.h"

// Registers passed to and returned from a BIOS or interrupt call.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool zf = false;  // zero flag on return
};

inline uint8_t LowByte(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
inline uint8_t HighByte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
inline uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((high << 8) | low);
}

// A real-mode far address, segment in the high word and offset in the low word.
using FarAddress = uint32_t;

// ---- BIOS ----------------------------------------------------------------------
void BiosVideo(Regs& regs);     // INT 10h
uint16_t BiosEquipment();       // INT 11h: the equipment word
void BiosKeyboard(Regs& regs);  // INT 16h, functions 00h and 01h

// ---- Memory at real-mode addresses and I/O ports ---------------------------------
// The vector table and the BIOS data area (segment 0) and the text video memory
// (segments B000h and B800h) are reachable; anything else reads as FFh and
// swallows writes.
uint8_t PeekByte(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
// Video memory in bulk, for writers that wait for no retrace between cells; each
// is the same as its byte-by-byte loop of PokeByte, PeekByte and the block
// services, offsets running on within the segment:
// - `count` cells from segment:offset on, each a byte of `text` with `attribute`;
void PokeCells(uint16_t segment, uint16_t offset, const uint8_t* text, uint16_t count,
               uint8_t attribute);
// - `count` bytes between segment:offset and a block from `position` on: saved
//   into the block when `toBlock`, else restored from it.
void CopyVideoBlock(uint16_t segment, uint16_t offset, uint16_t block, uint32_t position,
                    uint16_t count, bool toBlock);
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);
void DisableInterrupts();
void EnableInterrupts();

// ---- Interrupt handlers --------------------------------------------------------
// The program's three handlers are plain functions; the machine gives each a far
// address that can be stored in the vector table, and runs whatever handler a
// vector names when the interrupt happens.
using InterruptHandler = void (*)(Regs& regs);
FarAddress HandlerAddress(InterruptHandler handler);
// Passes the interrupt on to the handler at the address (a noted old vector).
void ChainInterrupt(FarAddress address, Regs& regs);
// Runs the handler at the address as the interrupt would run it, and comes back
// here once it returns, so that the caller can look at what it did.
void CallInterruptHandler(FarAddress address, Regs& regs);

// ---- DOS -----------------------------------------------------------------------
// Every service that can fail returns 0 or a DOS error code.

// The version word as DOS reported it when the program started: AL major, AH minor.
uint16_t DosVersionWord();
// The command tail of the program prefix: its length byte and up to 127 bytes.
void DosCommandTail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length);

// Memory, in 16-byte units. On failure `blockOrLargest` is the largest grantable
// size in units (with code 8).
uint16_t DosAllocate(uint16_t units, uint16_t& blockOrLargest);
uint16_t DosFree(uint16_t block);
// Bytes of a block granted by DosAllocate, by their position from the block's
// start (a block may be larger than 64 KB). Reading outside the block gives 26,
// the end-of-file mark, so that no scan can run on past a block; writing outside
// it stores nothing.
uint8_t BlockPeek(uint16_t block, uint32_t position);
void BlockPoke(uint16_t block, uint32_t position, uint8_t value);
// Moves `position` to the nearest byte after it (forwards) or before it that is
// `a` or `b`, as a byte-by-byte scan would find it, and returns true. Without one
// inside the block it returns false with `position` just outside the block.
bool BlockFindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b, bool forwards);
// Moves `position` to the nearest byte after it (forwards) or before it at which
// the `length` bytes of `text` stand, matched without regard to case by the
// machine's pairs of letters (A-Z and a-z, and those of its code page within
// 80h-FFh, such as ü and Ü), every other byte only itself, with the whole run lying between
// `position` and `limit` (neither included) and inside the block; returns true.
// This is what a comparison at each such byte in turn would find. Without one
// it returns false and `position` is unchanged.
bool BlockFindText(uint16_t block, uint32_t& position, uint32_t limit, const uint8_t* text,
                   uint16_t length, bool forwards);
// BlockFindEither again and again, each time from where the last one stopped,
// until it stops on an `a`, or on the `b` that counts `count` down to 0, or off
// the block; each `b` passed counts `count` down by one (from 0 it goes to
// 65,535). It returns what the last scan returned. An `a` wins over a `b`.
bool BlockPassEither(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a, uint8_t b,
                     bool forwards);
// Copies the bytes of a block from `position` on into `to`, as BlockPeek reads
// each, until `count` were copied or the one just copied is `a` or `b`; gives
// how many it copied.
uint16_t BlockCopyUntil(uint16_t block, uint32_t position, uint8_t* to, uint16_t count, uint8_t a,
                        uint8_t b);

// Files. Paths are NUL-ended DOS paths.
uint16_t DosOpenRead(const char* path, uint16_t& fileHandle);
// Reads up to `count` bytes into `block` from `position` on; `got` is the count read.
uint16_t DosRead(uint16_t fileHandle, uint16_t block, uint32_t position, uint16_t count,
                 uint16_t& got);
void DosClose(uint16_t fileHandle);
// The absolute form of a path (drive, path from the root, name) into 128 bytes.
uint16_t DosFullName(const char* path, char (&fullName)[DosPath::Bytes]);

// Directory search. The search writes its 43-byte record into the transfer area.
uint8_t* DosGetTransferArea();
void DosSetTransferArea(uint8_t* area);
uint16_t DosFindFirst(const char* pattern, uint16_t attributeMask);
uint16_t DosFindNext();

// Writes to a DOS handle; `written` is the count DOS reports.
uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written);

// Whether the exact screens of SKIM 2.0 are asked for (SKIM_EXACT_DOS, in the
// environment the machine was started with): what the program adds to them
// stays off. The answer holds for the whole run.
bool ExactScreens();

// Ends the process with the exit code. On the test machine it records the code
// and returns, so the caller must return straight after calling it.
void DosTerminate(uint8_t exitCode);
