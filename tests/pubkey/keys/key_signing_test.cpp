// Keys by name, signing and verification with key records against Python's cryptography and
// openssl, and the import of CNG key blobs packed by Python.
#include <gtest/gtest.h>

#include <cctype>

#include "crypto/crypto_provider.h"
#include "platform/cng_functions.h"
#include "pubkey/keys/key_completion.h"
#include "pubkey/keys/key_generation.h"
#include "pubkey/keys/key_test_support.h"

namespace tavrel::test {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Runs each name as written and in lower case. All of them get 1024 as size, which only RSA and
// DSA need; the names that fix a curve must work regardless of it.
TEST(KeysByName, EveryNameInAnyCase) {
  struct Case {
    const char* name;
    // type also selects which part of the record is checked below. The two Ed curves share one
    // numbering with the EC curves, and -1 marks the rows whose curve is not looked at.
    int32_t type, curve;
  } cases[] = {
      {"ECDSA_P256", 3, 0},
      {"ECDSA_P384", 3, 1},
      {"ECDSA_P521", 3, 2},
      {"ECDSA_SECP160K1", 3, 7},
      {"ECDSA_SECP192K1", 3, 8},
      {"ECDSA_SECP224K1", 3, 9},
      {"ECDSA_SECP256K1", 3, 10},
      {"ECDSA_BRAINPOOLP160R1", 3, 11},
      {"ECDSA_BRAINPOOLP192R1", 3, 12},
      {"ECDSA_BRAINPOOLP224R1", 3, 13},
      {"ECDSA_BRAINPOOLP256R1", 3, 14},
      {"ECDSA_BRAINPOOLP320R1", 3, 15},
      {"ECDSA_BRAINPOOLP384R1", 3, 16},
      {"ECDSA_BRAINPOOLP512R1", 3, 17},
      {"ECDSA_BRAINPOOLP160T1", 3, 18},
      {"ECDSA_BRAINPOOLP192T1", 3, 19},
      {"ECDSA_BRAINPOOLP224T1", 3, 20},
      {"ECDSA_BRAINPOOLP256T1", 3, 21},
      {"ECDSA_BRAINPOOLP320T1", 3, 22},
      {"ECDSA_BRAINPOOLP384T1", 3, 23},
      {"ECDSA_BRAINPOOLP512T1", 3, 24},
      {"Ed25519", 4, 3},
      {"Ed448", 4, 4},
      {"RSA", 1, -1},
      {"DSA", 2, -1},
  };
  for (const Case& c : cases) {
    for (const std::string& name : {std::string(c.name), Lower(c.name)}) {
      SCOPED_TRACE(name);
      KeyHolder key;
      ASSERT_EQ(GenerateKeyByName(name.c_str(), 1024, key), 0);
      EXPECT_EQ(key.keyType, c.type);
      if (c.type == 3) {
        EXPECT_EQ(key.ecParts.curveId, c.curve);
        EXPECT_TRUE(key.ecParts.HasPrivateKey() && key.ecParts.HasPublicKey());
      } else if (c.type == 4) {
        EXPECT_EQ(key.edParts.curveId, c.curve);
        EXPECT_TRUE(key.edParts.HasPrivateKey() && key.edParts.HasPublicKey());
      } else if (c.type == 1) {
        // The length is in bytes: 1024 / 8 = 128.
        EXPECT_EQ(key.rsaParts.ModulusLength(), 128);
      } else {
        EXPECT_TRUE(key.dsaParts.HasPrivateKey() && key.dsaParts.HasPublicKey());
      }
    }
  }
}

// A failed generation must leave the record's type alone. The two rows with RSA 1020 show the
// order of the checks: without FIPS the size itself is refused with 1206, with FIPS the 2048-bit
// minimum comes first and gives 9999.
TEST(KeysByName, RefusalsKeepTheKeyType) {
  struct Case {
    const char* name;
    int32_t bits;
    bool fips;
    int expected;
  } cases[] = {
      {"ECDSA", 0, false, 2001},
      {"ECDSA_P999", 0, false, 2001},
      {"EdDSA", 0, false, 2001},
      {"X25519", 0, false, 2001},
      {"", 0, false, 2001},
      {"RSA", 1020, false, 1206},
      {"RSA", 1020, true, 9999},
      {"RSA", 1024, true, 9999},
      {"DSA", 1024, true, 9999},
      // No CNG natively; Wine 8's NCrypt makes no EC key (NTE_NOT_SUPPORTED).
      {"ECDSA_P256", 0, true, plat::NcryptECTable().NCryptImportKey ? -2146893783 : -1},
      {"Ed25519", 0, true, 1410},
      {"ECDSA_SECP256K1", 0, true, 1410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.bits << " " << c.fips);
    FIPSSwitches fips(c.fips);
    KeyHolder key;
    // Not a type that a successful generation sets (1 to 4), so any write to the field would be
    // noticed.
    key.keyType = 7;
    EXPECT_EQ(GenerateKeyByName(c.name, c.bits, key), c.expected);
    EXPECT_EQ(key.keyType, 7);
  }
  FIPSSwitches fips(true);
  // One text object for all four calls. The comparisons are exact, so each call has to replace the
  // previous text rather than add to it.
  TextString text;
  RSAKeyParts rsa;
  EXPECT_EQ(GenerateRSAKey(1024, rsa, &text), 9999);
  EXPECT_STREQ(text.CStr(),
               "Could not create RSA parameters: FIPS mode requires that the RSA modulus size must "
               "be 2048 bits or more, but the size is only 1024 bits.");
  DSAKeyParts dsa;
  EXPECT_EQ(GenerateDSAKey(1024, dsa, &text), 9999);
  EXPECT_STREQ(text.CStr(),
               "Could not create DSA parameters: FIPS mode requires that the DSA key size must be "
               "2048 or 3072 bits, but the size is 1024 bits.");
  ECKeyParts ec;
  // Curve 4 is Ed448 and curve 14 below is brainpoolP256r1, as in the table of names. Both give
  // 1410, but the text depends on the kind of curve.
  EXPECT_EQ(GenerateECKeyPair(4, ec, 0, &text), 1410);
  EXPECT_STREQ(text.CStr(),
               "Could not create EdDSA parameters: EdDSA is not supported in FIPS compliant mode.");
  EXPECT_EQ(GenerateECKeyPair(14, ec, 1, &text), 1410);
  EXPECT_STREQ(text.CStr(),
               "Could not create ECDSA parameters: The curve brainpoolp256r1 is not supported in "
               "FIPS compliant mode.");
}

// Signing: "data" (SignData, or SignHash with PSS) or verification both ways with the peers.
struct PeerCase {
  // The key kind as the peer script knows it, while algorithm is the name for GenerateKeyByName.
  // The EdDSA rows carry "-" as hash so that the field is still filled in the space-separated
  // request.
  const char* kind;
  const char* algorithm;
  const char* hash;
  bool pss;
};
const PeerCase kPeerCases[] = {
    {"rsa", "RSA", "SHA256", false},    {"rsa", "RSA", "SHA384", true},
    {"dsa", "DSA", "SHA256", false},    {"ec", "ECDSA_P256", "SHA256", false},
    {"ed25519", "Ed25519", "-", false}, {"ed448", "Ed448", "-", false},
};
const char kData[] = "The quick brown fox jumps over the lazy dog";
// The data travels as hex because its spaces would otherwise split it into several fields. The -1
// leaves out the terminating zero, here and wherever kData is signed or verified.
const std::string kDataHex =
    BytesHex(reinterpret_cast<const uint8_t*>(kData), static_cast<int32_t>(sizeof kData - 1));

// Leaves a space after the last part as well: {"a", "b"} gives "a b ". Callers append the next
// field directly and rely on it.
std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += p + " ";
  return s;
}

