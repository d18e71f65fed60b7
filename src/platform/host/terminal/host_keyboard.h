// Keys typed at the terminal, entering the PC the way a keyboard's would.
#pragma once

#include <string>

#include "platform/host/terminal/terminal.h"

namespace host {

// Makes the terminal's keys the PC's keyboard (none: every wait answers Enter).
// With `escapeGlued` the terminal is a multiplexer that may send an Esc glued
// to the next key (keys::KeyDecoder).
void StartKeyboard(Terminal& terminal, bool escapeGlued);
// Bytes read from the terminal for another purpose (its answer to a question)
// that were keys typed meanwhile: they come before any read later.
void KeepTypedAhead(const std::string& bytes);
// Waits, asleep, until `fd` can take a write without blocking, and answers the
// terminal meanwhile: a resize is taken, Ctrl-Z stops skim, other keys stay
// typed ahead for the program. False when Esc or q was pressed: the write is
// to be given up, since its reader takes nothing.
bool WaitForRoom(int fd);

}  // namespace host
