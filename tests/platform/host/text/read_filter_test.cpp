// The bytes of a read as the program gets them: the snapshot a file is read
// from, taken once at open and bounded, and UTF-8 text as code page 437.
#include "platform/host/text/read_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utf8proc.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/host/text/utf8_check.h"
#include "platform/host/text/utf8_cp437.h"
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

constexpr host::ReadMappings Both = {.lineFeeds = true, .utf8 = true};

// A text as the program reads it when it is held whole (a pipe, /proc)...
std::string Mapped(const std::string& text, size_t chunk = 32768) {
  host::Snapshot s;
  s.Assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  host::FilteredFile file(std::move(s), Both);
  return ReadAll(file, chunk);
}

// ... and as it reads it from a file.
std::string MappedFromFile(const std::string& text, size_t chunk) {
  const int fd = memfd_create("text", 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  host::FilteredFile file(fd, text.size(), Both);
  return ReadAll(file, chunk);
}

TEST(Utf8AsCp437, EachCharacterIsOneByteOrNone) {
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
      // compatibility forms are not unfolded
      {"\uFB01 \u2122", "\xFE \xFE"},
      // the typewriter's punctuation
      {"\u2018\u2019\u201A\u2032 \u201C\u201D\u201E\u2033", "'''' \"\"\"\""},
      {"\u2010\u2011\u2012\u2013\u2014\u2015\u2212 \u2026", "------- ."},
      // glyphs that 01h-1Fh and 7Fh show are never made: those bytes are controls
      {"\u2192 \u266A \u2022 \u263A \u2302 \u00A7", "\xFE \xFE \xFE \xFE \xFE \xFE"},
      // what shows nothing takes no byte, the byte-order mark included
      {"\uFEFFa\u200Bb\u200Cc\u200Dd\u2060e\u00ADf\uFEFF", "abcdef"},
      {"\u2764\uFE0F a\uFE0E \U000E0100\u0301z", "\xFE a z"},
      // anything else is one cell: Cyrillic, CJK, Hangul, a four-byte emoji,
      // a noncharacter, a format character
      {"Жук 漢字 한 \U0001F600 \uFFFF \u200E", "\xFE\xFE\xFE \xFE\xFE \xFE \xFE \xFE \xFE"},
      // ASCII stays, controls and all; a line feed is judged on the file's own
      // bytes, so CR, U+200B, LF is two line ends
      {"\t\x1A\x7F\x01\u00E9\r\n", "\t\x1A\x7F\x01\x82\r\n"},
      {"\u00E9\r\u200B\nb\n", "\x82\r\rb\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(Mapped(c.text), c.bytes) << c.text;
  EXPECT_EQ(Mapped(std::string("\0\u00E9", 3)), std::string("\0\x82", 2));
}

// The reads take shortcuts for ASCII and for a character with no mark after
// it; they give what the characters give one at a time, marks and all, after
// ASCII, after letters, punctuation, ideographs and emoji.
TEST(Utf8AsCp437, TheShortcutsGiveWhatEachCharacterGives) {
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
  };
  constexpr size_t Pieces = sizeof pieces / sizeof pieces[0];
  uint32_t seed = 3;
  for (int text = 0; text < 40; ++text) {
    std::string t;
    for (int i = 0; i < 300; ++i) {
      seed = seed * 1103515245u + 12345u;
      t += pieces[(seed >> 16) % Pieces];
    }
    host::Utf8ToCp437 characters;
    const auto* bytes = reinterpret_cast<const uint8_t*>(t.data());
    std::string expected;
    for (size_t at = 0; at < t.size();) {
      const int byte = characters.Next(bytes, t.size(), at);
      if (byte != host::NoByte) expected += static_cast<char>(byte);
    }
    // in reads that cut it anywhere, the shortcuts running up to near each end
    for (const size_t chunk : {size_t{32768}, size_t{300}, size_t{137}}) {
      ASSERT_EQ(Mapped(t, chunk), expected) << chunk << " " << testing::PrintToString(t);
    }
  }
  // A read that ends after an ASCII byte whose next character only may have
  // been a mark (a kana, E3h): the next read starts at that character.
  const std::string kana = std::string(299, 'a') + "r\u304B" + std::string(400, 'b');
  EXPECT_EQ(Mapped(kana, 300), std::string(299, 'a') + "r\xFE" + std::string(400, 'b'));
}

// A mark that the reads took for a character of its own would lose the letter
// it sits on: every combining mark is one that may be a mark.
TEST(Utf8AsCp437, EveryCombiningMarkMayBeOne) {
  int marks = 0;
  for (utf8proc_int32_t c = 0x80; c <= 0x10FFFF; ++c) {
    const utf8proc_category_t k = utf8proc_category(c);
    if (k != UTF8PROC_CATEGORY_MN && k != UTF8PROC_CATEGORY_MC && k != UTF8PROC_CATEGORY_ME) {
      continue;
    }
    ++marks;
    utf8proc_uint8_t b[4] = {};
    utf8proc_encode_char(c, b);
    ASSERT_TRUE(host::MayBeMark(b[0], b[1])) << std::hex << c;
  }
  EXPECT_GT(marks, 2000);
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

TEST(Utf8AsCp437, TheBlockCheckAgreesWithTheRules) {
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
TEST(Utf8AsCp437, AnythingButValidUtf8BeyondAsciiIsLeftAlone) {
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

}  // namespace
