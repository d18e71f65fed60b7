// The bytes of a read as the program gets them: the snapshot a file is read
// from, taken once at open and bounded, and UTF-8 text as code page 437.
#include "platform/host/text/read_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/text/markup.h"
#include "platform/host/text/page_choice.h"
#include "platform/host/text/page_memory.h"
#include "platform/host/text/utf8_check.h"
#include "platform/host/text/utf8_page.h"
#include "test_support.h"

namespace {

std::string Text(const host::Snapshot& s) {
  return std::string(reinterpret_cast<const char*>(s.Bytes()), s.Size());
}

// A pipe that gives more than the limit, in small writes, ends the snapshot at
// the limit; one that ends first gives all it wrote, whatever the size hint said.
TEST(Snapshot, ReadsAPipeToItsEndOrToTheLimit) {
  signal(SIGPIPE, SIG_IGN);  // the writer outlives the reader that stopped at its limit
  for (const size_t limit : {size_t{5}, size_t{100000}}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      const std::string chunk(1000, 'y');
      for (int i = 0; i < 70; ++i) {
        if (write(fds[1], chunk.data(), chunk.size()) < 0) break;  // the reader has gone
      }
      close(fds[1]);
    });
    host::Snapshot s;
    EXPECT_EQ(s.Take(fds[0], 10, limit), 0);
    close(fds[0]);
    writer.join();
    EXPECT_EQ(s.Size(), std::min<size_t>(limit, 70000)) << limit;
    EXPECT_EQ(Text(s), std::string(s.Size(), 'y'));
  }
}

