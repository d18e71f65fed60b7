// Facts of the PC and of DOS: interrupt vectors, the BIOS data area, ports,
// segments, the adapter codes, BIOS and DOS function numbers, scan codes, DOS
// error codes and the layout of the directory search record. Each is written here and nowhere else;
// the program, every machine under it and the tests all name them from here.
//
// Freestanding: plain constants, nothing that needs a run-time library.
#pragma once

#include <cstdint>

// Interrupt numbers, and where their vectors stand in the table at 0000:0000.
namespace Vector {
constexpr uint8_t Keyboard = 0x09;
constexpr uint8_t VideoBios = 0x10;
constexpr uint8_t Equipment = 0x11;
constexpr uint8_t KeyboardBios = 0x16;
constexpr uint8_t CtrlBreak = 0x1B;
constexpr uint8_t Dos = 0x21;
constexpr uint8_t CriticalError = 0x24;
constexpr uint16_t TableSegment = 0x0000;
constexpr uint16_t EntryBytes = 4;  // offset word, then segment word
constexpr uint16_t At(uint8_t number) {
  return static_cast<uint16_t>(number * EntryBytes);
}
}  // namespace Vector

// The BIOS data area, addressed from segment 0 as 0000:04xx.
namespace BiosDataArea {
constexpr uint16_t Segment = 0x0000;
constexpr uint16_t KeyboardFlags = 0x0417;
constexpr uint8_t CtrlHeld = 0x04;  // bit 2 of the keyboard flags
// The key buffer: a ring of 16 words (ASCII byte, then scan code) from 041Eh to
// 043Dh, and the words at 041Ah (the next keystroke to read) and 041Ch (where
// the next keystroke goes). The two pointers are offsets in segment 0040h,
// 001Eh to 003Ch; head and tail equal means empty, so 15 keystrokes fit.
constexpr uint16_t KeyBufferHead = 0x041A;
constexpr uint16_t KeyBufferTail = 0x041C;
constexpr uint16_t KeyBufferFirst = 0x001E;   // as a pointer's value
constexpr uint16_t KeyBufferLimit = 0x003E;   // just past the last word
constexpr uint16_t PointerBase = 0x0400;      // a pointer's value plus this: from segment 0
constexpr uint16_t CursorPositions = 0x0450;  // eight pages of (column, row)
constexpr uint16_t ActivePage = 0x0462;
constexpr uint16_t CrtcPort = 0x0463;  // low byte B4h: the monochrome controller
constexpr uint8_t MonochromeCrtc = 0xB4;
constexpr uint8_t ColourCrtc = 0xD4;
constexpr uint16_t Rows = 0x0484;  // rows on screen - 1
constexpr uint16_t End = 0x0500;   // the vector table and the data area end here
}  // namespace BiosDataArea

// The INT 11h equipment word: bits 4 and 5 both set mean an 80 x 25 monochrome start.
namespace Equipment {
constexpr uint16_t InitialVideoBits = 0x0030;
constexpr uint16_t Monochrome80x25 = 0x0030;
constexpr uint16_t Colour80x25 = 0x0020;
}  // namespace Equipment

namespace Port {
constexpr uint16_t PicCommand = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;  // non-specific
constexpr uint16_t KeyboardData = 0x60;
constexpr uint8_t KeyReleased = 0x80;  // bit 7 of a scan code from port 60h
constexpr uint16_t KeyboardControl = 0x61;
constexpr uint8_t KeyboardAcknowledge = 0x80;  // pulsed in port 61h
constexpr uint16_t MonochromeStatus = 0x3BA;
constexpr uint8_t VerticalSync = 0x80;  // bit 7 of 3BAh changes on a Hercules card
constexpr uint16_t ColourStatus = 0x3DA;
constexpr uint8_t InRetrace = 0x01;  // bit 0 of 3DAh
}  // namespace Port

// Where text-mode video memory starts.
namespace VideoSegment {
constexpr uint16_t Monochrome = 0xB000;
constexpr uint16_t Colour = 0xB800;
constexpr uint16_t RowBytes = 160;  // 80 cells of character and attribute
}  // namespace VideoSegment

