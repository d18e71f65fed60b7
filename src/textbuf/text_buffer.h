// One file held whole in memory between two sentinel bytes, and the small
// allocation routines of the screen save area.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc_facts.h"

// A byte index into a text buffer: 0 is the leading sentinel, 1 to n the file's
// bytes, n + 1 the trailing sentinel.
using TextPos = uint32_t;
// A block granted by the platform's memory service; 0 names no block.
using BlockHandle = uint16_t;

struct TextBuffer {
  BlockHandle block = 0;
};

constexpr uint8_t Sentinel = DosText::EndOfFile;

// Asks for one block of at least `count` bytes, in 16-byte units. On failure
// `error` is the platform's code and `handle` what the platform reported beside it
// (with code 8, the largest grantable size), which names no block.
void AllocBlock(uint32_t count, BlockHandle& handle, uint16_t& error);
void FreeBlock(BlockHandle handle);
// Copies the bytes into the block from the position on.
void PutBytes(BlockHandle handle, TextPos position, std::string_view bytes);

// Reads the whole file into the block from `position` on, and leaves `position`
// just after the last byte stored. No byte goes beyond `limit`, the position
// kept for the trailing sentinel: a file that has grown since it was listed is
// cut there.
void LoadFile(const char* path, BlockHandle handle, TextPos& position, TextPos limit,
              uint16_t& error);

// A small block; 0 and the run-time error number 7 when it cannot be had.
BlockHandle AllocBytes(uint16_t count);
// 0 when the block was given back, -1 when the platform refused it.
int16_t FreeBytes(BlockHandle handle);
