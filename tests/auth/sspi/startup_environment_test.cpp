// The authentication tests run between one start-up and its tear-down, as a host's calls do: the
// start-up loads secur32's table and bcrypt, which the hashes and the random source use.
#include <gtest/gtest.h>

#include "platform/startup.h"

namespace tavrel::test {
namespace {

class AuthStartup : public ::testing::Environment {
 public:
  void SetUp() override { plat::GlobalStaticInit(); }
  void TearDown() override { plat::GlobalStaticDestroy(); }
};
::testing::Environment* const g_startup = ::testing::AddGlobalTestEnvironment(new AuthStartup);

}  // namespace
}  // namespace tavrel::test
