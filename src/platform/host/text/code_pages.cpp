/*
 * Works out the code pages' tables while the program is compiled. The generated rows in Made feed
 * two paths: Shown, with code page 437's control glyphs put in, becomes Pages and Glyphs, while
 * the upper halves become MadeCoverage, from which the numbering and the lead-byte pairs are
 * derived. A page is known by its index in Numbers, which is also its bit in the coverage sets.
 * What changes at run time is g_loaded and the callback that SetShown calls.
 */
#include "platform/host/text/code_pages.h"

#include <type_traits>

namespace codepage {

namespace {

// As the build made them from the C library's maps (make_code_pages.cpp).
struct MadePage {
  // The generator's initializers fill these fields by position, so their order must match its
  // output.
  uint16_t number;
  uint16_t points[256];
  uint8_t fold[256];
  char32_t forms[256];
};
constexpr MadePage Made[Count] = {
#include "code_page_tables.inc"
};

// Each page as the PC shows it: the C library's glyphs, with the font's own
// for 00h-1Fh and 7Fh (the maps give those bytes as controls).
constexpr std::array<Page, Count> Shown = [] {
  std::array<Page, Count> pages{};
  for (int p = 0; p < Count; ++p) {
    pages[p].number = Made[p].number;
    for (int b = 0; b < 256; ++b) {
      pages[p].points[b] = b < 0x20 || b == 0x7F ? cp437::CodePoints[b] : Made[p].points[b];
    }
  }
  return pages;
}();

template <typename T, T MadePage::*Field>
constexpr std::array<std::array<std::remove_all_extents_t<T>, 256>, Count> Each() {
  std::array<std::array<std::remove_all_extents_t<T>, 256>, Count> tables{};
  for (int p = 0; p < Count; ++p) {
    for (int b = 0; b < 256; ++b) tables[p][b] = (Made[p].*Field)[b];
  }
  return tables;
}

// A row out of place would pair IndexOf's answer with another page's glyphs; a missing row has
// number 0 and fails too.
constexpr bool InOrder() {
  for (int p = 0; p < Count; ++p) {
    if (Made[p].number != Numbers[p]) return false;
  }
  return true;
}
static_assert(InOrder(), "the tables are made in the order of Numbers");

constexpr bool AllCovered() {
  for (int p = 0; p < Count; ++p) {
    for (int b = 0x80; b < 0x100; ++b) {
      // FFFDh marks a byte the map leaves out; being above Covered, it gets no coverage below.
      if (Made[p].points[b] >= Covered && Made[p].points[b] != 0xFFFD) return false;
    }
  }
  return true;
}
static_assert(AllCovered(), "every glyph of the upper halves is below Covered");

// The pages of each character below Covered.
constexpr std::array<uint16_t, Covered> MadeCoverage = [] {
  std::array<uint16_t, Covered> pages{};
  for (int p = 0; p < Count; ++p) {
    for (int b = 0x80; b < 0x100; ++b) {
      const uint16_t c = Made[p].points[b];
      // Sixteen pages just fill the 16 bits: a character of pages 0 and 2 alone gets 1 | 4 = 5.
      if (c < Covered) pages[c] = static_cast<uint16_t>(pages[c] | 1u << p);
    }
  }
  return pages;
}();

struct Numbering {
  std::array<uint16_t, Covered> number{};
  std::array<uint16_t, MostPaged> pages{};
  // Starts at 1, so that number 0 means no page and pages[0] stays 0.
  int count = 1;
};
constexpr Numbering MadeNumbering = [] {
  Numbering n;
  for (char32_t c = 0; c < Covered; ++c) {
    // Stopping at a full table keeps the writes in bounds; the assertion below then fails the
    // build.
    if (MadeCoverage[c] == 0 || n.count == MostPaged) continue;
    n.number[c] = static_cast<uint16_t>(n.count);
    n.pages[n.count++] = MadeCoverage[c];
  }
  return n;
}();
static_assert(MadeNumbering.count < MostPaged, "MostPaged numbers every character of the pages");

struct Pairs {
  std::array<uint16_t, 32> pages{};
  std::array<uint64_t, 32> same{};
};
constexpr Pairs MadePairs = [] {
  Pairs pairs;
  for (unsigned lead = 0; lead < 32; ++lead) {
    // The sets of pages of the lead byte's characters, each with how many
    // have it; the most common set (the first of those as common).
    uint16_t sets[64] = {};
    int times[64] = {};
    int distinct = 0;
    for (unsigned second = 0; second < 64; ++second) {
      // The code point that a two-byte sequence spells: D0h 96h gives lead 16 and second 22, and
      // 16 * 64 + 22 is 0416h.
      const uint16_t pages = MadeCoverage[lead << 6 | second];
      if (pages == 0) continue;
      int k = 0;
      while (k < distinct && sets[k] != pages) ++k;
      if (k == distinct) sets[distinct++] = pages;
      ++times[k];
    }
    int most = 0;
    for (int k = 1; k < distinct; ++k) {
      if (times[k] > times[most]) most = k;
    }
    // Without a set, sets[0] is 0 and would match all 64 characters that have no page.
    if (distinct == 0) continue;
    pairs.pages[lead] = sets[most];
    for (unsigned second = 0; second < 64; ++second) {
      if (MadeCoverage[lead << 6 | second] == sets[most]) pairs.same[lead] |= uint64_t{1} << second;
    }
  }
  return pairs;
}();

}  // namespace

constinit const std::array<uint16_t, Covered> PagedNumber = MadeNumbering.number;
constinit const std::array<uint16_t, MostPaged> PagesOfNumber = MadeNumbering.pages;
constinit const std::array<uint16_t, 32> PairPages = MadePairs.pages;
constinit const std::array<uint64_t, 32> PairsWithPairPages = MadePairs.same;
constinit const std::array<std::array<char32_t, 256>, Count> Forms =
    Each<char32_t[256], &MadePage::forms>();
constinit const std::array<std::array<uint8_t, 256>, Count> Folds =
    Each<uint8_t[256], &MadePage::fold>();

// A page added to Count needs its entry here too, or it stays zeroed without an error.
constinit const Page Pages[Count] = {
    Shown[0], Shown[1], Shown[2],  Shown[3],  Shown[4],  Shown[5],  Shown[6],  Shown[7],
    Shown[8], Shown[9], Shown[10], Shown[11], Shown[12], Shown[13], Shown[14], Shown[15]};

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

// ASCII is answered without the table; anything else is sought in the upper half, where the lowest
// matching byte wins. The page must be a valid index.
int ByteOf(int page, char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  for (int b = 0x80; b < 0x100; ++b) {
    if (Pages[page].points[b] == c) return b;
  }
  return -1;
}

// The page is stored before the callback runs, so a callback reading g_loaded sees the new one.
void SetShown(int page) {
  if (page == g_loaded.shown) return;
  g_loaded.shown = page;
  if (g_shownChanged != nullptr) g_shownChanged(page);
}

}  // namespace codepage
