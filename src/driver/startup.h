// Start-up, the command line, and the common exit every run ends through. The
// command line's reading and the run are the program's entry (common/entry.h).
#pragma once

#include "common/entry.h"

extern DisplayOptions g_options;

// What "/M" asks: the adapter's code, and the largest line mode on the adapters
// that have one.
void AskForMaxLines(DisplayOptions& options);
