#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cpu_features.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // TAVREL_TEST_PORTABLE=1 runs the whole executable on the portable code, so the vector
  // suites written once cover both the accelerated and the portable paths.
  if (const char* portable = std::getenv("TAVREL_TEST_PORTABLE"); portable && *portable == '1')
    tavrel::ForcePortableCode(true);
  return RUN_ALL_TESTS();
}
