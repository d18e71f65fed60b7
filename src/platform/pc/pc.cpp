// The PC's address space and ports, its interrupt vectors, and the handlers they
// name: the BIOS's and DOS's own, and the program's.
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/pc_parts.h"

#include <cstring>
#include <utility>

namespace pc {

Pc g_pc;
uint8_t g_video[VideoBytes];
bool g_videoWritten = false;
bool g_watched = false;

namespace {

class NoWatcher final : public Watcher {};
NoWatcher g_noWatcher;
Watcher* g_watcher = &g_noWatcher;

// Where the BIOS and DOS keep their own handlers; the program's handlers get
// addresses in a segment of their own.
constexpr FarAddress BiosBreakHandler = Far(0xF000, 0xFF53);
constexpr FarAddress DosCriticalHandler = Far(0x0070, 0x0120);
constexpr uint16_t ProgramSegment = 0x1000;

using Handlers = std::vector<std::pair<FarAddress, InterruptHandler>>;
Handlers g_handlers;      // the program's
Handlers g_biosHandlers;  // the BIOS's and DOS's own, at their fixed addresses

// Calls the handler of the table at `address`; false when none is there.
bool CallIn(const Handlers& table, FarAddress address, Regs& regs) {
  for (const auto& [known, handler] : table) {
    if (known == address) {
      handler(regs);
      return true;
    }
  }
  return false;
}

FarAddress GetVector(uint8_t number) {
  const uint16_t at = Vector::At(number);
  return Far(PeekWord(Vector::TableSegment, static_cast<uint16_t>(at + 2)),
             PeekWord(Vector::TableSegment, at));
}

void BiosBreakInterrupt(Regs&) {}

// DOS's own critical-error handler would ask "Abort, Retry, Fail?"; with nobody
// to ask, it fails the call.
void DosCriticalInterrupt(Regs& regs) {
  regs.ax = MakeWord(HighByte(regs.ax), 3);
}

}  // namespace

void SetVector(uint8_t number, FarAddress address) {
  const uint16_t at = Vector::At(number);
  PokeWord(Vector::TableSegment, at, static_cast<uint16_t>(address));
  PokeWord(Vector::TableSegment, static_cast<uint16_t>(at + 2),
           static_cast<uint16_t>(address >> 16));
}

void InstallBiosHandler(FarAddress address, InterruptHandler handler) {
  g_biosHandlers.emplace_back(address, handler);
}

void NoteFirstVideoChange() {
  const uint8_t* cursor = CursorSlot(g_pc.low[BiosDataArea::ActivePage]);
  g_pc.videoTouched = true;
  g_pc.cursorRowBeforeTouch = cursor[1];
  g_pc.cursorColumnBeforeTouch = cursor[0];
}

void Watch(Watcher* watcher) {
  g_watcher = watcher != nullptr ? watcher : &g_noWatcher;
  g_watched = watcher != nullptr;
}

Watcher* CurrentWatcher() {
  return g_watcher;
}

void ResetMachine() {
  g_handlers.clear();
  g_biosHandlers.clear();
  g_pc = Pc();
  if (g_videoWritten) std::memset(g_video, 0, sizeof g_video);
  g_videoWritten = false;
  Watch(nullptr);
  InstallBiosHandler(BiosBreakHandler, BiosBreakInterrupt);
  InstallBiosHandler(DosCriticalHandler, DosCriticalInterrupt);
  SetVector(Vector::CtrlBreak, BiosBreakHandler);
  SetVector(Vector::CriticalError, DosCriticalHandler);
}

void RaiseInterrupt(uint8_t number, Regs& regs) {
  ChainInterrupt(GetVector(number), regs);
}

void CriticalError() {
  Regs regs;
  regs.ax = 0x0002;  // a read error on drive C:
  RaiseInterrupt(Vector::CriticalError, regs);
}

}  // namespace pc

using pc::g_pc;

namespace pc {
namespace {

// A watched machine's paths into video memory, out of line, so that the paths
// of an unwatched one make no call at all.
[[gnu::noinline]] uint8_t WatchedPeek(uint32_t inVideo) {
  if ((inVideo & 1) == 0) g_watcher->CellAccessed();
  return g_video[inVideo];
}

[[gnu::noinline]] void WatchedPoke(uint32_t inVideo, uint8_t value) {
  if ((inVideo & 1) == 0) g_watcher->CellAccessed();
  uint8_t& cell = g_video[inVideo];
  if (cell != value) {
    NoteVideoChange();
    cell = value;
  }
}

}  // namespace
}  // namespace pc

