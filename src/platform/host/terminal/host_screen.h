// The video memory on the terminal. The main screen belongs to the console; the
// first change the program makes takes the screen (the alternate screen shows
// the video memory), and putting back the console's cells and cursor gives it
// back, so that the console shows again as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_painter.h"

namespace host {

// Starts showing the PC's screen on the terminal (which may be absent), with
// what the terminal can do. With `askAlternate` the terminal is asked once,
// before the screen is first taken, whether it really has the alternate
// screen its entry claims (GNU screen's entries claim one whatever its
// altscreen setting says).
void StartScreen(Terminal& terminal, const term::Abilities& abilities, bool askAlternate);
// The console (standard output on the terminal) was written: its open line is
// noted, since a terminal without an alternate screen shows the picture on the
// main screen, and after it the console's open line is written again.
void ConsoleWrote(const uint8_t* bytes, size_t count);
// After a resize (or a continue, after which the size may be another): the
// terminal's size is read and the BIOS rows byte follows at once, so that the
// program, which looks at it while it waits for a key, can fit its page to the
// rows shown before anything is painted. The next SyncScreen paints it whole.
void TakeTerminalSize();
// Brings the terminal up to date with the video memory: takes the screen, gives
// it back, or paints what changed; after a stop and a continue, takes the
// screen again and paints it whole.
void SyncScreen();
// The next sync paints every cell again, as the screen's cells are: what an
// outside write put on the terminal is gone (Ctrl-L).
void RepaintWhole();
// The program ends holding the screen: its picture stays on the main screen,
// below the old contents pushed into the scrollback, its rows down to the
// cursor's written as lines so that the shell's prompt comes below it.
void LeavePictureOnMainScreen();

}  // namespace host
