// The walk over the matching files: a listing line for each, and each one shown
// under its heading with the screen, line mode and cursor given back afterwards.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/startup.h"
#include "fileset/file_set.h"

constexpr uint16_t HeadingLength = 70;

struct Heading {
  char text[HeadingLength];
};

// The heading of one file: name, size, date, time and line count.
void BuildHeading(std::string_view name, uint32_t size, uint16_t date, uint16_t time,
                  uint32_t lineCount, Heading& heading);

// Gives the run's exit code: nothing done when no file could be searched for,
// left undone when a match could not be shown or the search failed on its way.
uint8_t WalkFiles(const CommandText& fileSpec, const DisplayOptions& options);