// Returns 0 or the code of the step that failed, and leaves the signature in sig. PSS takes the
// longer way through the hash because SignData has no parameter for it.
int SignWith(KeyHolder& key, const PeerCase& c, ByteString& sig) {
  const auto* data = reinterpret_cast<const uint8_t*>(kData);
  const int32_t length = static_cast<int32_t>(sizeof kData - 1);
  if (!c.pss) return key.SignData(data, length, c.hash, sig, nullptr);
  ByteString hash;
  if (int e = ComputeHashByName(c.hash, data, length, hash)) return e;
  // The two flags ask for PSS and for no DER encoding.
  return key.SignHash(hash.Bytes(), hash.Length(), c.hash, true, false, sig);
}

class KeySigningPeers : public testing::TestWithParam<PeerCase> {};

// Generates a key here, signs, and hands the key's numbers and the signature to two independent
// verifiers. Checking with VerifyData as well catches a signer and a verifier that disagree with
// each other.
TEST_P(KeySigningPeers, OwnSignaturesVerifyAtThePeers) {
  const PeerCase& c = GetParam();
  KeyHolder key;
  ASSERT_EQ(GenerateKeyByName(c.algorithm, 2048, key), 0);
  ByteString sig;
  ASSERT_EQ(SignWith(key, c, sig), 0);
  // The fields are kind, hash, PSS flag, key numbers, data and signature, in this order. The same
  // tail serves both commands, so they judge the identical signature.
  const std::string tail = Cat(c.kind, " ", c.hash, " ", c.pss ? "1" : "0", " ",
                               Join(KeyNumbers(key)), kDataHex, " ", BytesHex(sig));
  EXPECT_EQ(ReferenceLines("keys/key_peer.py", Cat("verify ", tail)).at(0), "ok");
  EXPECT_EQ(ReferenceLines("keys/key_peer.py", Cat("openssl-verify ", tail)).at(0), "ok");
  int32_t valid = 0;
  EXPECT_EQ(key.VerifyData(sig.Bytes(), sig.Length(), reinterpret_cast<const uint8_t*>(kData),
                           static_cast<int32_t>(sizeof kData - 1), c.hash, c.pss, -1, true, valid),
            0);
  EXPECT_EQ(valid, 1);
}

