// The instruction-set extensions of the processor we run on, probed once with cpuid, so that
// hashes, ciphers and checksums can pick their accelerated code at run time (also in the 32-bit
// DLL, which is compiled for plain SSE2 and enables further extensions per function).
#pragma once

namespace tavrel {

struct CpuFeatures {
  bool sse2 = false;
  bool ssse3 = false;
  bool sse41 = false;
  bool aesni = false;
  bool pclmulqdq = false;
  bool sha = false;      // SHA-1 and SHA-256 instructions (SHA-NI)
  bool avx2 = false;     // only when the operating system also saves the YMM registers
  bool bmi2 = false;     // rorx, andn, mulx and friends
  bool adx = false;      // adcx and adox: two independent carry chains
  bool avx512f = false;  // AVX-512 Foundation, only when the operating system saves the ZMM state
  bool vaes = false;     // AES rounds on YMM registers (two blocks an instruction)
  bool vpclmulqdq = false;  // carry-less multiply on YMM registers
};

// What the processor offers (probed on first use; the same answer afterwards).
const CpuFeatures& DetectedCpuFeatures();

// What the accelerated code may use: the detected set, or no extension at all while the
// portable code is forced. Callers ask at each dispatch point, so the switch takes effect at once.
CpuFeatures ActiveCpuFeatures();

// Forces every dispatch onto the portable code (tests run both paths with it). Off by default.
void ForcePortableCode(bool forced);
bool IsPortableCodeForced();

}  // namespace tavrel
