// What the terminal type in TERM can do. Whether it can show the screen at all:
// SKIM moves the cursor to every cell it paints, so a type without cursor
// addressing would print the escape sequences as text. And what the painter
// may send it: each erase, scroll and shift only where the type's entry has
// it, the colours it has, the alternate screen and the cursor's hiding.
#pragma once

#include <string>

#include "platform/host/terminal/terminal_painter.h"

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

// What the environment says beside the entry: each null where unset.
struct TerminalEnvironment {
  const char* term = nullptr;       // TERM
  const char* colorTerm = nullptr;  // COLORTERM: "truecolor" or "24bit" for 24-bit colour
  const char* palette = nullptr;    // SKIM_PALETTE: "terminal" keeps the terminal's own colours
  bool multiplexer = false;         // TMUX or STY set: tmux or GNU screen between skim and the terminal
  bool gnuScreen = false;           // STY set
};
// The environment of this process.
TerminalEnvironment ProcessTerminalEnvironment();

// What the painter may send a terminal of the entry `compiledEntry` (empty:
// none found, and the painter sends what every terminal emulator in use takes).
term::Abilities AbilitiesOf(const std::string& compiledEntry, const TerminalEnvironment& env);
// The same for the entry of env.term, looked up as TerminalUnfit looks it up.
term::Abilities TerminalAbilities(const TerminalEnvironment& env);

// TERM's entry read once: why the terminal cannot show the screen (empty when
// it can), and what it can do.
struct TerminalType {
  std::string unfit;
  term::Abilities abilities;
};
TerminalType ReadTerminalType(const TerminalEnvironment& env);
// TerminalUnfit for the type's compiled entry (empty: none found).
std::string UnfitWith(const char* term, const std::string& compiledEntry);

// Whether the terminal may be a multiplexer that holds an Esc and sends it
// glued to the next key (tmux's escape-time, screen's maptimeout).
bool GluesEscape(const TerminalEnvironment& env);
// Whether the terminal is GNU screen, whose entries claim an alternate screen
// that its default settings do not give: the terminal itself is asked.
bool MayLackAlternateScreen(const TerminalEnvironment& env);

}  // namespace host
