/*
 * Drives the platform start-up and tear-down, both through the exported init and destroy functions
 * of five products and directly, and looks at the process-wide state they leave. That state covers
 * Winsock, the socket window class, the WinINet and Secur32 function tables and the platform
 * flags. Hooks installed before a start-up fake the system version or a missing library, so they
 * have to be set before GlobalStaticInit runs.
 */
#include <gtest/gtest.h>

#include "platform/startup.h"
#include "platform/system_tables.h"
#include "tavrel.h"

namespace plat {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  // The state outlives a test, so it is taken down here even when a test stopped early. A surplus
  // tear-down does no harm, as the first test shows. Hooks and flags go back to their defaults so
  // that the next test sees the real system.
  void TearDown() override {
    for (int i = 0; i < 2; ++i) GlobalStaticDestroy();
    SetStartupTestHooks(StartupTestHooks());
    SetPlatformFlags(PlatformFlags());
  }
};

TEST_F(StartupTest, FiveStartUpsAndFiveTearDownsLeaveNothingBehind) {
  int(TAVREL_CALL * inits[])(void*) = {Tavrel_AmazonSES_StaticInit, Tavrel_Tavreler_StaticInit,
                                       Tavrel_Gmail_StaticInit, Tavrel_OAuth_StaticInit,
                                       Tavrel_Office365_StaticInit};
  int(TAVREL_CALL * destroys[])() = {Tavrel_AmazonSES_StaticDestroy, Tavrel_Tavreler_StaticDestroy,
                                     Tavrel_Gmail_StaticDestroy, Tavrel_OAuth_StaticDestroy,
                                     Tavrel_Office365_StaticDestroy};
  for (auto init : inits) EXPECT_EQ(0, init(nullptr));
  StartupState state = GetStartupState();
  EXPECT_TRUE(state.started);
  EXPECT_TRUE(state.winsockStarted);
  EXPECT_TRUE(state.windowClassRegistered);
  EXPECT_TRUE(IsSocketWindowClassRegistered());
  EXPECT_EQ(0, WinsockStartupResult());
  // Winsock 2.2: one byte holds the major and the other the minor version.
  EXPECT_EQ(0x0202, WinsockVersion());
  EXPECT_NE(nullptr, NameResolution().getAddrInfo);
  EXPECT_NE(nullptr, NameResolution().freeAddrInfo);
  EXPECT_NE(nullptr, NameResolution().getNameInfo);
  EXPECT_NE(nullptr, SSPIFunctions());
  // Wine ships wininet: the whole table is there.
  EXPECT_TRUE(state.winINetLoaded);
  EXPECT_NE(nullptr, WinINet().InternetOpenA);
  EXPECT_NE(nullptr, WinINet().InternetQueryOptionA);

  for (auto destroy : destroys) EXPECT_EQ(0, destroy());
  // state is a copy taken before the tear-down, so it has to be fetched again.
  state = GetStartupState();
  EXPECT_FALSE(state.started);
  EXPECT_FALSE(state.winsockStarted);
  EXPECT_FALSE(state.windowClassRegistered);
  EXPECT_FALSE(state.winINetLoaded);
  EXPECT_FALSE(state.secur32Loaded);
  EXPECT_FALSE(IsSocketWindowClassRegistered());
  // The table entry is null again after the tear-down, so no pointer into an unloaded library
  // stays behind.
  EXPECT_EQ(nullptr, WinINet().InternetOpenA);
  // A further tear-down finds nothing to do.
  EXPECT_EQ(0, Tavrel_Gmail_StaticDestroy());
}

TEST_F(StartupTest, ReadsTheVersionThroughSecur32AndNtdll) {
  StartupTestHooks hooks;
  hooks.overrideVersion = true;
  hooks.version.major = 10;
  hooks.version.build = 22000;
  hooks.version.productType = 1;
  SetStartupTestHooks(hooks);
  GlobalStaticInit();
  EXPECT_EQ(1, PlatformIsWindows81());
  EXPECT_EQ(1, PlatformHasTLS13());
}

TEST_F(StartupTest, WithoutSecur32TheFlagsStayZero) {
  StartupTestHooks hooks;
  hooks.missingSecur32 = true;
  hooks.overrideVersion = true;
  hooks.version.major = 10;
  // A newer build than the one that sets both flags in the test above. The flags still stay 0,
  // which shows that the version alone does not set them.
  hooks.version.build = 22621;
  hooks.version.productType = 1;
  SetStartupTestHooks(hooks);
  GlobalStaticInit();
  EXPECT_EQ(nullptr, SSPIFunctions());
  EXPECT_EQ(0, PlatformIsWindows81());
  EXPECT_EQ(0, PlatformHasTLS13());
}

TEST_F(StartupTest, AMissingWinINetLeavesItsTableEmptyAndIsTriedAgain) {
  StartupTestHooks hooks;
  hooks.missingWinINet = true;
  SetStartupTestHooks(hooks);
  GlobalStaticInit();
  // A missing WinINet does not fail the start-up; a caller has to check the table entry for null
  // before using it.
  EXPECT_TRUE(GetStartupState().started);
  EXPECT_FALSE(GetStartupState().winINetLoaded);
  EXPECT_EQ(nullptr, WinINet().InternetOpenA);
  // The retry goes through a tear-down and a new start-up, with the default hooks put back in
  // between.
  GlobalStaticDestroy();
  SetStartupTestHooks(StartupTestHooks());
  GlobalStaticInit();
  EXPECT_TRUE(GetStartupState().winINetLoaded);
}

TEST_F(StartupTest, TheRealVersionGivesTheFlagsOfThisSystem) {
  GlobalStaticInit();
  EXPECT_GE(GetOSMajorVersion(), 6);
  // Whatever Windows version Wine reports, 8.1 or later sets the first flag.
  if (GetOSMajorVersion() >= 10) {
    // Windows 8.1 is version 6.3, so major version 6 also covers older systems and says nothing
    // certain about the flag. The check is made from 10 up.
    EXPECT_EQ(1, PlatformIsWindows81());
  }
}

}  // namespace
}  // namespace plat
