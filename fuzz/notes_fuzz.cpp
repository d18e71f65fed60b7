// The notes on standard error on arbitrary bytes: names from the command line
// (the expanded-pattern note and its quoting hint) and any text at all (the
// terminal type, a name in a failure), through the one escaping routine.
//
// What is written must hold no byte that acts on a terminal: no C0 control, no
// DEL, no C1 control as a character and no byte that is not valid UTF-8; text
// that is valid UTF-8 without controls must come out as it went in; and the
// expanded-pattern note must need no escaping at all, so that its hint can be
// typed as it is shown.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "platform/host/process/command_line.h"
#include "platform/host/process/note.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "notes: %s in \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// Whether `text` is valid UTF-8 of no control character (C0, DEL or C1),
// decoded here from the definition rather than by the routine under test.
bool Clean(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t length = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? b : b & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3Fu);
    }
    static const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) return false;
    i += length;
  }
  return true;
}

void Check(std::string_view text) {
  const std::string shown = host::Escaped(text);
  if (!Clean(shown)) Fail("a raw control or invalid byte", shown);
  if (Clean(text) && shown != text) Fail("clean text changed", text);
  if (host::Printable(text) != (shown == text)) Fail("Printable disagrees", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::vector<std::string> names;
  const int count = 2 + in.Byte() % 4;
  for (int i = 0; i < count; ++i) names.push_back(in.Counted(80));
  const std::string rest = in.Rest();
  Check(rest);
  for (const std::string& name : names) Check(name);
  const std::string notice = host::ExpandedPatternNotice(names);
  if (!host::Printable(notice)) Fail("the hint needs escaping", notice);
  return 0;
}
