/*
 * Sends text to DOS standard output and counts the bytes DOS took, which ConsoleTab turns into
 * padding. A failure is left in g_consoleFailed and g_runError for later steps to test.
 */
#include "driver/console.h"

#include "common/run_error.h"
#include "platform/services.h"

uint16_t g_consoleColumn = 0;
bool g_consoleFailed = false;

namespace {

void Record(uint16_t error) {
  g_consoleFailed = true;
  if (LowByte(g_runError) == 0) g_runError = error;
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  if (text.empty()) return;  // DOS would take a zero-byte write as "truncate here"
  const uint16_t count = static_cast<uint16_t>(text.size());
  uint16_t written = 0;
  const uint16_t code = DosWrite(DosHandle::StandardOutput,
                                 reinterpret_cast<const uint8_t*>(text.data()), count, written);
  if (code != 0) {
    Record(code);
    return;
  }
  if (written < count) Record(RunError::ShortWrite);
  g_consoleColumn = static_cast<uint16_t>(g_consoleColumn + written);
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
  // ConsoleWrite has just counted the CR and LF as columns, so the reset must follow it.
  g_consoleColumn = 0;
}

void ConsoleTab(uint16_t column) {
  static constexpr char Blanks[] =
      "                                                                ";
  // After a 5-byte name, column 14 needs 14 - 1 - 5 = 8 blanks. Taken once, so failed writes
  // cannot keep the loop going.
  int missing = column - 1 - g_consoleColumn;
  while (missing > 0) {
    const int n = missing < 64 ? missing : 64;
    ConsoleWrite(std::string_view(Blanks, static_cast<size_t>(n)));
    missing -= n;
  }
}
