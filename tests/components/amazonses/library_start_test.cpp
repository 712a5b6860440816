// The Windows build's tests of this folder start the library as a host's first component does
// (the CNG tables the crypto provider's default mode uses, Winsock), also when a filter runs
// only the signer's own tests.
#include <gtest/gtest.h>

#include "platform/startup.h"

namespace {

class LibraryStart : public testing::Environment {
 public:
  void SetUp() override { plat::EnsureStarted(); }
};

testing::Environment* const kLibraryStart = testing::AddGlobalTestEnvironment(new LibraryStart);

}  // namespace
