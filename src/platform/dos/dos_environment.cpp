#include "platform/dos/dos_environment.h"

#include "platform/dos/dos_machine.h"
#include "platform/services.h"

namespace {

// DOS keeps an environment below 32 KB; a block without its ending empty
// string is read no further than that.
constexpr uint16_t MostEnvironmentBytes = 0x8000;

using DosText::UpperCase;

// Whether the string at `at` is `name`=, and where its value starts.
bool NameAt(uint16_t segment, uint16_t at, const char* name, uint16_t& value) {
  for (; *name != 0; ++name, ++at) {
    if (at >= MostEnvironmentBytes) return false;
    if (UpperCase(PeekByte(segment, at)) != UpperCase(static_cast<uint8_t>(*name))) return false;
  }
  if (PeekByte(segment, at) != '=') return false;
  value = static_cast<uint16_t>(at + 1);
  return true;
}

bool g_exactRead = false;
bool g_exact = false;

}  // namespace

namespace dos {

bool EnvironmentHas(const char* name) {
  const uint16_t segment = PeekWord(ProgramSegment(), ProgramPrefix::Environment);
  if (segment == 0) return false;
  uint16_t at = 0;
  while (at < MostEnvironmentBytes && PeekByte(segment, at) != 0) {
    uint16_t value = 0;
    if (NameAt(segment, at, name, value)) {
      const uint8_t first = PeekByte(segment, value);
      return first != 0 && !(first == '0' && PeekByte(segment, static_cast<uint16_t>(value + 1)) == 0);
    }
    while (at < MostEnvironmentBytes && PeekByte(segment, at) != 0) ++at;
    ++at;  // past the string's NUL
  }
  return false;
}

bool ExactDos() {
  if (!g_exactRead) {
    g_exact = EnvironmentHas("SKIM_EXACT_DOS");
    g_exactRead = true;
  }
  return g_exact;
}

}  // namespace dos
