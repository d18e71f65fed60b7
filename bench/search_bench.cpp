// A find that finds nothing in a 1,000,000-byte text, beside `grep -ci` over the
// same file for the same text, in one run:
//
// - skim runs in an 80 x 25 pseudo-terminal read by a terminal emulator, the
//   file shown; the find line is opened and the text typed, then timed from
//   the Enter sent to the last byte of "Not found." in the heading row;
// - grep runs with no terminal, output to /dev/null, timed from fork to reaping.
//
// The two take turns, so that whatever else the machine does falls on both
// alike; the medians count. Target: skim's find at most twice grep's time.
//
//   search_bench SKIM_BINARY [GREP_BINARY]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "pty_terminal.h"
#include "settled_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Runs = 31;
constexpr size_t TextBytes = 1000000;
// No line holds it; its first and last letters are among the commonest.
constexpr const char* Absent = "thermostat";

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Prose-like lines of 0 to 100 characters, a few indented by a tab, line feeds
// as Linux text has them, the same on every run.
void WriteText(const std::string& path) {
  static const char* const Words[] = {
      "the",   "of",    "and",   "to",    "in",     "that",  "is",    "was",    "he",
      "for",   "it",    "with",  "as",    "his",    "on",    "be",    "at",     "by",
      "had",   "not",   "are",   "but",   "from",   "or",    "have",  "an",     "they",
      "which", "one",   "you",   "were",  "her",    "all",   "she",   "there",  "would",
      "their", "we",    "him",   "been",  "has",    "when",  "who",   "will",   "more",
      "then",  "time",  "these", "two",   "other",  "after", "first", "most",   "through",
      "heat",  "water", "state", "stars", "master", "theme", "start", "thermal"};
  std::string text;
  uint32_t seed = 1993;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  while (text.size() < TextBytes) {
    const size_t width = next() % 101;
    std::string line = next() % 20 == 0 ? "\t" : "";
    while (line.size() < width) line += std::string(Words[next() % std::size(Words)]) + " ";
    line.resize(width);
    text += line + "\n";
  }
  text.resize(TextBytes);
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(TextBytes));
}

// grep's run: from fork to reaping, with no terminal and output to /dev/null.
double GrepOnce(const std::vector<std::string>& argv, const std::string& folder) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = StartDetached(argv, folder);
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = Ms(Clock::now() - start);
  // grep -c finds no line: it prints 0 and exits 1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
    std::fprintf(stderr, "%s did not run as expected (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return ms;
}

// skim's find: the find line opened and the text typed, then from the Enter to
// the last byte of "Not found.". The key after it (the next "/") puts the
// heading back.
double FindOnce(PtyTerminal& t) {
  t.Send(std::string("/") + Absent);
  if (!t.WaitFor([&] { return t.Row(0) == std::string("Find: ") + Absent; })) {
    std::fprintf(stderr, "skim: no find line\n%s\n", t.Screen().c_str());
    std::exit(1);
  }
  const Clock::time_point start = Clock::now();
  t.Send("\r");
  Clock::time_point shown = start;
  if (!t.WaitFor([&] {
        shown = Clock::now();
        return t.Row(0) == "Not found.";
      })) {
    std::fprintf(stderr, "skim: no \"Not found.\"\n%s\n", t.Screen().c_str());
    std::exit(1);
  }
  return Ms(shown - start);
}

}  // namespace

int main(int argc, char** argv) {
  const BenchSetUp setUp = SetUpBench(argc, argv, "GREP", "/usr/bin/grep");
  const std::string& skim = setUp.skim;
  const std::string& grep = setUp.peer;
  const std::string& folder = setUp.folder;
  WriteText(folder + "/TEXT.TXT");
  unsetenv("GREP_OPTIONS");
  unsetenv("GREP_COLORS");

  PtyTerminal t(25, 80);
  if (FirstSettledScreen(t, {skim, "TEXT.TXT"}, folder, [&] {
        return t.Row(0).rfind("TEXT.TXT", 0) == 0 && !t.Row(24).empty();
      }) < 0) {
    std::fprintf(stderr, "skim: no first screen\n%s\n", t.Screen().c_str());
    return 1;
  }
  std::vector<double> skimMs, grepMs;
  for (int run = 0; run < Runs; ++run) {
    skimMs.push_back(FindOnce(t));
    grepMs.push_back(GrepOnce({grep, "-ci", Absent, "TEXT.TXT"}, folder));
  }
  t.Kill(SIGTERM);
  t.WaitExit(2000);

  const double s = Median(skimMs), g = Median(grepMs);
  std::printf("file: %zu bytes, no line holding \"%s\"; medians of %d runs, taking turns\n\n",
              TextBytes, Absent, Runs);
  std::printf("%-36s %10s %10s %8s\n", "measure", "skim", "grep -ci", "ratio");
  std::printf("%-36s %10.3f %10.3f %8.2f\n", "a find that finds nothing, ms", s, g, s / g);
  std::printf("\nfind at most twice grep -ci: %s\n", s <= 2 * g ? "yes" : "NO");
  std::filesystem::remove_all(folder);
  return 0;
}
