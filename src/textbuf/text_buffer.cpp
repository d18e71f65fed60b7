#include "textbuf/text_buffer.h"

#include "common/run_error.h"
#include "platform/services.h"

namespace {

constexpr uint32_t LargestRequest =
    DosMemory::MostUnits * DosMemory::ParagraphBytes;  // 1,048,560 bytes
constexpr uint32_t ReadChunk = 32768;

}  // namespace

void AllocBlock(uint32_t count, BlockHandle& handle, uint16_t& error) {
  uint16_t units = DosMemory::MostUnits;  // too much for conventional memory: it fails
  if (count == 0) {
    units = 1;
  } else if (count <= LargestRequest) {
    units = static_cast<uint16_t>((count - 1) / DosMemory::ParagraphBytes + 1);
  }
  error = DosAllocate(units, handle);
}

void FreeBlock(BlockHandle handle) {
  DosFree(handle);
}

void PutBytes(BlockHandle handle, TextPos position, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    BlockPoke(handle, position + static_cast<TextPos>(i), static_cast<uint8_t>(bytes[i]));
  }
}

void LoadFile(const char* path, BlockHandle handle, TextPos& position, TextPos limit,
              uint16_t& error) {
  uint16_t file = 0;
  error = DosOpenRead(path, file);
  if (error != 0) return;
  TextPos p = position;
  for (;;) {
    // No read straddles a 64 KB mark of the block: on DOS each is one segment.
    uint32_t chunk = 65536 - (p & 0xFFFF);
    if (chunk > ReadChunk) chunk = ReadChunk;
    // A read may reach the sentinel's place but not pass it; a byte that lands
    // there shows the file has grown, and the sentinel will overwrite it.
    const uint32_t room = p <= limit ? limit + 1 - p : 0;
    if (room < chunk) chunk = room;
    if (chunk == 0) break;
    uint16_t got = 0;
    error = DosRead(file, handle, p, static_cast<uint16_t>(chunk), got);
    if (error != 0) break;
    p += got;
    if (p > limit) {  // grown since it was listed: shown as it was then
      p = limit;
      break;
    }
    if (got != chunk) break;
  }
  DosClose(file);
  position = p;
}

BlockHandle AllocBytes(uint16_t count) {
  g_runError = 0;
  uint16_t handle = 0;
  if (DosAllocate(static_cast<uint16_t>(count / DosMemory::ParagraphBytes + 1), handle) != 0) {
    g_runError = RunError::AllocationFailed;
    return 0;
  }
  return handle;
}

int16_t FreeBytes(BlockHandle handle) {
  return DosFree(handle) == 0 ? 0 : -1;
}
