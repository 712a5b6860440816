/*
 * Checks the processor features that are detected against the flags the Linux kernel reports, and
 * checks that forcing portable code hides all of them until the switch is released. The kernel
 * comparison is built for x86 Linux only, the switch test everywhere. The switch outlasts the call
 * that sets it, so the test turns it off again before it checks anything.
 */
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tavrel {
namespace {

#if defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
// The kernel's own reading of cpuid, as the flags line of /proc/cpuinfo.
std::set<std::string> KernelCpuFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  std::set<std::string> flags;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) flags.insert(word);
    // Each processor repeats the flags line, and the first one is enough.
    break;
  }
  return flags;
}

TEST(CpuFeatures, AgreeWithTheKernelsFlags) {
  std::set<std::string> flags = KernelCpuFlags();
  ASSERT_FALSE(flags.empty());
  const CpuFeatures& f = DetectedCpuFeatures();
  EXPECT_EQ(f.sse2, flags.count("sse2") == 1);
  EXPECT_EQ(f.ssse3, flags.count("ssse3") == 1);
  EXPECT_EQ(f.sse41, flags.count("sse4_1") == 1);
  EXPECT_EQ(f.aesni, flags.count("aes") == 1);
  EXPECT_EQ(f.pclmulqdq, flags.count("pclmulqdq") == 1);
  EXPECT_EQ(f.sha, flags.count("sha_ni") == 1);
  EXPECT_EQ(f.avx2, flags.count("avx2") == 1);
  EXPECT_EQ(f.bmi2, flags.count("bmi2") == 1);
}
#endif

TEST(CpuFeatures, ForcedPortableCodeReportsNoExtension) {
  ForcePortableCode(true);
  // This is a copy, so it still holds the forced state after the switch goes back.
  CpuFeatures none = ActiveCpuFeatures();
  ForcePortableCode(false);
  EXPECT_FALSE(none.sse2 || none.ssse3 || none.sse41 || none.aesni || none.pclmulqdq || none.sha ||
               none.avx2 || none.bmi2);
  CpuFeatures active = ActiveCpuFeatures();
  EXPECT_EQ(active.sha, DetectedCpuFeatures().sha);
  EXPECT_EQ(active.aesni, DetectedCpuFeatures().aesni);
}

}  // namespace
}  // namespace tavrel