// The opposite direction: the peer makes the key and the signature. Its first line holds the key's
// numbers, the second the signature in hex.
TEST_P(KeySigningPeers, PeerSignaturesVerifyHere) {
  const PeerCase& c = GetParam();
  const auto lines = ReferenceLines(
      "keys/key_peer.py", Cat("sign ", c.kind, " ", c.hash, " ", c.pss ? "1" : "0", " ", kDataHex));
  ASSERT_EQ(lines.size(), 2u);
  KeyHolder key;
  LoadKeyNumbers(c.kind, Split(lines[0]), key);
  const std::vector<uint8_t> sig = HexBytes(lines[1]);
  for (bool tamper : {false, true}) {
    // A fresh copy for each pass, so that the tampering never touches the original.
    std::vector<uint8_t> s = sig;
    // Flips exactly one bit in the middle byte. XOR with a non-zero value always changes the byte,
    // so the signature is certain to differ.
    if (tamper) s[s.size() / 2] ^= 0x40;
    // Neither of the expected values, so a call that does not write the flag fails the test.
    int32_t valid = -1;
    const int result = key.VerifyData(
        s.data(), static_cast<int32_t>(s.size()), reinterpret_cast<const uint8_t*>(kData),
        static_cast<int32_t>(sizeof kData - 1), c.hash, c.pss, -1, true, valid);
    // A PSS block that does not decode reports its padding's own code with the flag clear.
    EXPECT_EQ(result, tamper && c.pss ? 1119 : 0);
    EXPECT_EQ(valid, tamper ? 0 : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeySigningPeers, testing::ValuesIn(kPeerCases),
                         [](const testing::TestParamInfo<PeerCase>& info) {
                           // The suffix keeps the two RSA rows apart as rsa and rsa_pss, since
                           // GoogleTest requires unique parameter names.
                           return Cat(info.param.kind, info.param.pss ? "_pss" : "");
                         });

// SignHash keeps an RSA key loaded between calls: repeated signatures stay the PKCS #1 ones
// OpenSSL accepts, and a record whose parts are replaced in place signs with the new key at once.
TEST(KeySigning, RepeatedRSASignaturesFollowTheRecord) {
  const PeerCase c{"rsa", "RSA", "SHA256", false};
  KeyHolder first, second, key;
  ASSERT_EQ(GenerateKeyByName("RSA", 1024, first), 0);
  ASSERT_EQ(GenerateKeyByName("RSA", 1024, second), 0);
  ByteString hash;
  ASSERT_EQ(ComputeHashByName("SHA256", reinterpret_cast<const uint8_t*>(kData),
                              static_cast<int32_t>(sizeof kData - 1), hash),
            0);
  // Asks OpenSSL whether the signature fits the public numbers of the given holder. This judges
  // independently of whatever the signing record keeps loaded.
  auto verifiesUnder = [&](const KeyHolder& holder, const ByteString& sig) {
    const std::string tail =
        Cat(c.kind, " ", c.hash, " 0 ", Join(KeyNumbers(holder)), kDataHex, " ", BytesHex(sig));
    return ReferenceLines("keys/key_peer.py", Cat("openssl-verify ", tail)).at(0) == "ok";
  };
  // The signing record is a copy, so first and second stay unchanged as references while key is
  // altered below.
  ASSERT_EQ(key.Copy(first), 0);
  ByteString reference;
  ASSERT_EQ(key.SignData(reinterpret_cast<const uint8_t*>(kData),
                         static_cast<int32_t>(sizeof kData - 1), c.hash, reference, nullptr),
            0);
  // PKCS #1 v1.5 signatures are deterministic, so each round has to give exactly the reference
  // bytes. A loaded key damaged by earlier use would show as a difference.
  for (int round = 0; round < 40; ++round) {
    ByteString sig;
    ASSERT_EQ(key.SignHash(hash.Bytes(), hash.Length(), c.hash, false, false, sig), 0) << round;
    ASSERT_EQ(BytesHex(sig), BytesHex(reference)) << round;
  }
  EXPECT_TRUE(verifiesUnder(first, reference));
  // The same record, another key: the next signature is the other key's.
  ASSERT_EQ(key.rsaParts.Copy(second.rsaParts), 0);
  ByteString other;
  ASSERT_EQ(key.SignHash(hash.Bytes(), hash.Length(), c.hash, false, false, other), 0);
  EXPECT_TRUE(verifiesUnder(second, other));
  // Rules out the signature of a key still loaded from before the parts were replaced.
  EXPECT_FALSE(verifiesUnder(first, other));
  // One byte of d changed (the CRT parts gone, so d signs): the signature changes with it.
  ASSERT_EQ(key.rsaParts.dp.Clear() | key.rsaParts.dq.Clear() | key.rsaParts.qi.Clear() |
                key.rsaParts.p.Clear() | key.rsaParts.q.Clear(),
            0);
  // Signing with d and n alone gives the same number as the way through the primes, so the bytes
  // must match the previous signature.
  ByteString viaD;
  ASSERT_EQ(key.SignHash(hash.Bytes(), hash.Length(), c.hash, false, false, viaD), 0);
  EXPECT_EQ(BytesHex(viaD), BytesHex(other));
  // After this change d no longer belongs to e and n, while the length and the other parts stay
  // the same. A check for a changed key that looked only at those would miss it.
  key.rsaParts.d.Bytes()[key.rsaParts.d.Length() - 1] ^= 0x02;
  ByteString broken;
  // An error is required here, not just other bytes. Success would mean either that the old key
  // was still in use or that a wrong signature was handed out.
  EXPECT_NE(key.SignHash(hash.Bytes(), hash.Length(), c.hash, false, false, broken), 0);
}

TEST(KeySigning, ECSignaturesRawOrDERAndBothVerify) {
  KeyHolder key;
  ASSERT_EQ(GenerateKeyByName("ECDSA_P256", 0, key), 0);
  uint8_t hash[32] = {9, 8, 7};
  ByteString raw, der, data;
  ASSERT_EQ(key.SignData(reinterpret_cast<const uint8_t*>("x"), 1, "SHA256", data, nullptr), 0);
  // SignData gives the raw form: two 32-byte numbers for P-256, 64 bytes together.
  EXPECT_EQ(data.Length(), 64);
  ASSERT_EQ(key.SignHash(hash, 32, "SHA256", false, false, raw), 0);
  ASSERT_EQ(key.SignHash(hash, 32, "SHA256", false, true, der), 0);
  EXPECT_EQ(raw.Length(), 64);
  // 0x30 is the tag of a DER SEQUENCE, the outer wrapping of the two numbers.
  EXPECT_EQ(der.Bytes()[0], 0x30);
  // Both forms are passed with identical arguments, so VerifyHash has to tell them apart by
  // itself.
  for (const ByteString* sig : {&raw, &der}) {
    int32_t valid = 0;
    EXPECT_EQ(
        key.VerifyHash(sig->Bytes(), sig->Length(), hash, 32, "SHA256", false, 0, true, valid), 0);
    EXPECT_EQ(valid, 1);
  }
}

TEST(KeySigning, RefusalsAreReported) {
  // none keeps the type of a new record, while odd gets a type that no key has. They are refused
  // with different codes, 144 and 1410.
  KeyHolder rsa, ec, none, ed, odd;
  ASSERT_EQ(GenerateKeyByName("RSA", 1024, rsa), 0);
  ASSERT_EQ(GenerateKeyByName("ECDSA_P256", 0, ec), 0);
  ASSERT_EQ(GenerateKeyByName("Ed25519", 0, ed), 0);
  odd.keyType = 9;
  KeyHolder rsaPublic, ecPublic;
  ASSERT_EQ(rsa.GetPublicKey(rsaPublic), 0);
  ASSERT_EQ(ec.GetPublicKey(ecPublic), 0);
  uint8_t hash[32] = {};
  ByteString out;
  int32_t valid = 0;
  struct Case {
    KeyHolder* key;
    // Turns FIPS mode on and SHA-1 off together. When false, FIPS mode is off and SHA-1 is
    // allowed.
    bool fipsNoSHA1;
    const char* hashName;
    // Expected results of SignHash, SignData and VerifyHash; -99 means that the call is not made
    // for this row. Ed25519 refuses a bare hash with 1410 but signs data with 0, because EdDSA
    // works on the message itself.
    int sign, signData, verify;
  } cases[] = {
      {&none, false, "SHA256", 144, 144, 144},
      {&odd, false, "SHA256", 1410, 1410, 1410},
      {&ed, false, "SHA256", 1410, 0, 1410},
      {&rsaPublic, false, "SHA256", 1111, -99, -99},
      {&ecPublic, false, "SHA256", 1404, -99, -99},
      {&ec, true, "sha1", 9999, -99, -99},
      {&ec, true, "", 9999, -99, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key->keyType << " " << c.hashName);
    FIPSSwitches fips(c.fipsNoSHA1, !c.fipsNoSHA1);
    out.Clear();
    EXPECT_EQ(c.key->SignHash(hash, 32, c.hashName, false, false, out), c.sign);
    if (c.signData != -99) {
      EXPECT_EQ(c.key->SignData(hash, 32, c.hashName, out, nullptr), c.signData);
    }
    if (c.verify != -99) {
      // The hash also stands in for the signature. That is enough, because these keys are refused
      // by their type before a signature could matter.
      EXPECT_EQ(c.key->VerifyHash(hash, 32, hash, 32, c.hashName, false, 0, true, valid), c.verify);
    }
  }
  // An unknown hash name fails before any key is used.
  EXPECT_NE(ec.SignData(hash, 32, "NOHASH", out, nullptr), 0);
}

// A signer that records what it is asked for.
struct RecordingSigner : ExternalSigner {
  int SignHash(const uint8_t*, int32_t hashLength, int32_t flags, int32_t keyType,
               const char* hashName, ByteString& out) override {
    // Keeps only the latest call, as one line of hash length, flags, key type and hash name.
    seen = Cat(std::to_string(hashLength), " ", std::to_string(flags), " ", std::to_string(keyType),
               " ", hashName);
    // The result of the assignment doubles as the signer's own result, so a failed copy is
    // reported as a failed signature.
    return out.AssignCStr("signed");
  }
  std::string seen;
};

TEST(KeySigning, AnExternalSignerGetsTheHash) {
  KeyHolder key;
  // Only the type is set and no key numbers are there. Signing can succeed only if the external
  // signer does the whole work.
  key.keyType = kKeyRSA;
  RecordingSigner signer;
  ByteString out;
  EXPECT_EQ(key.SignData(reinterpret_cast<const uint8_t*>("abc"), 3, "SHA384", out, &signer), 0);
  // The signer got a SHA-384 digest of 48 bytes and not the 3 bytes of data; the 1 before the hash
  // name is the RSA key type.
  EXPECT_EQ(signer.seen, "48 1 1 SHA384");
  EXPECT_STREQ(out.CStr(), "signed");
}

TEST(CNGBlobImport, GoldenBlobsFromPython) {
  // RSA1: e and n only; completion has nothing to derive.
  auto lines = ReferenceLines("keys/key_peer.py", "blob-rsa PUBLIC");
  // The second line lists the key's numbers, for RSA in the order n, e, p, q; the first is the
  // blob itself.
  auto numbers = Split(lines.at(1));
  auto blob = HexBytes(lines.at(0));
  KeyHolder key;
  ASSERT_EQ(key.ImportCNGBlob(blob.data(), static_cast<int32_t>(blob.size())), 0);
  EXPECT_EQ(key.keyType, kKeyRSA);
  EXPECT_EQ(Str(key.rsaParts.n), numbers[0]);
  EXPECT_EQ(Str(key.rsaParts.e), numbers[1]);
  EXPECT_TRUE(key.rsaParts.p.IsEmpty() && key.rsaParts.d.IsEmpty());
  // RSA2 (with the primes): d and the CRT values must come from the platform's CNG key, which
  // is not there natively (-1, the record untouched) and completes the key under Wine; the
  // recording platform is asked and the record is filled only then.
  lines = ReferenceLines("keys/key_peer.py", "blob-rsa PRIVATE");
  numbers = Split(lines.at(1));
  blob = HexBytes(lines.at(0));
  // A new record, so that its type after the import shows whether anything was written: kKeyNone
  // when CNG is absent, kKeyRSA when it completed the key.
  KeyHolder untouched;
  const bool cng = plat::NcryptRSATable().NCryptImportKey != nullptr;
  EXPECT_EQ(untouched.ImportCNGBlob(blob.data(), static_cast<int32_t>(blob.size())), cng ? 0 : -1);
  EXPECT_EQ(untouched.keyType, cng ? kKeyRSA : kKeyNone);
  if (cng) {
    EXPECT_EQ(Str(untouched.rsaParts.p), numbers[2]);
    // Works on a copy, as the imported values are still needed for the comparison. Only the three
    // CRT values are cleared, so the own completion has to derive them again from d and the
    // primes.
    RSAKeyParts own;
    own.Copy(untouched.rsaParts);
    own.dp.Clear();
    own.dq.Clear();
    own.qi.Clear();
    ASSERT_EQ(CompleteRSAKey(own, 0), 0);  // the own CRT values from CNG's d
    // The same numbers: the own completion writes them at the primes' length, CNG's export
    // without leading zero bytes.
    const auto number = [](const ByteString& b) {
      // Works on pairs of hex digits, so only whole zero bytes go: "00a1" becomes "a1". At least
      // one byte is kept, so a plain "00" stays.
      std::string hex = test::BytesHex(b);
      while (hex.size() > 2 && hex.compare(0, 2, "00") == 0) hex.erase(0, 2);
      return hex;
    };
    EXPECT_EQ(number(own.dq), number(untouched.rsaParts.dq));
    EXPECT_EQ(number(own.dp), number(untouched.rsaParts.dp));
    EXPECT_EQ(number(own.qi), number(untouched.rsaParts.qi));
  }
  {
    // The block limits the recorder to this one import; the EC imports below need no platform key
    // to succeed.
    RecordingPlatform platform;
    KeyHolder priv;
    ASSERT_EQ(priv.ImportCNGBlob(blob.data(), static_cast<int32_t>(blob.size())), 0);
    // Asked exactly once, so the platform did take part in the import and was not asked again.
    EXPECT_EQ(g_platformCalls.completed, 1);
    EXPECT_EQ(Str(priv.rsaParts.p), numbers[2]);
    EXPECT_EQ(Str(priv.rsaParts.q), numbers[3]);
  }
  // ECS1 and ECS2 (P-256).
  for (const char* which : {"PUBLIC", "PRIVATE"}) {
    SCOPED_TRACE(which);
    lines = ReferenceLines("keys/key_peer.py", Cat("blob-ec ", which));
    numbers = Split(lines.at(1));
    blob = HexBytes(lines.at(0));
    KeyHolder ec;
    ASSERT_EQ(ec.ImportCNGBlob(blob.data(), static_cast<int32_t>(blob.size())), 0);
    EXPECT_EQ(ec.keyType, kKeyEC);
    EXPECT_EQ(ec.ecParts.curveId, 0);
    EXPECT_EQ(Str(ec.ecParts.x), numbers[1]);
    EXPECT_EQ(Str(ec.ecParts.y), numbers[2]);
    // The EC numbers come in the order d, x, y, and a public blob must leave d empty.
    EXPECT_EQ(Str(ec.ecParts.d), std::string(which) == "PUBLIC" ? "" : numbers[0]);
  }
  // Refusals leave the record as it was.
  struct Case {
    // In the first row 160 hex digits are 80 bytes, two coordinates of 40, so the length agrees
    // with the header and it is the size that is refused. The second row cuts the blob left over
    // from the last pass of the loop above, the private EC one, to 6 bytes.
    std::vector<uint8_t> blob;
    int expected;
  } cases[] = {
      {HexBytes(Cat("45435331", "28000000", std::string(160, 'a'))), 1409},  // 40-byte coordinate
      {std::vector<uint8_t>(blob.begin(), blob.begin() + 6),
       1409},  // short EC header: no size fits
      {HexBytes("525341310008000003000000000100000000000000000000010001"), 9998},  // n missing
      {HexBytes("5253413100080000"), 9998},      // short RSA header
      {HexBytes("44534131000800000000"), 9998},  // unknown magic
  };
  for (const Case& c : cases) {
    KeyHolder k;
    // None of the blobs is a DSA one, so a type written before the refusal would be noticed.
    k.keyType = kKeyDSA;
    EXPECT_EQ(k.ImportCNGBlob(c.blob.data(), static_cast<int32_t>(c.blob.size())), c.expected);
    EXPECT_EQ(k.keyType, kKeyDSA);
    // Checks that no number was stored before the blob was found to be bad, since a half-filled
    // record could later pass for a key.
    EXPECT_TRUE(k.rsaParts.n.IsEmpty() && k.ecParts.x.IsEmpty());
  }
}

}  // namespace
}  // namespace tavrel::test
