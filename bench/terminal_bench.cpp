// SKIM beside less on the same file and keys, each in an 80 x 25 pseudo-terminal
// read by a terminal emulator, in one run:
//
// - the first settled screen: from just before the process is started to the
//   last byte of its first complete screen (the output then stays quiet),
//   beside the floor: a static program that writes the bytes skim sent for
//   that screen in one write, then waits for a key;
// - the peak resident memory of the session;
// - the bytes sent to the terminal per key;
// - processor time and wake-ups while a file is shown and no key comes.
//
//   terminal_bench SKIM_BINARY [LESS_BINARY [FLOOR_BINARY]]
#include <signal.h>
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

// Starts are measured this many times each, the two programs taking turns so
// that whatever else the machine does falls on both alike; the median counts.
constexpr int StartRuns = 31;
constexpr int IdleSeconds = 10;

constexpr const char* LastRowText = "Line 23:";  // the bottom row of the first page

// The scheduler's view of a process: processor time and how often it ran.
struct Sched {
  double cpuSeconds = 0;
  long long runs = 0;  // each is a wake-up (or a preemption)
};

Sched SchedOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0, waited = 0;
  long long runs = 0;
  stat >> nanoseconds >> waited >> runs;
  return {nanoseconds / 1e9, runs};
}

// The peak resident set of a live process, in kilobytes.
long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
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

// The first screen is complete when its bottom row shows.
double FirstSettledScreen(PtyTerminal& t, const std::vector<std::string>& argv,
                          const std::string& folder) {
  return FirstSettledScreen(t, argv, folder,
                            [&] { return t.Screen().find(LastRowText) != std::string::npos; });
}

struct Session {
  double firstScreenMs = 0;  // the median of the starts
  long peakRssKb = 0;
  std::vector<double> bytesPerKey;
  double idleCpuMs = 0;
  long long idleWakeUps = 0;
};

void Stop(PtyTerminal& t) {
  t.Kill(SIGTERM);
  t.WaitExit(2000);
}

// One full session: the start, keys from the middle of the file, then idle.
void MeasureSession(const std::vector<std::string>& argv, const std::string& folder, Session& s) {
  PtyTerminal t(25, 80);
  if (FirstSettledScreen(t, argv, folder) < 0) {
    std::fprintf(stderr, "%s: no first screen\n", argv[0].c_str());
    std::exit(1);
  }
  // Start in the middle of the file, so that no movement meets an end.
  for (int i = 0; i < 4; ++i) t.SendKey(VTERM_KEY_PAGEDOWN);
  Settle(t);
  for (const KeyStep& step : Steps) {
    size_t total = 0;
    for (int i = 0; i < Repeats; ++i) {
      t.SendKey(step.key);
      total += Settle(t);
    }
    s.bytesPerKey.push_back(static_cast<double>(total) / Repeats);
  }
  const Sched before = SchedOf(t.Pid());
  t.Pump(IdleSeconds * 1000);
  const Sched after = SchedOf(t.Pid());
  s.idleCpuMs = 1000 * (after.cpuSeconds - before.cpuSeconds);
  s.idleWakeUps = after.runs - before.runs;
  s.peakRssKb = PeakRssKb(t.Pid());
  Stop(t);
}

