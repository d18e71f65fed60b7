/*
 * Imitates in ordinary memory what a text-mode DOS program meets on a PC: BIOS calls, interrupt
 * vectors, ports, video memory and memory blocks. Reset comes first, since it writes the vectors
 * and BIOS bytes that later calls read. A key travels from PressKey through the vector table and
 * Chain to a handler; the built-in one reads port 60h and fills the ring that Keyboard empties.
 * Scrolls, font loads and pokes that change a cell go through Touch, which keeps the earlier
 * cursor for the machine. The state is global and has no locking.
 */
#include "platform/pc/pc_model.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pc {

namespace {
// The blocks DOS granted, by handle; handle 0 names none.
struct MemoryBlock {
  // Null marks a free handle. A granted block of zero units still has a pointer here, so size 0
  // alone does not mean free.
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
};
// The handle is the index, and the table covers the whole 16-bit range, so lookups by uint16_t
// need no bounds check.
MemoryBlock g_memoryBlocks[65536];
}  // namespace

Pc g_pc;
// All ones means that no limit is set; Allocate and Free then leave the count alone.
uint32_t g_freeUnits = 0xFFFFFFFFu;
bool g_memoryChainDamaged = false;

namespace {

// Packs the pair without turning it into a linear address, so two different pairs that name the
// same byte compare as different in Chain.
constexpr FarAddress Far(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 16) | offset;
}

// Where the BIOS and DOS keep their own handlers; the program's handlers get
// addresses in a segment of their own.
constexpr FarAddress BiosKeyboardHandler = Far(0xF000, 0xE987);
constexpr FarAddress BiosBreakHandler = Far(0xF000, 0xFF53);
constexpr FarAddress DosCriticalHandler = Far(0x0070, 0x0120);
constexpr uint16_t ProgramSegment = 0x1000;

// An entry's place in the list fixes its address, so entries are only appended, and Reset drops
// them all together.
std::vector<std::pair<FarAddress, InterruptHandler>> g_handlers;

// A vector takes four bytes, offset before segment and low byte first: number 09h lies at 0024h to
// 0027h.
void SetVector(uint8_t number, FarAddress address) {
  const uint16_t at = static_cast<uint16_t>(number * 4);
  g_pc.low[at] = LowByte(static_cast<uint16_t>(address));
  g_pc.low[at + 1] = HighByte(static_cast<uint16_t>(address));
  g_pc.low[at + 2] = LowByte(static_cast<uint16_t>(address >> 16));
  g_pc.low[at + 3] = HighByte(static_cast<uint16_t>(address >> 16));
}

// Reads the bytes in low memory afresh, so a handler that the program installed with Poke takes
// effect at the next interrupt.
FarAddress GetVector(uint8_t number) {
  const uint16_t at = static_cast<uint16_t>(number * 4);
  const uint16_t offset = MakeWord(g_pc.low[at + 1], g_pc.low[at]);
  const uint16_t segment = MakeWord(g_pc.low[at + 3], g_pc.low[at + 2]);
  return Far(segment, offset);
}

// The BIOS keyboard interrupt: a key press puts its pair into the key buffer, a
// release does nothing, and the interrupt controller gets its end of interrupt.
void BiosKeyboardInterrupt(Regs&) {
  const uint8_t code = In(Port::KeyboardData);
  // A release has bit 7 set and is passed over. The comparison ties the port's code to the
  // keystroke whose ascii and scan values PressKey left in pending.
  if ((code & 0x80) == 0 && code == g_pc.pending.makeCode) {
    BufferKey(g_pc.pending.ascii, g_pc.pending.scan);
  }
  Out(Port::PicCommand, 0x20);
}

void BiosBreakInterrupt(Regs&) {}

// DOS's own critical-error handler would ask "Abort, Retry, Fail?"; with nobody
// to ask, it fails the call.
void DosCriticalInterrupt(Regs& regs) {
  // The answer goes into AL while AH is kept: 0002h becomes 0003h.
  regs.ax = MakeWord(HighByte(regs.ax), 3);
}

