// SKIM beside less on the same file and keys, each in an 80 x 25 pseudo-terminal
// read by a terminal emulator: bytes sent to the terminal per key, processor time
// while waiting for a key, and the time to the first full screen.
//
//   terminal_bench SKIM_BINARY [LESS_BINARY]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_terminal.h"

namespace {

struct KeyStep {
  const char* name;
  VTermKey key;
};

// The movements compared, each sent a few times in a row and averaged. Keys go
// as the terminal sends them in the mode the program asked for.
const KeyStep Steps[] = {{"Down", VTERM_KEY_DOWN},
                         {"Up", VTERM_KEY_UP},
                         {"PgDn", VTERM_KEY_PAGEDOWN},
                         {"PgUp", VTERM_KEY_PAGEUP},
                         {"Right", VTERM_KEY_RIGHT}};
constexpr int Repeats = 5;

// Processor time of the process so far, from the scheduler's nanosecond count.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  stat >> nanoseconds;
  return nanoseconds / 1e9;
}

// Reads output until none has come for a while: the reaction to a key is done.
size_t Settle(PtyTerminal& t) {
  size_t before = t.BytesReceived();
  for (;;) {
    const size_t at = t.BytesReceived();
    t.Pump(120);
    if (t.BytesReceived() == at) break;
  }
  return t.BytesReceived() - before;
}

struct Result {
  double firstScreenMs = 0;
  std::vector<double> bytesPerKey;
  double idleCpuSeconds = 0;
};

Result Measure(const std::vector<std::string>& argv, const std::string& folder,
               const std::string& lastRowText) {
  Result r;
  PtyTerminal t(25, 80);
  const auto start = std::chrono::steady_clock::now();
  t.Start(argv, folder);
  t.WaitFor([&] { return t.Screen().find(lastRowText) != std::string::npos; }, 10000);
  r.firstScreenMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  Settle(t);
  // Start in the middle of the file, so that no movement meets an end.
  for (int i = 0; i < 4; ++i) t.SendKey(VTERM_KEY_PAGEDOWN);
  Settle(t);
  for (const KeyStep& step : Steps) {
    size_t total = 0;
    for (int i = 0; i < Repeats; ++i) {
      t.SendKey(step.key);
      total += Settle(t);
    }
    r.bytesPerKey.push_back(static_cast<double>(total) / Repeats);
  }
  const double before = CpuSeconds(t.Pid());
  t.Pump(3000);
  r.idleCpuSeconds = CpuSeconds(t.Pid()) - before;
  t.Kill(SIGTERM);
  t.WaitExit(2000);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SKIM_BINARY [LESS_BINARY]\n", argv[0]);
    return 2;
  }
  const std::string skim = std::filesystem::absolute(argv[1]).string();
  const std::string less = argc > 2 ? argv[2] : "/usr/bin/less";
  char folderTemplate[] = "/tmp/skim-bench-XXXXXX";
  const std::string folder = mkdtemp(folderTemplate);
  {
    // Prose-like lines of varied length, some wider than the screen, some
    // empty, with CR LF ends, the same on every run.
    static const char* const Words[] = {
        "the",     "viewer", "shows", "a",  "file",  "page", "of",   "text",   "under", "its",
        "heading", "and",    "moves", "by", "lines", "when", "keys", "arrive", "from",  "terminal"};
    std::ofstream file(folder + "/TEXT.TXT", std::ios::binary);
    uint32_t seed = 1993;
    for (int i = 1; i <= 2000; ++i) {
      std::string line = "Line " + std::to_string(i) + ":";
      seed = seed * 1103515245u + 12345u;
      const size_t width = (seed >> 16) % 170;
      while (line.size() < width) {
        seed = seed * 1103515245u + 12345u;
        line += std::string(" ") + Words[(seed >> 16) % 20];
      }
      if (i % 9 == 0) line.clear();
      file << line << "\r\n";
    }
  }
  unsetenv("LESS");
  unsetenv("LESSOPEN");
  const Result s = Measure({skim, "TEXT.TXT"}, folder, "Line 23:");
  const Result l = Measure({less, "-S", "-#1", "TEXT.TXT"}, folder, "Line 23:");
  std::printf("%-28s %12s %12s\n", "measure (80 x 25)", "skim", "less -S -#1");
  std::printf("%-28s %12.1f %12.1f\n", "first full screen, ms", s.firstScreenMs, l.firstScreenMs);
  bool fewer = true;
  for (size_t i = 0; i < std::size(Steps); ++i) {
    std::printf("%-28s %12.1f %12.1f\n", (std::string("bytes per ") + Steps[i].name).c_str(),
                s.bytesPerKey[i], l.bytesPerKey[i]);
    fewer = fewer && s.bytesPerKey[i] <= l.bytesPerKey[i];
  }
  std::printf("%-28s %12.2f %12.2f\n", "CPU ms while idle for 3 s", 1000 * s.idleCpuSeconds,
              1000 * l.idleCpuSeconds);
  std::printf("\nper key no more bytes than less: %s; idle CPU under 1 ms: %s\n",
              fewer ? "yes" : "no", s.idleCpuSeconds < 0.001 ? "yes" : "no");
  std::filesystem::remove_all(folder);
  return 0;
}
