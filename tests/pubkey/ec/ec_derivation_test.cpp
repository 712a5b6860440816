// Key derivation over an EC agreement: every method of ECEngine::DeriveKey and the concatenation
// KDF against a hashlib/hmac reference, and the order of the argument and key checks.
#include <gtest/gtest.h>

#include <map>

#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_derivation.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_key_generation.h"
#include "pubkey/ec/ec_test_util.h"

namespace tavrel {
namespace {

using test::BytesHex;
using test::ec::HexString;

// One side's engine, the other side's key and the raw secret they share. z comes straight from
// ECAgreeRaw, so the tests can feed it to the reference without going through DeriveKey.
struct Pair {
  ECEngine engine;
  ECKeyParts peer;
  ByteString z;
  // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
  // constructor does not allow. own dies when the constructor ends, so the engine must work
  // without it afterwards.
  explicit Pair(int32_t curveId) {
    ECKeyParts own;
    EXPECT_EQ(0, GenerateKeyOnCurve(curveId, own));
    EXPECT_EQ(0, GenerateKeyOnCurve(curveId, peer));
    EXPECT_EQ(0, engine.SetKey(own));
    EXPECT_EQ(0, ECAgreeRaw(own.PrivateScalar(), peer, z));
  }
};

std::string Arg(const ByteString& b) {
  // An empty field would vanish from the space-separated arguments and shift the ones after it, so
  // a dash holds its place.
  return b.IsEmpty() ? "-" : BytesHex(b);
}

// The reference's lines keyed by all fields but the last.
std::map<std::string, std::string> Reference(const ByteString& z, const ByteString& prepend,
                                             const ByteString& append, const ByteString& key,
                                             const ByteString& other) {
  std::map<std::string, std::string> out;
  for (const std::string& line : test::ReferenceLines(
           "ec/ec_kdf_reference.py", test::Cat(Arg(z), " ", Arg(prepend), " ", Arg(append), " ",
                                               Arg(key), " ", Arg(other)))) {
    // Splits at the last space, so "concat sha256 32 <hex>" is stored under "concat sha256 32"
    // with the hex as its value.
    const size_t last = line.rfind(' ');
    out[line.substr(0, last)] = line.substr(last + 1);
  }
  return out;
}

// Byte i is start + 7 * i modulo 256, so Pattern(3, 5) is 05 0c 13. Different starts keep the
// inputs apart, so swapped or dropped parts change the result.
ByteString Pattern(int32_t length, uint8_t start) {
  ByteString b;
  for (int32_t i = 0; i < length; ++i) b.AppendByte(static_cast<uint8_t>(start + 7 * i));
  return b;
}

TEST(ECDeriveKey, EveryMethodEqualsTheReference) {
  // The names cover field sizes of 32, 66 and 20 bytes, and x25519 for the Montgomery form.
  for (const char* name : {"secp256r1", "secp521r1", "brainpoolp160r1", "x25519"}) {
    const int32_t curveId = CurveIdFromName(name);
    Pair pair(curveId);
    EXPECT_EQ(pair.z.Length(), CurveFieldSize(curveId)) << name;
    // label and seed serve two roles: text put before and after Z for the hashing methods, and the
    // PRF's label and seed for method 12, which insists on 64 seed bytes.
    const ByteString label = HexString("6d617374657220736563726574");  // "master secret"
    const ByteString seed = Pattern(64, 3);
    // HMAC first hashes a key longer than its block, and the largest block here is SHA-512's 128
    // bytes, so 200 bytes takes that path with every hash.
    const ByteString key = Pattern(200, 9);  // longer than every HMAC block
    const auto ref = Reference(pair.z, label, seed, key, ByteString());
    ASSERT_FALSE(ref.empty());
    for (int32_t method : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 57, 99}) {
      ByteString out;
      ASSERT_EQ(
          0, pair.engine.DeriveKey(pair.peer, method, label.Bytes(), label.Length(), seed.Bytes(),
                                   seed.Length(), key.Bytes(), key.Length(), out))
          << curveId << " " << method;
      const std::string& expected = ref.at("method " + std::to_string(method));
      if (expected == "-") {
        // A dash means the reference has no value to compare. That is accepted for methods 4 and 5
        // alone, MD2 and MD4 by the hash table, whose digests are 16 bytes. For other methods the
        // -1 cannot match a length, so a dash fails the test.
        EXPECT_EQ(out.Length(), method == 4 || method == 5 ? 16 : -1) << method;
      } else {
        EXPECT_EQ(BytesHex(out), expected) << curveId << " " << method;
      }
    }
  }
}

TEST(ECDeriveKey, EmptyInputsContributeNothing) {
  Pair pair(0);
  const auto ref = Reference(pair.z, ByteString(), ByteString(), ByteString(), ByteString());
  // Method 12 is left out because it refuses an empty label and a seed that is not 64 bytes.
  for (int32_t method : {0, 1, 3, 6, 7, 8, 10, 11, 99}) {
    ByteString viaNull, viaEmpty;
    ASSERT_EQ(
        0, pair.engine.DeriveKey(pair.peer, method, nullptr, 0, nullptr, 0, nullptr, 0, viaNull));
    const uint8_t any = 0x55;
    // Valid pointers with lengths of 0 or -4 must give the same key as null pointers, so the byte
    // at any must not enter the result.
    ASSERT_EQ(0, pair.engine.DeriveKey(pair.peer, method, &any, 0, &any, -4, &any, 0, viaEmpty));
    EXPECT_EQ(BytesHex(viaNull), ref.at("method " + std::to_string(method))) << method;
    EXPECT_TRUE(viaNull.Equals(viaEmpty)) << method;
  }
  ByteString z;
  // Method 99 applies no hash and returns Z itself.
  ASSERT_EQ(0, pair.engine.DeriveKey(pair.peer, 99, nullptr, 0, nullptr, 0, nullptr, 0, z));
  EXPECT_EQ(z.Length(), 32);
  EXPECT_TRUE(z.Equals(pair.z));
}

TEST(ECDeriveKey, ChecksComeInTheirOrder) {
  Pair pair(0);
  const ByteString seed = Pattern(64, 1), shortSeed = Pattern(63, 1), label = Pattern(5, 2);
  ECEngine keyless;  // an empty key: CheckKey fails with 1401
  ByteString out;
  struct Case {
    ECEngine* engine;
    ECKeyParts* peer;
    int32_t method;
    const ByteString* label;
    const ByteString* seed;
    int expected;
  };
  ECKeyParts otherCurve, noPublic, offCurve;
  ASSERT_EQ(0, GenerateKeyOnCurve(1, otherCurve));
  // Sharing the engine's curve leaves the absent public key as the one fault. Each bad key here
  // has a single fault, so its row can yield one code.
  noPublic.curveId = 0;
  ASSERT_EQ(0, offCurve.Assign(pair.peer, false));
  offCurve.y.Bytes()[offCurve.y.Length() - 1] ^= 1;
  ECEngine publicOnly;
  ECKeyParts publicPart;
  ASSERT_EQ(0, publicPart.Assign(pair.engine.key, false));
  ASSERT_EQ(0, publicOnly.SetKey(publicPart));
  const ByteString empty;
  // The first two rows combine a bad PRF argument with an empty key and expect the argument's
  // code, which proves that arguments are checked before keys. The third row corrects the
  // arguments, and the key's own code appears.
  const Case cases[] = {
      {&keyless, &pair.peer, 12, &label, &shortSeed, kResultECPrfSeedLength},
      {&keyless, &pair.peer, 12, &empty, &seed, kResultECPrfLabel},
      {&keyless, &pair.peer, 12, &label, &seed, kResultECInvalidCurve},
      {&keyless, &pair.peer, 1, &label, &seed, kResultECInvalidCurve},
      {&publicOnly, &pair.peer, 1, &label, &seed, kResultECNoPrivateKey},
      {&pair.engine, &noPublic, 1, &label, &seed, kResultECNoPublicKey},
      {&pair.engine, &otherCurve, 1, &label, &seed, kResultECCurveMismatch},
      {&pair.engine, &offCurve, 99, &label, &seed, kResultECInvalidCurve},
      {&pair.engine, &pair.peer, 12, &label, &seed, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.engine->DeriveKey(*c.peer, c.method, c.label->Bytes(), c.label->Length(),
                                  c.seed->Bytes(), c.seed->Length(), nullptr, 0, out),
              c.expected)
        << c.method << " " << c.expected;
  }
  // out is shared by the rows, so this reads the last one, the only row that succeeds. It must
  // stay last.
  EXPECT_EQ(out.Length(), kTlsPrfOutputLength);
}

// The 5-byte secret splits into halves of 3 bytes, 01 02 03 and 03 04 05, so byte 03 belongs to
// both. Halves of 2 bytes, or of 2 and 3, would give a different output.
TEST(ECDeriveKey, PrfHalvesShareTheMiddleByteOfAnOddSecret) {
  const ByteString secret = HexString("0102030405");
  const ByteString seed = Pattern(64, 3), label = Pattern(13, 2);
  ByteString labelAndSeed = label;
  // TLSPRF takes label and seed as one string, while the reference receives them separately and
  // joins them itself.
  labelAndSeed.AppendString(seed);
  const auto ref = Reference(secret, label, seed, ByteString(), ByteString());
  ByteString out;
  ASSERT_EQ(0, TLSPRF(secret.Bytes(), 5, labelAndSeed.Bytes(), labelAndSeed.Length(), 48, out));
  EXPECT_EQ(BytesHex(out), ref.at("prf"));
  // P_hash lengths that are not a multiple of the digest.
  for (int32_t length : {0, 1, 15, 16, 17, 20, 21, 100}) {
    ASSERT_EQ(0,
              TLSPRF(secret.Bytes(), 5, labelAndSeed.Bytes(), labelAndSeed.Length(), length, out));
    // Lengths on both sides of 16 and 20 bytes, the MD5 and SHA-1 digest sizes, exercise the cut
    // of a last partial block. Only the length is checked here; the content was compared at 48
    // bytes.
    EXPECT_EQ(out.Length(), length);
  }
}

TEST(ECConcatKDF, EqualsTheReference) {
  Pair pair(1);
  const ByteString algorithmId = Pattern(7, 1), partyU = Pattern(5, 2), partyV = Pattern(9, 3),
                   suppPub = Pattern(4, 4), suppPriv = Pattern(3, 5);
  // The five parts are joined in a fixed order with no length prefixes, 28 bytes in all. The
  // agreement form below gets them separately and must arrive at the same string.
  ByteString other = algorithmId;
  for (const ByteString* part : {&partyU, &partyV, &suppPub, &suppPriv}) other.AppendString(*part);
  const auto ref = Reference(pair.z, ByteString(), ByteString(), ByteString(), other);
  struct Case {
    const char* name;
    const char* reference;
    int32_t length;
  };
  for (const Case& c :
       {Case{"SHA256", "sha256", 32}, Case{"sha-1", "sha1", 32}, Case{"SHA384", "sha384", 32},
        Case{"SHA512", "sha512", 32}, Case{"SHA1", "sha1", 70}, Case{nullptr, "sha256", 100},
        Case{"", "sha256", 100}}) {
    ByteString out;
    // Lengths beyond one digest need several counter blocks and a cut: 70 bytes of SHA-1 take four
    // blocks of 20, and 100 bytes of SHA-256 take four of 32. A null or empty name selects
    // SHA-256, and "sha-1" shows that case and hyphen do not matter.
    ASSERT_EQ(0, ConcatKDF(pair.z, c.name, c.length, other, out)) << c.reference;
    EXPECT_EQ(BytesHex(out),
              ref.at(test::Cat("concat ", c.reference, " ", std::to_string(c.length))))
        << c.reference << " " << c.length;
  }
  ByteString out;
  EXPECT_EQ(ConcatKDF(pair.z, "no such hash", 32, other, out), kResultUnknownHash);

  // The agreement form: 32 bytes, the hash by name, an empty name meaning SHA-256.
  for (const Case& c : {Case{"", "sha256", 32}, Case{nullptr, "sha256", 32},
                        Case{"SHA1", "sha1", 32}, Case{"SHA512", "sha512", 32}}) {
    ASSERT_EQ(
        0, ECDHWithConcatKDF(pair.engine, pair.peer, c.name, algorithmId.Bytes(), 7, partyU.Bytes(),
                             5, partyV.Bytes(), 9, suppPub.Bytes(), 4, suppPriv.Bytes(), 3, out));
    EXPECT_EQ(BytesHex(out), ref.at(test::Cat("concat ", c.reference, " 32"))) << c.reference;
  }
}

TEST(ECConcatKDF, AgreementChecksAndLengths) {
  Pair pair(0);
  const uint8_t info[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ByteString out, z;
  struct Case {
    int32_t algorithmId, partyU, partyV, suppPub, suppPriv;
    int expected;
  };
  for (const Case& c :
       {Case{-1, 0, 0, 0, 0, kResultECAlgorithmIdLength},
        Case{0, -1, 0, 0, 0, kResultECPartyUInfoLength},
        Case{0, 0, -1, 0, 0, kResultECPartyVInfoLength}, Case{0, 0, 0, -1, -1, 0}}) {
    // The parts share one buffer, so a row differs from the others only in its lengths. A negative
    // length is an error for the first three parts but counts as empty for the last two.
    EXPECT_EQ(ECDHWithConcatKDF(pair.engine, pair.peer, "SHA256", info, c.algorithmId, info,
                                c.partyU, info, c.partyV, info, c.suppPub, info, c.suppPriv, out),
              c.expected);
  }
  // Negative trailing lengths contribute nothing: SHA-256(00 00 00 01 || Z).
  ASSERT_EQ(0, ConcatKDF(pair.z, "SHA256", 32, ByteString(), z));
  // out still holds the last row's key, the one row that succeeds, so that row must remain last.
  EXPECT_TRUE(out.Equals(z));

  ECEngine keyless;
  // The algorithm ID length of -1 is wrong as well, yet the key's code comes back: here keys are
  // checked before lengths, the reverse of DeriveKey's order for method 12. The curve mismatch
  // below shows the same.
  EXPECT_EQ(
      ECDHWithConcatKDF(keyless, pair.peer, "", info, -1, info, 0, info, 0, info, 0, info, 0, out),
      kResultECInvalidCurve);
  ECKeyParts otherCurve;
  ASSERT_EQ(0, GenerateKeyOnCurve(2, otherCurve));
  EXPECT_EQ(ECDHWithConcatKDF(pair.engine, otherCurve, "", info, -1, info, 0, info, 0, info, 0,
                              info, 0, out),
            kResultECCurveMismatch);
}

TEST(ECKDFMethodHashId, TableOfMethods) {
  // The index is the method number. Methods 0 to 3 and 7 to 10 run through the same four hashes,
  // SHA-1 to SHA-512.
  const uint32_t expected[] = {kHashSHA1,   kHashSHA256, kHashSHA384, kHashSHA512, kHashMD2,
                               kHashMD4,    kHashMD5,    kHashSHA1,   kHashSHA256, kHashSHA384,
                               kHashSHA512, kHashMD5,    kHashSHA1,   kHashSHA1};
  for (int32_t m = 0; m < 14; ++m) EXPECT_EQ(KDFMethodHashId(m), expected[m]) << m;
  // Numbers outside the table fall back to SHA-1. That includes 99, although DeriveKey returns its
  // Z unhashed.
  EXPECT_EQ(KDFMethodHashId(-1), kHashSHA1);
  EXPECT_EQ(KDFMethodHashId(99), kHashSHA1);
}

}  // namespace
}  // namespace tavrel