// INT 10h: function numbers in AH, with their sub-functions.
namespace VideoBios {
constexpr uint8_t SetCursor = 0x02;
constexpr uint8_t ReadCursor = 0x03;
constexpr uint8_t ScrollUp = 0x06;
constexpr uint8_t GetMode = 0x0F;
constexpr uint8_t CharacterGenerator = 0x11;  // AL: which built-in set
constexpr uint8_t Load8x14 = 0x11;
constexpr uint8_t Load8x8 = 0x12;
constexpr uint8_t Load8x16 = 0x14;
constexpr uint8_t AlternateSelect = 0x12;     // with BL = EgaInformation
constexpr uint8_t EgaInformation = 0x10;      // BL comes back changed from an EGA-class BIOS
constexpr uint8_t DisplayCombination = 0x1A;  // AL = 0: read; AL = 1Ah back when present
constexpr uint8_t DisplayCombinationPresent = 0x1A;
constexpr uint8_t ColourMode = 0x00;            // BH of the EGA information
constexpr uint8_t NormalColourSwitches = 0x06;  // CL AND 06h of a 200-line colour display
}  // namespace VideoBios

// The display adapter and monitor, as the program tells them apart and every
// machine names the one it stands for: 1 to 11; 0 means not yet determined.
using AdapterCode = int16_t;
namespace Adapters {
constexpr AdapterCode Monochrome = 1;
constexpr AdapterCode Hercules = 2;
constexpr AdapterCode Cga = 3;
constexpr AdapterCode EgaMonochrome = 4;
constexpr AdapterCode EgaEnhancedColour = 5;
constexpr AdapterCode VgaMonochrome = 6;
constexpr AdapterCode VgaColour = 7;
constexpr AdapterCode McgaMonochrome = 8;
constexpr AdapterCode McgaColour = 9;
constexpr AdapterCode EgaNormalColour = 10;
constexpr AdapterCode VgaMonochromeDisplayColourController = 11;
}  // namespace Adapters

// Active display codes of the display combination service.
namespace Display {
constexpr uint8_t VgaMonochrome = 0x07;
constexpr uint8_t VgaColour = 0x08;
constexpr uint8_t McgaMonochrome = 0x0B;
constexpr uint8_t McgaColour = 0x0C;
}  // namespace Display

// INT 16h, standard functions.
namespace KeyboardBios {
constexpr uint8_t Read = 0x00;
constexpr uint8_t Status = 0x01;  // zero flag set: no key waiting
constexpr uint16_t BufferSlots = 16;
}  // namespace KeyboardBios

// Scan codes of the PC keyboard; each is also the key's make code at port 60h.
namespace Scan {
constexpr uint8_t Escape = 0x01, One = 0x02, Two = 0x03, Equals = 0x0D, Backspace = 0x0E,
                  Tab = 0x0F;
constexpr uint8_t Q = 0x10, Enter = 0x1C, A = 0x1E, X = 0x2D, C = 0x2E, Space = 0x39;
// The letter keys lie in three runs, the keyboard's rows: Q to P, A to L, Z to M.
constexpr uint8_t P = 0x19, L = 0x26, Z = 0x2C, M = 0x32;
// With Alt, the BIOS gives the top row's 1 to 9, 0, - and = codes of their own
// from here on, in the keys' order.
constexpr uint8_t AltOne = 0x78;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                  F8 = 0x42, F9 = 0x43, F10 = 0x44;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                  Down = 0x50, PgDn = 0x51, Insert = 0x52, Delete = 0x53;
// The codes that the BIOS gives, with ASCII 0, for F1 to F10 with Shift, Ctrl
// or Alt (each the first of ten in a row), and for six cursor keys with Ctrl.
constexpr uint8_t ShiftF1 = 0x54, CtrlF1 = 0x5E, AltF1 = 0x68;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74, CtrlEnd = 0x75, CtrlPgDn = 0x76,
                  CtrlHome = 0x77, CtrlPgUp = 0x84;
// The key of each printable character, 32 to 126, on the US keyboard: shifted
// and unshifted characters of one key share its code.
constexpr uint8_t OfPrintable[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};
}  // namespace Scan

// The key codes the program sees: the ASCII byte, or minus the scan code of a
// key whose ASCII byte is 0.
namespace Keys {
constexpr int16_t Enter = 13;
constexpr int16_t Esc = 27;
constexpr int16_t Extended(uint8_t scan) {
  return static_cast<int16_t>(-scan);
}
constexpr int16_t Home = Extended(Scan::Home);
constexpr int16_t Up = Extended(Scan::Up);
constexpr int16_t PgUp = Extended(Scan::PgUp);
constexpr int16_t Left = Extended(Scan::Left);
constexpr int16_t Right = Extended(Scan::Right);
constexpr int16_t End = Extended(Scan::End);
constexpr int16_t Down = Extended(Scan::Down);
constexpr int16_t PgDn = Extended(Scan::PgDn);
}  // namespace Keys

