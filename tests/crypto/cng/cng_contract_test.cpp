// CNGCipher and CNGHash keep the contract of the own engines for the same calls: consumed
// lengths, padding over non-final and final calls, tag lengths, keys of a reused engine. Under
// Wine the system's bcrypt serves; natively the CNG paths report 600 and the checks that need
// them are skipped.
#include <gtest/gtest.h>

#include "../provider_test_support.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cng/cng_cipher.h"
#include "crypto/cng/cng_hash.h"
#include "crypto/hash/hmac_object.h"
#include "crypto/symmetric_cipher.h"

namespace tavrel {
namespace {

using test::Bytes;

// Repeatable test data. The i >> 2 term keeps the bytes from repeating every 256: i * 29 is 0
// modulo 256 at i = 256, but the shift adds 64 there. With seed 3, byte 4 is 3 + 116 + 1 = 120.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 29 + (i >> 2));
  return b;
}

const Bytes kKey = Pattern(32, 0x45);
const Bytes kIv = Pattern(16, 0x67);

class CNGContract : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureCryptoApis(); }
};

// What one engine answered to a run of calls: each code, each consumed length, the output.
struct Trace {
  // Has one entry more than consumed, because the final call adds its code but not its length.
  std::vector<int> codes;
  std::vector<int32_t> consumed;
  Bytes out;
};

// Non-final calls of the given sizes, each followed by what the engine left, then a final call
// with the rest (followConsumed) or with nothing.
Trace Drive(CipherEngine& engine, const Bytes& in, const std::vector<int32_t>& pieces,
            bool followConsumed, const Bytes& prefix = {}) {
  Trace t;
  // The output starts with the prefix, so a run also shows whether the engine appends and leaves
  // earlier bytes alone.
  ByteString out(prefix.data(), static_cast<int32_t>(prefix.size()));
  int32_t at = 0;
  for (int32_t piece : pieces) {
    // Encrypt overwrites n with the count it took, so the size asked for stays in piece.
    int32_t n = piece;
    t.codes.push_back(engine.Encrypt(in.data(), at, n, out, 0));
    t.consumed.push_back(n);
    // In a block mode over 21 bytes, pieces {10, 20} with followConsumed take 0 and then 16, so
    // the final call starts at 16 with 5 bytes. Without it the position moves by the size offered,
    // whatever was taken.
    at += followConsumed ? n : piece;
  }
  int32_t rest = followConsumed ? static_cast<int32_t>(in.size()) - at : 0;
  t.codes.push_back(engine.Encrypt(in.data(), at, rest, out, 1));
  t.out.assign(out.Bytes(), out.Bytes() + out.Length());
  return t;
}

void ExpectSameTrace(const Trace& cng, const Trace& own, size_t compareBytes) {
  EXPECT_EQ(::testing::PrintToString(cng.codes), ::testing::PrintToString(own.codes));
  EXPECT_EQ(::testing::PrintToString(cng.consumed), ::testing::PrintToString(own.consumed));
  // Callers may pass a bound larger than the output, such as 64 for 32 bytes, to mean all of it.
  if (compareBytes > own.out.size()) compareBytes = own.out.size();
  // Leaves this helper before the iterators below could run past the end of a shorter output.
  ASSERT_GE(cng.out.size(), compareBytes);
  EXPECT_EQ(test::ToHex(Bytes(cng.out.begin(), cng.out.begin() + static_cast<long>(compareBytes))),
            test::ToHex(Bytes(own.out.begin(), own.out.begin() + static_cast<long>(compareBytes))));
  // The full lengths are compared even where the bytes are not, so a random filler must still have
  // the right size.
  EXPECT_EQ(cng.out.size(), own.out.size());
}

