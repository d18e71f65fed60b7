// The program's writes to standard output where it is the terminal, held for a
// moment: the banner and a listing line come as many small writes, and the
// terminal (and whatever reads it) takes one write far sooner than ten. They
// go out, in one write, before anything else reaches the terminal, before any
// wait for a key, and at the end, whatever ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// From now on the bytes of WriteConsole are held (standard output is the terminal).
void HoldConsole();
// Holds the bytes, writing out what was held first where they do not fit. The
// error of a write that failed (0: none); a failure of the held bytes is told
// by the next call.
int WriteConsole(const uint8_t* bytes, size_t count);
// Writes out what is held, with the signals that end the process held (their
// handlers flush it too), so that no byte goes twice.
void FlushConsole();
// The same from a handler of a signal that ends the process. Async-signal-safe.
void FlushConsoleAtEnd();

}  // namespace host
