// Builds the tables of the PC's code pages from the C library's character maps
// (Debian's locales package has them as /usr/share/i18n/charmaps/*.gz), when
// the program is built:
//
//   make_code_pages OUTPUT NUMBER=CHARMAP.gz...
//
// OUTPUT gets one initializer a page, `{number, {256 code points}}`, in the
// order the pages are named. A byte that a map leaves out gets U+FFFD.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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
    out += "{" + std::string(argv[i], static_cast<size_t>(equals - argv[i])) + ", {";
    for (int b = 0; b < 256; ++b) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%s0x%04X", b % 12 == 0 ? "\n    " : " ", points[b]);
      out += hex;
      out += ',';
    }
    out += "}},\n";
  }
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr || std::fputs(out.c_str(), f) < 0 || std::fclose(f) != 0) return 1;
  return 0;
}