// The program draws, saves and restores its screens a byte at a time through
// these two (16,000 calls for each file it shows), so video memory, the common
// case, is tested first and with one comparison, and nothing else is called.
uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  const uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
  const uint32_t inVideo = linear - pc::VideoBase;
  if (inVideo < pc::VideoBytes) {
    if (pc::g_watched) return pc::WatchedPeek(inVideo);
    return pc::g_video[inVideo];
  }
  if (linear < BiosDataArea::End) return g_pc.low[linear];
  return 0xFF;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
  const uint32_t inVideo = linear - pc::VideoBase;
  if (inVideo < pc::VideoBytes) {
    if (pc::g_watched) return pc::WatchedPoke(inVideo, value);
    uint8_t& cell = pc::g_video[inVideo];
    if (cell == value) return;
    cell = value;
    pc::NoteVideoChange();  // after the store: it looks only at the cursor
  } else if (linear < BiosDataArea::End) {
    g_pc.low[linear] = value;
  }
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  return MakeWord(PeekByte(segment, static_cast<uint16_t>(offset + 1)), PeekByte(segment, offset));
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeByte(segment, offset, LowByte(value));
  PokeByte(segment, static_cast<uint16_t>(offset + 1), HighByte(value));
}

uint8_t InPort(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port) {
    case Port::KeyboardData:
      value = g_pc.port60;
      break;
    case Port::KeyboardControl:
      value = g_pc.port61;
      break;
    case Port::MonochromeStatus: {
      // A Hercules card's vertical sync changes every 64 reads here.
      const uint32_t n = g_pc.statusReads++;
      value = g_pc.adapter.hercules && (n / 64) % 2 == 1 ? Port::VerticalSync : 0x00;
      break;
    }
    case Port::ColourStatus: {
      // Every third read falls inside a retrace.
      const uint32_t n = g_pc.statusReads++;
      value = n % 3 == 2 ? 0x09 : 0x00;
      break;
    }
    default:
      break;
  }
  pc::CurrentWatcher()->PortRead(port, value);
  return value;
}

void OutPort(uint16_t port, uint8_t value) {
  if (port == Port::KeyboardControl) g_pc.port61 = value;
  pc::CurrentWatcher()->PortWritten(port, value);
}

void DisableInterrupts() {
  g_pc.interruptsEnabled = false;
}

void EnableInterrupts() {
  g_pc.interruptsEnabled = true;
}

FarAddress HandlerAddress(InterruptHandler handler) {
  for (const auto& [address, known] : pc::g_handlers) {
    if (known == handler) return address;
  }
  const FarAddress address =
      pc::Far(pc::ProgramSegment, static_cast<uint16_t>(0x0100 + 16 * pc::g_handlers.size()));
  pc::g_handlers.emplace_back(address, handler);
  return address;
}

void ChainInterrupt(FarAddress address, Regs& regs) {
  if (!pc::CallIn(pc::g_biosHandlers, address, regs)) pc::CallIn(pc::g_handlers, address, regs);
}

// A handler of the model runs to its end and comes back either way.
void CallInterruptHandler(FarAddress address, Regs& regs) {
  ChainInterrupt(address, regs);
}

namespace pc {
namespace {

// Where a run of `bytes` from segment:offset lies in video memory, when all of it
// does and it stays inside its segment; nothing is watched then, so a copy may
// go at memory speed.
uint8_t* VideoRun(uint16_t segment, uint16_t offset, uint32_t bytes) {
  const uint32_t start = static_cast<uint32_t>(segment) * 16 + offset - VideoBase;
  if (g_watched || offset + bytes > 0x10000 || start >= VideoBytes || start + bytes > VideoBytes) {
    return nullptr;
  }
  return g_video + start;
}

}  // namespace
}  // namespace pc

void PokeCells(uint16_t segment, uint16_t offset, const uint8_t* text, uint16_t count,
               uint8_t attribute) {
  uint8_t* cells = pc::VideoRun(segment, offset, 2u * count);
  if (cells == nullptr) {
    for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2)) {
      PokeByte(segment, offset, text[i]);
      PokeByte(segment, static_cast<uint16_t>(offset + 1), attribute);
    }
    return;
  }
  bool changed = false;
  for (uint16_t i = 0; i < count; ++i, cells += 2) {
    changed = changed || cells[0] != text[i] || cells[1] != attribute;
    cells[0] = text[i];
    cells[1] = attribute;
  }
  if (changed) pc::NoteVideoChange();
}

void CopyVideoBlock(uint16_t segment, uint16_t offset, uint16_t block, uint32_t position,
                    uint16_t count, bool toBlock) {
  uint32_t available = 0;
  uint8_t* bytes = pc::BlockBytes(block, position, available);
  uint8_t* video = pc::VideoRun(segment, offset, count);
  if (video == nullptr || available < count) {
    for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 1)) {
      if (toBlock) {
        BlockPoke(block, position + i, PeekByte(segment, offset));
      } else {
        PokeByte(segment, offset, BlockPeek(block, position + i));
      }
    }
    return;
  }
  if (toBlock) {
    std::memcpy(bytes, video, count);
  } else if (std::memcmp(video, bytes, count) != 0) {
    std::memcpy(video, bytes, count);
    pc::NoteVideoChange();
  }
}
