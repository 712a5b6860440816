// Key comparison for the tests of the key readers: DSA numbers as magnitudes (forms with and
// without a sign byte hold the same number), every other key by KeyHolder::Equals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "pubkey/keys/key_holder.h"

namespace tavrel::test {

// The big-endian number without its leading zero bytes.
inline std::string Magnitude(const ByteString& number) {
  int32_t start = 0;
  while (start < number.Length() && number.Bytes()[start] == 0) ++start;
  return std::string(number.CStr() + start, static_cast<size_t>(number.Length() - start));
}

inline void ExpectSameKey(const KeyHolder& ours, const KeyHolder& theirs) {
  if (ours.keyType != kKeyDSA || theirs.keyType != kKeyDSA) {
    EXPECT_TRUE(ours.Equals(theirs));
    return;
  }
  const DSAKeyParts& a = ours.dsaParts;
  const DSAKeyParts& b = theirs.dsaParts;
  for (const auto& [mine, other] :
       {std::pair{&a.p, &b.p}, std::pair{&a.q, &b.q}, std::pair{&a.g, &b.g}, std::pair{&a.y, &b.y},
        std::pair{&a.x, &b.x}}) {
    EXPECT_EQ(Magnitude(*other), Magnitude(*mine));
  }
}

}  // namespace tavrel::test
