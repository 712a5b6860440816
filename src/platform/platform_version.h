// The Windows version as the library reads it at start-up, and the two feature flags derived
// from it. The derivation is separate from the reading so that it can be checked for any version.
#pragma once

#include <cstdint>

namespace plat {

struct OSVersionRecord {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
  uint32_t platformId = 2;  // GetVersionExA's platform: 2 the Windows NT line
};

struct PlatformFlags {
  int isWindows81 = 0;  // 6.3 or later
  int hasTLS13 = 0;     // 10.0 with build 22000 (workstation) or 20348 (server)
  // TLS channel bindings in the SSPI tokens by default: the NT line above 6.0 (Windows 7 on)
  int extendedProtection = 0;
};

// The flags of a version record.
PlatformFlags DerivePlatformFlags(const OSVersionRecord& version);

// The flags of this process: both 0 until the start-up has read the version, and both stay 0
// when it could not (secur32 or RtlGetVersion missing).
int PlatformIsWindows81();
int PlatformHasTLS13();
int PlatformExtendedProtection();
void SetPlatformFlags(const PlatformFlags& flags);

}  // namespace plat
