// What reading Linux text costs the first screen, in one run, each pair in an
// 80 x 25 pseudo-terminal read by a terminal emulator, the two taking turns:
//
// - a 200 KB UTF-8 text (accented Latin and typographic punctuation, about one
//   character in twenty beyond ASCII, LF ends): skim beside less -S;
// - a 200 KB Russian UTF-8 text (Cyrillic words, every letter two bytes, LF
//   ends), which skim shows in code page 866: skim beside less -S;
// - a 1,000,000-byte ASCII text with CR LF ends: skim beside the same skim
//   under SKIM_EXACT_DOS=1, which reads the file with no mapping at all, in
//   five rounds, judged by the median of their ratios;
// - seq 1 100000 piped in: skim beside less -S.
//
// Each figure is the median of the first settled screens (from just before the
// start to the last byte of the first complete screen, the output then quiet).
//
//   read_bench SKIM_BINARY [LESS_BINARY]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "pty_terminal.h"
#include "settled_screen.h"

namespace {

constexpr int Runs = 31;

uint32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

// Prose of numbered lines, the same on every run, `size` bytes or a little more.
// With `accents`, about one character in twenty is beyond ASCII: accented
// letters, typographic quotes, dashes and the ellipsis, as French or German
// text has them.
void WriteText(const std::string& path, size_t size, bool accents, const char* lineEnd) {
  static const char* const Words[] = {"the",  "viewer", "shows", "a",     "file", "page",  "of",
                                      "text", "under",  "its",   "and",   "by",   "lines", "when",
                                      "keys", "arrive", "from",  "large", "to",   "screen"};
  static const char* const Accented[] = {
      "caf\u00E9",          "na\u00EFve",   "\u00E0",      "d\u00E9j\u00E0",
      "gr\u00FC\u00DFe",    "M\u00FCnchen", "\u00FCber",   "S\u00E3o",
      "\u201Cquoted\u201D", "l\u2019heure", "\u2013",      "and\u2026",
      "\u00C9cole",         "se\u00F1or",   "fa\u00E7ade", "\u00BD"};
  std::ofstream file(path, std::ios::binary);
  std::string text;
  uint32_t seed = 2024;
  size_t beyond = 0, characters = 0;
  for (int i = 1; text.size() < size; ++i) {
    std::string line = "Line " + std::to_string(i) + ":";
    const size_t width = Next(seed) % 120;
    while (line.size() < width) {
      line += ' ';
      // An accented word where fewer than one character in twenty is beyond ASCII.
      if (accents && beyond * 20 < characters) {
        line += Accented[Next(seed) % 16];
        ++beyond;
      } else {
        line += Words[Next(seed) % 20];
      }
      characters = text.size() + line.size();
    }
    if (i % 9 == 0) line = "Line " + std::to_string(i) + ":";
    text += line + lineEnd;
  }
  file << text;
}

// Russian prose of numbered lines, the same on every run, `size` bytes or a
// little more.
void WriteCyrillic(const std::string& path, size_t size) {
  static const char* const Words[] = {
      "\u043F\u0440\u043E\u0441\u043C\u043E\u0442\u0440", "\u0444\u0430\u0439\u043B",
      "\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430", "\u0438",
      "\u0442\u0435\u043A\u0441\u0442", "\u044D\u043A\u0440\u0430\u043D",
      "\u0441\u0442\u0440\u043E\u043A\u0438", "\u043A\u043E\u0433\u0434\u0430",
      "\u043A\u043B\u0430\u0432\u0438\u0448\u0438", "\u0431\u043E\u043B\u044C\u0448\u043E\u0439",
      "\u043D\u0430", "\u043F\u043E\u0434", "\u0435\u0433\u043E", "\u0432",
      "\u0416\u0451\u043B\u0442\u044B\u0439", "\u041C\u043E\u0441\u043A\u0432\u0430"};
  std::ofstream file(path, std::ios::binary);
  std::string text;
  uint32_t seed = 2025;
  for (int i = 1; text.size() < size; ++i) {
    std::string line = "\u0421\u0442\u0440\u043E\u043A\u0430 " + std::to_string(i) + ":";
    const size_t width = Next(seed) % 200;  // bytes: about 100 characters at most
    while (line.size() < width) line += std::string(" ") + Words[Next(seed) % 16];
    if (i % 9 == 0) line = "\u0421\u0442\u0440\u043E\u043A\u0430 " + std::to_string(i) + ":";
    text += line + "\n";
  }
  file << text;
}

void WriteAscii(const std::string& path, size_t size) {
  WriteText(path, size, false, "\r\n");
  std::filesystem::resize_file(path, size);
}

// The medians of the two commands' first settled screens, started in turns;
// `bVariable`, when given, is set in the environment of b's runs alone.
// `floor`, when given, is a third command timed in the same turns, whose
// median is shown beside the two and set against nothing.
struct Floor {
  std::vector<std::string> argv;
  const char* name;
};

// Gives the ratio of the medians.
double Compare(const char* title, const std::vector<std::string>& a, const char* aName,
               const std::vector<std::string>& b, const char* bName, const std::string& folder,
               const std::function<bool(PtyTerminal&)>& complete, double target,
               const char* bVariable = nullptr, const Floor* floor = nullptr) {
  std::vector<double> times[3];
  const int commands = floor != nullptr ? 3 : 2;
  for (int run = 0; run < Runs; ++run) {
    for (int which = 0; which < commands; ++which) {
      PtyTerminal t(25, 80);
      if (which == 1 && bVariable != nullptr) setenv(bVariable, "1", 1);
      const std::vector<std::string>& argv = which == 0 ? a : which == 1 ? b : floor->argv;
      const double ms = FirstSettledScreen(t, argv, folder, [&] { return complete(t); });
      if (bVariable != nullptr) unsetenv(bVariable);
      if (ms < 0) {
        std::fprintf(stderr, "%s: no first screen:\n%s\n", argv.back().c_str(), t.Screen().c_str());
        std::exit(1);
      }
      times[which].push_back(ms);
      t.Kill(SIGTERM);
      t.WaitExit(2000);
    }
  }
  const double ma = Median(times[0]), mb = Median(times[1]);
  std::printf("%s\n  %-28s %8.2f ms\n  %-28s %8.2f ms\n", title, aName, ma, bName, mb);
  if (floor != nullptr) std::printf("  %-28s %8.2f ms\n", floor->name, Median(times[2]));
  std::printf("  ratio %.3f (target at most %.2f): %s\n\n", ma / mb, target,
              ma / mb <= target ? "yes" : "NO");
  return ma / mb;
}

bool Shows(PtyTerminal& t, const std::string& text) {
  return t.Screen().find(text) != std::string::npos;
}

// A row whose whole text is `text`.
bool HasRow(PtyTerminal& t, const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (t.Row(row) == text) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchSetUp setUp = SetUpBench(argc, argv, "LESS", "/usr/bin/less");
  const std::string& skim = setUp.skim;
  const std::string& less = setUp.peer;
  const std::string& folder = setUp.folder;
  unsetenv("LESS");
  unsetenv("LESSOPEN");
  unsetenv("LESSCLOSE");
  setenv("LC_ALL", "C.UTF-8", 1);  // less shows UTF-8 as characters, as a Linux user has it

  WriteText(folder + "/UTF8.TXT", 200000, true, "\n");
  std::printf("UTF8.TXT: %ju bytes\n\n",
              static_cast<uintmax_t>(std::filesystem::file_size(folder + "/UTF8.TXT")));
  const auto page = [](PtyTerminal& t) { return Shows(t, "Line 23:"); };
  Compare("200 KB of UTF-8 text", {skim, "UTF8.TXT"}, "skim", {less, "-S", "UTF8.TXT"}, "less -S",
          folder, page, 1.0);

  WriteCyrillic(folder + "/RU.TXT", 200000);
  std::printf("RU.TXT: %ju bytes\n\n",
              static_cast<uintmax_t>(std::filesystem::file_size(folder + "/RU.TXT")));
  const auto russianPage = [](PtyTerminal& t) {
    return Shows(t, "\u0421\u0442\u0440\u043E\u043A\u0430 23:");
  };
  Compare("200 KB of Russian UTF-8 text", {skim, "RU.TXT"}, "skim", {less, "-S", "RU.TXT"},
          "less -S", folder, russianPage, 1.0);

  // One round's spread is about the 5% asked for: five rounds, and the median
  // of their ratios.
  WriteAscii(folder + "/CRLF.TXT", 1000000);
  std::vector<double> ratios;
  for (int round = 1; round <= 5; ++round) {
    const std::string title = "1,000,000 bytes of ASCII, CR LF, round " + std::to_string(round);
    ratios.push_back(Compare(title.c_str(), {skim, "CRLF.TXT"}, "skim", {skim, "CRLF.TXT"},
                             "skim, SKIM_EXACT_DOS=1", folder, page, 1.05, "SKIM_EXACT_DOS"));
  }
  const double median = Median(ratios);
  std::printf("1,000,000 bytes of ASCII, CR LF: median ratio of five rounds %.3f "
              "(target at most 1.05): %s\n\n", median, median <= 1.05 ? "yes" : "NO");

  // What no program that waits for the pipe's end can beat: seq's whole output
  // through a pipe to cat, then the row "24" written at once.
  const auto numbers = [](PtyTerminal& t) { return HasRow(t, "24"); };
  const Floor piped{{"/bin/sh", "-c", "seq 1 100000 | cat >/dev/null; echo 24"},
                    "(seq 1 100000 | cat; echo 24)"};
  Compare("seq 1 100000, piped", {"/bin/sh", "-c", "seq 1 100000 | '" + skim + "'"}, "skim",
          {"/bin/sh", "-c", "seq 1 100000 | '" + less + "' -S"}, "less -S", folder, numbers, 1.0,
          nullptr, &piped);

  std::filesystem::remove_all(folder);
  return 0;
}