TEST(Snapshot, AFailingReadKeepsTheBytesBeforeItAndItsError) {
  host::Snapshot s;
  const int fd = open("/proc/self/mem", O_RDONLY);  // reading at offset 0 fails
  ASSERT_GE(fd, 0);
  EXPECT_NE(s.Take(fd, 0, 100), 0);
  close(fd);
  host::FilteredFile file(std::move(s), {}, EIO);
  uint8_t byte = 0;
  size_t got = 1;
  EXPECT_FALSE(file.Read(&byte, 1, got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.Error(), EIO);
}

// The bytes a file gives through both mappings, in reads of `chunk` bytes.
std::string ReadAll(host::FilteredFile& file, size_t chunk) {
  std::string bytes;
  std::vector<uint8_t> buffer(chunk);
  for (size_t got = chunk; got == chunk;) {
    EXPECT_TRUE(file.Read(buffer.data(), chunk, got));
    bytes.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return bytes;
}

constexpr host::ReadMappings All = {.markup = true, .lineFeeds = true, .utf8 = true};

// A text as the program reads it when it is held whole (a pipe, /proc)...
std::string Mapped(const std::string& text, size_t chunk = 32768,
                   host::ReadMappings mappings = All) {
  host::Snapshot s;
  s.Assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  host::FilteredFile file(std::move(s), mappings);
  return ReadAll(file, chunk);
}

// ... and as it reads it from a file.
std::string MappedFromFile(const std::string& text, size_t chunk,
                           host::ReadMappings mappings = All) {
  const int fd = memfd_create("text", 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  host::FilteredFile file(fd, text.size(), mappings);
  return ReadAll(file, chunk);
}

// A text's characters one by one as the bytes of a page, with no line-feed mapping.
std::string InPage(const std::string& text, int page = 0) {
  host::Utf8ToPage characters(page);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const int byte = characters.Next(bytes, text.size(), at);
    if (byte != host::NoByte) out += static_cast<char>(byte);
  }
  return out;
}

TEST(Utf8AsPage, EachCharacterIsOneByteOrNone) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      // the character itself where code page 437 has it, composed or not
      {"Jörg café Ä £ ½ α ─ ░", "J\x94rg caf\x82 \x8E \x9C \xAB \xE0 \xC4 \xB0"},
      {"Jo\u0308rg cafe\u0301", "J\x94rg caf\x82"},
      {"a\u00A0b \u212B",
       "a\xFF"
       "b \x8F"},  // no-break space; the angstrom sign is Å
      // else the letter with its last marks taken off, one at a time
      {"\u01FB a\u030A\u0301 \u00E3 \u0151 x\u0301\u0302", "\x86 \x86 a o x"},
      {"\u1EA1 \u1EBF \u1F00", "a \x88 \xE0"},  // between the alphabets and the symbols
      // never an overlay, which changes the meaning: "a ≠ b" is not "a = b"
      {"a \u2260 b \u2262 \u226E \u226F \u2270 \u2271", "a \xFE b \xFE \xFE \xFE \xFE \xFE"},
      {"=\u0338 <\u20D2 a\u0334 o\u0338\u0301 \u00F8", "\xFE \xFE \xFE \xFE o"},
      // else a glyph of the same compatibility form: µ, blanks, fullwidth forms
      {"\u03BC \u2009|\u3000|\u2007 \uFF21\uFF11", "\xE6  | |  A1"},
      // but never a superscript, subscript, fraction, circled or squared form
      {"10\u00B3 x\u00B2 H\u2082O \u2153 \u2460 \u338F \u2122 \uFB01",
       "10\xFE x\xFD H\xFEO \xFE \xFE \xFE \xFE \xFE"},
      // else the base of a letter with no decomposition; β as the PC's E1h
      {"\u0142\u0141\u0111\u0110\u0127\u0126\u0131\u0167\u0166\u0180\u00D8 \u03B2",
       "lLdDhHitTbO \xE1"},
      // the typewriter's punctuation
      {"\u2018\u2019\u201A\u2032 \u201C\u201D\u201E\u2033", "'''' \"\"\"\""},
      {"\u2010\u2011\u2012\u2013\u2014\u2015\u2212 \u2026", "------- ."},
      // glyphs that 01h-1Fh and 7Fh show are never made: those bytes are controls
      {"\u2192 \u266A \u2022 \u263A \u2302 \u00A7", "\xFE \xFE \xFE \xFE \xFE \xFE"},
      // what shows nothing takes no byte, the byte-order mark included
      {"\uFEFFa\u200Bb\u200Cc\u200Dd\u2060e\u00ADf\uFEFF", "abcdef"},
      {"\u2764\uFE0F a\uFE0E \U000E0100\u0301z", "\xFE a z"},
      // one cell a character as the reader sees one: a Hangul syllable in
      // jamo, a letter with its vowel sign, emoji joined, a flag, a skin tone,
      // a keycap; three regional indicators are a flag and one more
      {"\u1100\u1161|\u1100\uB000|\u0915\u093F|\U0001F468\u200D\U0001F469\u200D\U0001F467|"
       "\U0001F600\u200D\u263A|"
       "\U0001F1E9\U0001F1EA|\U0001F1E9\U0001F1EA\U0001F1EB|\U0001F44D\U0001F3FD|#\uFE0F\u20E3",
       "\xFE|\xFE|\xFE|\xFE|\xFE|\xFE|\xFE\xFE|\xFE|#"},
      // anything else is one cell: Cyrillic, CJK, Hangul, a four-byte emoji,
      // a noncharacter, a format character
      {"Жук 漢字 한 \U0001F600 \uFFFF \u200E", "\xFE\xFE\xFE \xFE\xFE \xFE \xFE \xFE \xFE"},
      // ASCII stays, controls and all, and a control is never part of a
      // character: CR LF is two bytes, a mark after a line end goes alone
      {"\t\x1A\x7F\x01\u00E9\r\n\u0301x", "\t\x1A\x7F\x01\x82\r\nx"},
  };
  for (const auto& c : cases) EXPECT_EQ(InPage(c.text), c.bytes) << c.text;
  // in a page that has them, the letters as themselves
  EXPECT_EQ(InPage("\u00F8 \u03B2 \u0142", codepage::IndexOf(850)), "\x9B \xE1 l");
  EXPECT_EQ(InPage("\u03B2 \u0142", codepage::IndexOf(737)), "\x99 l");
  EXPECT_EQ(InPage("\u0142 \u03B2", codepage::IndexOf(852)), "\x88 \xE1");
  EXPECT_EQ(InPage("\u0416 \u03B2", codepage::IndexOf(866)), "\x86 \xFE");  // 866's E1h is с
  // a file's line feeds are judged on its own bytes: CR, U+200B, LF is two line ends
  EXPECT_EQ(Mapped("\u00E9\r\u200B\nb\n"), "\x82\r\rb\r");
  EXPECT_EQ(Mapped(std::string("\0\u00E9", 3)), std::string("\0\x82", 2));
}