// Prose-like lines of varied length, some wider than the screen, some empty,
// with CR LF ends, the same on every run: 200 KB.
void WriteText(const std::string& path) {
  static const char* const Words[] = {
      "the",     "viewer", "shows", "a",  "file",  "page", "of",   "text",   "under", "its",
      "heading", "and",    "moves", "by", "lines", "when", "keys", "arrive", "from",  "terminal"};
  std::ofstream file(path, std::ios::binary);
  uint32_t seed = 1993;
  for (int i = 1; i <= 2560; ++i) {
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

void Row(const char* measure, double skim, double peer, int decimals) {
  std::printf("%-30s %12.*f %12.*f", measure, decimals, skim, decimals, peer);
  if (peer > 0) {
    std::printf(" %8.2f\n", skim / peer);
  } else {
    std::printf(" %8s\n", "-");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const BenchSetUp setUp = SetUpBench(argc, argv, "LESS", "/usr/bin/less");
  const std::string& skim = setUp.skim;
  const std::string& less = setUp.peer;
  const std::string& folder = setUp.folder;
  WriteText(folder + "/TEXT.TXT");
  unsetenv("LESS");
  unsetenv("LESSOPEN");
  unsetenv("LESSCLOSE");
  const std::vector<std::string> skimArgs = {skim, "TEXT.TXT"};
  const std::vector<std::string> lessArgs = {less, "-S", "-#1", "TEXT.TXT"};
  // The floor writes what skim sent for its first screen.
  {
    PtyTerminal t(25, 80);
    if (FirstSettledScreen(t, skimArgs, folder) < 0) {
      std::fprintf(stderr, "%s: no first screen\n", skim.c_str());
      return 1;
    }
    std::ofstream(folder + "/FLOOR.BYTES", std::ios::binary) << t.Output();
    Stop(t);
  }
  const std::vector<std::string> floorArgs = {
      InstalledCopy(std::filesystem::absolute(argc > 3 ? argv[3] : FLOOR_BINARY).string(), folder),
      "FLOOR.BYTES"};

  std::vector<double> starts[3];
  const std::vector<std::string>* programs[3] = {&skimArgs, &lessArgs, &floorArgs};
  for (int run = 0; run < StartRuns; ++run) {
    for (int which = 0; which < 3; ++which) {
      PtyTerminal t(25, 80);
      const double ms = FirstSettledScreen(t, *programs[which], folder);
      starts[which].push_back(ms < 0 ? 1e9 : ms);
      Stop(t);
    }
  }
  Session s, l;
  MeasureSession(skimArgs, folder, s);
  MeasureSession(lessArgs, folder, l);
  s.firstScreenMs = Median(starts[0]);
  l.firstScreenMs = Median(starts[1]);
  const double floorMs = Median(starts[2]);

  std::printf("file: %ju bytes\n\n",
              static_cast<uintmax_t>(std::filesystem::file_size(folder + "/TEXT.TXT")));
  std::printf("%-30s %12s %12s %8s\n", "measure (80 x 25)", "skim", "less -S -#1", "ratio");
  Row("first settled screen, ms", s.firstScreenMs, l.firstScreenMs, 2);
  std::printf("%-30s %12.2f %12.2f %8s\n", "  as times the floor", s.firstScreenMs / floorMs,
              l.firstScreenMs / floorMs, "");
  std::printf("%-30s %12.2f\n", "  the floor, ms", floorMs);
  Row("peak RSS, KB", static_cast<double>(s.peakRssKb), static_cast<double>(l.peakRssKb), 0);
  bool fewer = true;
  for (size_t i = 0; i < std::size(Steps); ++i) {
    Row((std::string("bytes per ") + Steps[i].name).c_str(), s.bytesPerKey[i], l.bytesPerKey[i], 1);
    fewer = fewer && s.bytesPerKey[i] <= l.bytesPerKey[i];
  }
  char idle[64];
  std::snprintf(idle, sizeof idle, "CPU ms while idle %d s", IdleSeconds);
  Row(idle, s.idleCpuMs, l.idleCpuMs, 3);
  std::snprintf(idle, sizeof idle, "wake-ups while idle %d s", IdleSeconds);
  Row(idle, static_cast<double>(s.idleWakeUps), static_cast<double>(l.idleWakeUps), 0);

  const auto yes = [](bool met) { return met ? "yes" : "NO"; };
  std::printf("\nfirst settled screen no slower than less: %s\n",
              yes(s.firstScreenMs <= l.firstScreenMs));
  std::printf("first settled screen at most 1.3 times the floor: %s\n",
              yes(s.firstScreenMs <= 1.3 * floorMs));
  std::printf("peak RSS no more than less: %s\n", yes(s.peakRssKb <= l.peakRssKb));
  std::printf("per key no more bytes than less: %s\n", yes(fewer));
  std::printf("idle: no wake-up and no CPU time: %s\n",
              yes(s.idleWakeUps == 0 && s.idleCpuMs == 0));
  std::filesystem::remove_all(folder);
  return 0;
}
