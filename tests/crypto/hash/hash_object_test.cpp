/*
 * Exercises HashObject and the HashEngine interface of InternalHash: choosing an algorithm,
 * feeding data, finishing, resetting and copying. Selecting an algorithm returns 0 even when the
 * id is unknown or its context cannot be allocated; the error comes from the calls that need the
 * context. Where a test hashes again after Final, it first calls Reset or selects an algorithm,
 * which starts a fresh context. Expected values are known digests, mostly of "abc", or a second
 * computation through HashInPieces.
 */
#include "crypto/hash/hash_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "crypto/hash/hash_test_support.h"
#include "crypto/hash/internal_hash.h"
#include "crypto/hash/keccak_hash.h"
#include "platform/heap.h"

namespace tavrel::test {
namespace {

// Digests of the three bytes "abc", in the lower-case hex that ToHex writes.
const char kSha1Abc[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
const char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";
const char kSha224Abc[] = "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7";

std::string DigestHex(const HashObject& h) {
  return ToHex(h.digest);
}

// Makes every process-heap allocation fail while it lives.
class HeapExhausted {
 public:
  // 0 lets no allocation succeed and -1 ends the failures. Objects whose setup needs memory have
  // to be built before this one.
  HeapExhausted() { plat::SetHeapFailureAfter(0); }
  ~HeapExhausted() { plat::SetHeapFailureAfter(-1); }
};

TEST(HashObject, NewObjectHashesWithSha1) {
  HashObject h;
  EXPECT_EQ(h.id, kHashSHA1);
  ASSERT_EQ(h.Update("abc", 3), 0);
  ASSERT_EQ(h.Final(), 0);
  EXPECT_EQ(DigestHex(h), kSha1Abc);
}

TEST(HashObject, DigestSizes) {
  // Indexed by algorithm id. Entry 11, for example, is MD5SHA1 with 16 + 20 = 36 bytes.
  const int32_t kSizes[kHashIdCount] = {20, 16, 32, 28, 64, 28, 32, 48, 20,
                                        16, 16, 36, 28, 32, 48, 64, 32, 64};
  for (uint32_t id = 0; id < kHashIdCount; ++id) {
    EXPECT_EQ(HashDigestSize(id), kSizes[id]) << id;
    // Hashes an empty message as well, so the size table is compared with what Final really
    // produces.
    EXPECT_EQ(static_cast<int32_t>(HashInPieces(id, {}).size()), kSizes[id]) << id;
  }
  // The ids end at 17, so 18 is the first one outside; a size of 0 marks an unknown id.
  EXPECT_EQ(HashDigestSize(18), 0);
  EXPECT_EQ(HashDigestSize(0xffffffffu), 0);
}

TEST(HashObject, NamesSelectTheirIds) {
  struct Case {
    const char* name;
    uint32_t id;
  };
  // Case is ignored, but only certain spellings count: SHA-3 names take an underscore without a
  // hyphen, or hyphens throughout.
  const Case kCases[] = {
      {"SHA1", 0},        {"sha-1", 0},      {"MD5", 1},         {"sha256", 2},
      {"sha-256", 2},     {"SHA224", 3},     {"Sha-224", 3},     {"SHA512", 4},
      {"SHA-512", 4},     {"sha512/224", 5}, {"SHA-512/224", 5}, {"SHA512/256", 6},
      {"sha-512/256", 6}, {"SHA384", 7},     {"sha-384", 7},     {"RIPEMD160", 8},
      {"ripemd-160", 8},  {"md160", 8},      {"MD4", 9},         {"md2", 10},
      {"MD5SHA1", 11},    {"sha3_224", 12},  {"SHA-3-224", 12},  {"SHA3_256", 13},
      {"sha-3-256", 13},  {"SHA3_384", 14},  {"SHA-3-384", 14},  {"sha3_512", 15},
      {"SHA-3-512", 15},  {"shake128", 16},  {"SHAKE256", 17},
  };
  for (const Case& c : kCases) {
    HashObject h;
    // Starts from an algorithm other than the default, so that a call which changed nothing is not
    // mistaken for a selected SHA-1.
    h.SetAlgorithm(kHashMD4);
    EXPECT_EQ(h.SetAlgorithmByName(c.name), 0) << c.name;
    EXPECT_EQ(h.id, c.id) << c.name;
  }
}

TEST(HashObject, UnknownNamesLeaveTheAlgorithmAsItWas) {
  // Near misses: mixed SHA-3 separators, a space inside or at the end, an empty name and a stray
  // hyphen. Names are neither trimmed nor matched in part.
  for (const char* name : {"SHA3-256", "SHA-3_256", "sha 256", "SHA256 ", "", "MD5SHA-1"}) {
    HashObject h;
    h.SetAlgorithm(kHashMD5);
    EXPECT_EQ(h.SetAlgorithmByName(name), kResultUnknownHash) << name;
    EXPECT_EQ(h.id, kHashMD5);
    // The matching id alone would not show that the context survived, so the object also has to
    // produce a correct MD5 digest.
    ASSERT_EQ(h.Update("abc", 3), 0);
    ASSERT_EQ(h.Final(), 0);
    EXPECT_EQ(DigestHex(h), kMd5Abc);
  }
  HashObject h;
  EXPECT_EQ(h.SetAlgorithmByName(nullptr), kResultUnknownHash);
}

TEST(HashObject, IdOutsideTheTableIsAcceptedButCannotHash) {
  HashObject h;
  // Selection accepts any number; Update, Final and HashData then each report the unknown hash.
  EXPECT_EQ(h.SetAlgorithm(99), 0);
  EXPECT_EQ(h.Update("abc", 3), kResultUnknownHash);
  EXPECT_EQ(h.Final(), kResultUnknownHash);
  ByteString out;
  EXPECT_EQ(h.HashData("abc", 3, out), kResultUnknownHash);
}

TEST(HashObject, HashDataOfMd5Sha1IsBothDigests) {
  HashObject h;
  h.SetAlgorithm(kHashMD5SHA1);
  ByteString out;
  ASSERT_EQ(h.HashData("abc", 3, out), 0);
  // The MD5 digest comes first and the SHA-1 digest follows, 36 bytes in one string.
  EXPECT_EQ(ToHex(out), std::string(kMd5Abc) + kSha1Abc);
}

TEST(HashObject, HashDataIgnoresWhatWasAbsorbedBefore) {
  HashObject h;
  ASSERT_EQ(h.Update("earlier data", 12), 0);
  ByteString out;
  // HashData begins a message of its own, so the 12 bytes fed before do not enter the digest.
  ASSERT_EQ(h.HashData("abc", 3, out), 0);
  EXPECT_EQ(ToHex(out), kSha1Abc);
}

TEST(HashObject, ResetAfterFinalRepeatsTheDigestAndEmptyUpdatesChangeNothing) {
  for (uint32_t id = 0; id < kHashIdCount; ++id) {
    HashObject h;
    h.SetAlgorithm(id);
    ASSERT_EQ(h.Update("abc", 3), 0);
    ASSERT_EQ(h.Final(), 0);
    std::string first = DigestHex(h);
    // Reset clears the running computation but not the digest field, so a caller can still read
    // the last result.
    ASSERT_EQ(h.Reset(), 0);
    EXPECT_EQ(DigestHex(h), first) << "Reset keeps the digest, id " << id;
    // Zero-length updates are mixed in before and between the data, one of them with a null
    // pointer. "ab" and "c" must then give the digest of "abc".
    ASSERT_EQ(h.Update("", 0), 0);
    ASSERT_EQ(h.Update("ab", 2), 0);
    ASSERT_EQ(h.Update(nullptr, 0), 0);
    ASSERT_EQ(h.Update("c", 1), 0);
    ASSERT_EQ(h.Final(), 0);
    EXPECT_EQ(DigestHex(h), first) << "id " << id;
  }
}

// SHA-224 shares its compression with SHA-256 and differs in the starting values and the shortened
// output, so Reset has to restore the SHA-224 start and not the one of SHA-256.
TEST(HashObject, Sha224StaysSha224AfterReset) {
  HashObject h;
  h.SetAlgorithm(kHashSHA224);
  h.Update("abc", 3);
  h.Final();
  h.Reset();
  h.Update("abc", 3);
  ASSERT_EQ(h.Final(), 0);
  EXPECT_EQ(DigestHex(h), kSha224Abc);
}

TEST(HashObject, CopyInTheMiddleContinuesTheSameComputationForEveryId) {
  Bytes msg;
  for (int i = 0; i < 150; ++i) msg.push_back(static_cast<uint8_t>(i * 5));
  for (uint32_t id = 0; id < kHashIdCount; ++id) {
    HashObject source, copy;
    source.SetAlgorithm(id);
    // 100 bytes end inside a block for each id: 36 bytes are left over with 64-byte blocks, 4 with
    // the 16-byte blocks of MD2. The copy therefore has to take the buffered bytes too.
    source.Update(msg.data(), 100);
    ASSERT_EQ(copy.CopyFrom(source), 0);
    EXPECT_EQ(copy.id, id);
    source.Update(msg.data() + 100, 50);
    copy.Update(msg.data() + 100, 50);
    ASSERT_EQ(source.Final(), 0);
    ASSERT_EQ(copy.Final(), 0);
    EXPECT_EQ(DigestHex(copy), DigestHex(source)) << id;
    // Comparing the two objects is not enough: if they shared one context, both would absorb the
    // tail twice and could still agree. A separate computation over the 150 bytes settles it.
    EXPECT_EQ(DigestHex(source), ToHex(HashInPieces(id, msg))) << id;
  }
}

TEST(HashObject, CopyTakesTheDigestAndTheShakeStrength) {
  HashObject source, copy;
  source.SetAlgorithm(kHashSHAKE128);
  source.Update("abc", 3);
  source.Final();
  ASSERT_EQ(copy.CopyFrom(source), 0);
  EXPECT_EQ(DigestHex(copy), DigestHex(source));
  EXPECT_EQ(copy.KeccakContext()->strengthBits, 128);
  // The rate in bytes is 200 minus twice the strength: 200 - 2 * 16 = 168 for 128 bits.
  EXPECT_EQ(copy.KeccakContext()->rate, 168);
}

TEST(HashObject, ShakeOutputLengthFollowsTheContext) {
  HashObject h;
  h.SetAlgorithm(kHashSHAKE128);
  // The length is given in bits, and 912 / 8 = 114 bytes. It belongs to the context, so it is set
  // after selecting the algorithm and before Final.
  h.KeccakContext()->outputBits = 912;
  h.Update("abc", 3);
  ASSERT_EQ(h.Final(), 0);
  ASSERT_EQ(h.digest.Length(), 114);
  // Python: hashlib.shake_128(b"abc").hexdigest(114)
  EXPECT_EQ(DigestHex(h),
            "5881092dd818bf5cf8a3ddb793fbcba74097d5c526a6d35f97b83351940f2cc844c50af32acd3f2cdd0665"
            "68706f509bc1bdde58295dae3f891a9a0fca5783789a41f8611214ce612394df286a62d1a2252aa94db9c5"
            "38956c717dc2bed4f232a0294c857c730aa16067ac1062f1201fb0d3");
  // The size function goes by the id alone and keeps giving the default length, whatever a context
  // was set to.
  EXPECT_EQ(HashDigestSize(kHashSHAKE128), 32);
}

TEST(HashObject, SelectingTheSameIdAgainStartsAFreshContext) {
  HashObject h;
  h.SetAlgorithm(kHashSHAKE128);
  h.KeccakContext()->outputBits = 912;
  h.Update("garbage", 7);
  // Must drop both the absorbed bytes and the 912-bit length, so the digest below is back to 32
  // bytes.
  h.SetAlgorithm(kHashSHAKE128);
  h.Update("abc", 3);
  ASSERT_EQ(h.Final(), 0);
  EXPECT_EQ(DigestHex(h), "5881092dd818bf5cf8a3ddb793fbcba74097d5c526a6d35f97b83351940f2cc8");

  h.SetAlgorithm(kHashSHA3_256);
  h.SetKeccakPadding(1);
  // Selecting again also undoes the padding choice: the digest below is SHA3-256 of the empty
  // message, not the Keccak one.
  h.SetAlgorithm(kHashSHA3_256);
  ASSERT_EQ(h.Final(), 0);
  EXPECT_EQ(DigestHex(h), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");

  h.SetAlgorithm(kHashSHA224);
  h.Update("garbage", 7);
  h.SetAlgorithm(kHashSHA224);
  h.Update("abc", 3);
  ASSERT_EQ(h.Final(), 0);
  EXPECT_EQ(DigestHex(h), kSha224Abc);
}

// Padding 1 gives the original Keccak digest and 0 the standard SHA-3 one. No data is fed, so the
// two digests of the empty message differ through the padding alone.
TEST(HashObject, KeccakPaddingForTheSha3Ids) {
  HashObject h;
  h.SetAlgorithm(kHashSHA3_256);
  ASSERT_EQ(h.SetKeccakPadding(1), 0);
  ASSERT_EQ(h.Final(), 0);
  EXPECT_EQ(DigestHex(h), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  h.Reset();
  ASSERT_EQ(h.SetKeccakPadding(0), 0);
  ASSERT_EQ(h.Final(), 0);
  EXPECT_EQ(DigestHex(h), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");

  h.SetAlgorithm(kHashSHA256);
  // For ids outside SHA-3 the call succeeds too, so callers need not test the algorithm first.
  EXPECT_EQ(h.SetKeccakPadding(1), 0);
  h.SetAlgorithm(kHashSHAKE256);
  EXPECT_EQ(h.SetKeccakPadding(1), 0);
}

TEST(HashObject, ContextThatCannotBeAllocatedFailsWith200) {
  HashObject h;
  {
    HeapExhausted exhausted;
    EXPECT_EQ(h.SetAlgorithm(kHashSHA256), 0);
  }
  // Memory is available again here, yet the error remains: the context is not allocated later on
  // demand, and the algorithm has to be selected again.
  EXPECT_EQ(h.Update("abc", 3), kResultOutOfMemory);
  EXPECT_EQ(h.Final(), kResultOutOfMemory);

  HashObject sha3;
  {
    HeapExhausted exhausted;
    sha3.SetAlgorithm(kHashSHA3_384);
  }
  EXPECT_EQ(sha3.SetKeccakPadding(1), kResultOutOfMemory);

  HashObject source, target;
  source.SetAlgorithm(kHashSHA512);
  // Declared last, so it is destroyed first and the heap works again before the two hash objects
  // go.
  HeapExhausted exhausted;
  EXPECT_EQ(target.CopyFrom(source), kResultOutOfMemory);
}

TEST(InternalHash, UpdateSlotWithoutDataOnlyFinishes) {
  InternalHash engine;
  HashEngine& e = engine;
  ASSERT_EQ(e.SelectAlgorithm(kHashSHA1), 0);
  ASSERT_EQ(e.Update("abc", 3, 0), 0);
  // With null data the length 5 is ignored; the set last argument still finishes the hash, so the
  // digest is that of "abc".
  ASSERT_EQ(e.Update(nullptr, 5, 1), 0);
  EXPECT_EQ(ToHex(e.Digest(), static_cast<std::size_t>(e.DigestLength())), kSha1Abc);
  ASSERT_EQ(e.Reset(), 0);
  ASSERT_EQ(e.Update("abc", -1, 0), 0);  // a negative length feeds nothing
  ASSERT_EQ(e.Update("abc", 3, 1), 0);
  EXPECT_EQ(ToHex(e.Digest(), 20), kSha1Abc);
  // The engine defers the error as HashObject does: an unknown id is accepted here and refused by
  // Update.
  EXPECT_EQ(e.SelectAlgorithm(40), 0);
  EXPECT_EQ(e.Update("abc", 3, 1), kResultUnknownHash);
}

TEST(InternalHash, CloneContinuesTheRunningState) {
  InternalHash engine;
  engine.SelectAlgorithm(kHashSHA224);
  engine.Update("ab", 2, 0);
  // Clone returns a new object that the caller owns. It carries the "ab" already absorbed, so
  // adding "c" completes the message.
  std::unique_ptr<HashEngine> clone(engine.Clone());
  ASSERT_TRUE(clone);
  ASSERT_EQ(clone->Update("c", 1, 1), 0);
  EXPECT_EQ(ToHex(clone->Digest(), static_cast<std::size_t>(clone->DigestLength())), kSha224Abc);
  {
    HeapExhausted exhausted;
    // A failed clone gives null, so callers have to check the pointer before using it.
    EXPECT_EQ(engine.Clone(), nullptr);
  }
}

}  // namespace
}  // namespace tavrel::test