// No mapping drops an overlay (combining class 1) from any character of
// Unicode in any page: each one that has one in its decomposition shows as
// itself or as ■, and so does each letter with each overlay.
TEST(Utf8AsPage, NoCharacterLosesItsOverlay) {
  const auto decomposition = [](const std::string& text, int options) {
    utf8proc_uint8_t* out = nullptr;
    utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                 static_cast<utf8proc_ssize_t>(text.size()), &out,
                 static_cast<utf8proc_option_t>(options | UTF8PROC_DECOMPOSE));
    std::string s(reinterpret_cast<char*>(out));
    free(out);
    return s;
  };
  const auto encode = [](utf8proc_int32_t c) {
    utf8proc_uint8_t b[4];
    return std::string(reinterpret_cast<char*>(b), static_cast<size_t>(utf8proc_encode_char(c, b)));
  };
  std::vector<std::string> texts;
  std::vector<std::string> overlays;
  for (utf8proc_int32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (utf8proc_get_property(c)->combining_class == 1) overlays.push_back(encode(c));
  }
  for (utf8proc_int32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || utf8proc_get_property(c)->decomp_seqindex == UINT16_MAX) {
      continue;
    }
    const std::string nfkd = decomposition(encode(c), UTF8PROC_COMPAT);
    for (const std::string& o : overlays) {
      if (nfkd.find(o) != std::string::npos) {
        texts.push_back(encode(c));
        break;
      }
    }
  }
  for (const std::string& o : overlays) {
    for (const char* base : {"a", "=", "<", "o", "\u00E9"}) texts.push_back(base + o);
  }
  EXPECT_GT(overlays.size(), 20u);
  EXPECT_GT(texts.size(), 100u);
  for (int page = 0; page < codepage::Count; ++page) {
    for (const std::string& text : texts) {
      const std::string got = InPage(text, page);
      ASSERT_EQ(got.size(), 1u) << page << " " << text;
      const auto byte = static_cast<uint8_t>(got[0]);
      if (byte == host::NoGlyph) continue;
      ASSERT_EQ(decomposition(encode(codepage::Pages[page].points[byte]), 0),
                decomposition(text, 0))
          << codepage::Numbers[page] << " " << text;
    }
  }
}

// The reads take shortcuts for ASCII and for a character with no mark after
// it; they give what the characters give one at a time, marks and all, after
// ASCII, after letters, punctuation, ideographs and emoji.
TEST(Utf8AsPage, TheShortcutsGiveWhatEachCharacterGives) {
  const char* const pieces[] = {
      "a",
      "the quick brown fox jumps over",
      "\u00E9",
      "e\u0301",
      "\u201C",
      "\u2013\u0301",
      "x\u20D7",
      "\u6F22",
      "\u304B\u3099",
      "\uAC00",
      "\u0915\u093F",
      "\u2CEF",
      "\U0001F600",
      "\u2764\uFE0F",
      "\u0301",
      "\u00BD\u0308\u0301",
      "\U0001D165",
      "\u200B",
      // plain two-byte letters, dense enough for the chunks that take them
      // all at once, and one with a stress mark, one that shows nothing
      "\u0416\u0451\u043B\u0442\u044B\u0439 \u043F\u0440\u043E\u0441\u043C\u043E\u0442\u0440 "
      "\u03B1\u03B2\u03B3 \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430",
      "\u0435\u0301",
      "\u00AD",
      // whole alphabets, whose chunks' lead bytes are all one pair (D0h and
      // D1h, CEh and CFh, C2h and C3h), looked up 32 letters at once
      "\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043A\u043B\u043C\u043D"
      "\u043E\u043F\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044A\u044B"
      "\u044C\u044D\u044E\u044F\u0451 ",
      "\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC\u03BD\u03BE"
      "\u03BF\u03C0\u03C1\u03C2\u03C3\u03C4\u03C5\u03C6\u03C7\u03C8\u03C9\u0391\u03A9 ",
      "\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED"
      "\u00EE\u00EF\u00A0\u00A9\u00B5\u00BF\u00DF\u00FF ",
  };
  constexpr size_t Pieces = sizeof pieces / sizeof pieces[0];
  uint32_t seed = 3;
  for (int text = 0; text < 40; ++text) {
    std::string t;
    for (int i = 0; i < 300; ++i) {
      seed = seed * 1103515245u + 12345u;
      t += pieces[(seed >> 16) % Pieces];
    }
    bool strict = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(t.data());
    ASSERT_TRUE(host::ReadsAsUtf8(bytes, t.size(), strict));
    const std::string expected = InPage(t, host::ChoosePage(bytes, t.size(), strict));
    // in reads that cut it anywhere, the shortcuts running up to near each end
    for (const size_t chunk : {size_t{32768}, size_t{300}, size_t{137}}) {
      ASSERT_EQ(Mapped(t, chunk), expected) << chunk << " " << testing::PrintToString(t);
    }
  }
  // A read that ends after an ASCII byte whose next character only may have
  // been a mark (a kana, E3h): the next read starts at that character.
  const std::string kana = std::string(299, 'a') + "r\u304B" + std::string(400, 'b');
  EXPECT_EQ(Mapped(kana, 300), std::string(299, 'a') + "r\xFE" + std::string(400, 'b'));
  // A chunk of plain letters whose last letter's mark starts the next chunk
  // (е and U+0308 are ё, F1h in 866), with the letters' chunks that take them
  // all at once and those that take them one by one.
  for (const size_t letters : {size_t{31}, size_t{6}}) {
    std::string cut;
    for (size_t i = 0; i < letters; ++i) cut += "\u0436";  // ж, A6h
    cut = std::string(62 - 2 * letters, 'a') + cut + "\u0435\u0308" + std::string(200, 'b');
    EXPECT_EQ(Mapped(cut), std::string(62 - 2 * letters, 'a') + std::string(letters, '\xA6') +
                               "\xF1" + std::string(200, 'b'))
        << letters;
  }
}

