// UTF-8 text as the PC's characters: each character of a UTF-8 file, as the
// reader sees one (a base with its marks, a Hangul syllable in jamo, an emoji
// sequence), as the one byte of the file's code page (code_pages.h) that
// shows it best, so that Linux text keeps one cell a character.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/host/text/code_pages.h"

namespace host {

// The byte for a character that the page cannot show in any form: ■ in every page.
constexpr uint8_t NoGlyph = 0xFE;

// What a character that shows nothing becomes: no byte at all.
constexpr int NoByte = -1;

// Whether the character starting with these two bytes may belong to the one
// before it (`second` is 0 at the end of a text): a combining mark, a
// variation selector, a Hangul vowel or final, an emoji modifier or a regional
// indicator; the zero-width joiner is asked apart (IsJoiner). It is asked of
// every character beyond ASCII, so it is one look in a table and no branch:
// for each lead byte, the second bytes (by their low six bits) with which the
// character may be one, made from utf8proc's data when the program is built
// (make_mark_table.cpp). A two-byte character is known exactly, so that
// Cyrillic, Greek and Hebrew letters take no second look at what follows
// them; and so do the quotes and dashes, the ideographs and the Hangul
// syllables, whose blocks hold no such character.
inline constexpr uint64_t MarkSeconds[256] = {
#include "mark_seconds.inc"
};

inline bool MayBeMark(uint8_t lead, uint8_t second) {
  return (MarkSeconds[lead] >> (second & 0x3F) & 1) != 0;
}

// Whether every byte beyond ASCII of the 64 at `p` (of valid UTF-8) belongs
// to a two-byte character whose lead byte starts no character that may belong
// to the one before it: no byte of 0CCh, 0CDh (the combining marks), 0D2h
// (the Cyrillic marks), nor of 0D6h and above (Hebrew, Arabic, Syriac,
// Thaana, NKo, whose blocks mix marks with letters, and the longer
// characters). Cyrillic, Greek and accented Latin letters pass. Such a chunk
// needs no look at what follows each character but after its last.
constexpr bool HasPlainLead(uint8_t lead) {
  return lead >= 0xC2 && lead < 0xD6 && lead != 0xCC && lead != 0xCD && lead != 0xD2;
}
static_assert(
    [] {
      for (int lead = 0; lead < 256; ++lead) {
        if (HasPlainLead(static_cast<uint8_t>(lead)) && MarkSeconds[lead] != 0) return false;
      }
      return true;
    }(),
    "a plain lead byte starts a character that may join the one before it");

inline bool OnlyPlainPairsIn64(const uint8_t* p) {
#if defined(__SSE2__)
  // As signed bytes: 0CCh and 0CDh are -52 and -51, 0D2h is -46, 0D6h-0FFh
  // from -42 to -1; ASCII is positive and a continuation below -64.
  __m128i careful = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    careful = _mm_or_si128(careful, _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(-52)),
                                                 _mm_cmpeq_epi8(b, _mm_set1_epi8(-51))));
    careful = _mm_or_si128(careful, _mm_cmpeq_epi8(b, _mm_set1_epi8(-46)));
    careful = _mm_or_si128(careful, _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(-43)),
                                                  _mm_cmplt_epi8(b, _mm_setzero_si128())));
  }
  return _mm_movemask_epi8(careful) == 0;
#else
  for (int i = 0; i < 64; ++i) {
    if (p[i] >= 0xC0 && !HasPlainLead(p[i])) return false;
  }
  return true;
#endif
}

// The code point of a two-byte character starting at each of the 64 bytes at
// `p` (which has one more after them), as if each were a lead byte: for a
// chunk of plain pairs, the characters' code points all at once, where
// reading each from its two bytes costs a character several steps.
inline void PairCodesIn64(const uint8_t* p, uint16_t codes[64]) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const auto code = [&](__m128i a, __m128i b) {
      return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, _mm_set1_epi16(0x1F)), 6),
                          _mm_and_si128(b, _mm_set1_epi16(0x3F)));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i),
                     code(_mm_unpacklo_epi8(first, zero), _mm_unpacklo_epi8(second, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i + 8),
                     code(_mm_unpackhi_epi8(first, zero), _mm_unpackhi_epi8(second, zero)));
  }
#else
  for (int i = 0; i < 64; ++i) {
    codes[i] = static_cast<uint16_t>((p[i] & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu));
  }
#endif
}

// Whether the zero-width joiner (U+200D) starts at `p`, which has at least
// three bytes: it joins emoji into one.
inline bool IsJoiner(const uint8_t* p) {
  return p[0] == 0xE2 && p[1] == 0x80 && p[2] == 0x8D;
}

// The length of the valid UTF-8 sequence at `at` of the `size` bytes, or 0
// where the byte there starts none.
size_t SequenceLength(const uint8_t* text, size_t size, size_t at);

