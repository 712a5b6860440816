// The P-521 operations fit a thread with a 256 KB stack: key generation, signing, verification
// and ECDH all run in such a thread (natively; the Windows build's threads have their own size).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>

#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_key_generation.h"

namespace tavrel {
namespace {

struct Outcome {
  int keys = -1, sign = -1, verify = -1, agree = -1;
  int32_t valid = 0;
  bool sameZ = false;
};

void* RunP521(void* argument) {
  Outcome& out = *static_cast<Outcome*>(argument);
  ECKeyParts own, peer;
  out.keys = GenerateKeyOnCurve(2, own) | GenerateKeyOnCurve(2, peer);
  ECEngine engine;
  engine.SetKey(own);
  const uint8_t hash[64] = {7, 1, 2, 3};
  ByteString signature, z1, z2;
  out.sign = engine.Sign(hash, 64, signature);
  out.verify = engine.Verify(hash, 64, signature.Bytes(), signature.Length(), out.valid);
  out.agree = ECAgreeRaw(own.d, peer, z1) | ECAgreeRaw(peer.d, own, z2);
  out.sameZ = z1.Length() == 66 && z1.Equals(z2);
  return nullptr;
}

TEST(ECSmallStack, P521OperationsFitA256KBStack) {
  pthread_attr_t attributes;
  ASSERT_EQ(0, pthread_attr_init(&attributes));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 256 * 1024));
  Outcome outcome;
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attributes, RunP521, &outcome));
  ASSERT_EQ(0, pthread_join(thread, nullptr));
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(outcome.keys, 0);
  EXPECT_EQ(outcome.sign, 0);
  EXPECT_EQ(outcome.verify, 0);
  EXPECT_EQ(outcome.valid, 1);
  EXPECT_EQ(outcome.agree, 0);
  EXPECT_TRUE(outcome.sameZ);
}

}  // namespace
}  // namespace tavrel
#endif
