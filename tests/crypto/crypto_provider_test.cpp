/*
 * Checks which engine a CryptoProvider picks, its own or a Windows CNG one, and what it reports
 * when the choice cannot be served. A table drives the main test: each row sets the global
 * switches and the cached Windows version, makes one selection, then compares the result, error
 * text, mode and type of the engine held. The switches must be set before the selection, because
 * the choice depends on them. Further tests cover engine reuse, reset, nonce and size rules, and
 * the one-shot hash, HMAC and HKDF functions against known vectors.
 */
#include "crypto/crypto_provider.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypto/cipher/cipher_result.h"
#include "crypto/cng/cng_cipher.h"
#include "crypto/cng/cng_hash.h"
#include "crypto/hash/hmac_object.h"
#include "crypto/hash/internal_hash.h"
#include "crypto/symmetric_cipher.h"
#include "provider_test_support.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::FromHex;

// The guard is a member, so it is built before SetUp and destroyed after the test body, and spans
// every change a test makes to the switches.
class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureCryptoApis(); }
  test::SwitchesGuard guard_;
};

// kOwn expects mode 0. kCNG expects mode 1 and the requested id even where the result is an error.
// kRefused expects that nothing is selected, with the id at -1.
enum Expect { kOwn, kCNG, kRefused };

// One row of the matrix. The vista flag becomes major version 6 or 5, and internal becomes
// kInternalCryptoAPIOn or 0. Hash rows leave the lengths at 0 because Select does not pass them on
// for a hash.
struct MatrixCase {
  const char* name;
  bool internal, fips, allow3des;
  bool vista;
  int32_t id;
  int32_t keyLength, ivLength, blockMode;
  const char* options;
  Expect expect;
  int result;  // 0, 600, 9998 or 9999; for kCNG the result where CNG is loaded is 0
  const char* text;
};

