// The PC's national code pages: the same 256 cells as code page 437, other
// glyphs in the upper half. DOS showed Cyrillic, Greek, Hebrew or the letters
// of Eastern Europe by loading one of them into the display; the host does
// the same for each file it reads (read_filter.h) and paints its cells
// through the page's glyphs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/host/text/cp437.h"

namespace codepage {

// The pages, in the order a tie between them is settled: 437 first.
constexpr int Count = 16;
constexpr uint16_t Numbers[Count] = {437, 850, 852, 866, 737, 862, 857, 865,
                                     860, 861, 863, 855, 869, 775, 858, 1125};

// The code point of each byte's glyph in a page: 20h-7Eh and 80h-FFh from the C
// library's character maps, made when the program is built; 00h-1Fh and 7Fh
// are code page 437's in every page, as the PC's fonts drew them.
struct Page {
  uint16_t number;
  uint16_t points[256];
};
extern const Page Pages[Count];
extern const cp437::GlyphTable Glyphs[Count];

// The index of page `number`, or -1 for a page that is not one of them.
int IndexOf(unsigned number);

// The byte of page `page` whose glyph is `c` (20h-7Eh, 80h-FFh), or -1.
int ByteOf(int page, char32_t c);

// The characters that some page has as a glyph of its upper half, numbered
// from 1 in the order of their code points, and 0 for every other character
// below Covered (every glyph of every page is below it); and the pages that
// have each, as bits by index. A few hundred characters are in any page, so
// that a count of a text's characters by these numbers is a table small
// enough to clear for each text, where one by code point would be 38 KB.
constexpr char32_t Covered = 0x2600;
constexpr int MostPaged = 512;
extern const std::array<uint16_t, Covered> PagedNumber;
extern const std::array<uint16_t, MostPaged> PagesOfNumber;
// For the two-byte characters of each lead byte (by its low five bits): the
// pages that most of the 64 characters with a page have in common, and as
// bits by their second bytes' low six bits, the characters that have just
// those pages. Most of the letters of an alphabet are in the same pages, so
// that a count of a text's letters by their lead bytes alone is nearly all
// of the count.
extern const std::array<uint16_t, 32> PairPages;
extern const std::array<uint64_t, 32> PairsWithPairPages;

// The page the PC has loaded (437, or SKIM_CODEPAGE's): text read byte for byte
// shows in it, and UTF-8 text is read into it when it is set by the user.
// And the page of the file shown, whose glyphs the painter uses, and whose
// pairs of letters the find takes as one.
struct Loaded {
  int base = 0;
  bool chosenByUser = false;
  int shown = 0;
};
extern Loaded g_loaded;
// Makes `page` the page of the file shown; g_shownChanged, when set, is told
// of a change.
void SetShown(int page);
extern void (*g_shownChanged)(int page);

// Each byte as the find compares it: the capital of a pair of letters within
// 80h-FFh of the page (ü and Ü, ж and Ж; utf8proc's upper case, one small
// letter to a capital), every other byte itself, and ASCII's letters as A-Z.
extern const std::array<std::array<uint8_t, 256>, Count> Folds;
inline const std::array<uint8_t, 256>& CaseFold(int page) {
  return Folds[page];
}

// The compatibility form of each byte's glyph that may stand for another
// character (compat_form.h): µ's is μ, the no-break space's a blank; 0 for
// the controls and where there is none.
extern const std::array<std::array<char32_t, 256>, Count> Forms;

}  // namespace codepage