// A character that the reads took as one of its own would lose the one it
// belongs to: every character that joins the one before it (a mark, a jamo, a
// regional indicator, an emoji modifier, a selector) is one that may be a
// mark, or the joiner. (The non-joiner shows nothing on its own or joined;
// after a leading jamo or a joiner every character is asked.)
TEST(Utf8AsPage, EveryCharacterThatJoinsMayBeAMark) {
  int joining = 0;
  for (utf8proc_int32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x200C) continue;
    bool joins = false;
    for (const utf8proc_int32_t base : {0x61, 0xAC00, 0x1F1E6, 0x1F600}) {
      utf8proc_int32_t state = 0;
      joins = joins || !utf8proc_grapheme_break_stateful(base, c, &state);
    }
    if (!joins) continue;
    ++joining;
    utf8proc_uint8_t b[4] = {};
    utf8proc_encode_char(c, b);
    ASSERT_TRUE(host::MayBeMark(b[0], b[1]) || host::IsJoiner(b)) << std::hex << c;
  }
  EXPECT_GT(joining, 2000);
}

// However the program's reads cut the file, it reads the same bytes, and the
// line feeds are those a byte-by-byte reading of the file's own bytes gives.
TEST(FilteredFile, TheBytesDoNotDependOnHowTheReadsCutThem) {
  const char* const asciiPieces[] = {"\r", "\n", "a", "xyz"};
  const char* const utf8Pieces[] = {"\r", "\n", "a", "\u00E9", "e\u0301", "\u200B", "\u6F22"};
  uint32_t seed = 7;
  std::string ascii, utf8;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245u + 12345u;
    ascii += asciiPieces[(seed >> 16) % 4];
    utf8 += utf8Pieces[(seed >> 16) % 7];
  }
  std::string expected = ascii;
  for (size_t i = 0; i < ascii.size(); ++i) {
    if (ascii[i] == '\n' && (i == 0 || ascii[i - 1] != '\r')) expected[i] = '\r';
  }
  // UTF-8 after an ASCII start, as files have it: read straight up to there
  utf8 = std::string(5000, 'a') + "\n\n" + utf8;
  const std::string whole = Mapped(utf8, 1);
  // A combining mark that starts a read belongs to the last byte of the one before.
  EXPECT_EQ(MappedFromFile(std::string(7, 'a') + "e\u0301z", 8), "aaaaaaa\x82z");
  for (const size_t chunk : {size_t{1}, size_t{7}, size_t{16}, size_t{300}, size_t{32768}}) {
    EXPECT_EQ(Mapped(ascii, chunk), expected) << chunk;
    EXPECT_EQ(MappedFromFile(ascii, chunk), expected) << chunk;
    EXPECT_EQ(Mapped(utf8, chunk), whole) << chunk;
    EXPECT_EQ(MappedFromFile(utf8, chunk), whole) << chunk;
  }
}

