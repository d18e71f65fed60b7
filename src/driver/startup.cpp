#include "driver/startup.h"

#include <string_view>

#include "common/banner.h"
#include "common/messages.h"
#include "driver/console.h"
#include "driver/file_loop.h"
#include "driver/help_screen.h"
#include "platform/services.h"
#include "screen/adapter.h"
#include "screen/keyboard_guards.h"
#include "screen/text_screen.h"

DisplayOptions g_options;

namespace {

constexpr uint16_t LowestDos = 310;

bool IsBlankOrNul(uint8_t c) {
  return c == ' ' || c == 0;
}
// A plain loop: the program carries no run-time library that memchr would need.
bool Contains(std::string_view set, uint8_t c) {
  for (const char member : set) {
    if (static_cast<uint8_t>(member) == c) return true;
  }
  return false;
}
bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// Drops the leading and trailing blanks and NUL bytes of bytes [from, to) and
// stores what is left as the line.
void SetTrimmed(CommandText& line, const uint8_t* bytes, uint16_t from, uint16_t to) {
  while (to > from && IsBlankOrNul(bytes[to - 1])) --to;
  while (from < to && IsBlankOrNul(bytes[from])) ++from;
  uint8_t copy[CommandLineBytes];
  const uint16_t length = static_cast<uint16_t>(to - from);
  for (uint16_t i = 0; i < length; ++i) copy[i] = bytes[from + i];
  for (uint16_t i = 0; i < length; ++i) line.text[i] = copy[i];
  line.length = length;
}

void BuildWorkingLine(const uint8_t* tail, uint16_t tailLength, CommandText& line) {
  if (tailLength > CommandLineBytes) tailLength = CommandLineBytes;
  uint16_t from = 0;
  while (from < tailLength && (tail[from] == ' ' || tail[from] == '\t')) ++from;
  SetTrimmed(line, tail, from, tailLength);
  for (uint16_t i = 0; i < line.length; ++i) {
    if (line.text[i] >= 'a' && line.text[i] <= 'z')
      line.text[i] = static_cast<uint8_t>(line.text[i] - 32);
  }
}

// Takes the first occurrence of the switch out of the line, together with the run
// of value characters behind it, which goes to `value`. False when it is absent.
bool TakeSwitch(CommandText& line, std::string_view name, std::string_view valueChars,
                CommandText& value) {
  const uint16_t n = static_cast<uint16_t>(name.size());
  for (uint16_t at = 0; at + n <= line.length; ++at) {
    bool same = true;
    for (uint16_t i = 0; i < n && same; ++i)
      same = line.text[at + i] == static_cast<uint8_t>(name[i]);
    if (!same) continue;
    uint16_t end = static_cast<uint16_t>(at + n);
    value.length = 0;
    while (end < line.length && Contains(valueChars, line.text[end])) {
      value.text[value.length++] = line.text[end++];
    }
    uint8_t joined[CommandLineBytes];
    uint16_t length = 0;
    for (uint16_t i = 0; i < at; ++i) joined[length++] = line.text[i];
    for (uint16_t i = end; i < line.length; ++i) joined[length++] = line.text[i];
    SetTrimmed(line, joined, 0, length);
    return true;
  }
  return false;
}

// The decimal value of the digits from `at` on, up to the first other byte,
// modulo 65,536. `at` is left on that byte.
uint16_t ValueOfDigits(const CommandText& run, uint16_t& at) {
  uint16_t value = 0;
  while (at < run.length && IsDigit(run.text[at])) {
    value = static_cast<uint16_t>(value * 10 + (run.text[at] - '0'));
    ++at;
  }
  return value;
}

// Skips blanks and tabs from `at`, then takes the word up to the next blank; `at`
// ends past that blank.
void ReadWord(const CommandText& line, uint16_t& at, CommandText& word) {
  while (at < line.length && (line.text[at] == ' ' || line.text[at] == '\t')) ++at;
  word.length = 0;
  while (at < line.length && line.text[at] != ' ') word.text[word.length++] = line.text[at++];
  if (at < line.length) ++at;
}

// Whether a word of the line is exactly "/?", the question DOS's own commands
// answer with their help: no file can have that name.
bool AsksForHelp(const CommandText& line) {
  uint16_t at = 0;
  CommandText word;
  while (at < line.length) {
    ReadWord(line, at, word);
    if (word.length == 2 && word.text[0] == '/' && word.text[1] == '?') return true;
  }
  return false;
}

// A run that could not write all it wrote to standard output left something
// undone, whatever it said: once a write has failed, the run-time error number
// fails every step after it, so a missing path reported then is no missing path.
void CommonExit(uint8_t exitCode) {
  RemoveCriticalErrorHandler();
  RemoveBreakGuards();
  if (g_consoleFailed) exitCode = ExitCode::LeftUndone;
  DosTerminate(exitCode);
}

// On a monochrome display (text at B000h) the default colours, 4Fh and 1Fh,
// both show as bright on black: the heading would look like the text and a
// find's match, in the heading's colour, would not stand out. There the
// heading is reverse and the text normal, unless the exact screens are asked
// for; "/C:" still sets any colours.
void ChooseDefaultColours(DisplayOptions& options) {
  constexpr int16_t Reverse = 0x70, Normal = 0x07;
  if (!ExactScreens() && FindVideoTarget().segment == VideoSegment::Monochrome) {
    options.headingColour = Reverse;
    options.textColour = Normal;
  }
}

}  // namespace

