// The keyboard, the guards against Ctrl-C and Ctrl-Break, the critical-error
// handler, and the DOS version.
#pragma once

#include <cstdint>

// 0: no keystroke; 1 to 255: the ASCII byte; -1 to -255: minus the scan code of a
// key whose ASCII byte is 0.
using KeyCode = int16_t;

namespace Keys {
constexpr KeyCode Enter = 13;
constexpr KeyCode Esc = 27;
constexpr KeyCode Home = -71;
constexpr KeyCode Up = -72;
constexpr KeyCode PgUp = -73;
constexpr KeyCode Left = -75;
constexpr KeyCode Right = -77;
constexpr KeyCode End = -79;
constexpr KeyCode Down = -80;
constexpr KeyCode PgDn = -81;
}  // namespace Keys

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
