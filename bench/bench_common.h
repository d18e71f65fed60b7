// What every benchmark that sets skim beside a peer starts from: the two
// programs named on its command line, a fresh folder to work in, and the median
// of its timings.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct BenchSetUp {
  std::string skim;    // absolute, since the runs start in the folder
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
  return {std::filesystem::absolute(argv[1]).string(), argc > 2 ? argv[2] : peerPath, folder};
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
