// The program's DOS environment: the block of NAME=value strings that DOS hands
// every program, as SET made them, whose segment the program prefix gives.
#pragma once

namespace dos {

// Whether the variable is set to anything but nothing or "0", as the Linux
// build reads its own environment. Names match in either case (SET writes
// them in capitals).
bool EnvironmentHas(const char* name);

// Whether SKIM_EXACT_DOS is set: the program then reads every file exactly as
// DOS gives it (no line feed read as a line end) and shows exactly the
// screens of SKIM 2.0. Read at the first call, before any file is read; the
// answer holds for the whole run.
bool ExactDos();

}  // namespace dos
