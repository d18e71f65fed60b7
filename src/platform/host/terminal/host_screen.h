// The video memory on the terminal. The main screen belongs to the console; the
// first change the program makes takes the screen (the alternate screen shows
// the video memory), and putting back the console's cells and cursor gives it
// back, so that the console shows again as it was.
#pragma once

#include "platform/host/terminal/terminal.h"

namespace host {

// Starts showing the PC's screen on the terminal (which may be absent).
void StartScreen(Terminal& terminal);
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
