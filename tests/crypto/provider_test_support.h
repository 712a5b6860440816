// Helpers of the provider tests: the process-wide switches restored after each test, the CNG
// availability of this build, and hex.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/process_switches.h"
#include "crypto/hash/hash_test_support.h"
#include "platform/cng_functions.h"

namespace tavrel::test {

// Under Wine the CNG tables are loaded (the test main starts the library); natively they stay
// empty.
inline bool CNGLoaded() {
  return plat::CngHashTable().BCryptOpenAlgorithmProvider != nullptr;
}

inline void EnsureCryptoApis() {
  plat::SetCryptoLibrariesMissing(false);
  plat::LoadCryptoApis();
}

class SwitchesGuard {
 public:
  SwitchesGuard() { Reset(); }
  ~SwitchesGuard() {
    Reset();
    plat::SetCachedWindowsMajorVersion(-1);
  }
  static void Reset() {
    ProcessSwitches& s = Switches();
    s.useInternalCryptoAPI = 0;
    s.useFIPSCompliantAPI = false;
    s.allow3DESInFIPS = false;
  }
};

// A CNG status (a negative NTSTATUS) that the system gave instead of serving the request: Wine's
// bcrypt lacks some algorithms and properties. The test says so and skips the comparison.
inline bool SystemLacks(int result, const char* what) {
  if (result >= 0) return false;
  std::printf(
      "[ NOTE ] the system's CNG does not serve %s (status 0x%08X); the CNG path "
      "reports that status as on such a system\n",
      what, static_cast<unsigned>(result));
  return true;
}

inline Bytes B(const char* text) {
  return Bytes(text, text + std::strlen(text));
}

inline std::string Hex(const ByteString& s) {
  return ToHex(s);
}

}  // namespace tavrel::test