// A file read into a large block of the PC, as a text is loaded, one read
// after the other from the block's start (or, with `elsewhere`, the reads
// after the first `elsewhere` bytes into other memory): what the reads gave,
// whether the block past them is all zeros, as fresh memory is, and whether
// every read succeeded. `claimed` is the size the file claimed at its open.
struct Loaded {
  std::string bytes;
  bool zeros = true;
  bool read = true;
};
Loaded IntoBlock(const std::string& text, size_t claimed, size_t chunk, size_t elsewhere = 0,
                 bool giveBack = false) {
  const auto size = static_cast<uint32_t>(text.size() + 64);
  uint8_t* block = host::g_pageMemory.Take(size);
  const int fd = memfd_create("text", 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  Loaded loaded;
  size_t inBlock = 0;
  {
    host::FilteredFile file(fd, claimed, All);
    std::vector<uint8_t> other(chunk);
    for (size_t got = chunk; got == chunk;) {
      const bool there = elsewhere == 0 || inBlock < elsewhere;
      if (!there && giveBack) {
        host::g_pageMemory.Give(block, size);
        block = nullptr;
      }
      uint8_t* destination = there ? block + inBlock : other.data();
      loaded.read = loaded.read && file.Read(destination, std::min(chunk, size - inBlock), got);
      loaded.bytes.append(reinterpret_cast<const char*>(destination), got);
      if (there) inBlock += got;
      if (!loaded.read) break;
    }
  }
  if (block == nullptr) return loaded;
  for (size_t i = inBlock; i < size; ++i) loaded.zeros = loaded.zeros && block[i] == 0;
  host::g_pageMemory.Give(block, size);
  return loaded;
}

// The rest of a file read into the block it is loaded into is held in that
// block ahead of the reads: the reads give what they give into any memory,
// and leave the block past the text as zeros, also where the file is longer
// than it claimed, where a read goes elsewhere, and where the file is not
// UTF-8; the block given back before the end fails the next read.
TEST(FilteredFile, ABlockThatHoldsTheRestOfItsFileReadsTheSame) {
  const char* const pieces[] = {"\n", "\r\n", "a word ", "\u00E9", "e\u0301", "\u200B",
                                "\u0416\u0451\u0436 ", "\u201C", "\x1B[1m", "_\b", "\U0001F600",
                                "\u0394\u03B1 "};
  uint32_t seed = 11;
  std::string utf8 = std::string(40000, 'a');
  while (utf8.size() < 200000) {
    seed = seed * 1103515245u + 12345u;
    utf8 += pieces[(seed >> 16) % 12];
  }
  std::string latin1 = utf8;
  for (size_t i = 100000; i < latin1.size(); i += 97) latin1[i] = '\xE9';  // no UTF-8 then
  for (const std::string* text : {&utf8, &latin1}) {
    const std::string expected = MappedFromFile(*text, 32768);
    for (const size_t chunk : {size_t{4097}, size_t{32768}, size_t{65535}}) {
      const Loaded loaded = IntoBlock(*text, text->size(), chunk);
      EXPECT_EQ(loaded.bytes, expected) << chunk;
      EXPECT_TRUE(loaded.zeros) << chunk;
    }
    const Loaded grown = IntoBlock(*text, 120000, 32768);
    EXPECT_EQ(grown.bytes, expected);
    EXPECT_TRUE(grown.zeros);
    const Loaded moved = IntoBlock(*text, text->size(), 32768, 65536);
    EXPECT_EQ(moved.bytes, expected);
    EXPECT_TRUE(moved.zeros);
  }
  const Loaded lost = IntoBlock(utf8, utf8.size(), 32768, 65536, true);
  EXPECT_FALSE(lost.read);
  EXPECT_EQ(lost.bytes.size(), 65536u);
}

// The sixteen-bytes-at-a-time check agrees with a reading of the rules one
// sequence at a time, on texts of valid and broken sequences at every offset.
bool ReferenceUtf8BeyondAscii(const std::string& t) {
  bool beyond = false;
  for (size_t i = 0; i < t.size();) {
    const auto b = static_cast<uint8_t>(t[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || i + n > t.size()) return false;
    uint32_t c = b & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((t[i + k] & 0xC0) != 0x80) return false;
      c = c << 6 | (t[i + k] & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && c < 0x10000) || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    beyond = true;
    i += n;
  }
  return beyond;
}

TEST(Utf8AsPage, TheBlockCheckAgreesWithTheRules) {
  const char* const pieces[] = {"a",
                                "\xC3\xA9",
                                "\xE2\x80\x9C",
                                "\xF0\x9F\x98\x80",
                                "\xEF\xBF\xBF",
                                "\xF4\x8F\xBF\xBF",
                                "\xED\x9F\xBF",
                                "\xED\xA0\x80",
                                "\xE0\x80\xAF",
                                "\xE0\xA0\x80",
                                "\xC0\xAF",
                                "\xC1\xBF",
                                "\xF0\x8F\xBF\xBF",
                                "\xF4\x90\x80\x80",
                                "\x80",
                                "\xC3",
                                "\xE2\x82",
                                "\xFF",
                                "\xF5\x80\x80\x80"};
  constexpr size_t Pieces = sizeof pieces / sizeof pieces[0];
  uint32_t seed = 11;
  int broken = 0;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string text;
    for (uint32_t n = (seed >> 16) % 24; n > 0; --n) {
      seed = seed * 1103515245u + 12345u;
      // mostly valid pieces, so that long valid runs reach the blocks
      const uint32_t pick = (seed >> 16) % 64;
      text += pieces[pick < 48 ? pick % 7 : pick % Pieces];
    }
    const bool expected = ReferenceUtf8BeyondAscii(text);
    broken += !expected;
    ASSERT_EQ(host::IsUtf8BeyondAscii(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              expected)
        << testing::PrintToString(text);
  }
  EXPECT_GT(broken, 1000);  // both answers were met often
}

// A file with one byte that is not valid UTF-8, or with nothing beyond ASCII,
// reads byte for byte: Latin-1 and code-page-437 text, binary files.
TEST(Utf8AsPage, AnythingButValidUtf8BeyondAsciiIsLeftAlone) {
  const std::string cases[] = {
      "plain ASCII text",
      "Latin-1 caf\xE9, and \xC3\xA9 valid",
      "\xDA\xC4\xC4\xBF box drawing \xB3  \xB3 \xC0\xC4\xD9",
      "overlong \xC0\xAF and \xE0\x80\xAF, \xC3\xA9",
      "a surrogate \xED\xA0\x80, \xC3\xA9",
      "beyond U+10FFFF \xF4\x90\x80\x80, \xC3\xA9",
      "a lone continuation \x80, \xC3\xA9",
      "\xC3\xA9 cut at the end \xE2\x82",
  };
  for (const std::string& text : cases) EXPECT_EQ(Mapped(text), text);
}

// A file that is mostly UTF-8 reads sequence by sequence, each byte that is no
// UTF-8 kept as it is; one with as many such bytes as sequences, byte for byte.
TEST(Utf8AsPage, AMostlyUtf8FileKeepsOnlyItsBadBytes) {
  EXPECT_EQ(Mapped("Gr\u00FC\u00DFe \xFF und \u00FCber \xC3\n"),
            "Gr\x81\xE1"
            "e \xFF und \x81"
            "ber \xC3\r");
  EXPECT_EQ(Mapped("\xE9t\xE9 \u00E9"), "\xE9t\xE9 \xC3\xA9");  // Latin-1 with one UTF-8 sequence
  const std::string big = std::string(3000, 'x') + "\u00FC\xFF" + std::string(3000, 'y') + "\u00FC";
  for (const size_t chunk : {size_t{1}, size_t{300}, size_t{32768}}) {
    EXPECT_EQ(MappedFromFile(big, chunk),
              std::string(3000, 'x') + "\x81\xFF" + std::string(3000, 'y') + "\x81")
        << chunk;
  }
}

TEST(Markup, ColoursAndOverstrikeReadAsPlainText) {
  const struct {
    std::string text, plain;
  } cases[] = {
      // git log, ls --color, grep --color (erase in line after each match)
      {"\x1b[33mcommit 1a2b\x1b[m\n", "commit 1a2b\n"},
      {"\x1b[01;34mbin\x1b[0m  \x1b[38;5;208;48:2:1:2:3mx\x1b[0m", "bin  x"},
      {"a \x1b[01;31m\x1b[Kmatch\x1b[m\x1b[K b", "a match b"},
      // man: bold as c BS c, underline as _ BS c, bold underline, and UTF-8
      // characters overstruck (its hyphen and rules)
      {"N\bNA\bAM\bME\bE", "NAME"},
      {"_\bf_\bi_\bl_\be", "file"},
      {"_\bx\bx c\b_", "x c"},
      {"\u2010\b\u2010 \u2500\b\u2500", "\u2010 \u2500"},
      // other escapes and backspaces stay: a cursor move, a lone BS, an
      // overstrike of two different characters, a sequence cut at the end
      {"\x1b[2J\x1b[Hx", "\x1b[2J\x1b[Hx"},
      {"\bab\bc", "\bab\bc"},
      {"\x1b[31", "\x1b[31"},
      {"\x1b[1;", "\x1b[1;"},
      // bytes that are no UTF-8 are characters of one byte
      {"\xe9\b\xe9 \xff\b\xff", "\xe9 \xff"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    text.resize(host::StripMarkup(reinterpret_cast<uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(text, c.plain) << testing::PrintToString(c.text);
  }
}

// Through a file read with the Linux mappings, in reads of any size, piped or
// read straight: the markup goes, the line feeds and UTF-8 are read as ever;
// without the markup mapping the bytes stay.
TEST(Markup, AFileReadsWithoutItsMarkup) {
  const std::string prefix(5000, 'a');
  for (const std::string& tail : {std::string("caf\u00E9"), std::string("cafe")}) {
    const std::string text = prefix + "\n\x1b[1mB\bBo\bold\x1b[0m " + tail + "\n";
    const std::string plain = prefix + "\rBold caf" + (tail == "cafe" ? "e" : "\x82") + "\r";
    for (const size_t chunk : {size_t{1}, size_t{100}, size_t{32768}}) {
      EXPECT_EQ(Mapped(text, chunk), plain) << chunk;
      EXPECT_EQ(MappedFromFile(text, chunk), plain) << chunk;
    }
    EXPECT_EQ(MappedFromFile(text, 100, {.lineFeeds = true, .utf8 = true}).substr(5001, 4),
              "\x1b[1m");
  }
}

// The page of a UTF-8 file is the one that shows most of its characters as
// themselves; a tie goes to the first of 437, 850, 852, 866, 737, 862, 857,
// 865, 860, 861, 863, 855, 869, 775, 858, 1125.
TEST(CodePages, EachScriptGetsItsPage) {
  const struct {
    const char* text;
    unsigned page;
  } cases[] = {
      {"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440", 866},  // Russian
      {"\u041F\u0440\u0438\u0432\u0456\u0442, \u0491\u0430\u043D\u043E\u043A, "
       "\u0457\u0436\u0430\u043A",
       1125},  // Ukrainian
      {"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5",
       737},                                                                    // Greek
      {"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144", 852},  // Polish
      {"P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148 \u00FAp\u011Bl",
       852},                                                             // Czech
      {"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", 862},        // Hebrew
      {"G\u00FCnayd\u0131n, \u0130stanbul \u015Fehir", 857},             // Turkish
      {"R\u00F8dgr\u00F8d med fl\u00F8de, \u00E6ble, \u00C5rhus", 850},  // Danish
      {"N\u00E3o h\u00E1 cora\u00E7\u00E3o sem raz\u00E3o", 850},        // Portuguese
      {"Gr\u00FC\u00DFe, \u0416\u0443\u0440\u043D\u0430\u043B \u0434\u043D\u044F",
       866},                              // mixed: most
      {"\u4F60\u597D\u4E16\u754C", 437},  // Chinese
      {"caf\u00E9 na\u00EFve", 437},      // a tie
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text);
    bool strict = false;
    ASSERT_TRUE(host::ReadsAsUtf8(bytes, std::strlen(c.text), strict)) << c.text;
    EXPECT_EQ(codepage::Numbers[host::ChoosePage(bytes, std::strlen(c.text), strict)], c.page)
        << c.text;
  }
  // and the file reads in that page: Russian in 866's bytes
  EXPECT_EQ(Mapped("\u043C\u0438\u0440 \u00E9"), "\xAC\xA8\xE0 e");
}

// Over texts long enough to be counted 64 bytes at a time, the choice is
// that of a count of each character's pages one by one, at every step of a
// race between pages as the letters of a range are added at random (some in
// all the pages of their alphabet, some in a few; the last range is half
// Greek, half Cyrillic).
TEST(CodePages, TheChoiceCountsEveryCharacter) {
  std::map<char32_t, unsigned> pagesOf;
  for (int p = 0; p < codepage::Count; ++p) {
    for (int b = 0x80; b < 0x100; ++b) pagesOf[codepage::Pages[p].points[b]] |= 1u << p;
  }
  const auto counted = [&](const std::string& text) {
    unsigned shown[codepage::Count] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();) {
      utf8proc_int32_t c = 0;
      at += static_cast<size_t>(utf8proc_iterate(bytes + at, -1, &c));
      const auto it = pagesOf.find(static_cast<char32_t>(c));
      for (int p = 0; it != pagesOf.end() && p < codepage::Count; ++p) shown[p] += it->second >> p & 1;
    }
    return static_cast<int>(std::max_element(shown, shown + codepage::Count) - shown);
  };
  uint32_t seed = 3;
  // Letters dense, and a letter, a quote or a dash here and there in ASCII,
  // from none to several in a chunk of the text, some across two chunks.
  struct Letters {
    char32_t first;
    bool sparse;
  };
  for (const Letters letters : {Letters{0x0400u, false}, Letters{0x0370u, false},
                                Letters{0x00A0u, false}, Letters{0x0100u, false},
                                Letters{0x03C0u, false}, Letters{0x00A0u, true},
                                Letters{0x2000u, true}, Letters{0x0370u, true}}) {
    std::string text;
    for (int step = 0; step < (letters.sparse ? 800 : 1500); ++step) {
      seed = seed * 1103515245u + 12345u;
      uint8_t b[4];
      const char32_t c = step % 6 == 5 ? U' ' : letters.first + (seed >> 16) % 0x80;
      if (letters.sparse) text.append((seed >> 8) % 40, 'x');
      text.append(reinterpret_cast<const char*>(b),
                  static_cast<size_t>(utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), b)));
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
      bool strict = false;
      ASSERT_TRUE(host::ReadsAsUtf8(bytes, text.size(), strict));
      ASSERT_EQ(host::ChoosePage(bytes, text.size(), strict), counted(text))
          << std::hex << static_cast<unsigned>(letters.first) << std::dec << " step " << step;
    }
  }
}

// The tables made from the C library's maps: 437's agrees with the PC's font
// beyond the controls; every page's ■ is FEh, and its controls are 437's.
TEST(CodePages, TheTablesAreThePcsPages) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(codepage::Pages[0].points[b], cp437::CodePoints[b]) << b;
  }
  for (int p = 0; p < codepage::Count; ++p) {
    EXPECT_EQ(codepage::Pages[p].number, codepage::Numbers[p]);
    EXPECT_EQ(codepage::Pages[p].points[0xFE], 0x25A0) << codepage::Numbers[p];
    EXPECT_EQ(codepage::Pages[p].points[0x1A], cp437::CodePoints[0x1A]);
    EXPECT_EQ(codepage::Pages[p].points['A'], 'A');
  }
  EXPECT_EQ(codepage::Pages[codepage::IndexOf(866)].points[0x80], 0x0410);  // А
  EXPECT_EQ(codepage::Pages[codepage::IndexOf(862)].points[0x80], 0x05D0);  // א
  EXPECT_EQ(codepage::IndexOf(1252), -1);
}

// The find's pairs of letters in a page: its own, within 80h-FFh, never a fold
// to ASCII.
TEST(CodePages, CasePairsAreThePagesOwn) {
  const auto fold437 = codepage::CaseFold(0);
  EXPECT_EQ(fold437[0x81], 0x9A);  // ü Ü
  EXPECT_EQ(fold437[0x9A], 0x9A);
  EXPECT_EQ(fold437[0x83], 0x83);  // â has no capital in 437, and is never A
  EXPECT_EQ(fold437['a'], 'A');
  const auto fold866 = codepage::CaseFold(codepage::IndexOf(866));
  EXPECT_EQ(fold866[0xA6], 0x86);  // ж Ж
  EXPECT_EQ(fold866[0xE0], 0x90);  // р Р
  const auto fold857 = codepage::CaseFold(codepage::IndexOf(857));
  EXPECT_EQ(fold857[0x8D], 0x8D);  // ı, whose capital is I, stays itself
  for (int b = 0x80; b < 0x100; ++b) EXPECT_GE(fold857[b], 0x80);
}

}  // namespace