// The smaller of the mode's rows and the display's limit counts, stored less one: 43 rows on a
// display limited to 30 give 29. Call it after changing either value.
void UpdateRowsByte() {
  const uint8_t rows = g_pc.modeRows < g_pc.shownRows ? g_pc.modeRows : g_pc.shownRows;
  g_pc.low[BiosDataArea::Rows] = static_cast<uint8_t>(rows - 1);
}

// Only the first touch records the cursor; later ones must not overwrite it until videoTouched has
// been cleared.
void Touch() {
  if (!g_pc.videoTouched) {
    g_pc.videoTouched = true;
    g_pc.cursorRowBeforeTouch = CursorRow();
    g_pc.cursorColumnBeforeTouch = CursorColumn();
  }
}

// The mask keeps the slot within the eight pages: page 9 lands on page 1, at 0452h. Byte 0 is the
// column, byte 1 the row.
uint8_t* CursorSlot(uint8_t page) {
  return &g_pc.low[BiosDataArea::CursorPositions + 2 * (page & 7)];
}

// Blanks or scrolls up the window (top, left) to (bottom, right) of the shown
// segment by `lines` (0: blank it all), filling with the attribute.
void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  if (right > 79) right = 79;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // For rows 5 to 10, a count of 0 becomes 6; row 5 then looks for its source at row 11, below the
  // window, so the whole window is blanked.
  if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
  // Offset of the shown segment within the video array: B800h gives B8000h - B0000h = 8000h.
  const uint32_t base = static_cast<uint32_t>(VideoSegment()) * 16 - VideoBase;
  Touch();
  // Going downwards is needed because the source lies below the target: each row is read before it
  // is overwritten.
  for (int row = top; row <= bottom; ++row) {
    const int from = row + lines;
    for (int column = left; column <= right; ++column) {
      const uint32_t to = base + static_cast<uint32_t>(row * 160 + column * 2);
      // The window's rows are not limited to the mode's, so cells beyond the end of the array are
      // skipped.
      if (to + 1 >= VideoBytes) continue;
      uint8_t ch = ' ', attr = attribute;
      if (from <= bottom) {
        const uint32_t src = base + static_cast<uint32_t>(from * 160 + column * 2);
        if (src + 1 < VideoBytes) {
          ch = g_pc.video[src];
          attr = g_pc.video[src + 1];
        }
      }
      g_pc.video[to] = ch;
      g_pc.video[to + 1] = attr;
    }
  }
}

// Changes the row count but no cell. It still calls Touch, so that the machine notices the new
// layout.
void LoadFont(uint8_t request) {
  g_pc.fontLoads.push_back(request);
  Touch();
  // Request 12h on an adapter with 43 rows makes the rows byte 42, unless the display shows fewer;
  // the other requests return to 25.
  g_pc.modeRows = request == 0x12 ? g_pc.adapter.rows8x8 : 25;
  UpdateRowsByte();
}

// Cell statistics: which accesses were preceded by a retrace wait, and which by
// the two-phase wait with interrupts disabled.
void NoteCellAccess() {
  // The two flags come from reads of port 3DAh and are used up by one access, so the next cell
  // needs a wait of its own to count as waited for.
  ++g_pc.videoCellAccesses;
  if (!g_pc.retraceSeenSinceCell) ++g_pc.videoCellsWithoutRetrace;
  if (g_pc.notRetraceSeen && g_pc.retraceSeenSinceCell && !g_pc.interruptsEnabled) {
    ++g_pc.cellsWithTwoPhaseWait;
  }
  g_pc.retraceSeenSinceCell = false;
  g_pc.notRetraceSeen = false;
}

}  // namespace

