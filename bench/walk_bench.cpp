// SKIM over big folders, beside `wc -l` over the same files, in one run:
//
// - a walk (`skim '*.*'` with no terminal: every file listed, read and counted)
//   over 20,000 and over 70,000 small files, against `wc -l` reading the same
//   files; the ratio of the medians;
// - the system calls of each walk per file, beyond the open, read and close of
//   the file itself (strace -c -f), beside wc's;
// - the peak resident memory of each walk;
// - the first settled screen for an exact name near the end of the folder of
//   70,000 files, against the same name in a folder of one file, in an 80 x 25
//   pseudo-terminal read by libvterm; and the session's peak memory.
//
//   walk_bench SKIM_BINARY [--quick]     (--quick: 2,000 and 7,000 files, fewer runs)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "pty_terminal.h"
#include "settled_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* Content = "line one\nline two\nline three\n";

std::string Name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%05d.txt", i);
  return name;
}

// A folder of `count` small files named f00000.txt on, and the list of their
// names for wc, NUL-separated.
void MakeFolder(const std::string& folder, int first, int count) {
  std::filesystem::create_directories(folder);
  std::string list;
  for (int i = first; i < first + count; ++i) {
    const std::string name = Name(i);
    const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, Content, std::strlen(Content)) < 0) std::exit(1);
    close(fd);
    list += name;
    list += '\0';
  }
  std::ofstream(folder + ".list", std::ios::binary) << list;
}

struct Run {
  double ms = 0;
  long peakRssKb = 0;
};

// Runs a command in the folder with no terminal: standard input and output on
// /dev/null, in a session of its own so that /dev/tty cannot be opened.
Run RunQuietly(const std::vector<std::string>& argv, const std::string& folder,
               const std::string& errorFile = "/dev/null") {
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(error, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.peakRssKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return r;
}

// The calls of each kind in a run under strace -c -f.
std::map<std::string, long> Syscalls(const std::vector<std::string>& argv,
                                     const std::string& folder) {
  const std::string log = folder + ".strace";
  std::vector<std::string> traced = {"strace", "-f", "-c", "-o", log};
  traced.insert(traced.end(), argv.begin(), argv.end());
  RunQuietly(traced, folder);
  std::map<std::string, long> calls;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    // "% time seconds usecs/call calls [errors] syscall", after a dashed rule.
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 5 || w[0] == "%" || w[0][0] == '-' || w.back() == "total") continue;
    calls[w.back()] = std::atol(w[3].c_str());
  }
  std::filesystem::remove(log);
  return calls;
}

// Calls per file beyond each file's own open, read and close.
double ExtraPerFile(const std::map<std::string, long>& calls, int files, std::string& detail) {
  long total = 0;
  for (const auto& [name, n] : calls) total += n;
  auto get = [&](const char* name) {
    const auto it = calls.find(name);
    return it == calls.end() ? 0L : it->second;
  };
  // One open and one close a file, and every read: the read filter reads a
  // file with readv, the text and one byte ahead in one call.
  const long own = files + get("read") + get("readv") + files;
  char text[256];
  std::snprintf(text, sizeof text,
                "%ld calls: %ld openat, %ld read, %ld readv, %ld close, %ld newfstatat, %ld fstat, "
                "%ld write, %ld getdents64",
                total, get("openat"), get("read"), get("readv"), get("close"), get("newfstatat"),
                get("fstat"), get("write"), get("getdents64"));
  detail = text;
  return static_cast<double>(total - own) / files;
}

bool HaveStrace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

