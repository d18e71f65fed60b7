// The program's way in, for the machines that start it: the run itself, and
// the reading of a command tail that the run makes. The reading asks nothing of
// the machine, so a machine may also ask it, before or after the run, what a
// command line means (the Linux host does, for its notes on standard error).
#pragma once

#include <cstdint>

struct DisplayOptions {
  int16_t tabWidth = 8;
  int16_t headingColour = 79;  // bright white on red
  int16_t textColour = 31;     // bright white on blue
  uint16_t maxLines = 0;       // 1: show files in the adapter's largest line mode
  int16_t adapterCode = 0;     // asked only for "/M"
};

constexpr uint16_t CommandLineBytes = 127;

// A byte string of the command line: the working line, or a word taken from it.
struct CommandText {
  uint8_t text[CommandLineBytes] = {};
  uint16_t length = 0;
};

enum class Branch : uint8_t {
  Files,         // one word: the file specification
  HelpNoFile,    // no word at all
  HelpAsked,     // a word that is exactly "/?", anywhere on the line
  HelpForWords,  // a second word
};

struct CommandLine {
  // The tab width and the colours; the line mode and the adapter stay at their
  // defaults, since only the machine can say which adapter it has.
  DisplayOptions options;
  bool maxLinesAsked = false;  // "/M" was taken out of the line
  bool coloursGiven = false;   // and "/C:"
  CommandText fileSpec;        // the first word once the switches are out
  Branch branch = Branch::HelpNoFile;
};

// From the command tail to the file specification and the branch: builds the
// working command line, takes "/M", "/T:" and "/C:" out of it, and splits off
// the first word.
void ReadCommandLine(const uint8_t* tail, uint16_t tailLength, CommandLine& line);

// The whole run, from the first step to the common exit.
void RunSkim();


// How a run ends, as its exit code: DOS's ERRORLEVEL, the Linux exit status.
namespace ExitCode {
constexpr uint8_t Done = 0;         // all that was asked was done, or the help asked for
constexpr uint8_t NothingDone = 1;  // nothing could be done: no file, no path, no run
constexpr uint8_t LeftUndone = 2;   // some of it was left undone
}  // namespace ExitCode