Adapter AdapterFor(int code) {
  // One row a combination: the controller, whether an EGA-class BIOS answers and
  // with what, whether the display combination service answers and with what,
  // whether port 3BAh shows a Hercules card's sync, and the rows the 8x8 set
  // gives. Port 3DAh shows the retrace on every colour card; only a CGA-class
  // one (no EGA-class BIOS) makes the program wait for it.
  struct Row {
    bool mono, ega;
    uint8_t egaMode, switches;
    bool combination;
    uint8_t display;
    bool hercules;
    uint8_t rows8x8;
  };
  static constexpr Row Rows[12] = {
      {false, false, 0, 0x00, false, 0x00, false, 25},  // 0: unknown, as a plain colour card
      {true, false, 0, 0x00, false, 0x00, false, 25},   // 1: MDA
      {true, false, 0, 0x00, false, 0x00, true, 25},    // 2: Hercules
      {false, false, 0, 0x00, false, 0x00, false, 25},  // 3: CGA
      {true, true, 1, 0x0B, false, 0x00, false, 43},    // 4: EGA, monochrome mode
      {false, true, 0, 0x09, false, 0x00, false, 43},   // 5: EGA, enhanced display
      {true, true, 1, 0x09, true, 0x07, false, 50},     // 6: VGA, monochrome controller
      {false, true, 0, 0x09, true, 0x08, false, 50},    // 7: VGA, colour display
      {false, false, 0, 0x00, true, 0x0B, false, 25},   // 8: MCGA, monochrome display
      {false, false, 0, 0x00, true, 0x0C, false, 25},   // 9: MCGA, colour display
      {false, true, 0, 0x07, false, 0x00, false, 25},   // 10: EGA, normal colour display
      {false, true, 0, 0x09, true, 0x07, false, 50},    // 11: VGA, monochrome display
  };
  // Codes outside 1 to 11 take row 0 rather than reading past the table.
  const Row& row = Rows[code >= 1 && code <= 11 ? code : 0];
  Adapter a;
  a.equipment = row.mono ? 0x0030 : 0x0020;
  a.crtc = row.mono ? BiosDataArea::MonochromeCrtc : BiosDataArea::ColourCrtc;
  a.egaBios = row.ega;
  a.egaMode = row.egaMode;
  a.egaSwitches = row.switches;
  a.combination = row.combination;
  a.activeDisplay = row.display;
  a.hercules = row.hercules;
  a.rows8x8 = row.rows8x8;
  return a;
}

// Returns g_pc to its defaults, including keyboardIdle and shownRows, so a machine must set its
// callback and row limit after this call. The adapter passed in must not be g_pc's own, because
// g_pc is rebuilt before the copy.
void Reset(const Adapter& adapter) {
  for (uint32_t block = 1; block < 65536; ++block) {
    std::free(g_memoryBlocks[block].bytes);
    g_memoryBlocks[block] = {};
  }
  // Addresses given out earlier stop resolving in Chain; numbering starts again at 1000:0100.
  g_handlers.clear();
  // Destroying first releases the fontLoads vector, and building in place keeps g_pc at the same
  // address without a second large Pc as a temporary.
  g_pc.~Pc();
  new (&g_pc) Pc();
  g_pc.adapter = adapter;
  g_freeUnits = 0xFFFFFFFFu;
  g_memoryChainDamaged = false;
  SetVector(Vector::Keyboard, BiosKeyboardHandler);
  SetVector(Vector::CtrlBreak, BiosBreakHandler);
  SetVector(Vector::CriticalError, DosCriticalHandler);
  // Together the two bytes form the controller's port, 03B4h or 03D4h.
  g_pc.low[BiosDataArea::CrtcPort] = adapter.crtc;
  g_pc.low[BiosDataArea::CrtcPort + 1] = 0x03;
  UpdateRowsByte();
}

