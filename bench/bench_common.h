// What every benchmark that sets skim beside a peer starts from: the two
// programs named on its command line, a fresh folder to work in, and the median
// of its timings.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A copy of `program` in `folder`, written as installing it writes it (in one
// piece), to be run in its place. The linker writes its output in small pieces,
// and the page cache keeps a file in the pieces it was written in: a program
// started from the linker's output takes as many page faults on its code as the
// same program installed, as the peers (less, grep) are, but each maps its
// pages a small piece at a time, which costs more. So each program that
// a benchmark times, skim and the floor alike, runs from such a copy.
inline std::string InstalledCopy(const std::string& program, const std::string& folder) {
  const std::filesystem::path copy =
      std::filesystem::path(folder) / std::filesystem::path(program).filename();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  return copy.string();
}

struct BenchSetUp {
  std::string skim;    // absolute, since the runs start in the folder: its copy there
  std::string peer;    // the second argument, or the usual path of the peer
  std::string folder;  // a new folder under /tmp
};

// Reads `BENCH SKIM_BINARY [PEER_BINARY]`; ends the process with a usage line
// when the skim binary is missing. `peerName` names the peer in that line.
inline BenchSetUp SetUpBench(int argc, char** argv, const char* peerName, const char* peerPath) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SKIM_BINARY [%s_BINARY]\n", argv[0], peerName);
    std::exit(2);
  }
  char folderTemplate[] = "/tmp/skim-bench-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (folder == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return {InstalledCopy(std::filesystem::absolute(argv[1]).string(), folder),
          argc > 2 ? argv[2] : peerPath, folder};
}

// Starts the program in `folder` in a session of its own, so that it has no
// controlling terminal (/dev/tty cannot be opened), with /dev/null as its
// standard input, output and error. Exit status 126: the folder could not be
// entered; 127: the program could not be run.
inline pid_t StartDetached(const std::vector<std::string>& argv, const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