// The characters of a UTF-8 text one by one as bytes of a code page. Every
// ASCII character stays, controls included, and a control byte is never part
// of a character. Each extended grapheme cluster (utf8proc's breaks) becomes
// one byte or none, the nearest glyph the page has:
// - its NFC form as the byte whose glyph it is (20h-7Eh, 80h-FFh: the glyphs of
//   01h-1Fh and 7Fh stand for line ends, tabs and controls, never for text);
// - else its canonical decomposition less its last combining marks (and
//   joiners and selectors), one at a time, each remainder composed again,
//   until the page has it; never an overlay (combining class 1, as in ≠),
//   which changes what the character means;
// - else a glyph with the same compatibility form (µ for μ, a blank for the
//   thin space, A for the fullwidth Ａ), never through a superscript,
//   subscript, fraction, circled or squared form, which change the meaning;
// - else the base of a letter that has no decomposition (l for ł) and the
//   typewriter's quotes, dashes, primes and ellipsis;
// - nothing for what shows nothing (zero-width characters, the soft hyphen,
//   the byte-order mark, variation selectors, combining marks alone);
// - NoGlyph for any other.
// A byte that starts no valid sequence (in a text that is mostly UTF-8) stays
// as it is.
// Each page's byte for each character of two ranges on its own, made when
// the program is built (make_page_answers.cpp), 0 for one that shows nothing:
// the alphabets, every two-byte character, and the punctuation, symbols and
// box drawing. The answers for the rest are learned as characters come.
struct PageAnswers {
  struct Range {
    char32_t first, count;
  };
  static constexpr Range Pairs{0x80, 0x780}, Symbols{0x2000, 0x600};
  static constexpr char32_t Count = Pairs.count + Symbols.count,
                            End = Symbols.first + Symbols.count;
  // For each 128 code points below End, what to take off a code point to
  // find its place among the answers, the pairs' then the symbols', or, for
  // those of neither, a place past them all: a look-up, where choosing
  // between the two ranges is a branch that the compiler makes of any form
  // of it, and a text that mixes letters with punctuation mispredicts.
  struct Offsets {
    char32_t of[End / 128];
  };
  static constexpr Offsets Offset = [] {
    static_assert(Pairs.first % 128 == 0 && Pairs.count % 128 == 0 && Symbols.first % 128 == 0 &&
                  Symbols.count % 128 == 0);
    Offsets offsets{};
    for (char32_t block = 0; block < End / 128; ++block) {
      const char32_t c = block * 128;
      offsets.of[block] = c - Pairs.first < Pairs.count       ? Pairs.first
                          : c - Symbols.first < Symbols.count ? Symbols.first - Pairs.count
                                                              : c - Count;
    }
    return offsets;
  }();
  uint8_t bytes[Count];
};
extern const PageAnswers Answers[codepage::Count];

class Utf8ToPage {
 public:
  explicit Utf8ToPage(int page = 0) : page_(page) {}

  // The byte of the character at `at` of `text` (of `size` bytes), together
  // with what belongs to it, or NoByte; `at` moves past them all.
  int Next(const uint8_t* text, size_t size, size_t& at);
  // The same for the single character `c`, of `length` valid bytes at `text`,
  // with nothing after it that belongs to it. The answers are remembered: a
  // text repeats its few characters beyond ASCII many times over, and
  // utf8proc's decomposition and composition are far dearer than a look-up.
  int Single(const uint8_t* text, size_t length, char32_t c) {
#if !defined(SKIM_MAKING_PAGE_ANSWERS)
    if (c < PageAnswers::End) [[likely]] {
      const char32_t place = c - PageAnswers::Offset.of[c / 128];
      if (place < PageAnswers::Count) [[likely]] {
        return Made(Answers[page_].bytes[place]);
      }
    }
#endif
    if (c < Direct) {
      const int16_t known = direct_[page_][c];
      if (known != 0) return known - Known;
    }
    return Learn(text, length, c);
  }

 private:
  // Those below U+3000 (alphabets, punctuation, box drawing, symbols) by their
  // code point, each answer plus Known and 0 while none is known; the rest in
  // a small table by their hash. An answer depends on the page and the
  // character alone, so the tables are the process's, in memory that starts as
  // zeros: no page of them is touched, and none filled, before a character
  // needs it (filling them for each file would cost every file the whole
  // table, whatever few characters it holds).
  static constexpr char32_t Direct = 0x3000;
  static int Made(uint8_t answer) { return answer != 0 ? answer : NoByte; }
  static constexpr int16_t Known = 2;
  [[gnu::cold, gnu::noinline]] int Learn(const uint8_t* text, size_t length, char32_t c);

  int page_;
  static int16_t direct_[codepage::Count][Direct];
  struct Hashed;
  static Hashed hashed_[codepage::Count];
};

// The byte of a character typed on the terminal (`length` valid bytes at
// `text`), as the same character reads in the page of the file shown, or
// NoByte for one that shows nothing or that the page lacks: ■ never stands
// for a typed character, so that a find never looks for any ■.
int TypedByte(const uint8_t* text, size_t length, char32_t c);

}  // namespace host