uint8_t CursorRow() {
  return CursorSlot(g_pc.low[BiosDataArea::ActivePage])[1];
}
uint8_t CursorColumn() {
  return CursorSlot(g_pc.low[BiosDataArea::ActivePage])[0];
}
void SetShownRows(int rows) {
  // The lower bound of 1 keeps the stored rows - 1 from wrapping to 255; 300 is cut to 255.
  g_pc.shownRows = static_cast<uint8_t>(rows < 1 ? 1 : rows < 255 ? rows : 255);
  UpdateRowsByte();
}

uint16_t VideoSegment() {
  return (g_pc.adapter.equipment & 0x30) == 0x30 ? MonochromeSegment : ColourSegment;
}

// The attribute is the high byte, the character the low one. Only the end of video memory is
// checked, so column 80 reads column 0 of the next row.
uint16_t Cell(int row, int column) {
  const uint32_t at = static_cast<uint32_t>(VideoSegment()) * 16 - VideoBase +
                      static_cast<uint32_t>(row * 160 + column * 2);
  if (at + 1 >= VideoBytes) return 0;
  return MakeWord(g_pc.video[at + 1], g_pc.video[at]);
}

// Follows modeRows, not the display's limit, so the result can hold more rows than can be shown.
void ScreenCells(std::vector<uint16_t>& cells) {
  cells.resize(static_cast<size_t>(g_pc.modeRows) * 80);
  for (int row = 0; row < g_pc.modeRows; ++row) {
    for (int column = 0; column < 80; ++column) cells[row * 80 + column] = Cell(row, column);
  }
}

void PressKey(const Keystroke& key) {
  uint8_t& flags = g_pc.low[BiosDataArea::KeyboardFlags];
  const uint8_t before = flags;
  // The Ctrl flag and pending must be in place before the first interrupt, as the handler may look
  // at both.
  flags = key.ctrl ? (flags | BiosDataArea::CtrlHeld)
                   : static_cast<uint8_t>(flags & ~BiosDataArea::CtrlHeld);
  g_pc.pending = key;
  Regs regs;
  g_pc.port60 = key.makeCode;
  RaiseInterrupt(Vector::Keyboard, regs);
  // A make code of 1Eh is released as 9Eh. The second interrupt lets a program's handler see the
  // key go up.
  g_pc.port60 = static_cast<uint8_t>(key.makeCode | 0x80);  // the release
  RaiseInterrupt(Vector::Keyboard, regs);
  g_pc.pending = {};
  // Puts back the whole byte, so changes that a handler made to the flags during the press are
  // lost.
  flags = before;
}

void RaiseInterrupt(uint8_t number, Regs& regs) {
  Chain(GetVector(number), regs);
}

// One slot stays empty, because equal head and tail mean no key: the sixteen slots hold fifteen
// keys. With head 0, tail 15 is full.
bool KeyBufferFull() {
  return (g_pc.keyTail + 1) % 16 == g_pc.keyHead;
}

bool BufferKey(uint8_t ascii, uint8_t scan) {
  if (KeyBufferFull()) return false;  // the BIOS would beep
  g_pc.keyBuffer[g_pc.keyTail] = MakeWord(scan, ascii);
  g_pc.keyTail = static_cast<uint8_t>((g_pc.keyTail + 1) % 16);
  return true;
}

bool KeyWaiting() {
  return g_pc.keyHead != g_pc.keyTail;
}

// Gives 0 both for a free handle and for a granted block of zero units.
uint32_t BlockSize(uint16_t block) {
  return g_memoryBlocks[block].size;
}

// The handler's answer stays in the local registers and is not passed back.
void CriticalError() {
  Regs regs;
  regs.ax = 0x0002;  // a read error on drive C:
  RaiseInterrupt(Vector::CriticalError, regs);
}

// Counts pointers rather than sizes, so blocks of zero units are included.
uint32_t BlocksInUse() {
  uint32_t count = 0;
  for (uint32_t block = 1; block < 65536; ++block) count += g_memoryBlocks[block].bytes != nullptr;
  return count;
}

