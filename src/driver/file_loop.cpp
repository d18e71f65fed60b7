#include "driver/file_loop.h"

#include "common/messages.h"
#include "common/run_error.h"
#include "driver/console.h"
#include "screen/adapter.h"
#include "screen/keyboard_guards.h"
#include "screen/text_screen.h"
#include "textbuf/step_lines.h"
#include "textbuf/text_buffer.h"
#include "viewer/show_file.h"

namespace {

// The console's screen is kept whole, in as many rows as its line mode has:
// up to 50 of 80 cells of 2 bytes.
constexpr uint16_t SavedColumns = 80, MostSavedRows = 50;
constexpr uint16_t SaveAreaBytes = SavedColumns * MostSavedRows * 2;
constexpr uint16_t FirstTextRow = 2;
constexpr uint16_t FullNameBytes = PatternBytes + 13;
constexpr uint16_t SizeWidth = 8;
// The column of a listing line's message, when the size took its 8 characters.
constexpr uint16_t MessageColumn = 30;

// Text being put together from pieces, at most `N` characters.
template <uint16_t N>
struct Builder {
  char text[N];
  uint16_t length = 0;

  void Add(std::string_view piece) {
    for (const char c : piece) {
      if (length < N) text[length++] = c;
    }
  }
  void AddBlanksTo(uint16_t width) {
    while (length < width && length < N) text[length++] = ' ';
  }
  std::string_view View() const { return std::string_view(text, length); }
};

// The decimal text of the number, no sign, no leading blank.
void Decimal(uint32_t value, char (&digits)[10], uint16_t& count) {
  char reversed[10];
  count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (uint16_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
}

// The last `width` characters of `width` blanks followed by the decimal text.
template <uint16_t N>
void AddRightAligned(Builder<N>& out, uint32_t value, uint16_t width, char pad = ' ') {
  char digits[10];
  uint16_t count = 0;
  Decimal(value, digits, count);
  for (uint16_t i = count; i < width; ++i) out.Add(std::string_view(&pad, 1));
  const uint16_t keep = count < width ? count : width;
  out.Add(std::string_view(digits + count - keep, keep));
}

// A size, right-aligned in 8 characters, or in as many as its digits need, so
// that no digit is lost; gives how many characters past the 8 it took.
template <uint16_t N>
uint16_t AddSize(Builder<N>& out, uint32_t size) {
  char digits[10];
  uint16_t count = 0;
  Decimal(size, digits, count);
  const uint16_t width = count > SizeWidth ? count : SizeWidth;
  AddRightAligned(out, size, width);
  return static_cast<uint16_t>(width - SizeWidth);
}

template <uint16_t N>
void AddDecimal(Builder<N>& out, uint32_t value) {
  char digits[10];
  uint16_t count = 0;
  Decimal(value, digits, count);
  out.Add(std::string_view(digits, count));
}

void EndRun(std::string_view message) {
  ConsoleWriteLine("");
  ConsoleWriteLine(message);
}

// How many text rows the page gets: the asked number, or the rows shown less
// the heading's when the screen shows fewer rows than the line mode has (a
// terminal smaller than the mode, which lowers the BIOS rows byte), so that no
// text row is ever out of sight and a page step never skips one. A VGA's
// monochrome controller is taken as 25 rows whatever its mode, which says
// nothing of the rows it shows, so its page stays as asked.
uint16_t TextRowsFor(uint16_t asked, AdapterCode adapter) {
  if (adapter == Adapters::VgaMonochrome) return asked;
  const uint16_t shown = ScreenRows();
  const uint16_t fit = shown > 1 ? static_cast<uint16_t>(shown - 1) : 1;
  return asked < fit ? asked : fit;
}

}  // namespace

void BuildHeading(std::string_view name, uint32_t size, uint16_t date, uint16_t time,
                  uint32_t lineCount, Heading& heading) {
  uint16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  UnpackDateTime(date, time, month, day, year, hour, minute, second);
  Builder<HeadingLength> out;
  out.Add(name);
  out.AddBlanksTo(14);
  AddSize(out, size);
  out.Add(" bytes    ");
  AddRightAligned(out, month, 2);
  out.Add("-");
  AddRightAligned(out, day, 2, '0');
  out.Add("-");
  AddDecimal(out, year);
  AddRightAligned(out, hour, 4);
  out.Add(":");
  AddRightAligned(out, minute, 2, '0');
  out.Add(":");
  AddRightAligned(out, second, 2, '0');
  out.Add("    ");
  AddRightAligned(out, lineCount, 8);
  out.Add(" lines");
  out.AddBlanksTo(HeadingLength);
  for (uint16_t i = 0; i < HeadingLength; ++i) heading.text[i] = out.text[i];
}

namespace {

// Ends the listing line with the message of a file that could not be shown,
// two blanks after " bytes" however wide the size was.
void EndListingLine(std::string_view message, uint16_t sizeWider) {
  ConsoleTab(static_cast<uint16_t>(MessageColumn + sizeWider));
  ConsoleWriteLine(message);
}

// Writes the listing line's name and size, and leaves the line open; gives how
// much wider than its field the size was.
uint16_t StartListingLine(std::string_view name, uint32_t size) {
  ConsoleWrite(name);
  ConsoleTab(14);
  Builder<16> sizeText;
  const uint16_t sizeWider = AddSize(sizeText, size);
  sizeText.Add(" bytes");
  ConsoleWrite(sizeText.View());
  return sizeWider;
}

// Lists one match and shows it: its listing line, its text loaded and counted,
// its heading, and the screen, line mode and cursor kept around the viewer.
// Returns the key that ended the viewer, or 0 when the file was not shown.
KeyCode ShowMatch(const FindRecord& record, std::string_view prefix, BlockHandle saveArea,
                  const DisplayOptions& options) {
  const std::string_view name = RecordName(record);
  const uint32_t size = RecordSize(record);
  const uint16_t sizeWider = StartListingLine(name, size);

  // size + 2 in 32 bits would wrap for a file of 4 GiB - 2 bytes or more and ask
  // for a tiny block; held at the top instead, it can only fail as too large.
  const uint32_t count = size > 0xFFFFFFFFu - 2 ? 0xFFFFFFFFu : size + 2;
  TextBuffer text;
  uint16_t error = 0;
  AllocBlock(count, text.block, error);
  if (error != 0) {
    EndListingLine(Message::FileTooLarge, sizeWider);
    return 0;
  }
  KeyCode lastKey = 0;
  PutBytes(text.block, 0, std::string_view("\x1A", 1));
  Builder<FullNameBytes> fullName;
  fullName.Add(prefix);
  fullName.Add(name);
  fullName.Add(std::string_view("", 1));
  TextPos end = 1;
  LoadFile(fullName.text, text.block, end, size + 1, error);
  if (error != 0 || g_runError != 0) {
    EndListingLine(Message::Error, sizeWider);
  } else {
    PutBytes(text.block, end, std::string_view("\x1A", 1));
    TextPos endOfText = 0;
    uint16_t left = 0xFFFF;
    StepLines(text, endOfText, left, LineEnd, Sentinel, Forwards);
    Heading heading;
    const uint32_t lineCount = 65536u - left;
    BuildHeading(name, size, RecordWord(record, FindField::Date),
                 RecordWord(record, FindField::Time), lineCount, heading);

    // The console's rows (a 43- or 50-line one too) and its cursor, kept.
    const uint16_t consoleRows = ScreenRows();
    const uint16_t keptRows = consoleRows > 25 && consoleRows <= MostSavedRows ? consoleRows : 25;
    const uint16_t keptRow = CursorRow();
    const uint16_t keptColumn = CursorColumn();
    CopyScreenRect(saveArea, 0, 0, 0, SavedColumns, keptRows, 0);
    uint16_t textRows = 24;
    if (options.maxLines != 0) {
      LoadTextFont(0);
      textRows = options.adapterCode == Adapters::EgaEnhancedColour ? 42 : 49;
    }
    textRows = TextRowsFor(textRows, options.adapterCode);
    ClearScreen();
    ShowFile(std::string_view(heading.text, HeadingLength), text, 0, endOfText, lineCount,
             options.tabWidth, options.headingColour, options.textColour, FirstTextRow, textRows,
             lastKey);
    ClearScreen();
    if (options.maxLines != 0) {
      // Back to the line mode in force before: the 8 x 8 font again for 43 or 50 rows.
      const bool egaFont = options.adapterCode == Adapters::EgaEnhancedColour;
      LoadTextFont(keptRows > 25 ? 0 : egaFont ? 1 : 2);
    }
    CopyScreenRect(saveArea, 0, 0, 0, SavedColumns, keptRows, 1);
    SetCursor(keptRow, keptColumn);
    ConsoleWriteLine("");
  }
  FreeBlock(text.block);
  return lastKey;
}

}  // namespace

uint8_t WalkFiles(const CommandText& fileSpec, const DisplayOptions& options) {
  char specText[CommandLineBytes + 4];
  uint16_t specLength = 0;
  for (; specLength < fileSpec.length; ++specLength) {
    specText[specLength] = static_cast<char>(fileSpec.text[specLength]);
  }
  const char last = specLength ? specText[specLength - 1] : 0;
  if (last == ':' || last == '\\') {
    for (const char c : {'*', '.', '*'}) specText[specLength++] = c;
  }
  specText[specLength] = 0;

  char pattern[PatternBytes] = {};
  uint16_t code = 0;
  ResolveSpec(specText, pattern, code);
  if (code != 0 || g_runError != 0) {
    EndRun(Message::PathNotFound);
    return ExitCode::NothingDone;
  }
  uint16_t patternLength = PatternBytes;
  while (patternLength > 0 &&
         (pattern[patternLength - 1] == 0 || pattern[patternLength - 1] == ' ')) {
    --patternLength;
  }
  pattern[patternLength < PatternBytes ? patternLength : PatternBytes - 1] = 0;
  int16_t lastBackslash = 0;
  FindCharBack(std::string_view(pattern, patternLength), patternLength, '\\', lastBackslash);
  const uint16_t prefixLength = lastBackslash > 0 ? static_cast<uint16_t>(lastBackslash) : 0;

  FindRecord record;
  FindFirst(pattern, SearchMask::OrdinaryFiles, record, code);
  if (code != 0 || g_runError != 0) {
    EndRun(Message::FileNotFound);
    return ExitCode::NothingDone;
  }
  ConsoleWriteLine("");
  const BlockHandle saveArea = AllocBytes(SaveAreaBytes);

  uint8_t exitCode = ExitCode::Done;
  for (;;) {
    const KeyCode key =
        ShowMatch(record, std::string_view(pattern, prefixLength), saveArea, options);
    if (key == 0) exitCode = ExitCode::LeftUndone;  // not shown
    if (key == Keys::Esc) break;
    FindNext(record, code);
    if (code != 0 || g_runError != 0) {
      // The search's own end is no failure; anything else cut the walk short.
      if (code != DosError::NoMoreFiles || g_runError != 0) exitCode = ExitCode::LeftUndone;
      break;
    }
  }
  if (saveArea != 0) FreeBytes(saveArea);
  return exitCode;
}
