// Builds, when the program is built, each page's byte for each character of
// the alphabets (U+0080-U+07FF, every two-byte character) and of the
// punctuation, symbols and box drawing (U+2000-U+25FF) on its own, as
// Utf8ToPage finds it through utf8proc (utf8_page.h), so that a text's first
// characters cost a look in a table and not utf8proc's decomposition and the
// first reads of its data:
//
//   make_page_answers OUTPUT
//
// OUTPUT gets one initializer a page, in the order of the pages: the bytes of
// the first range, then those of the second, 0 for a character that shows
// nothing (no character's byte is a control).
#include <cstdio>
#include <string>

#include "platform/host/text/code_pages.h"
#include "platform/host/text/utf8_page.h"

namespace {

// The character's UTF-8 bytes, and how many.
size_t Encode(char32_t c, uint8_t (&bytes)[3]) {
  if (c < 0x800) {
    bytes[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    bytes[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  bytes[0] = static_cast<uint8_t>(0xE0 | c >> 12);
  bytes[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
  bytes[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_page_answers OUTPUT\n");
    return 2;
  }
  std::string out;
  for (int page = 0; page < codepage::Count; ++page) {
    host::Utf8ToPage characters(page);
    out += "    {";
    int n = 0;
    for (const auto& range : {host::PageAnswers::Pairs, host::PageAnswers::Symbols}) {
      for (char32_t c = range.first; c < range.first + range.count; ++c) {
        uint8_t bytes[3];
        const size_t length = Encode(c, bytes);
        const int byte = characters.Single(bytes, length, c);
        if (byte != host::NoByte && byte < 0x20) {
          std::fprintf(stderr, "make_page_answers: U+%04X is a control\n", static_cast<unsigned>(c));
          return 1;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d,", byte == host::NoByte ? 0 : byte);
        out += n++ % 16 == 0 ? "\n     " : " ";
        out += text;
      }
    }
    out += "},\n";
  }
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr || std::fputs(out.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