// Picks the service by AH and answers by overwriting registers. A service that the adapter lacks
// changes none, which is how a caller can tell that it is absent.
void Video(Regs& regs) {
  ++g_pc.videoBiosCalls;
  const uint8_t function = HighByte(regs.ax);
  const uint8_t al = LowByte(regs.ax);
  switch (function) {
    case 0x02: {  // set cursor position
      // BH names the page, DH the row and DL the column. Moving the cursor is not a touch of video
      // memory.
      uint8_t* slot = CursorSlot(HighByte(regs.bx));
      slot[0] = LowByte(regs.dx);
      slot[1] = HighByte(regs.dx);
      break;
    }
    case 0x03: {  // read cursor position
      const uint8_t* slot = CursorSlot(HighByte(regs.bx));
      regs.dx = MakeWord(slot[1], slot[0]);
      // The cursor's shape is not modelled, so the answer is constant.
      regs.cx = 0x0607;
      break;
    }
    case 0x06:
      ScrollUp(al, HighByte(regs.bx), HighByte(regs.cx), LowByte(regs.cx), HighByte(regs.dx),
               LowByte(regs.dx));
      break;
    case 0x0F: {  // video mode, columns and active page
      const bool mono = g_pc.adapter.crtc == BiosDataArea::MonochromeCrtc;
      // AH holds the columns and AL the mode: 5007h for monochrome, 5003h for colour. BL is kept
      // below.
      regs.ax = MakeWord(80, mono ? 7 : 3);
      regs.bx = MakeWord(g_pc.low[BiosDataArea::ActivePage], LowByte(regs.bx));
      break;
    }
    case 0x11:
      if (g_pc.adapter.egaBios && (al == 0x11 || al == 0x12 || al == 0x14)) LoadFont(al);
      break;
    case 0x12:
      // BL still holding 10h afterwards tells the caller that no EGA-class BIOS answered; an
      // answer replaces it with 3.
      if (LowByte(regs.bx) == 0x10 && g_pc.adapter.egaBios) {
        regs.bx = MakeWord(g_pc.adapter.egaMode, 3);
        regs.cx = g_pc.adapter.egaSwitches;
      }
      break;
    case 0x1A:
      if (al == 0x00 && g_pc.adapter.combination) {
        // AL = 1Ah marks the service as present, so AX goes from 1A00h to 1A1Ah.
        regs.ax = MakeWord(HighByte(regs.ax), 0x1A);
        regs.bx = g_pc.adapter.activeDisplay;
      }
      break;
    default:
      break;  // an unknown request leaves the registers as they were
  }
}

uint16_t Equipment() {
  ++g_pc.equipmentCalls;
  return g_pc.adapter.equipment;
}

// AH = 1 looks at the next key and leaves it in the ring, with ZF set when there is none; AH = 0
// takes it out, waiting if it must.
void Keyboard(Regs& regs) {
  ++g_pc.keyboardBiosCalls;
  const uint8_t function = HighByte(regs.ax);
  if (function == 0x01) {
    // Polling gives the callback one chance to deliver a key and then answers, so this request
    // does not wait.
    if (!KeyWaiting() && g_pc.keyboardIdle) g_pc.keyboardIdle();
    regs.zf = !KeyWaiting();
    if (!regs.zf) regs.ax = g_pc.keyBuffer[g_pc.keyHead];
  } else if (function == 0x00) {
    while (!KeyWaiting() && g_pc.keyboardIdle) g_pc.keyboardIdle();
    if (!KeyWaiting()) {
      regs.ax = 0;
      return;
    }
    regs.ax = g_pc.keyBuffer[g_pc.keyHead];
    g_pc.keyHead = static_cast<uint8_t>((g_pc.keyHead + 1) % 16);
  }
}

uint8_t Peek(uint16_t segment, uint16_t offset) {
  const uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
  if (linear < LowMemoryBytes) return g_pc.low[linear];
  if (linear >= VideoBase && linear < VideoBase + VideoBytes) {
    // Characters lie at even addresses, so counting only those makes a character and its attribute
    // one access.
    if ((linear & 1) == 0) NoteCellAccess();
    return g_pc.video[linear - VideoBase];
  }
  // Addresses that the model does not hold read as FFh; Poke ignores writes to them.
  return 0xFF;
}