TEST_F(CNGContract, PaddedBlockModesAnswerLikeTheOwnEngine) {
  const Bytes plain = Pattern(21, 3);
  for (int32_t mode : {kModeCBC, kModeECB, kModeCTR}) {
    for (int32_t padding = kPaddingPKCS7; padding <= kPaddingISO10126; ++padding) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " padding " << padding);
      // ISO 10126 filler is random: the encryptions agree up to the last block.
      const size_t sealedBytes = padding == kPaddingISO10126 ? 16 : 64;
      {
        CNGCipher cng;
        const int init = cng.Init(0, kKey.data(), 16, kIv.data(), 16, 0, mode, padding, "");
        if (!test::CNGLoaded()) {
          EXPECT_EQ(init, 600);
          // Skips the decryption checks for this padding as well, since they need a working CNG
          // engine too.
          continue;
        }
        ASSERT_EQ(init, 0);
        SymmetricCipher own;
        ASSERT_EQ(own.Init(0, kKey.data(), 16, kIv.data(), 16, 0, mode, padding, ""), 0);
        // 10 bytes are no block: nothing is taken; 20 give one block.
        ExpectSameTrace(Drive(cng, plain, {10, 20}, true), Drive(own, plain, {10, 20}, true),
                        sealedBytes);
      }
      SymmetricCipher sealer;
      ASSERT_EQ(sealer.Init(0, kKey.data(), 16, kIv.data(), 16, 0, mode, padding, ""), 0);
      ByteString sealedString;
      int32_t n = 21;
      ASSERT_EQ(sealer.Encrypt(plain.data(), 0, n, sealedString, 1), 0);
      const Bytes sealed(sealedString.Bytes(), sealedString.Bytes() + 32);
      // The zero bytes at its end are bait: an engine that stripped padding by looking past what
      // it had itself appended would eat into them.
      const Bytes prefix = {'h', 'o', 's', 't', 0, 0};
      // With false the last call brings no data, so padding in blocks already handed over has to
      // be dealt with when the final call arrives empty.
      for (bool follow : {true, false}) {
        for (const std::vector<int32_t>& pieces :
             {std::vector<int32_t>{32}, std::vector<int32_t>{16}, std::vector<int32_t>{}}) {
          SCOPED_TRACE(::testing::Message() << (follow ? "rest passed" : "final of 0 bytes")
                                            << " pieces " << pieces.size());
          CNGCipher cng;
          SymmetricCipher own;
          ASSERT_EQ(cng.Init(0, kKey.data(), 16, kIv.data(), 16, 1, mode, padding, ""), 0);
          ASSERT_EQ(own.Init(0, kKey.data(), 16, kIv.data(), 16, 1, mode, padding, ""), 0);
          const Trace c = Drive(cng, sealed, pieces, follow, prefix);
          const Trace o = Drive(own, sealed, pieces, follow, prefix);
          ExpectSameTrace(c, o, 64);
          // Otherwise the pieces {16} and {} leave ciphertext unread, and there is no full
          // plaintext to expect: the two engines just have to agree.
          if (follow) {
            Bytes expected = prefix;
            expected.insert(expected.end(), plain.begin(), plain.end());
            EXPECT_EQ(test::ToHex(c.out), test::ToHex(expected));
          }
        }
      }
    }
  }
}

// XTS fed in pieces that end inside data units: following the consumed lengths, the split
// gives what the own engine gives in one call.
TEST_F(CNGContract, XtsSplitAnywhereEqualsOneCall) {
  // XTS takes two keys of equal size, so 64 bytes make a pair of AES-256 keys.
  const Bytes key = Pattern(64, 0x13);
  const struct {
    int32_t unitLength, total;
    std::vector<int32_t> pieces;
  } kCases[] = {{4096, 20480, {1808, 13792, 4864}}, {512, 1024, {16}}, {512, 1040, {528, 16}}};
  for (const auto& c : kCases) {
    for (int32_t decrypt = 0; decrypt <= 1; ++decrypt) {
      SCOPED_TRACE(::testing::Message() << "unit " << c.unitLength << " total " << c.total
                                        << (decrypt ? " decrypt" : " encrypt"));
      const std::string options = "AESXTSDataUnitLength=" + std::to_string(c.unitLength);
      const Bytes data = Pattern(static_cast<size_t>(c.total), 5);
      CNGCipher cng;
      const int init =
          cng.Init(0, key.data(), 64, nullptr, 0, decrypt, kModeXTS, 0, options.c_str());
      if (!test::CNGLoaded()) {
        EXPECT_EQ(init, 600);
        continue;
      }
      ASSERT_EQ(init, 0);
      SymmetricCipher own;
      ASSERT_EQ(own.Init(0, key.data(), 64, nullptr, 0, decrypt, kModeXTS, 0, options.c_str()), 0);
      const Trace split = Drive(cng, data, c.pieces, true);
      // No pieces means a single final call with all the data, the reference for the split.
      const Trace once = Drive(own, data, {}, true);
      EXPECT_EQ(split.codes.back(), 0);
      EXPECT_EQ(test::ToHex(split.out), test::ToHex(once.out));
    }
  }
}

// There is no test for a loaded CNG here: 2004 is expected in both builds, so Init has to judge
// the padding before it finds that the system functions are absent.
TEST_F(CNGContract, PaddingCodesOutsideOneToFiveFailAtInit) {
  for (int32_t padding : {6, 9}) {
    for (int32_t id : {0, 2, 15}) {
      SCOPED_TRACE(::testing::Message() << "id " << id << " padding " << padding);
      CNGCipher cng;
      EXPECT_EQ(cng.Init(id, kKey.data(), 16, kIv.data(), id == 2 ? 8 : 16, 0, 0, padding, ""),
                2004);
    }
  }
}

