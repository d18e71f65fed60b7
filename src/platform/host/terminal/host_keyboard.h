// Keys typed at the terminal, entering the PC the way a keyboard's would.
#pragma once

#include "platform/host/terminal/terminal.h"

namespace host {

// Makes the terminal's keys the PC's keyboard (none: every wait answers Enter).
void StartKeyboard(Terminal& terminal);

}  // namespace host