// DOS error codes, as the carry flag's AX gives them.
namespace DosError {
constexpr uint16_t None = 0;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t NoHandleLeft = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t MemoryChainDamaged = 7;
constexpr uint16_t NotEnoughMemory = 8;
constexpr uint16_t InvalidBlock = 9;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t NoMoreFiles = 18;
constexpr uint16_t NotReady = 21;
constexpr uint16_t WriteFault = 29;
constexpr uint16_t ReadFault = 30;
}  // namespace DosError

// DOS memory comes in paragraphs; one request names at most 65,535 of them.
namespace DosMemory {
constexpr uint32_t ParagraphBytes = 16;
constexpr uint16_t MostUnits = 0xFFFF;
}  // namespace DosMemory

// Standard handles.
namespace DosHandle {
constexpr uint16_t StandardOutput = 1;
}

// The 43-byte record of the directory search (find first / find next).
namespace FindField {
constexpr uint16_t Reserved = 0;
constexpr uint16_t ReservedBytes = 21;
constexpr uint16_t Attribute = 21;
constexpr uint16_t Time = 22;
constexpr uint16_t Date = 24;
constexpr uint16_t Size = 26;
constexpr uint16_t Name = 30;
constexpr uint16_t NameBytes = 13;  // 8 + dot + 3 and a NUL
constexpr uint16_t RecordBytes = 43;
}  // namespace FindField

// Directory entry attribute bits.
namespace FileAttribute {
constexpr uint8_t ReadOnly = 0x01;
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t System = 0x04;
constexpr uint8_t Volume = 0x08;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;
}  // namespace FileAttribute

// A DOS path as the full-name service writes it.
namespace DosPath {
constexpr uint16_t Bytes = 128;
constexpr uint16_t CommandTailBytes = 127;
}  // namespace DosPath

// INT 21h: function numbers in AH.
namespace DosFunction {
constexpr uint8_t PrintString = 0x09;  // DS:DX, a text ended by '$'
constexpr uint8_t SetTransferArea = 0x1A;
constexpr uint8_t GetTransferArea = 0x2F;  // ES:BX
constexpr uint8_t GetVersion = 0x30;
constexpr uint8_t Open = 0x3D;
constexpr uint8_t ReadOnlyAccess = 0x00;  // AL of Open: read only, compatibility sharing
constexpr uint8_t Close = 0x3E;
constexpr uint8_t Read = 0x3F;
constexpr uint8_t Write = 0x40;
constexpr uint8_t Allocate = 0x48;
constexpr uint8_t Free = 0x49;
constexpr uint8_t Resize = 0x4A;
constexpr uint8_t Terminate = 0x4C;
constexpr uint8_t FindFirst = 0x4E;
constexpr uint8_t FindNext = 0x4F;
constexpr uint8_t FullName = 0x60;
// BX code page, DX country (FFFFh: the active ones), ES:DI a buffer of CX bytes
constexpr uint8_t CountryInfo = 0x65;
constexpr uint8_t UpperCaseTable = 0x02;  // AL of CountryInfo: ID 02h and a far pointer
}  // namespace DosFunction

// The program prefix that DOS builds at offset 0 of a program's segment.
namespace ProgramPrefix {
constexpr uint16_t MemoryTop = 0x02;    // the segment just past the program's memory
constexpr uint16_t Environment = 0x2C;  // the segment of the environment block, or 0
constexpr uint16_t CommandTail = 0x80;  // the length byte, then the text
constexpr uint16_t Bytes = 0x100;       // a .COM image starts right after it
}  // namespace ProgramPrefix

// Bits of the flags register that tell the processors apart: bits 12 to 15 are
// always set on an 8086 or 80186, bits 12 to 14 always clear on an 80286 in real
// mode; a 386 lets a program change both.
namespace ProcessorFlags {
constexpr uint16_t High8086Bits = 0xF000;
constexpr uint16_t IoplAndNested = 0x7000;
}  // namespace ProcessorFlags

// Text as DOS keeps it.
namespace DosText {
constexpr uint8_t EndOfFile = 26;  // Ctrl-Z, the end-of-file mark
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
// A letter a-z as its capital, every other byte as itself: how a name of the
// environment and the find of a text compare letters of either case alike.
constexpr uint8_t UpperCase(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - ('a' - 'A')) : byte;
}
}  // namespace DosText
