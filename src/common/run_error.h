// The program-wide run-time error number: 0 while nothing is pending. Whatever
// part of the program meets a failure it cannot report by a result code records
// it here, and the Driver tests it beside each file operation's own result.
#pragma once

#include <cstdint>

extern uint16_t g_runError;

namespace RunError {
constexpr uint16_t AllocationFailed = 7;  // the screen save area could not be had
constexpr uint16_t ShortWrite = 61;       // standard output took fewer bytes than given
constexpr uint16_t CriticalError = 71;    // DOS met a failing device
}  // namespace RunError