void Poke(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
  if (linear < LowMemoryBytes) {
    g_pc.low[linear] = value;
  } else if (linear >= VideoBase && linear < VideoBase + VideoBytes) {
    if ((linear & 1) == 0) NoteCellAccess();
    uint8_t& cell = g_pc.video[linear - VideoBase];
    // Writing the value already there counts as an access but not as a touch, so rewriting an
    // unchanged screen reports nothing.
    if (cell != value) {
      Touch();
      cell = value;
    }
  }
}

uint8_t In(uint16_t port) {
  switch (port) {
    case Port::KeyboardData:
      return g_pc.port60;
    case Port::KeyboardControl:
      return g_pc.port61;
    case Port::MonochromeStatus: {
      ++g_pc.portReads3BA;
      const uint32_t n = g_pc.statusReads++;
      // The bit changes every 64 status reads: reads 0 to 63 give 00h, 64 to 127 give 80h. Reads
      // of port 3DAh advance the same counter.
      return g_pc.adapter.hercules && (n / 64) % 2 == 1 ? 0x80 : 0x00;
    }
    case Port::ColourStatus: {
      ++g_pc.portReads3DA;
      const uint32_t n = g_pc.statusReads++;
      // Two reads outside the retrace are followed by one inside it, so a loop waiting for either
      // state ends within a few reads.
      const bool retrace = n % 3 == 2;
      if (retrace) {
        g_pc.retraceSeenSinceCell = true;
      } else if (!g_pc.retraceSeenSinceCell) {
        g_pc.notRetraceSeen = true;
      }
      return retrace ? 0x09 : 0x00;
    }
    default:
      return 0xFF;
  }
}

void Out(uint16_t port, uint8_t value) {
  if (port == Port::KeyboardControl) g_pc.port61 = value;
  if (port == Port::PicCommand && value == 0x20) ++g_pc.eoiWrites;
}

// Registers a handler once and gives the same address on later calls, so addresses can be
// compared.
FarAddress AddressOf(InterruptHandler handler) {
  for (const auto& [address, known] : g_handlers) {
    if (known == handler) return address;
  }
  const FarAddress address =
      Far(ProgramSegment, static_cast<uint16_t>(0x0100 + 16 * g_handlers.size()));
  g_handlers.emplace_back(address, handler);
  return address;
}

// Built-in handlers are matched before registered ones. An address that matches neither does
// nothing and leaves the registers unchanged.
void Chain(FarAddress address, Regs& regs) {
  switch (address) {
    case BiosKeyboardHandler:
      BiosKeyboardInterrupt(regs);
      return;
    case BiosBreakHandler:
      BiosBreakInterrupt(regs);
      return;
    case DosCriticalHandler:
      DosCriticalInterrupt(regs);
      return;
    default:
      break;
  }
  for (const auto& [known, handler] : g_handlers) {
    if (known == address) {
      handler(regs);
      // Leaving at once matters: the handler may have registered another, which can move the list
      // under this loop.
      return;
    }
  }
}