// Rows use a prefix of this key and of the IV below, so a row may ask for at most 32 key bytes and
// 16 IV bytes.
const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kIV[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// Routes a row by the kind of its id. The 2 passed in each call leaves the engine to the
// provider's rules, whereas other tests pass 0 for its own engine or 1 for CNG. The options reach
// only ciphers.
int Select(CryptoProvider& p, const MatrixCase& c) {
  switch (CryptoAlgorithmKind(c.id)) {
    case kKindHash:
      return p.SelectHash(c.id, 2);
    case kKindHMAC:
      return p.SelectHMAC(c.id, kKey, c.keyLength, 2);
    default:
      return p.SelectCipher(c.id, kKey, c.keyLength, kIV, c.ivLength, 0, c.blockMode, 0, 2,
                            c.options);
  }
}

// A dynamic_cast of a null pointer gives null, so a slot without an engine simply does not match,
// and one matching slot is enough.
bool HoldsCNGKind(const CryptoProvider& p) {
  return dynamic_cast<CNGHash*>(p.Hash()) || dynamic_cast<CNGHMAC*>(p.MAC()) ||
         dynamic_cast<CNGCipher*>(p.Cipher());
}

bool HoldsOwnKind(const CryptoProvider& p) {
  return dynamic_cast<InternalHash*>(p.Hash()) || dynamic_cast<HMACObject*>(p.MAC()) ||
         dynamic_cast<SymmetricCipher*>(p.Cipher());
}

// Many rows differ from a neighbour in one input, so a failure points at one rule: sha256-vista
// and sha256-xp differ only in the Windows version, gcm-96 and gcm-128 only in the nonce length,
// 12 bytes against 16. FIPS outranks the internal switch: sha256-internal gets the own engine,
// fips-sha256-internal still gets CNG. The text for id 2001 has two spaces in a row because that
// id yields no name to put between them.
const MatrixCase kMatrix[] = {
    // Default settings before and after Vista.
    {"sha256-vista", false, false, false, true, 25, 0, 0, 0, "", kCNG, 0, ""},
    {"sha256-xp", false, false, false, false, 25, 0, 0, 0, "", kOwn, 0, ""},
    {"md5-vista", false, false, false, true, 24, 0, 0, 0, "", kOwn, 0, ""},
    {"sha3-vista", false, false, false, true, 36, 0, 0, 0, "", kOwn, 0, ""},
    {"sha256-internal", true, false, false, true, 25, 0, 0, 0, "", kOwn, 0, ""},
    {"hmac256-key", false, false, false, true, 47, 16, 0, 0, "", kCNG, 0, ""},
    {"hmac256-empty-key", false, false, false, true, 47, 0, 0, 0, "", kOwn, 0, ""},
    {"hmac224", false, false, false, true, 48, 16, 0, 0, "", kOwn, 0, ""},
    {"aes-cbc", false, false, false, true, 0, 16, 16, 1, "", kCNG, 0, ""},
    {"aes-ctr", false, false, false, true, 0, 32, 16, 7, "", kCNG, 0, ""},
    {"aes-ofb", false, false, false, true, 0, 16, 16, 3, "", kOwn, 0, ""},
    {"aes-cfb8", false, false, false, true, 0, 16, 16, 4, "FeedbackSize=8", kCNG, 0, ""},
    {"3des-ecb", false, false, false, true, 2, 24, 0, 2, "", kCNG, 0, ""},
    {"des-cbc", false, false, false, true, 1, 8, 8, 1, "", kOwn, 0, ""},
    {"gcm-96", false, false, false, true, 15, 16, 12, 0, "", kCNG, 0, ""},
    {"gcm-128", false, false, false, true, 15, 16, 16, 0, "", kOwn, 0, ""},
    {"gcm-skip", false, false, false, true, 15, 16, 12, 0, "AESGCMSkipVerifyAuthTag=true", kOwn, 0,
     ""},
    {"aes-internal", true, false, false, true, 0, 16, 16, 1, "", kOwn, 0, ""},
    {"chacha", false, false, false, true, 13, 32, 12, 0, "", kOwn, 0, ""},
    // FIPS mode: every selection goes to CNG, only the allow-lists pass.
    {"fips-sha256", false, true, false, true, 25, 0, 0, 0, "", kCNG, 0, ""},
    {"fips-sha256-internal", true, true, false, true, 25, 0, 0, 0, "", kCNG, 0, ""},
    {"fips-md5", false, true, false, true, 24, 0, 0, 0, "", kRefused, 9999, ""},
    {"fips-sha224", false, true, false, true, 26, 0, 0, 0, "", kCNG, 600, ""},
    {"fips-hmac-md5", false, true, false, true, 46, 16, 0, 0, "", kRefused, 9999, ""},
    {"fips-hmac224", false, true, false, true, 48, 16, 0, 0, "", kCNG, 600, ""},
    {"fips-blowfish", false, true, false, true, 4, 16, 8, 1, "", kRefused, 9999,
     "The symmetrical algorithm blowfish is not supported in FIPS mode."},
    {"fips-3des", false, true, false, true, 2, 24, 8, 1, "", kRefused, 9999,
     "The symmetrical algorithm 3des is not supported in FIPS mode."},
    {"fips-3des-allowed", false, true, true, true, 2, 24, 8, 1, "", kCNG, 0, ""},
    {"fips-aes-ofb", false, true, false, true, 0, 16, 16, 3, "", kCNG, 9998,
     "The cipher mode is not supported in Windows CNG implementation."},
    {"fips-aes-cts", false, true, false, true, 0, 16, 16, 5, "", kCNG, 9998,
     "The cipher mode is not supported in Windows CNG implementation."},
    {"fips-aes-bad-key", false, true, false, true, 0, 20, 16, 1, "", kCNG, 601, ""},
    {"fips-aes-bad-iv", false, true, false, true, 0, 16, 8, 1, "", kCNG, 602, ""},
    {"fips-aes-gcm", false, true, false, true, 15, 32, 12, 0, "", kCNG, 0, ""},
    {"fips-unknown-cipher", false, true, false, true, 2001, 16, 16, 1, "", kRefused, 9999,
     "The symmetrical algorithm  is not supported in FIPS mode."},
};

TEST_F(ProviderTest, ModeMatrixChoosesEngineAndResult) {
  for (const MatrixCase& c : kMatrix) {
    SCOPED_TRACE(c.name);
    Switches().useInternalCryptoAPI = c.internal ? kInternalCryptoAPIOn : 0;
    Switches().useFIPSCompliantAPI = c.fips;
    Switches().allow3DESInFIPS = c.allow3des;
    // Natively CNG is not loaded; a pretended Windows version still exercises the rule.
    plat::SetCachedWindowsMajorVersion(c.vista ? 6 : 5);
    // A fresh provider for each row keeps an engine held for the previous row from influencing
    // this choice.
    CryptoProvider p;
    const int result = Select(p, c);
    EXPECT_STREQ(p.LastErrorText.CStr(), c.text);
    switch (c.expect) {
      case kOwn:
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(p.Mode(), 0);
        EXPECT_TRUE(HoldsOwnKind(p));
        break;
      case kCNG: {
        EXPECT_EQ(p.Mode(), 1);
        EXPECT_EQ(p.AlgorithmId(), c.id);
        // Without the CNG functions (natively) every CNG engine reports 600.
        const bool refusedFirst = c.result == 9998 || c.result == 9999 || c.result == 600;
        // Only a row that expects success may be excused by a system that lacks the algorithm; an
        // expected error code must match exactly.
        if (test::CNGLoaded() && c.result == 0 && test::SystemLacks(result, c.name)) break;
        EXPECT_EQ(result, test::CNGLoaded() || refusedFirst ? c.result : 600);
        // A CNG engine must be held even after a bad key or IV length, and natively after 600, so
        // holding an engine does not mean that the selection succeeded.
        if (!refusedFirst) {
          EXPECT_TRUE(HoldsCNGKind(p));
        }
        break;
      }
      case kRefused:
        EXPECT_EQ(result, c.result);
        // Here the id falls back to -1, unlike the failed CNG rows above, which keep the id that
        // was asked for.
        EXPECT_EQ(p.AlgorithmId(), -1);
        EXPECT_EQ(p.Hash(), nullptr);
        EXPECT_EQ(p.Cipher(), nullptr);
        break;
    }
  }
}

TEST_F(ProviderTest, IdsOutsideTheirKindHaveNoOwnEngine) {
  CryptoProvider p;
  // The ids probe the edges of each kind: 45 is already an HMAC id (HKDF below uses it for SHA-1),
  // 52 follows the last id with an output size, and 18 follows the last one with a block size.
  EXPECT_EQ(p.SelectHash(-1, 0), kProviderNotImplemented);
  EXPECT_EQ(p.SelectHash(45, 0), kProviderNotImplemented);
  EXPECT_EQ(p.SelectHMAC(52, kKey, 16, 0), kProviderNotImplemented);
  EXPECT_EQ(p.SelectCipher(18, kKey, 16, nullptr, 0, 0, 0, 0, 0, ""), kProviderNotImplemented);
  // With CNG demanded by the 1, the code differs from that of an id that has no engine at all.
  EXPECT_EQ(p.SelectHash(24, 1), kProviderNoCNGAlgorithm);  // CNG has no MD5 engine here
}

TEST_F(ProviderTest, SizesAndNames) {
  // Block sizes are in bits while the output sizes below are in bytes; both functions give -1 for
  // an id they do not know.
  EXPECT_EQ(CipherBlockBits(0), 128);
  // Id 13 is ChaCha in the matrix above, whose keystream block is 64 bytes.
  EXPECT_EQ(CipherBlockBits(13), 512);
  EXPECT_EQ(CipherBlockBits(17), 128);
  EXPECT_EQ(CipherBlockBits(18), -1);
  EXPECT_EQ(CryptoAlgorithmOutputSize(23), 20);
  EXPECT_EQ(CryptoAlgorithmOutputSize(34), 36);
  EXPECT_EQ(CryptoAlgorithmOutputSize(41), 28);
  EXPECT_EQ(CryptoAlgorithmOutputSize(50), 48);
  EXPECT_EQ(CryptoAlgorithmOutputSize(51), 20);
  EXPECT_EQ(CryptoAlgorithmOutputSize(52), -1);
  // The argument and the result belong to different numberings, so the mapping must be applied
  // once only: 15 gives 12, and 12 put in again would give 13.
  EXPECT_EQ(SymmetricCipherIdOf(12), 13);
  EXPECT_EQ(SymmetricCipherIdOf(15), 12);
  EXPECT_EQ(SymmetricCipherIdOf(17), 15);
}

TEST_F(ProviderTest, KeccakDigestsDifferFromSHA3) {
  ByteString keccak, sha3;
  ASSERT_EQ(ComputeHash(41, "abc", 3, keccak), 0);
  ASSERT_EQ(ComputeHash(35, "abc", 3, sha3), 0);
  EXPECT_EQ(keccak.Length(), 28);
  // Both digests are 28 bytes long, and the two algorithms differ only in their padding bits, so
  // the length alone would not reveal a mix-up.
  EXPECT_NE(test::Hex(keccak), test::Hex(sha3));
  ByteString k256;
  ASSERT_EQ(ComputeHash(42, "", 0, k256), 0);
  EXPECT_EQ(test::Hex(k256), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  // Keccak padding survives the engine's reset.
  CryptoProvider p;
  ASSERT_EQ(p.SelectHash(42, 0), 0);
  ASSERT_EQ(p.Reset(), 0);
  // An Update without data but with the last argument set finishes the hash, so the digest must
  // equal the one-shot digest of empty input in k256.
  ASSERT_EQ(p.Hash()->Update(nullptr, 0, 1), 0);
  EXPECT_EQ(test::ToHex(p.Hash()->Digest(), 32), test::Hex(k256));
}

TEST_F(ProviderTest, EngineKeptOnlyForSameIdAndExplicitMode) {
  CryptoProvider p;
  ASSERT_EQ(p.SelectHash(25, 0), 0);
  HashEngine* first = p.Hash();
  ASSERT_EQ(p.SelectHash(25, 0), 0);
  // Comparing pointers shows that the second call kept the engine and did not build an equal one.
  EXPECT_EQ(p.Hash(), first);
  ASSERT_EQ(p.SelectHash(25, 2), 0);
  ASSERT_EQ(p.SelectHash(25, 2), 0);
  // This test pretends no Windows version, so natively the choice falls on the own engine and
  // succeeds, where the Vista rows of the matrix report 600.
  EXPECT_EQ(p.Mode(), test::CNGLoaded() ? 1 : 0);
  ASSERT_EQ(p.SelectHash(23, 0), 0);
  EXPECT_EQ(p.AlgorithmId(), 23);
  p.Release();
  EXPECT_EQ(p.AlgorithmId(), -1);
  EXPECT_EQ(p.Hash(), nullptr);
}

TEST_F(ProviderTest, HeldOwnEngineIsNotReusedWhenFIPSForcesCNG) {
  CryptoProvider p;
  ASSERT_EQ(p.SelectHash(25, 0), 0);
  // The id and mode asked for next are those already held, so a check of these two alone would
  // hand back the own engine. The switch has to be looked at again on each selection.
  Switches().useFIPSCompliantAPI = true;
  plat::SetCachedWindowsMajorVersion(6);
  const int result = p.SelectHash(25, 0);
  EXPECT_EQ(p.Mode(), 1);
  // The cast also gives null when no engine is held, so this line holds natively too.
  EXPECT_EQ(dynamic_cast<InternalHash*>(p.Hash()), nullptr);
  if (test::CNGLoaded()) {
    ASSERT_EQ(result, 0);
    ASSERT_EQ(p.Hash()->Update("abc", 3, 1), 0);
    EXPECT_EQ(test::ToHex(p.Hash()->Digest(), 32),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  } else {
    EXPECT_EQ(result, kProviderNoCNGAlgorithm);
  }
}

TEST_F(ProviderTest, ResetOnCipherDoesNothing) {
  CryptoProvider p;
  ASSERT_EQ(p.SelectCipher(0, kKey, 16, kIV, 16, 0, 1, 0, 0, ""), 0);
  EXPECT_EQ(p.Reset(), 0);
  // Id 0 is a real cipher, AES; -1 is what stands for nothing selected.
  EXPECT_EQ(p.AlgorithmId(), 0);
}

TEST_F(ProviderTest, CNGGCMNeedsA96BitNonce) {
  Switches().useFIPSCompliantAPI = true;
  CryptoProvider p;
  // The result is ignored because natively this selection reports 600. The 12-byte nonce is
  // acceptable here, so only the one given to StartAEAD can cause the error.
  p.SelectCipher(15, kKey, 16, kIV, 12, 0, 0, 0, 2, "");
  // 16 bytes are 128 bits, not 96. The same code and text are expected natively, so the length has
  // to be checked before any CNG function is needed.
  EXPECT_EQ(p.StartAEAD(kIV, 16, 16, nullptr, 0, 0), kProviderNotImplemented);
  EXPECT_STREQ(p.LastErrorText.CStr(),
               "Invalid IV size: Windows CNG requires that the IV size for AES-GCM must be 96 "
               "bits.");
}

TEST_F(ProviderTest, XTSNeedsCNG) {
  CryptoProvider p;
  uint8_t key[64] = {};
  const int result = p.SelectXTS(key, 64, 512);
  // The id is recorded even where the selection fails for want of CNG.
  EXPECT_EQ(p.AlgorithmId(), 53);
  if (!test::CNGLoaded()) {
    EXPECT_EQ(result, kProviderNoCNGAlgorithm);
  }
}

TEST_F(ProviderTest, OneShots) {
  ByteString out;
  ASSERT_EQ(ComputeHashByName("SHA-1", "abc", 3, out), 0);
  EXPECT_EQ(test::Hex(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
  ASSERT_EQ(ComputeHMACByName("HMAC-SHA256", "key", 3,
                              "The quick brown fox jumps over the lazy dog", 43, out),
            0);
  EXPECT_EQ(test::Hex(out), "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
  ByteString data("abc"), md;
  ASSERT_EQ(HashMD4OrMD5("md4", data, md), 0);
  EXPECT_EQ(test::Hex(md), "a448017aaf21d8525fc10ae87aa6729d");
  // A name other than md4 falls to MD5: this value is the MD5 digest of "abc", although SHA1 was
  // asked for.
  ASSERT_EQ(HashMD4OrMD5("SHA1", data, md), 0);
  EXPECT_EQ(test::Hex(md), "900150983cd24fb0d6963f7d28e17f72");
  out.AssignCStr("kept");
  // Id 124 has no engine, and the failed call must leave the earlier content of out alone.
  // HKDFExpand differs: it empties its output when the length is too large.
  EXPECT_EQ(ComputeHash(24 + 100, "abc", 3, out), kProviderNotImplemented);
  EXPECT_STREQ(out.CStr(), "kept");
}

// HKDF-Expand over the RFC 5869 and Wycheproof sets; Extract is one HMAC with the salt as key.
void CheckHKDF(int32_t hmacId, int32_t hashBytes, const Bytes& ikm, const Bytes& salt,
               const Bytes& info, int32_t size, const std::string& okm, bool valid) {
  // HMAC fills a short key with zeros, so hashBytes zeros give the same PRK as an empty salt,
  // without passing an empty key to ComputeHMAC.
  Bytes saltOrZeros = salt.empty() ? Bytes(static_cast<size_t>(hashBytes), 0) : salt;
  ByteString prk, out;
  ASSERT_EQ(ComputeHMAC(hmacId, saltOrZeros.data(), static_cast<int32_t>(saltOrZeros.size()),
                        ikm.data(), static_cast<int32_t>(ikm.size()), prk),
            0);
  ByteString infoString(info.data(), static_cast<int32_t>(info.size()));
  const int result = HKDFExpand(hmacId, prk, infoString, size, out);
  // The only invalid vectors expected are those asking for too much output. A failed ASSERT leaves
  // just this helper, so the caller goes on with the next vector.
  if (!valid) {
    EXPECT_EQ(result, kResultHKDFTooLong);
    return;
  }
  ASSERT_EQ(result, 0);
  EXPECT_EQ(test::Hex(out), okm);
}

TEST_F(ProviderTest, HKDFWycheproof) {
  const struct {
    const char* file;
    int32_t id, bytes;
  } kFiles[] = {{"hkdf_sha1_test.json", 45, 20},
                {"hkdf_sha256_test.json", 47, 32},
                {"hkdf_sha384_test.json", 50, 48},
                {"hkdf_sha512_test.json", 49, 64}};
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.file);
    test::Json doc = test::ReadJsonVectors(std::string("wycheproof/testvectors_v1/") + f.file);
    int count = 0;
    for (const test::Json& group : doc["testGroups"].items) {
      for (const test::Json& t : group["tests"].items) {
        SCOPED_TRACE(t["tcId"].text);
        CheckHKDF(f.id, f.bytes, FromHex(t["ikm"].text), FromHex(t["salt"].text),
                  FromHex(t["info"].text), static_cast<int32_t>(t["size"].Number()), t["okm"].text,
                  t["result"].text == "valid");
        ++count;
      }
    }
    // Without this lower bound, a file that yields no tests would pass unnoticed.
    EXPECT_GT(count, 50);
  }
}

// The RFC files split one case over several blank-line separated blocks: a case runs from one
// COUNT line to the next.
std::vector<test::Record> ReadCountedCases(const std::string& relative) {
  std::vector<test::Record> cases;
  for (const test::Record& block : test::ReadRsp(relative)) {
    // The test for an empty list opens a case for fields that come before the first COUNT, so
    // back() below has an element to refer to.
    if (block.count("COUNT") || cases.empty()) cases.emplace_back();
    // A block with COUNT followed by one holding only PRK becomes a single record with both; a key
    // that appears twice keeps the later value.
    for (const auto& [key, value] : block) cases.back()[key] = value;
  }
  return cases;
}

TEST_F(ProviderTest, HKDFRfc5869) {
  for (const char* file : {"rfc-5869-HKDF-SHA1.txt", "rfc-5869-HKDF-SHA256.txt"}) {
    const bool sha1 = std::strstr(file, "SHA1") != nullptr;
    int checked = 0;
    for (auto& r : ReadCountedCases(std::string("pyca-vectors/KDF/") + file)) {
      // This check must come before the [] lookups, which would insert a missing key with an empty
      // value.
      if (!r.count("OKM")) continue;
      SCOPED_TRACE(r["COUNT"]);
      // The PRK is read from the file, so only the expand step is tested here, while CheckHKDF
      // computes it first.
      const Bytes prkBytes = FromHex(r["PRK"]), info = FromHex(r["info"]);
      ByteString prk(prkBytes.data(), static_cast<int32_t>(prkBytes.size()));
      ByteString infoString(info.data(), static_cast<int32_t>(info.size()));
      ByteString out;
      ASSERT_EQ(HKDFExpand(sha1 ? 45 : 47, prk, infoString, std::stoi(r["L"]), out), 0);
      EXPECT_EQ(test::Hex(out), r["OKM"]);
      ++checked;
    }
    EXPECT_GE(checked, 3) << file;
  }
}

TEST_F(ProviderTest, HKDFLengthEdges) {
  ByteString prk("0123456789abcdef0123456789abcdef"), info("x"), out("junk");
  ASSERT_EQ(HKDFExpand(47, prk, info, 0, out), 0);
  EXPECT_EQ(out.Length(), 0);
  // 33 bytes are one more than a SHA-256 block of output, so a second block is computed and cut to
  // a single byte.
  ASSERT_EQ(HKDFExpand(47, prk, info, 33, out), 0);
  EXPECT_EQ(out.Length(), 33);
  // HKDF numbers its blocks with one byte, so 255 blocks of 32 bytes, 8160 in all, are the most it
  // can give; 8161 must fail and leave out empty.
  EXPECT_EQ(HKDFExpand(47, prk, info, 255 * 32, out), 0);
  EXPECT_EQ(HKDFExpand(47, prk, info, 255 * 32 + 1, out), kResultHKDFTooLong);
  EXPECT_EQ(out.Length(), 0);
}

}  // namespace
}  // namespace tavrel
