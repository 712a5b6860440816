// Key selection of the crypto provider (own or platform, fresh or reused) and its FIPS rules,
// with recording platform keys that work through the own engines.
#include <gtest/gtest.h>

#include <functional>

#include "crypto/crypto_provider.h"
#include "platform/cng_functions.h"
#include "pubkey/keys/key_generation.h"
#include "pubkey/keys/key_test_support.h"

namespace tavrel::test {
namespace {

// One 2048-bit and one 1024-bit RSA key, one DSA-1024 key and one P-256 key for the whole suite.
struct Keys {
  // Five records, although the ed448 one serves only the refusal test. That test passes its
  // edParts to SetECKey like the parts of any other curve.
  KeyHolder rsa2048, rsa1024, dsa1024, p256, ed448;
  // The sizes and curves here include ones that GenerateKeyByName refuses in FIPS mode (RSA-1024,
  // DSA-1024, Ed448), so the constructor has to run while FIPS mode is off. EXPECT rather than
  // ASSERT lets the other keys still be made after one failure.
  Keys() {
    EXPECT_EQ(GenerateKeyByName("RSA", 2048, rsa2048), 0);
    EXPECT_EQ(GenerateKeyByName("RSA", 1024, rsa1024), 0);
    EXPECT_EQ(GenerateKeyByName("DSA", 1024, dsa1024), 0);
    EXPECT_EQ(GenerateKeyByName("ECDSA_P256", 0, p256), 0);
    EXPECT_EQ(GenerateKeyByName("Ed448", 0, ed448), 0);
  }
};
// The first call generates the keys and later calls return the same ones. Whoever calls first
// therefore decides the mode they are generated in, and each test must reach this once before it
// turns FIPS mode on.
const Keys& SharedKeys() {
  static const Keys* keys = new Keys;  // test code: lives until the process ends
  return *keys;
}

// Loads a key of the family and reports whether the held key is a recording (platform) one
// and whether its engine carries the mark of MarkHeldKey (a field no load touches).
struct Selection {
  bool platform;
  // True only if the engine that MarkHeldKey wrote to is still the held one, which means the
  // provider kept its key object.
  bool marked;
};
// Has to differ from what a fresh or newly loaded engine holds in the three fields used, or a
// replaced key would pass for a reused one.
constexpr int32_t kMark = 77;

// Family 0 is RSA, 1 is DSA and anything else is EC. The load's own result is not returned, and
// the held key is dereferenced right after it, so callers must install a RecordingPlatform before
// a load that goes to the platform.
Selection Load(CryptoProvider& provider, int family, int32_t mode) {
  const Keys& k = SharedKeys();
  switch (family) {
    case 0: {
      provider.SetRSAKey(k.rsa2048.rsaParts, mode);
      // The cast to the internal class succeeds for own and recording keys alike and gives access
      // to the engine. The second cast, to the recording class, is what tells the two apart.
      auto* key = dynamic_cast<InternalRSAKey*>(provider.HeldRSAKey());
      return {dynamic_cast<RecordingRSAKey*>(key) != nullptr, key->Engine().kind == kMark};
    }
    case 1: {
      provider.SetDSAKey(k.dsa1024.dsaParts, mode);
      auto* key = dynamic_cast<InternalDSAKey*>(provider.HeldDSAKey());
      return {dynamic_cast<RecordingDSAKey*>(key) != nullptr,
              key->Engine().signatureFormat == kMark};
    }
    default: {
      provider.SetECKey(k.p256.ecParts, mode);
      auto* key = dynamic_cast<InternalECKey*>(provider.HeldECKey());
      return {dynamic_cast<RecordingECKey*>(key) != nullptr, key->Engine().keySize == kMark};
    }
  }
}

// Call only after a Load of the same family, since the cast result is used unchecked. The mark
// overwrites a working engine field, so the provider is used afterwards for nothing but the next
// Load.
void MarkHeldKey(CryptoProvider& provider, int family) {
  if (family == 0) dynamic_cast<InternalRSAKey*>(provider.HeldRSAKey())->Engine().kind = kMark;
  if (family == 1) {
    dynamic_cast<InternalDSAKey*>(provider.HeldDSAKey())->Engine().signatureFormat = kMark;
  }
  if (family == 2) dynamic_cast<InternalECKey*>(provider.HeldECKey())->Engine().keySize = kMark;
}

// Each row loads, marks and loads again. Row {true, 0, true, false}: the first load gives a
// recording key, the mark 77 is set, and the second load makes a new object whose field is not 77,
// so marked is false. Without FIPS mode the same mode 0 gives an own key that survives the second
// load.
TEST(KeySelection, FIPSAndModeChooseTheClassAndWhetherItIsReused) {
  struct Case {
    bool fips;
    int32_t mode;
    bool platform;
    bool reused;  // a second load with the same mode keeps the key object
  } cases[] = {
      {false, 0, false, true}, {false, 1, true, true}, {false, 2, false, false},
      {true, 0, true, false},  {true, 1, true, true},  {true, 2, true, false},
  };
  // Without the recorder the platform rows would go to the real CNG, where the loads fail as
  // FIPSModeLoadsThroughCNG shows.
  RecordingPlatform platform;
  for (const Case& c : cases) {
    for (int family = 0; family < 3; ++family) {
      SCOPED_TRACE(testing::Message()
                   << "fips " << c.fips << " mode " << c.mode << " family " << family);
      // Set before the provider exists and destroyed after it, so both loads see the same mode.
      // The first row has FIPS mode off, which lets SharedKeys generate its keys if no earlier
      // test did.
      FIPSSwitches fips(c.fips);
      CryptoProvider provider;
      const Selection first = Load(provider, family, c.mode);
      EXPECT_EQ(first.platform, c.platform);
      // Mode() reports where the key ended up, not what was asked for: mode 0 under FIPS reads
      // back as 1, mode 2 without FIPS as 0.
      EXPECT_EQ(provider.Mode(), c.platform ? 1 : 0);
      EXPECT_EQ(provider.AlgorithmId(), family == 0 ? 18 : family == 1 ? 19 : 22);
      MarkHeldKey(provider, family);
      const Selection second = Load(provider, family, c.mode);
      EXPECT_EQ(second.platform, c.platform);
      EXPECT_EQ(second.marked, c.reused);
    }
  }
  // Another family replaces the key.
  CryptoProvider provider;
  // Both loads use mode 0, so only the change of family can make the provider drop the RSA key.
  Load(provider, 0, 0);
  Load(provider, 2, 0);
  EXPECT_EQ(provider.HeldRSAKey(), nullptr);
  EXPECT_NE(provider.HeldECKey(), nullptr);
  // Release drops the key and also resets the algorithm id, to -1.
  provider.Release();
  EXPECT_EQ(provider.HeldECKey(), nullptr);
  EXPECT_EQ(provider.AlgorithmId(), -1);
}

// In FIPS mode every key goes to CNG: natively there is none (-1); Wine 8 imports the RSA key
// and refuses a DSA private blob (STATUS_NOT_SUPPORTED) and every EC blob (NTE_BAD_TYPE).
TEST(KeySelection, FIPSModeLoadsThroughCNG) {
  SharedKeys();  // made before FIPS mode, which refuses the own key generation
  FIPSSwitches fips(true);
  CryptoProvider provider;
  // A null function pointer in the table means that CNG is not available, and the expected codes
  // follow from that.
  const bool cng = plat::NcryptRSATable().NCryptImportKey != nullptr;
  // The three loads use modes 2, 0 and 1 on purpose: under FIPS none of them falls back to an own
  // key, which would return 0 even without CNG.
  EXPECT_EQ(provider.SetRSAKey(SharedKeys().rsa2048.rsaParts, 2), cng ? 0 : -1);
  // The platform's status comes back unchanged as a signed 32-bit number: 0xC00000BB reads as
  // -1073741637.
  EXPECT_EQ(provider.SetDSAKey(SharedKeys().dsa1024.dsaParts, 0), cng ? -1073741637 : -1);
  EXPECT_EQ(provider.SetECKey(SharedKeys().p256.ecParts, 1), cng ? -2146893785 : -1);
}

TEST(KeySelection, EdDSAIsRefusedOnThePlatform) {
  RecordingPlatform platform;
  // The two ways to the platform are mode 1 without FIPS and mode 0 with it. False comes first, so
  // the shared keys can still be generated here.
  for (bool fips : {false, true}) {
    FIPSSwitches switches(fips);
    CryptoProvider provider;
    EXPECT_EQ(provider.SetECKey(SharedKeys().ed448.edParts, fips ? 0 : 1), 1410);
    EXPECT_STREQ(provider.LastErrorText.CStr(), "EdDSA is unsupported in FIPS mode or CNG.");
    // The refusal comes before a platform key is made, not after a failed attempt with one.
    EXPECT_EQ(g_platformCalls.created, 0);
  }
  // A platform-held EC key refuses EdDSA operations too.
  CryptoProvider provider;
  // No FIPSSwitches is in scope here. The refusals below come from the platform-held key alone,
  // although their text speaks of FIPS mode.
  ASSERT_EQ(provider.SetECKey(SharedKeys().p256.ecParts, 1), 0);
  ByteString sig;
  // Preset to 1 so that the check at the end proves the refusal clears the flag instead of leaving
  // it alone.
  int32_t valid = 1;
  EXPECT_EQ(provider.EdDSASign(reinterpret_cast<const uint8_t*>("m"), 1, sig, 0, nullptr, 0), 1410);
  EXPECT_STREQ(provider.LastErrorText.CStr(),
               "EdDSA error: EdDSA is not supported in FIPS compliant mode.");
  EXPECT_EQ(provider.EdDSAVerify(reinterpret_cast<const uint8_t*>("m"), 1, sig.Bytes(), 0, valid, 0,
                                 nullptr, 0),
            1410);
  EXPECT_EQ(valid, 0);
}

// Where several rules are broken at once, the expected text shows which one is checked first.
// Reordering the checks in the provider changes these messages even if the result stays 9999.
TEST(KeySelection, FIPSRefusalsInTheirOrder) {
  RecordingPlatform platform;
  const Keys& k = SharedKeys();
  // Serves as digest, signature, plaintext and ciphertext, at whatever length a row passes. Its
  // content is irrelevant in the table because each row is refused by a rule.
  uint8_t hash[32] = {1, 2, 3};
  ByteString out;
  int32_t valid = 0;
  struct Case {
    const char* name;
    bool allowSHA1, allowPKCS1;
    // Loads its own key and returns only the operation's result. It must run while the row's
    // switches are in force, because the load depends on them as well.
    std::function<int(CryptoProvider&)> run;
    int expected;
    const char* text;
  };
  // The lambdas hold hash, out, valid and k by reference, so these have to be declared before the
  // table and outlive it.
  const std::vector<Case> cases = {
      {"RSASign 1024 before the hash", true, true,
       [&](CryptoProvider& p) {
         // The hash name, MD5, would be refused too, but the modulus size is checked first and
         // gives the text.
         p.SetRSAKey(k.rsa1024.rsaParts, 2);
         return p.RSASign(hash, 32, "MD5", out, false, 0);
       },
       9999,
       "Could not generate signature: FIPS mode requires that the RSA modulus size for signature "
       "generation must be 2048 bits or more, but the size is only 1024 bits."},
      {"RSASign SHA1 disallowed", false, true,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         // The lower-case name must be recognised as SHA-1, otherwise the row would end with the
         // text for unsupported hashes.
         return p.RSASign(hash, 20, "sha1", out, false, 0);
       },
       9999,
       "RSA error: Could not generate signature: SHA1 is disallowed in digital signature "
       "generation in FIPS compliant mode."},
      {"RSASign MD5", true, true,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         return p.RSASign(hash, 16, "MD5", out, false, 0);
       },
       9999,
       "Could not generate signature with RSA: The signature hash algorithm is not supported in "
       "FIPS mode."},
      {"RSAVerify MD5", true, true,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         return p.RSAVerify(hash, 16, hash, 32, "MD5", valid, false, 0, true);
       },
       9999,
       "Could not verify signature with RSA: The signature hash algorithm is not supported in "
       "FIPS mode."},
      {"RSAEncrypt OAEP hash", true, true,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         // Both names are unsupported. The text about the OAEP hash proves that it is checked
         // before the MGF1 hash.
         return p.RSAEncrypt(hash, 8, out, true, nullptr, 0, "SHA224", "MD5");
       },
       9999,
       "Could not encrypt with RSA: The OAEP RSA hash algorithm is not supported in FIPS mode."},
      {"RSAEncrypt MGF1 hash", true, true,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         // SHA256 passes the first check, so the same MD5 now reaches the second one.
         return p.RSAEncrypt(hash, 8, out, true, nullptr, 0, "SHA256", "MD5");
       },
       9999,
       "Could not encrypt with RSA: The OAEP MGF1 hash algorithm is not supported in FIPS mode."},
      {"RSAEncrypt PKCS1 disallowed", true, false,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         return p.RSAEncrypt(hash, 8, out, false, nullptr, 0, "", "");
       },
       9999,
       "Could not encrypt with RSA: PKCS #1 v1.5 padding scheme is disallowed in FIPS compliance "
       "mode."},
      {"RSADecrypt OAEP hash", true, true,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         // Eight bytes are no ciphertext for a 2048-bit key, yet the hash name is what gets
         // reported.
         return p.RSADecrypt(hash, 8, out, true, nullptr, 0, "SHA224", "SHA256");
       },
       9999,
       "Could not decrypt with RSA: The OAEP RSA hash algorithm is not supported in FIPS mode."},
      {"RSADecrypt MGF1 hash", true, true,
       [&](CryptoProvider& p) {
         p.SetRSAKey(k.rsa2048.rsaParts, 2);
         return p.RSADecrypt(hash, 8, out, true, nullptr, 0, "SHA256", "SHA224");
       },
       9999,
       "Could not decrypt with RSA: The OAEP MGF1 hash algorithm is not supported in FIPS mode."},
      {"DSASign 1024", true, true,
       [&](CryptoProvider& p) {
         p.SetDSAKey(k.dsa1024.dsaParts, 2);
         // Loading a 1024-bit DSA key is accepted under FIPS. The size is refused only when the
         // key is to sign.
         return p.DSASign(hash, 20, out, false);
       },
       9999,
       "DSA error: Could not generate signature: FIPS mode requires that the DSA key size for "
       "signature generation must be 2048 or 3072 bits, but the size is 1024 bits."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FIPSSwitches fips(true, c.allowSHA1, c.allowPKCS1);
    // A new provider for each row, so neither a key nor an error text is left over from the row
    // before.
    CryptoProvider provider;
    EXPECT_EQ(c.run(provider), c.expected);
    EXPECT_STREQ(provider.LastErrorText.CStr(), c.text);
  }
  // With the defaults SHA-1 signatures are made in FIPS mode (the switch is weak but kept).
  FIPSSwitches fips(true);
  CryptoProvider provider;
  ASSERT_EQ(provider.SetRSAKey(k.rsa2048.rsaParts, 2), 0);
  EXPECT_EQ(provider.RSASign(hash, 20, "SHA1", out, false, 0), 0);
  // One byte for each eight bits of the modulus: 2048 / 8 = 256.
  EXPECT_EQ(out.Length(), 256);
}