// Returns 0 with the handle in blockOrLargest, or an error code: 7 for a damaged chain, 8 for too
// little memory, when blockOrLargest holds the largest request that could succeed, or 0.
uint16_t Allocate(uint16_t units, uint16_t& blockOrLargest) {
  if (g_memoryChainDamaged) {
    blockOrLargest = 0;
    return 7;
  }
  // Conventional memory never holds 65,535 free units, so a request for that many
  // (what a count beyond one request's reach is asked as) always fails.
  const uint32_t largest = g_freeUnits < 0xFFFE ? g_freeUnits : 0xFFFE;
  if (units > largest) {
    blockOrLargest = static_cast<uint16_t>(largest);
    return 8;
  }
  // The lowest free handle is taken, so a freed handle is soon given out again and an old copy of
  // it may name a new block.
  for (uint32_t block = 1; block < 65536; ++block) {
    MemoryBlock& b = g_memoryBlocks[block];
    if (b.bytes != nullptr) continue;
    const uint32_t bytes = static_cast<uint32_t>(units) * 16;
    // The bytes start as zero. Asking for at least one keeps the pointer of a zero-unit block
    // non-null, which marks the handle as taken.
    b.bytes = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    if (b.bytes == nullptr) {
      blockOrLargest = 0;
      return 8;
    }
    b.size = bytes;
    if (g_freeUnits != 0xFFFFFFFFu) g_freeUnits -= units;
    blockOrLargest = static_cast<uint16_t>(block);
    return 0;
  }
  blockOrLargest = 0;
  return 8;
}

uint16_t Free(uint16_t block) {
  MemoryBlock& b = g_memoryBlocks[block];
  if (block == 0 || b.bytes == nullptr) return 9;  // invalid memory block address
  // The size is a multiple of 16, so this gives back exactly the units granted; it must be read
  // before the entry is cleared.
  if (g_freeUnits != 0xFFFFFFFFu) g_freeUnits += b.size / 16;
  std::free(b.bytes);
  b = {};
  return 0;
}

uint8_t PeekBlock(uint16_t block, uint32_t position) {
  const MemoryBlock& b = g_memoryBlocks[block];
  // A free handle has size 0, so this check also keeps its null pointer from being read.
  return position < b.size ? b.bytes[position] : 26;
}

void PokeBlock(uint16_t block, uint32_t position, uint8_t value) {
  MemoryBlock& b = g_memoryBlocks[block];
  if (position < b.size) b.bytes[position] = value;
}

// Gives direct access from position to the block's end, with the length in available. The pointer
// is valid until the block is freed or Reset runs.
uint8_t* BlockBytes(uint16_t block, uint32_t position, uint32_t& available) {
  MemoryBlock& b = g_memoryBlocks[block];
  if (position >= b.size) {
    available = 0;
    return nullptr;
  }
  available = b.size - position;
  return b.bytes + position;
}

// Finds the nearest byte equal to a or b, not looking at position itself. A hit moves position
// there; a miss sets it to the block's size going forwards, or FFFFFFFFh going backwards.
bool FindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b, bool forwards) {
  const MemoryBlock& m = g_memoryBlocks[block];
  const uint8_t* bytes = m.bytes;
  if (!forwards) {
    // Backwards scans pass at most a page of lines: a plain loop will do.
    uint32_t p = position;
    // From position 3 this looks at 2, 1 and 0; from 0 it looks at nothing. Places past the
    // block's end are passed over.
    while (p-- > 0) {
      if (p < m.size && (bytes[p] == a || bytes[p] == b)) {
        position = p;
        return true;
      }
    }
    position = 0xFFFFFFFFu;
    return false;
  }
  uint32_t p = position + 1;
  // Also catches FFFFFFFFh, for which p has wrapped to 0.
  if (position >= m.size) {
    position = m.size;
    return false;
  }
#if defined(__SSE2__)
  // Sixteen bytes at a time: the count of a file's lines reads every byte.
  const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
  const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
  // Loads only where sixteen whole bytes remain, so nothing past the block is read; the plain loop
  // below takes the rest.
  while (p + 16 <= m.size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, wantA), _mm_cmpeq_epi8(chunk, wantB)));
    if (hits != 0) {
      // Bit n of the mask stands for byte p + n, so the lowest set bit is the nearest match: a
      // mask of 0048h gives p + 3.
      position = p + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(hits)));
      return true;
    }
    p += 16;
  }
#endif
  for (; p < m.size; ++p) {
    if (bytes[p] == a || bytes[p] == b) {
      position = p;
      return true;
    }
  }
  position = m.size;
  return false;
}

}  // namespace pc
