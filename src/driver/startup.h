// Start-up, the command line, and the common exit every run ends through.
#pragma once

#include <cstdint>

struct DisplayOptions {
  int16_t tabWidth = 8;
  int16_t headingColour = 79;  // bright white on red
  int16_t textColour = 31;     // bright white on blue
  uint16_t maxLines = 0;       // 1: show files in the adapter's largest line mode
  int16_t adapterCode = 0;     // asked only for "/M"
};

// The defaults on a monochrome display: reverse, and light grey on black.
constexpr int16_t MonochromeHeadingColour = 0x70, MonochromeTextColour = 0x07;

extern DisplayOptions g_options;

constexpr uint16_t CommandLineBytes = 127;

// A byte string of the command line: the working line, or a word taken from it.
struct CommandText {
  uint8_t text[CommandLineBytes] = {};
  uint16_t length = 0;
};

enum class Branch { Help, Files };

// From the command tail to the file specification and the branch: builds the
// working command line, takes "/M", "/T:" and "/C:" out of it into the options,
// and splits off the first word.
void ReadCommandLine(const uint8_t* tail, uint16_t tailLength, DisplayOptions& options,
                     CommandText& fileSpec, Branch& branch);

// The whole run, from the first step to the common exit.
void RunSkim();
