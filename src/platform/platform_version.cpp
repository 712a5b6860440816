#include "platform/platform_version.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<int> g_isWindows81{0};
std::atomic<int> g_hasTLS13{0};
std::atomic<int> g_extendedProtection{0};
}  // namespace

PlatformFlags DerivePlatformFlags(const OSVersionRecord& version) {
  PlatformFlags flags;
  flags.isWindows81 = version.major > 6 || (version.major == 6 && version.minor >= 3) ? 1 : 0;
  uint32_t minimumBuild = version.productType == 1 ? 22000 : 20348;
  flags.hasTLS13 = version.major >= 10 && version.build >= minimumBuild ? 1 : 0;
  flags.extendedProtection =
      version.platformId == 2 && (version.major > 6 || (version.major == 6 && version.minor > 0))
          ? 1
          : 0;
  return flags;
}

int PlatformIsWindows81() {
  return g_isWindows81.load(std::memory_order_relaxed);
}
int PlatformHasTLS13() {
  return g_hasTLS13.load(std::memory_order_relaxed);
}
int PlatformExtendedProtection() {
  return g_extendedProtection.load(std::memory_order_relaxed);
}

void SetPlatformFlags(const PlatformFlags& flags) {
  g_isWindows81.store(flags.isWindows81);
  g_hasTLS13.store(flags.hasTLS13);
  g_extendedProtection.store(flags.extendedProtection);
}

}  // namespace plat
