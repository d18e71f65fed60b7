// Builds, when the program is built, the table of utf8_page.h's MayBeMark from
// utf8proc's own character data:
//
//   make_mark_table OUTPUT
//
// OUTPUT gets 256 words, one a lead byte: bit k is set where a character whose
// second byte has k as its low six bits may belong to the character before it
// (a combining mark, a Hangul vowel or final, a regional indicator, an emoji
// modifier, a selector). A two-byte character is known exactly; a longer one
// by the 64 (three bytes) or 4,096 (four bytes) code points its first two
// bytes begin. The joiner and the non-joiner (U+200D, U+200C) are left out:
// they share their block with the quotes and dashes, which would then all take
// a second look; the reading asks for the joiner apart, and the non-joiner
// shows nothing on its own as joined.
#include <utf8proc.h>

#include <cstdint>
#include <cstdio>

namespace {

bool Joins(utf8proc_int32_t c) {
  if (c == 0x200C || c == 0x200D) return false;
  switch (utf8proc_get_property(c)->boundclass) {
    case UTF8PROC_BOUNDCLASS_EXTEND:
    case UTF8PROC_BOUNDCLASS_SPACINGMARK:
    case UTF8PROC_BOUNDCLASS_V:
    case UTF8PROC_BOUNDCLASS_T:
    case UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR:
    case UTF8PROC_BOUNDCLASS_E_MODIFIER:
    case UTF8PROC_BOUNDCLASS_ZWJ:
      return true;
    default:
      return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_mark_table OUTPUT\n");
    return 2;
  }
  uint64_t seconds[256] = {};
  for (utf8proc_int32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || !Joins(c)) continue;
    utf8proc_uint8_t b[4] = {};
    utf8proc_encode_char(c, b);
    seconds[b[0]] |= uint64_t{1} << (b[1] & 0x3F);
  }
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) return 1;
  std::fprintf(f, "// Made by make_mark_table from utf8proc's character data.\n");
  for (int lead = 0; lead < 256; ++lead) {
    std::fprintf(f, "0x%016llXull,%s", static_cast<unsigned long long>(seconds[lead]),
                 lead % 4 == 3 ? "\n" : " ");
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
