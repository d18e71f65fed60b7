#include "platform/host/text/code_pages.h"

#include <utf8proc.h>

namespace codepage {

namespace {

constexpr Page Made[Count] = {
#include "code_page_tables.inc"
};

// Each page as the PC shows it: the C library's glyphs, with the font's own
// for 00h-1Fh and 7Fh (the maps give those bytes as controls).
constexpr std::array<Page, Count> Shown = [] {
  std::array<Page, Count> pages{};
  for (int p = 0; p < Count; ++p) {
    pages[p] = Made[p];
    for (int b = 0; b < 256; ++b) {
      if (b < 0x20 || b == 0x7F) pages[p].points[b] = cp437::CodePoints[b];
    }
  }
  return pages;
}();

constexpr bool InOrder() {
  for (int p = 0; p < Count; ++p) {
    if (Made[p].number != Numbers[p]) return false;
  }
  return true;
}
static_assert(InOrder(), "the tables are made in the order of Numbers");

constexpr std::array<uint16_t, Covered> Coverage = [] {
  std::array<uint16_t, Covered> pages{};
  for (int p = 0; p < Count; ++p) {
    for (int b = 0x80; b < 0x100; ++b) {
      const uint16_t c = Made[p].points[b];
      if (c < Covered) pages[c] = static_cast<uint16_t>(pages[c] | 1u << p);
    }
  }
  return pages;
}();

}  // namespace

constinit const Page Pages[Count] = {Shown[0],  Shown[1],  Shown[2],  Shown[3], Shown[4],  Shown[5],
                                     Shown[6],  Shown[7],  Shown[8],  Shown[9], Shown[10], Shown[11],
                                     Shown[12], Shown[13], Shown[14], Shown[15]};

constinit const cp437::GlyphTable Glyphs[Count] = {
    cp437::GlyphTable{Shown[0].points},  cp437::GlyphTable{Shown[1].points},
    cp437::GlyphTable{Shown[2].points},  cp437::GlyphTable{Shown[3].points},
    cp437::GlyphTable{Shown[4].points},  cp437::GlyphTable{Shown[5].points},
    cp437::GlyphTable{Shown[6].points},  cp437::GlyphTable{Shown[7].points},
    cp437::GlyphTable{Shown[8].points},  cp437::GlyphTable{Shown[9].points},
    cp437::GlyphTable{Shown[10].points}, cp437::GlyphTable{Shown[11].points},
    cp437::GlyphTable{Shown[12].points}, cp437::GlyphTable{Shown[13].points},
    cp437::GlyphTable{Shown[14].points}, cp437::GlyphTable{Shown[15].points},
};

Loaded g_loaded;
void (*g_shownChanged)(int page) = nullptr;

int IndexOf(unsigned number) {
  for (int p = 0; p < Count; ++p) {
    if (Numbers[p] == number) return p;
  }
  return -1;
}

int ByteOf(int page, char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  for (int b = 0x80; b < 0x100; ++b) {
    if (Pages[page].points[b] == c) return b;
  }
  return -1;
}

uint16_t PagesWith(char32_t c) {
  return c < Covered ? Coverage[c] : 0;
}

void SetShown(int page) {
  if (page == g_loaded.shown) return;
  g_loaded.shown = page;
  if (g_shownChanged != nullptr) g_shownChanged(page);
}

std::array<uint8_t, 256> CaseFold(int page) {
  std::array<uint8_t, 256> fold{};
  for (int b = 0; b < 256; ++b) {
    fold[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
  }
  const uint16_t* points = Pages[page].points;
  for (int b = 0x80; b < 0x100; ++b) {
    const auto upper = static_cast<char32_t>(utf8proc_toupper(points[b]));
    if (upper == points[b]) continue;
    for (int u = 0x80; u < 0x100; ++u) {
      if (points[u] == upper) fold[b] = static_cast<uint8_t>(u);
    }
  }
  return fold;
}

}  // namespace codepage