TEST_F(CNGContract, GcmTagLengthsFollowTheOwnRule) {
  const Bytes nonce = Pattern(12, 9), aad = Pattern(7, 1), data = Pattern(40, 2);
  for (int32_t tagLength : {0, 4, 8, 11, 12, 13, 16, 17}) {
    SCOPED_TRACE(tagLength);
    CNGCipher cng;
    const int init = cng.Init(15, kKey.data(), 32, nonce.data(), 12, 0, 0, 0, "");
    if (!test::CNGLoaded()) {
      EXPECT_EQ(init, 600);
      continue;
    }
    ASSERT_EQ(init, 0);
    SymmetricCipher own;
    // The same cipher goes by different ids: 15 in CNGCipher, 12 in SymmetricCipher.
    ASSERT_EQ(own.Init(12, kKey.data(), 32, nonce.data(), 12, 0, 0, 0, ""), 0);
    // The own engine's answer is the expected value, so this test holds no list of valid tag
    // lengths and follows a change of that rule.
    const int ownRc = own.StartAEAD(nonce.data(), 12, tagLength, aad.data(), 7, 0);
    EXPECT_EQ(cng.StartAEAD(nonce.data(), 12, tagLength, aad.data(), 7, 0), ownRc);
    if (ownRc) continue;
    ByteString a, b;
    ASSERT_EQ(cng.EncryptAEAD(data.data(), 0, 40, a, 1), 0);
    ASSERT_EQ(own.EncryptAEAD(data.data(), 0, 40, b, 1), 0);
    EXPECT_EQ(test::Hex(a), test::Hex(b));
    // A tag length of 0, where accepted, stands for 12 bytes: 40 bytes of data then give 52.
    EXPECT_EQ(a.Length(), 40 + (tagLength ? tagLength : 12));
  }
}

TEST_F(CNGContract, AesGcmOutsideGcmModeFailsProcessing) {
  const Bytes nonce = Pattern(12, 9), data = Pattern(32, 2);
  CNGCipher cng;
  const int init = cng.Init(15, kKey.data(), 32, nonce.data(), 12, 0, kModeCBC, 0, "");
  if (!test::CNGLoaded()) GTEST_SKIP() << "no CNG in the native build";
  // Init accepts the combination; the refusal is due from the calls that process data, and neither
  // may leave output behind.
  ASSERT_EQ(init, 0);
  ByteString out;
  int32_t n = 32;
  EXPECT_EQ(cng.Encrypt(data.data(), 0, n, out, 1), 2001);
  EXPECT_EQ(cng.EncryptAEAD(data.data(), 0, 32, out, 1), 2001);
  EXPECT_EQ(out.Length(), 0);
}

TEST_F(CNGContract, ReusedHmacEngineDropsTheOldKeyForAnEmptyOne) {
  const Bytes data = Pattern(50, 4), key = Pattern(20, 8);
  // Maps the CNG hash index to the id HMACObject uses for the same hash: index 1 there is 2 here.
  const int32_t kOwnIds[4] = {0, 2, 7, 4};
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    CNGHash cng;
    const int keyed = cng.SetKey(index, key.data(), 20);
    if (!test::CNGLoaded()) {
      EXPECT_EQ(keyed, 600);
      continue;
    }
    ASSERT_EQ(keyed, 0);
    // Finishes a MAC under the real key first, so that there is an old key for the next SetKey to
    // drop.
    ASSERT_EQ(cng.Update(data.data(), 50, 1), 0);
    // No key comes in two forms, a null pointer and a valid pointer with length 0. The second
    // points at the old key, so an engine that ignored the length would be caught.
    for (const uint8_t* empty : {static_cast<const uint8_t*>(nullptr), key.data()}) {
      // No Reset stands between the finished MAC and this call, so SetKey itself has to start a
      // new message.
      ASSERT_EQ(cng.SetKey(index, empty, 0), 0);
      ASSERT_EQ(cng.Update(data.data(), 50, 1), 0);
      HMACObject own;
      ASSERT_EQ(own.Init(kOwnIds[index], nullptr, 0), 0);
      ASSERT_EQ(own.Update(data.data(), 50, 1), 0);
      EXPECT_EQ(test::ToHex(cng.Digest(), static_cast<size_t>(cng.DigestLength())),
                test::ToHex(own.MAC(), static_cast<size_t>(own.MACLength())));
    }
  }
}

}  // namespace
}  // namespace tavrel
