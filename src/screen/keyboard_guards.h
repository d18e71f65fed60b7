// The keyboard, the guards against Ctrl-C and Ctrl-Break, the critical-error
// handler, and the DOS version.
#pragma once

#include <cstdint>

#include "platform/pc_facts.h"

// 0: no keystroke; 1 to 255: the ASCII byte; -1 to -255: minus the scan code of a
// key whose ASCII byte is 0.
using KeyCode = int16_t;

// The keys the program uses are named in Keys:: (platform/pc_facts.h).

// Reads one keystroke if one is waiting, without waiting.
KeyCode ReadKey();

void InstallBreakGuards();
void RemoveBreakGuards();
// The number of Ctrl-C and Ctrl-Break keystrokes swallowed; the count is 0 after.
uint16_t TakeBreakCount();

void InstallCriticalErrorHandler();
void RemoveCriticalErrorHandler();

// The DOS version as major * 100 + minor.
uint16_t DosVersion();
