// The process-wide switches that any engine's Config sets and that byte strings, the crypto
// provider and the public-key and TLS code read, from any thread.
#pragma once

#include <atomic>

namespace tavrel {

// The value UseInternalCryptoAPI stores when it is on (0 when off).
constexpr int kInternalCryptoAPIOn = 2;

struct ProcessSwitches {
  std::atomic<bool> zeroMemory{false};
  std::atomic<int> useInternalCryptoAPI{0};  // kInternalCryptoAPIOn or 0
  std::atomic<bool> useFIPSCompliantAPI{false};
  std::atomic<bool> allow3DESInFIPS{false};
  std::atomic<bool> allowPKCS1InFIPS{true};
  std::atomic<bool> allowSHA1InFIPS{true};
};

// The one instance of the process.
ProcessSwitches& Switches();

inline bool IsZeroMemoryEnabled() {
  return Switches().zeroMemory.load(std::memory_order_relaxed);
}

inline bool IsInternalCryptoAPIOn() {
  return Switches().useInternalCryptoAPI.load(std::memory_order_relaxed) == kInternalCryptoAPIOn;
}

}  // namespace tavrel
