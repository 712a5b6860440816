// The platform RSA and DSA key operations. The RSA key, signatures and ciphertext come from
// Python's cryptography package (rsa_peer_vectors.h): CNG's PKCS#1 v1.5 signature must equal the
// peer's (so the peer verifies it), and the peer's PSS signature and OAEP ciphertext must verify
// and decrypt here. Natively there is no CNG: only the handle checks run.
#include "crypto/cng/cng_key_operations.h"

#include <gtest/gtest.h>

#include "../provider_test_support.h"
#include "crypto/cng/cng_names.h"
#include "rsa_peer_vectors.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::FromHex;

// One entry stands for the whole table: a null NCryptImportKey is taken to mean that NCrypt is not
// loaded at all.
bool NCryptLoaded() {
  return plat::NcryptRSATable().NCryptImportKey != nullptr;
}

// Imports the peer's private key; false (with a note) when the system's NCrypt refuses.
bool ImportPeerKey(CNGRSAHandle& key) {
  const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
  plat::NcryptHandle provider = 0;
  // The import needs an open storage provider. A failed open leaves its status in place, skips the
  // import and reaches the same check at the end.
  int status = OpenNCryptStorageProvider(t, provider);
  const Bytes blob = FromHex(test::rsa_peer::kPrivateBlob);
  if (status == 0)
    status = t.NCryptImportKey(provider, 0, u"RSAPRIVATEBLOB", nullptr, &key.keyHandle, blob.data(),
                               static_cast<uint32_t>(blob.size()), 0);
  // The provider is freed on both paths. The imported key stays in key.keyHandle, and the calling
  // test gives it back with ReleaseKey.
  FreeNCryptObject(t, provider);
  return !test::SystemLacks(status, "the import of an RSA private-key blob");
}

TEST(PlatformKeys, OperationsWithoutAHandleReturnMinusTwo) {
  test::EnsureCryptoApis();
  CNGRSAHandle rsa;
  CNGDSAHandle dsa;
  ByteString out;
  // The start value 5 is neither answer Verify can give, so finding 0 afterwards proves that
  // Verify writes the flag even when it returns -2.
  int verified = 5;
  const uint8_t hash[32] = {};
  EXPECT_EQ(rsa.Sign(hash, 32, "SHA256", out, false, 0), -2);
  EXPECT_EQ(rsa.Verify(hash, 32, hash, 32, "SHA256", verified, false, 0), -2);
  EXPECT_EQ(verified, 0);
  EXPECT_EQ(rsa.Encrypt(hash, 32, out, true, nullptr, 0, "SHA1"), -2);
  EXPECT_EQ(rsa.Decrypt(hash, 32, out, false, nullptr, 0, nullptr), -2);
  EXPECT_EQ(dsa.Sign(hash, 20, out), -2);
  EXPECT_EQ(dsa.Verify(hash, 20, hash, 40, verified), -2);
  // Releasing a handle that never held a key counts as success, unlike the operations above.
  EXPECT_EQ(rsa.ReleaseKey(), 0);
  EXPECT_EQ(dsa.ReleaseKey(), 0);
  // Creation needs no earlier handle, so without the platform functions it reports -1 and not the
  // -2 of a missing handle.
  if (!NCryptLoaded()) {
    EXPECT_EQ(NCryptCreateExportableKey(rsa, 2048), -1);
    EXPECT_EQ(BCryptCreateKeyPair(dsa, 1024), -1);
  }
}