// The walk over one folder: skim and wc -l taking turns, the medians compared.
void Walk(const std::string& skim, const std::string& folder, int files, int runs, bool strace) {
  const std::vector<std::string> skimArgs = {skim, "*.*"};
  const std::vector<std::string> wcArgs = {"wc", "-l", "--files0-from=" + folder + ".list"};
  std::vector<double> skimMs, wcMs;
  long skimRss = 0, wcRss = 0;
  for (int i = 0; i < runs; ++i) {
    const Run s = RunQuietly(skimArgs, folder);
    const Run w = RunQuietly(wcArgs, folder);
    skimMs.push_back(s.ms);
    wcMs.push_back(w.ms);
    skimRss = std::max(skimRss, s.peakRssKb);
    wcRss = std::max(wcRss, w.peakRssKb);
  }
  const double s = Median(skimMs), w = Median(wcMs);
  std::printf("walk over %d files: skim %.0f ms, wc -l %.0f ms, ratio %.2f (target at most 2.00)\n",
              files, s, w, s / w);
  std::printf("  peak RSS: skim %ld KB, wc -l %ld KB\n", skimRss, wcRss);
  if (!strace) return;
  std::string skimDetail, wcDetail;
  const double skimExtra = ExtraPerFile(Syscalls(skimArgs, folder), files, skimDetail);
  const double wcExtra = ExtraPerFile(Syscalls(wcArgs, folder), files, wcDetail);
  std::printf(
      "  system calls a file beyond its open, read and close: skim %.2f (target at most 8), "
      "wc -l %.2f\n",
      skimExtra, wcExtra);
  std::printf("    skim: %s\n    wc -l: %s\n", skimDetail.c_str(), wcDetail.c_str());
}

// From just before the start to the last byte of the first complete screen.
double FirstSettledScreen(PtyTerminal& t, const std::vector<std::string>& argv,
                          const std::string& folder) {
  const double ms = FirstSettledScreen(t, argv, folder, [&] {
    return t.Row(0).rfind("F69999.TXT", 0) == 0 && t.Row(3) == "line three";
  });
  if (ms < 0) {
    std::fprintf(stderr, "no first screen:\n%s\n", t.Screen().c_str());
    std::exit(1);
  }
  return ms;
}

long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string word; status >> word;) {
    if (word == "VmHWM:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

void FirstScreens(const std::string& skim, const std::string& big, const std::string& one,
                  int files, int runs) {
  const std::vector<std::string> argv = {skim, "F69999.TXT"};
  std::vector<double> bigMs, oneMs;
  long bigRss = 0, oneRss = 0;
  for (int i = 0; i < runs; ++i) {
    for (int which = 0; which < 2; ++which) {
      PtyTerminal t(25, 80);
      const double ms = FirstSettledScreen(t, argv, which == 0 ? big : one);
      (which == 0 ? bigMs : oneMs).push_back(ms);
      long& rss = which == 0 ? bigRss : oneRss;
      rss = std::max(rss, PeakRssKb(t.Pid()));
      t.Kill(SIGTERM);
      t.WaitExit(2000);
    }
  }
  const double b = Median(bigMs), o = Median(oneMs);
  std::printf(
      "first settled screen of F69999.TXT: in %d files %.2f ms, alone %.2f ms, ratio %.2f "
      "(target at most 1.50)\n",
      files, b, o, b / o);
  std::printf("  peak RSS: in %d files %ld KB (target under 8192 KB), alone %ld KB\n", files,
              bigRss, oneRss);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: walk_bench SKIM_BINARY [--quick]\n");
    return 2;
  }
  const std::string skim = std::filesystem::absolute(argv[1]).string();
  const bool quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
  const int small = quick ? 2000 : 20000, big = quick ? 7000 : 70000;
  const int runs = quick ? 3 : 5;
  char rootTemplate[] = "/tmp/skim-walk-bench-XXXXXX";
  const std::string root = mkdtemp(rootTemplate);
  const bool strace = HaveStrace();

  MakeFolder(root + "/small", 0, small);
  MakeFolder(root + "/big", 70000 - big, big);  // the last is f69999.txt either way
  std::filesystem::create_directories(root + "/one");
  std::filesystem::copy_file(root + "/big/f69999.txt", root + "/one/f69999.txt");

  Walk(skim, root + "/small", small, runs, strace);
  Walk(skim, root + "/big", big, runs, strace);
  if (!strace) std::printf("(strace is not installed: no system call counts)\n");
  FirstScreens(skim, root + "/big", root + "/one", big, quick ? 5 : 15);

  std::filesystem::remove_all(root);
  return 0;
}
