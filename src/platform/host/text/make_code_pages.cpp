// Builds the tables of the PC's code pages from the C library's character maps
// (Debian's locales package has them as /usr/share/i18n/charmaps/*.gz), when
// the program is built:
//
//   make_code_pages OUTPUT NUMBER=CHARMAP.gz...
//
// OUTPUT gets one initializer a page, in the order the pages are named:
// `{number, {256 code points}, {256 bytes}, {256 code points}}`, each byte's
// glyph (U+FFFD where the map leaves the byte out), each byte as the find
// compares it (the capital of a pair of letters within 80h-FFh, utf8proc's
// upper case, one small letter to a capital; ASCII's letters as A-Z), and each
// glyph's compatibility form that may stand for another character
// (compat_form.h; 0 for the controls and where there is none).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/text/compat_form.h"

namespace {

void Append(std::string& out, const char* format, unsigned value, int b) {
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  out += b % 12 == 0 ? "\n    " : " ";
  out += text;
  out += ',';
}

bool ReadMap(const std::string& path, unsigned (&points)[256]) {
  for (unsigned& p : points) p = 0xFFFD;
  const std::string command = "gzip -dc '" + path + "'";
  FILE* in = popen(command.c_str(), "r");
  if (in == nullptr) return false;
  char line[512];
  bool inMap = false;
  int mapped = 0;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    if (std::strncmp(line, "CHARMAP", 7) == 0) inMap = true;
    if (std::strncmp(line, "END CHARMAP", 11) == 0) inMap = false;
    unsigned point = 0, byte = 0;
    // "<U00E9>     /x82         LATIN SMALL LETTER E WITH ACUTE"
    if (inMap && std::sscanf(line, "<U%x> /x%x", &point, &byte) == 2 && byte < 256) {
      points[byte] = point;
      ++mapped;
    }
  }
  return pclose(in) == 0 && mapped > 128;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_code_pages OUTPUT NUMBER=CHARMAP.gz...\n");
    return 2;
  }
  std::string out = "// Made by make_code_pages from the C library's character maps.\n";
  for (int i = 2; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (equals == nullptr) return 2;
    unsigned points[256];
    const std::string path = equals + 1;
    if (!ReadMap(path, points)) {
      std::fprintf(stderr, "make_code_pages: cannot read %s\n", path.c_str());
      return 1;
    }
    out += '{';
    out.append(argv[i], static_cast<size_t>(equals - argv[i]));
    out += ", {";
    for (int b = 0; b < 256; ++b) Append(out, "0x%04X", points[b], b);
    out += "},\n  {";
    // The pairs of letters: a byte joins its capital while the capital is alone.
    uint8_t fold[256], partner[256];
    for (int b = 0; b < 256; ++b) {
      fold[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
      partner[b] = static_cast<uint8_t>(b);
    }
    for (int b = 0x80; b < 0x100; ++b) {
      const auto upper =
          static_cast<unsigned>(utf8proc_toupper(static_cast<utf8proc_int32_t>(points[b])));
      if (upper == points[b]) continue;
      for (int u = 0x80; u < 0x100; ++u) {
        if (points[u] == upper && partner[u] == u && partner[b] == b) {
          fold[b] = static_cast<uint8_t>(u);
          partner[u] = static_cast<uint8_t>(b);
          partner[b] = static_cast<uint8_t>(u);
        }
      }
    }
    for (int b = 0; b < 256; ++b) Append(out, "0x%02X", fold[b], b);
    out += "},\n  {";
    for (int b = 0; b < 256; ++b) {
      const auto point = static_cast<utf8proc_int32_t>(points[b]);
      const bool control = b < 0x20 || b == 0x7F || points[b] == 0xFFFD;
      Append(out, "0x%04X", control ? 0 : static_cast<unsigned>(host::CompatibilityForm(&point, 1)),
             b);
    }
    out += "}},\n";
  }
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr || std::fputs(out.c_str(), f) < 0 || std::fclose(f) != 0) return 1;
  return 0;
}
