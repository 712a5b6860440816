/*
 * Feeds hand-made version records to DerivePlatformFlags and compares the derived flags with
 * tables of expected values. No test asks the running system for its version, so the results are
 * the same on any machine.
 */
#include <gtest/gtest.h>

#include "platform/platform_version.h"

namespace plat {
namespace {

TEST(PlatformVersion, FlagsFollowTheVersionTable) {
  struct Case {
    uint32_t major, minor, build;
    uint8_t productType;
    int isWindows81, hasTLS13;
  };
  // The product type matters for hasTLS13: build 20348 is enough for types 2 and 3, while type 1
  // with the same build gets 0 and needs 22000.
  const Case cases[] = {
      {6, 1, 7601, 1, 0, 0},    // 7
      {6, 2, 9200, 1, 0, 0},    // 8
      {6, 3, 9600, 1, 1, 0},    // 8.1
      {10, 0, 19045, 1, 1, 0},  // 10 workstation below 22000
      {10, 0, 22000, 1, 1, 1},  // 11
      {10, 0, 20348, 1, 1, 0},  // workstation with the server's build number
      {10, 0, 20348, 3, 1, 1},  // Server 2022
      {10, 0, 17763, 3, 1, 0},  // Server 2019
      {10, 0, 20348, 2, 1, 1},  // domain controller counts as a server
  };
  for (const Case& c : cases) {
    OSVersionRecord version;
    version.major = c.major;
    version.minor = c.minor;
    version.build = c.build;
    version.productType = c.productType;
    PlatformFlags flags = DerivePlatformFlags(version);
    EXPECT_EQ(c.isWindows81, flags.isWindows81) << c.major << "." << c.minor << "." << c.build;
    EXPECT_EQ(c.hasTLS13, flags.hasTLS13)
        << c.major << "." << c.minor << "." << c.build << "/" << int(c.productType);
  }
}

TEST(PlatformVersion, ExtendedProtectionFromWindows7OnTheNTLine) {
  struct Case {
    uint32_t platformId, major, minor;
    int on;
  };
  // The version alone does not decide: 10.0 turns the flag on under platform 2 but not under
  // platform 1, and within platform 2 the limit lies between 6.0 and 6.1.
  const Case cases[] = {
      {2, 5, 1, 0},   // XP
      {2, 6, 0, 0},   // Vista
      {2, 6, 1, 1},   // 7
      {2, 6, 3, 1},   // 8.1
      {2, 10, 0, 1},  // 10
      {1, 10, 0, 0},  // not the NT line
  };
  for (const Case& c : cases) {
    OSVersionRecord version;
    version.platformId = c.platformId;
    version.major = c.major;
    version.minor = c.minor;
    EXPECT_EQ(DerivePlatformFlags(version).extendedProtection, c.on)
        << c.platformId << " " << c.major << "." << c.minor;
  }
}

}  // namespace
}  // namespace plat
