// The program's console text, held while the terminal is taken, so that what it
// writes between two pictures (the banner, a file's listing line, a message)
// reaches the terminal in one write together with the next picture, not a
// write a piece: each write to a terminal wakes the terminal's reader, and
// the pieces of one listing line come a few microseconds apart.
//
// The text goes out before anything else is written to the terminal or to
// standard error, before every wait for a key, at the end of the run, and from
// the handlers of the signals that stop or end the process; so the order of
// everything on the terminal stays as it was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host::console {

// Holding starts (standard output is the terminal that is taken) or stops;
// what is held when it stops is sent.
void SetHolding(bool holding);
bool Holding();

// Takes the bytes, or says false when they do not fit beside what is held.
bool Hold(const uint8_t* bytes, size_t count);

// Sends what is held to standard output, waiting for the terminal as long as
// it takes; false when a write failed.
bool Send();

// Moves what is held to the end of `out`, for a write of the caller's to the
// same terminal; false when nothing was held.
bool Take(std::string& out);

// The same from a signal handler: async-signal-safe, and it leaves alone text
// that the main flow is sending at that moment.
void SendFromHandler();

}  // namespace host::console