void AskForMaxLines(DisplayOptions& options) {
  options.adapterCode = DetectAdapter();
  if (options.adapterCode == Adapters::EgaEnhancedColour ||
      options.adapterCode == Adapters::VgaMonochrome ||
      options.adapterCode == Adapters::VgaColour) {
    options.maxLines = 1;
  }
}

void ReadCommandLine(const uint8_t* tail, uint16_t tailLength, CommandLine& line) {
  line = CommandLine{};
  CommandText working;
  BuildWorkingLine(tail, tailLength, working);
  const bool helpAsked = AsksForHelp(working);
  CommandText value;
  line.maxLinesAsked = TakeSwitch(working, "/M", "", value);
  DisplayOptions& options = line.options;
  if (TakeSwitch(working, "/T:", "0123456789", value)) {
    uint16_t at = 0;
    options.tabWidth = static_cast<int16_t>(ValueOfDigits(value, at));
  }
  if (TakeSwitch(working, "/C:", "0123456789,", value)) {
    line.coloursGiven = true;
    // "/C:79" gives a text colour of 0, not the default: the text colour is
    // whatever digits follow the first comma, none here.
    uint16_t at = 0;
    options.headingColour = static_cast<int16_t>(ValueOfDigits(value, at));
    uint16_t textColour = 0;
    if (at < value.length) {
      ++at;  // the first comma
      textColour = ValueOfDigits(value, at);
    }
    options.textColour = static_cast<int16_t>(textColour);
  }
  uint16_t at = 0;
  CommandText second;
  ReadWord(working, at, line.fileSpec);
  ReadWord(working, at, second);
  line.branch = helpAsked                   ? Branch::HelpAsked
                : line.fileSpec.length == 0 ? Branch::HelpNoFile
                : second.length != 0        ? Branch::HelpForWords
                                            : Branch::Files;
}

void RunSkim() {
  InstallBreakGuards();
  InstallCriticalErrorHandler();
  g_options = DisplayOptions{};
  g_consoleFailed = false;
  uint8_t exitCode = ExitCode::Done;
  ConsoleWriteLine("");
  ConsoleWriteLine(Banner);
  ConsoleWriteLine(Notice);
  if (DosVersion() < LowestDos) {
    ConsoleWriteLine("");
    ConsoleWriteLine(Message::OldDos);
    exitCode = ExitCode::NothingDone;
  } else {
    uint8_t tail[CommandLineBytes];
    uint8_t tailLength = 0;
    DosCommandTail(tail, tailLength);
    CommandLine line;
    ReadCommandLine(tail, tailLength, line);
    g_options = line.options;
    if (line.maxLinesAsked) AskForMaxLines(g_options);
    if (!line.coloursGiven) ChooseDefaultColours(g_options);
    if (line.branch == Branch::Files) {
      exitCode = WalkFiles(line.fileSpec, g_options);
    } else {
      ShowHelpScreen();
      // The help is an answer when it was asked for or nothing was named; for
      // a second word it stands in for what could not be done.
      if (line.branch == Branch::HelpForWords) exitCode = ExitCode::NothingDone;
    }
  }
  CommonExit(exitCode);
}
