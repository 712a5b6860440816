// The library's start-up for this executable under Windows: hashes and signatures take CNG
// where the start-up loads it, as in a component.
#include <gtest/gtest.h>

#include "platform/startup.h"

namespace {

class StartedLibrary : public ::testing::Environment {
 public:
  void SetUp() override { plat::EnsureStarted(); }
};

const ::testing::Environment* const kStarted =
    ::testing::AddGlobalTestEnvironment(new StartedLibrary);

}  // namespace
