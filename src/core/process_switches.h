// The process-wide switches that any engine's Config sets and that byte strings, the crypto
// provider and the public-key and TLS code read, from any thread.
#pragma once

#include <atomic>

namespace tavrel {

struct ProcessSwitches {
  std::atomic<bool> zeroMemory{false};
  std::atomic<bool> useInternalCryptoAPI{false};
  std::atomic<bool> useFIPSCompliantAPI{false};
  std::atomic<bool> allow3DESInFIPS{false};
  std::atomic<bool> allowPKCS1InFIPS{false};
  std::atomic<bool> allowSHA1InFIPS{false};
};

// The one instance of the process.
ProcessSwitches& Switches();

inline bool IsZeroMemoryEnabled() { return Switches().zeroMemory.load(std::memory_order_relaxed); }

}  // namespace tavrel
