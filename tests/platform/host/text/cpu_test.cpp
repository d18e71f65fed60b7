// Which form of the loops over a whole text runs, AVX2 or SSE2: what the C
// library's record of the processor says, so that GLIBC_TUNABLES can turn
// AVX2 off and the text tests run both forms (tests/CMakeLists.txt).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/text/cpu.h"

namespace {

bool ProcessorFlag(const std::string& flag) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) {
      if (word == flag) return true;
    }
    return false;
  }
  return false;
}

TEST(ProcessorCheck, FollowsTheCLibrarysRecord) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && std::strstr(tunables, "hwcaps=-AVX2") != nullptr) {
    EXPECT_FALSE(host::HasAvx2());
  } else {
#if SKIM_HAS_AVX2_FORMS
    EXPECT_EQ(host::HasAvx2(), ProcessorFlag("avx2"));
#else
    EXPECT_FALSE(host::HasAvx2());
#endif
  }
}

}  // namespace
