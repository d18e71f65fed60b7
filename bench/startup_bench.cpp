// Start-up with no terminal: SKIM asked for a file that is not there (it prints
// its banner and "File not found." and ends) beside `less --version`, each run
// without a controlling terminal, output to /dev/null, the two taking turns.
// Prints the median wall-clock time from fork to the parent's reaping, the
// processor time and the peak resident memory of each.
//
//   startup_bench SKIM_BINARY [LESS_BINARY]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

constexpr int Runs = 301;

struct Run {
  double wallMs = 0;
  double cpuMs = 0;  // user and system
  long peakRssKb = 0;
};

Run Once(const std::vector<std::string>& argv, const std::string& folder) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartDetached(argv, folder);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  r.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  r.peakRssKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
    std::fprintf(stderr, "%s did not run\n", argv[0].c_str());
    std::exit(1);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchSetUp setUp = SetUpBench(argc, argv, "LESS", "/usr/bin/less");
  const std::string& skim = setUp.skim;
  const std::string& less = setUp.peer;
  const std::string& folder = setUp.folder;

  std::vector<double> wall[2], cpu[2], rss[2];
  const std::vector<std::string> programs[2] = {{skim, "MISSING.TXT"}, {less, "--version"}};
  for (int run = 0; run < Runs; ++run) {
    for (int which = 0; which < 2; ++which) {
      const Run r = Once(programs[which], folder);
      wall[which].push_back(r.wallMs);
      cpu[which].push_back(r.cpuMs);
      rss[which].push_back(static_cast<double>(r.peakRssKb));
    }
  }
  std::printf("%-34s %12s %14s %8s\n", "start-up, no terminal (median)", "skim MISSING",
              "less --version", "ratio");
  const auto row = [](const char* name, const std::vector<double>(&v)[2], int decimals) {
    const double s = Median(v[0]), l = Median(v[1]);
    std::printf("%-34s %12.*f %14.*f %8.2f\n", name, decimals, s, decimals, l, s / l);
    return s / l;
  };
  const double ratio = row("wall-clock, ms", wall, 3);
  row("CPU (user + system), ms", cpu, 3);
  row("peak RSS, KB", rss, 0);
  std::printf("\nstart-up no slower than less --version: %s\n", ratio <= 1.0 ? "yes" : "NO");
  std::filesystem::remove_all(folder);
  return 0;
}