TEST(PlatformKeys, RSAAgreesWithThePeer) {
  test::EnsureCryptoApis();
  if (!NCryptLoaded()) GTEST_SKIP() << "no NCrypt in the native build";
  CNGRSAHandle key;
  if (!ImportPeerKey(key)) return;
  const Bytes digest = FromHex(test::rsa_peer::kDigest);
  const int32_t n = static_cast<int32_t>(digest.size());
  ByteString signature;
  // PKCS#1 v1.5 signing has no random part, so the bytes can be compared directly. PSS and OAEP
  // are randomised, which is why the peer's output is verified or opened below and not reproduced.
  const int signedResult = key.Sign(digest.data(), n, "SHA256", signature, false, 0);
  if (!test::SystemLacks(signedResult, "NCryptSignHash with PKCS#1 v1.5")) {
    ASSERT_EQ(signedResult, 0);
    EXPECT_EQ(test::Hex(signature), test::rsa_peer::kPKCS1Signature);
  }
  const Bytes pss = FromHex(test::rsa_peer::kPSSSignature);
  int verified = 0;
  // The hash name is in lower case here and in upper case in the next Verify, so both spellings
  // must work. The salt length is likewise given once as kSaltLengthOfHash and once as 32, the
  // size of a SHA-256 digest.
  const int verifyResult =
      key.Verify(digest.data(), n, pss.data(), static_cast<int32_t>(pss.size()), "sha256", verified,
                 true, kSaltLengthOfHash);
  if (!test::SystemLacks(verifyResult, "NCryptVerifySignature with PSS")) {
    ASSERT_EQ(verifyResult, 0);
    EXPECT_EQ(verified, 1);
    Bytes changed = digest;
    // One flipped bit must give result 0 with verified 0: a signature that does not match is an
    // answer, not a failed call. The reset to 5 shows that the flag is written again.
    changed[0] ^= 1;
    verified = 5;
    EXPECT_EQ(key.Verify(changed.data(), n, pss.data(), static_cast<int32_t>(pss.size()), "SHA256",
                         verified, true, 32),
              0);
    EXPECT_EQ(verified, 0);
  }
  const Bytes sealed = FromHex(test::rsa_peer::kOAEPCiphertext);
  ByteString opened;
  const int decryptResult =
      key.Decrypt(sealed.data(), static_cast<int32_t>(sealed.size()), opened, true, nullptr, 0, "");
  if (!test::SystemLacks(decryptResult, "NCryptDecrypt with OAEP")) {
    ASSERT_EQ(decryptResult, 0);
    EXPECT_STREQ(opened.CStr(), test::rsa_peer::kOAEPPlaintext);
  }
  // The padding of PKCS#1 v1.5 encryption is random, so no fixed ciphertext can be expected; the
  // text is opened again with the same key instead.
  ByteString roundTrip, back;
  const int encryptResult = key.Encrypt(digest.data(), n, roundTrip, false, nullptr, 0, nullptr);
  if (!test::SystemLacks(encryptResult, "NCryptEncrypt with PKCS#1 v1.5")) {
    ASSERT_EQ(encryptResult, 0);
    // An RSA ciphertext is as long as the modulus: 256 bytes for a 2048-bit key.
    EXPECT_EQ(roundTrip.Length(), 256);
    if (!test::SystemLacks(
            key.Decrypt(roundTrip.Bytes(), roundTrip.Length(), back, false, nullptr, 0, nullptr),
            "NCryptDecrypt with PKCS#1 v1.5")) {
      EXPECT_EQ(test::Hex(back), test::ToHex(digest));
    }
  }
  EXPECT_EQ(key.ReleaseKey(), 0);
  EXPECT_EQ(key.keyHandle, 0u);
}

TEST(PlatformKeys, CreatedKeysSignAndVerify) {
  test::EnsureCryptoApis();
  if (!NCryptLoaded()) GTEST_SKIP() << "no NCrypt or BCrypt in the native build";
  const uint8_t hash[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  CNGRSAHandle rsa;
  const int created = NCryptCreateExportableKey(rsa, 2048);
  // The RSA checks are nested so that a system refusing them still reaches the DSA part below,
  // where a refusal may simply return.
  if (!test::SystemLacks(created, "NCryptCreatePersistedKey for an exportable RSA key")) {
    ASSERT_EQ(created, 0);
    ByteString signature;
    const int signedResult = rsa.Sign(hash, 20, "SHA1", signature, true, kSaltLengthOfHash);
    if (!test::SystemLacks(signedResult, "NCryptSignHash with PSS")) {
      ASSERT_EQ(signedResult, 0);
      int verified = 0;
      // Signing took the salt length from the hash. SHA-1 gives 20 bytes, so the explicit 20 here
      // must describe the same signature.
      ASSERT_EQ(rsa.Verify(hash, 20, signature.Bytes(), signature.Length(), "", verified, true, 20),
                0);
      EXPECT_EQ(verified, 1);
    }
  }
  CNGDSAHandle dsa;
  const int pair = BCryptCreateKeyPair(dsa, 1024);
  if (test::SystemLacks(pair, "DSA key pairs")) return;
  ASSERT_EQ(pair, 0);
  ByteString signature;
  const int signedResult = dsa.Sign(hash, 20, signature);
  if (test::SystemLacks(signedResult, "BCryptSignHash with DSA")) return;
  ASSERT_EQ(signedResult, 0);
  // The signature is the two DSA numbers r and s side by side, 20 bytes each for a 1024-bit key
  // with a 160-bit subgroup.
  EXPECT_EQ(signature.Length(), 40);
  int verified = 0;
  ASSERT_EQ(dsa.Verify(hash, 20, signature.Bytes(), signature.Length(), verified), 0);
  EXPECT_EQ(verified, 1);
  // Byte 3 lies in r, the first half. The altered signature must again give result 0 with verified
  // 0.
  signature.Bytes()[3] ^= 0x10;
  ASSERT_EQ(dsa.Verify(hash, 20, signature.Bytes(), signature.Length(), verified), 0);
  EXPECT_EQ(verified, 0);
}

}  // namespace
}  // namespace tavrel
