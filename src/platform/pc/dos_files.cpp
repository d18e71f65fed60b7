// The DOS file services over the drive that the machine mounted: open, read and
// close, the full name, and the directory search with its transfer area.
#include "platform/pc/dos_files.h"
#include "platform/pc/machine.h"

namespace pc {
namespace {

// A drive with nothing on it, until the machine mounts one.
class NoDrive final : public Drive {
 public:
  uint16_t FullName(const char*, char (&)[DosPath::Bytes]) override {
    return DosError::PathNotFound;
  }
  uint16_t FindFirst(const char*, uint16_t, uint8_t*) override { return DosError::PathNotFound; }
  uint16_t FindNext(uint8_t*) override { return DosError::NoMoreFiles; }
  uint16_t Open(const char*, uint16_t&) override { return DosError::PathNotFound; }
  uint16_t Read(uint16_t, uint8_t*, uint16_t, uint16_t& got) override {
    got = 0;
    return DosError::InvalidHandle;
  }
  void Close(uint16_t) override {}
};

NoDrive g_noDrive;
Drive* g_drive = &g_noDrive;

// DOS's own transfer area, in the program prefix, until the program sets another.
uint8_t g_prefixTransferArea[128];
uint8_t* g_transferArea = g_prefixTransferArea;

}  // namespace

void Mount(Drive* drive) {
  g_drive = drive != nullptr ? drive : &g_noDrive;
  g_transferArea = g_prefixTransferArea;
}

}  // namespace pc

uint16_t DosOpenRead(const char* path, uint16_t& fileHandle) {
  return pc::g_drive->Open(path, fileHandle);
}

uint16_t DosRead(uint16_t fileHandle, uint16_t block, uint32_t position, uint16_t count,
                 uint16_t& got) {
  got = 0;
  uint32_t available = 0;
  uint8_t* destination = pc::BlockBytes(block, position, available);
  // Never past the end of the block, whatever the caller asks.
  const uint16_t n = static_cast<uint16_t>(count < available ? count : available);
  const uint16_t code = n ? pc::g_drive->Read(fileHandle, destination, n, got) : 0;
  pc::CurrentWatcher()->FileRead(position, count, got);
  return code;
}

void DosClose(uint16_t fileHandle) {
  pc::g_drive->Close(fileHandle);
}

uint16_t DosFullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  return pc::g_drive->FullName(path, fullName);
}

uint8_t* DosGetTransferArea() {
  return pc::g_transferArea;
}

void DosSetTransferArea(uint8_t* area) {
  pc::g_transferArea = area;
}

uint16_t DosFindFirst(const char* pattern, uint16_t attributeMask) {
  return pc::g_drive->FindFirst(pattern, attributeMask, pc::g_transferArea);
}

uint16_t DosFindNext() {
  return pc::g_drive->FindNext(pc::g_transferArea);
}
