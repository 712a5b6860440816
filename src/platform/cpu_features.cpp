#include "platform/cpu_features.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define TAVREL_X86 1
#endif

namespace tavrel {
namespace {

std::atomic<bool> portableForced{false};

#ifdef TAVREL_X86
// The XCR0 register: which register states the operating system saves on a context switch.
unsigned long long ReadXcr0() {
  unsigned int eax = 0;
  unsigned int edx = 0;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
}
#endif

CpuFeatures Probe() {
  CpuFeatures f;
#ifdef TAVREL_X86
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return f;
  const unsigned int maxLeaf = eax;
  if (maxLeaf < 1) return f;
  __cpuid(1, eax, ebx, ecx, edx);
  f.sse2 = (edx >> 26) & 1;
  f.ssse3 = (ecx >> 9) & 1;
  f.sse41 = (ecx >> 19) & 1;
  f.aesni = (ecx >> 25) & 1;
  f.pclmulqdq = (ecx >> 1) & 1;
  const bool osxsave = (ecx >> 27) & 1;
  const bool avx = (ecx >> 28) & 1;
  bool ymmSaved = false, zmmSaved = false;
  if (osxsave && avx) {
    const unsigned long long xcr0 = ReadXcr0();
    ymmSaved = (xcr0 & 0x6) == 0x6;
    zmmSaved = (xcr0 & 0xE6) == 0xE6;  // also the opmask and both halves of the ZMM registers
  }
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.sha = (ebx >> 29) & 1;
    f.avx2 = ymmSaved && ((ebx >> 5) & 1);
    f.bmi2 = (ebx >> 8) & 1;
    f.adx = (ebx >> 19) & 1;
    f.avx512f = zmmSaved && ((ebx >> 16) & 1);
    // The 256-bit forms of AESENC and PCLMULQDQ (they need the YMM state too).
    f.vaes = ymmSaved && ((ecx >> 9) & 1);
    f.vpclmulqdq = ymmSaved && ((ecx >> 10) & 1);
  }
#endif
  return f;
}

}  // namespace

const CpuFeatures& DetectedCpuFeatures() {
  static const CpuFeatures detected = Probe();
  return detected;
}

CpuFeatures ActiveCpuFeatures() {
  if (portableForced.load(std::memory_order_relaxed)) return CpuFeatures{};
  return DetectedCpuFeatures();
}

void ForcePortableCode(bool forced) {
  portableForced.store(forced, std::memory_order_relaxed);
}

bool IsPortableCodeForced() {
  return portableForced.load(std::memory_order_relaxed);
}

}  // namespace tavrel
