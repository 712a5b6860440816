// Runs a test on the accelerated code and again on the portable code (forced), so that every
// dispatch path meets the same vectors.
#pragma once

#include <gtest/gtest.h>

#include "platform/cpu_features.h"

namespace tavrel::test::cipher {

class CipherPathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ForcePortableCode(GetParam()); }
  void TearDown() override { ForcePortableCode(false); }
};

inline std::string PathName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Portable" : "Accelerated";
}

}  // namespace tavrel::test::cipher

#define TAVREL_CIPHER_PATHS(suite) \
  INSTANTIATE_TEST_SUITE_P(Paths, suite, ::testing::Values(false, true), ::tavrel::test::cipher::PathName)
