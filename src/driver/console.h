// Console output: everything the program writes on DOS standard output.
#pragma once

#include <cstdint>
#include <string_view>

// Bytes written to standard output since the last line end.
extern uint16_t g_consoleColumn;

// Whether a write to standard output has failed or fallen short during the run:
// the run then ends as one that left something undone.
extern bool g_consoleFailed;

// Writes the bytes as they are. A failed write records the DOS code as the
// run-time error number and a short write records 61, in both cases only when no
// number is recorded yet; the caller is not told.
void ConsoleWrite(std::string_view text);
// The text, then carriage return and line feed.
void ConsoleWriteLine(std::string_view text);
// Writes blanks so that the next byte lands in the 1-based column, unless the
// line has already reached it.
void ConsoleTab(uint16_t column);