// A 2040-bit key counts as 2048 bits, but its signatures and ciphertexts are 255 bytes: FIPS
// mode fits what it is given to 255 bytes, not to 256.
TEST(KeySelection, FIPSFitsToTheModulusBytesOfAnOddSizedKey) {
  RecordingPlatform platform;
  KeyHolder key;
  // Generated before FIPS mode is switched on, since the own key generation is refused there.
  ASSERT_EQ(GenerateKeyByName("RSA", 2040, key), 0);
  FIPSSwitches fips(true);
  CryptoProvider provider;
  ASSERT_EQ(provider.SetRSAKey(key.rsaParts, 1), 0);
  uint8_t hash[32] = {7, 1, 3};
  ByteString sig;
  ASSERT_EQ(provider.RSASign(hash, 32, "SHA256", sig, false, 0), 0);
  ASSERT_EQ(sig.Length(), 255);
  // The explicit length is needed: as a plain C string the literal would be empty.
  ByteString zeroExcess("\x00", 1);
  zeroExcess.AppendString(sig);
  // The signature goes in once as it is, with 255 bytes, and once with a zero in front, with 256.
  // The key must receive 255 bytes both times.
  for (const ByteString* given : {&sig, &zeroExcess}) {
    SCOPED_TRACE(given->Length());
    // Reset on each pass, or the 255 of the first pass would satisfy the check of the second.
    g_platformCalls.lastSignatureLength = -1;
    int32_t valid = -1;
    EXPECT_EQ(provider.RSAVerify(hash, 32, given->Bytes(), given->Length(), "SHA256", valid, false,
                                 0, true),
              0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(g_platformCalls.lastSignatureLength, 255);
  }
  ByteString cipher, plain;
  ASSERT_EQ(provider.RSAEncrypt(reinterpret_cast<const uint8_t*>("secret"), 6, cipher, true,
                                nullptr, 0, "SHA256", "SHA256"),
            0);
  ASSERT_EQ(cipher.Length(), 255);
  g_platformCalls.lastDataLength = -1;
  EXPECT_EQ(provider.RSADecrypt(cipher.Bytes(), cipher.Length(), plain, true, nullptr, 0, "SHA256",
                                "SHA256"),
            0);
  // A ciphertext padded to 256 bytes would show here, even if the decryption itself still worked.
  EXPECT_EQ(g_platformCalls.lastDataLength, 255);
  EXPECT_TRUE(plain.EqualsBytes("secret", 6));
}

TEST(KeySelection, FIPSFitsRSASignaturesAndCiphertextsToTheModulus) {
  RecordingPlatform platform;
  const KeyHolder& k = SharedKeys().rsa1024;
  // Signs outside the provider, which would refuse to sign with a 1024-bit key in FIPS mode.
  // Verification with that key is allowed, and that is what the cases use.
  InternalRSAKey signer;
  ASSERT_EQ(signer.SetParts(k.rsaParts), 0);
  // A signature whose leading byte is zero, as a signer that drops it would send it short.
  uint8_t hash[32] = {};
  ByteString sig;
  // At least about one signature in 256 starts with a zero byte, so 5000 tries practically always
  // find one. The loop leaves hash at the matching value, and the verifications below depend on
  // that.
  for (int i = 0; i < 5000; ++i) {
    // The counter is spread over two bytes so that each round signs another hash: i = 300 gives
    // 0x2C and 0x01.
    hash[0] = static_cast<uint8_t>(i);
    hash[1] = static_cast<uint8_t>(i >> 8);
    sig.Clear();
    ASSERT_EQ(signer.Sign(hash, 32, "SHA256", sig, false, 0), 0);
    if (sig.Bytes()[0] == 0) break;
  }
  ASSERT_EQ(sig.Bytes()[0], 0);
  // 127 bytes: the 128-byte signature without its leading zero.
  const ByteString shortSig(sig.Bytes() + 1, sig.Length() - 1);
  ByteString nonZeroExcess("\x01", 1), zeroExcess("\x00", 1);
  nonZeroExcess.AppendString(sig);
  zeroExcess.AppendString(sig);
  // Under FIPS 127 bytes are padded to 128, and 129 bytes with a leading zero are cut to 128. With
  // a leading 1 nothing reaches the key. Without FIPS the key sees the lengths as given, 127 and
  // 129. In valid, -1 means that the result code is left open and only a cleared flag is required.
  struct Case {
    bool fips;
    const ByteString* signature;
    int32_t valid;
    int32_t seenLength;  // what the key received; -1 nothing
  } cases[] = {
      {true, &shortSig, 1, 128}, {true, &zeroExcess, 1, 128}, {true, &nonZeroExcess, 0, -1},
      {true, &sig, 1, 128},      {false, &shortSig, 1, 127},  {false, &zeroExcess, -1, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fips << " " << c.signature->Length());
    FIPSSwitches fips(c.fips);
    CryptoProvider provider;
    // Mode 1 puts the key on the platform with and without FIPS, so the recorder sees the rows of
    // both kinds.
    ASSERT_EQ(provider.SetRSAKey(k.rsaParts, 1), 0);
    g_platformCalls.lastSignatureLength = -1;
    int32_t valid = -1;
    const int result = provider.RSAVerify(hash, 32, c.signature->Bytes(), c.signature->Length(),
                                          "SHA256", valid, false, 0, true);
    EXPECT_EQ(g_platformCalls.lastSignatureLength, c.seenLength);
    if (c.valid >= 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(valid, c.valid);
    } else {
      EXPECT_EQ(valid, 0);
    }
  }
  // Decryption: a ciphertext with a non-zero excess fails before the key sees it.
  FIPSSwitches fips(true);
  CryptoProvider provider;
  ASSERT_EQ(provider.SetRSAKey(k.rsaParts, 1), 0);
  ByteString plain;
  // Must be reset, because the check for -1 below is the proof that the key was never asked.
  g_platformCalls.lastDataLength = -1;
  // The same excess byte that makes a signature merely invalid, with result 0, is an error for a
  // ciphertext.
  EXPECT_EQ(provider.RSADecrypt(nonZeroExcess.Bytes(), nonZeroExcess.Length(), plain, true, nullptr,
                                0, "SHA256", "SHA256"),
            1114);
  EXPECT_EQ(g_platformCalls.lastDataLength, -1);
  ByteString cipher;
  ASSERT_EQ(provider.RSAEncrypt(reinterpret_cast<const uint8_t*>("secret"), 6, cipher, true,
                                nullptr, 0, "SHA256", "SHA256"),
            0);
  // Two zero bytes make 130 in all, so more than one excess byte has to be removed to reach 128.
  ByteString padded("\x00\x00", 2);
  padded.AppendString(cipher);
  EXPECT_EQ(provider.RSADecrypt(padded.Bytes(), padded.Length(), plain, true, nullptr, 0, "SHA256",
                                "SHA256"),
            0);
  EXPECT_EQ(g_platformCalls.lastDataLength, 128);
  EXPECT_TRUE(plain.EqualsBytes("secret", 6));
}

}  // namespace
}  // namespace tavrel::test
