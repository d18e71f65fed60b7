// Whether the terminal type in TERM can show the screen: SKIM moves the cursor
// to every cell it paints, so a type without cursor addressing would print the
// escape sequences as text.
#pragma once

#include <string>

namespace host {

// Why a terminal of type `term` (TERM's value, or null when it is unset) cannot
// show the screen, as the end of a sentence ("TERM is not set", "TERM=dumb has
// no cursor addressing"); empty when
// it can. The type's compiled terminfo entry is read where one is found, without
// a terminfo library: it has no cursor addressing, or it has. Where none is
// found, the few types known to have none (dumb and its kin, hard-copy and glass
// terminals) are refused and any other is taken to understand ANSI sequences,
// as every terminal emulator in use does.
std::string TerminalUnfit(const char* term);

enum class CursorAddressing { Present, Absent, Unreadable };
// Reads a compiled terminfo entry (the legacy and the 32-bit number formats)
// for its cursor_address string.
CursorAddressing CursorAddressingOf(const std::string& compiledEntry);

}  // namespace host
