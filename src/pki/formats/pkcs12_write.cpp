// WritePFX: one certificate and an optional key as a PFX whose key bag and certificate
// SafeContents are encrypted by the given schemes, with an HMAC-SHA1 MAC outside FIPS mode.
#include <cstring>

#include "crypto/crypto_provider.h"
#include "crypto/random_source.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pkcs12.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "pki/x509/x509_encode.h"

namespace tavrel {

namespace {

// Builds a PFX from the inside out: the key is encrypted by itself and put in a shrouded bag, the
// certificate's SafeContents are encrypted as a whole, and both land in one AuthenticatedSafe
// whose bytes the MAC then covers. WritePFX drives the helpers, and EncryptPart hands back the
// ciphertext together with the AlgorithmIdentifier a reader needs to undo it. The DER steps pass
// one result code along, so the first error skips the rest. Every BeginConstructed needs its own
// EndConstructed; the short loops close several levels at once.
constexpr char kDataOid[] = "1.2.840.113549.1.7.1";
constexpr char kEncryptedDataOid[] = "1.2.840.113549.1.7.6";
constexpr char kShroudedBagOid[] = "1.2.840.113549.1.12.10.1.2";
constexpr char kCertBagOid[] = "1.2.840.113549.1.12.10.1.3";
constexpr char kX509CertificateOid[] = "1.2.840.113549.1.9.22.1";
constexpr char kLocalKeyIdOid[] = "1.2.840.113549.1.9.21";
constexpr char kFriendlyNameOid[] = "1.2.840.113549.1.9.20";
constexpr char kPBES2Oid[] = "1.2.840.113549.1.5.13";
constexpr char kPBKDF2Oid[] = "1.2.840.113549.1.5.12";
constexpr char kHmacWithSHA256Oid[] = "1.2.840.113549.2.9";
constexpr char kSHA1Oid[] = "1.3.14.3.2.26";
// One constant feeds both the key derivations and the written parameters; if the two differed, a
// reader would derive another key. Its DER form is 02 02 07 D0.
constexpr int32_t kIterations = 2000;

// Used for the encryption salts only; the MAC salt in WritePFX has a fixed length of 20.
int32_t SaltLength() {
  return IsFIPSModeOn() ? 16 : 8;
}

// The plain bytes encrypted under the scheme or PBES2 cipher OID; its AlgorithmIdentifier is
// appended to algorithm.
int EncryptPart(const ByteString& plain, const char* password, const char* oid,
                DERBuffer& algorithm, ByteString& encrypted) {
  // Callers check the OID first, because whatever is not a PKCS#12 scheme is taken for a PBES2
  // cipher here. A new salt is drawn on each call, so the key part and the certificate part do not
  // share one.
  ByteString salt, iv;
  int result = GetRandomBytes(SaltLength(), salt);
  if (result) return result;
  if (IsPKCS12SchemeOid(oid)) {
    if ((result = PKCS12Encrypt(plain, password, oid, salt, kIterations, encrypted)) != 0)
      return result;
    result = algorithm.BeginConstructed(kTagSequence);
    if (!result) result = algorithm.WriteOid(oid);
    // The scheme's parameters are the salt and the iteration count. With an 8-byte salt that is 10
    // bytes for the OCTET STRING and 4 for the INTEGER, so the SEQUENCE header is 30 0E.
    if (!result) result = algorithm.BeginConstructed(kTagSequence);
    if (!result) result = algorithm.WriteString(salt.CStr(), salt.Length(), kTagOctetString);
    if (!result) result = algorithm.WriteInteger(kIterations);
    if (!result) result = algorithm.EndConstructed();
    return result ? result : algorithm.EndConstructed();
  }
  // This call fills iv, so it has to come before the encryptionScheme below, which carries the IV
  // as the cipher's parameter.
  if ((result = PBES2Encrypt(plain, password, oid, salt, kIterations, iv, encrypted)) != 0)
    return result;
  const uint8_t sequence = kTagSequence;
  result = algorithm.BeginConstructed(sequence);
  if (!result) result = algorithm.WriteOid(kPBES2Oid);
  if (!result) result = algorithm.BeginConstructed(sequence);
  if (!result) result = algorithm.BeginConstructed(sequence);  // keyDerivationFunc
  if (!result) result = algorithm.WriteOid(kPBKDF2Oid);
  if (!result) result = algorithm.BeginConstructed(sequence);
  if (!result) result = algorithm.WriteString(salt.CStr(), salt.Length(), kTagOctetString);
  if (!result) result = algorithm.WriteInteger(kIterations);
  if (!result) result = algorithm.BeginConstructed(sequence);
  // PBKDF2 parameters without a PRF mean HMAC-SHA1, so the SHA-256 PRF must be named for a reader
  // to derive the same key.
  if (!result) result = algorithm.WriteOid(kHmacWithSHA256Oid);
  if (!result) result = algorithm.WriteEmpty(kTagNull);
  // Closes the PRF, the PBKDF2 parameters and keyDerivationFunc; the PBES2 parameters stay open
  // for encryptionScheme.
  for (int i = 0; i < 3 && !result; ++i) result = algorithm.EndConstructed();
  if (!result) result = algorithm.BeginConstructed(sequence);  // encryptionScheme
  if (!result) result = algorithm.WriteOid(oid);
  if (!result) result = algorithm.WriteString(iv.CStr(), iv.Length(), kTagOctetString);
  // Closes encryptionScheme, the PBES2 parameters and the AlgorithmIdentifier itself.
  for (int i = 0; i < 3 && !result; ++i) result = algorithm.EndConstructed();
  return result;
}

// SEQUENCE { OID, SET { value } } with exactly one value. The tag picks the string type, since the
// value arrives as bare content bytes.
int WriteAttribute(DERBuffer& out, const char* oid, const ByteString& value, uint8_t tag) {
  int result = out.BeginConstructed(kTagSequence);
  if (!result) result = out.WriteOid(oid);
  if (!result) result = out.BeginConstructed(kTagSet);
  if (!result) result = out.WriteString(value.CStr(), value.Length(), tag);
  if (!result) result = out.EndConstructed();
  return result ? result : out.EndConstructed();
}

// 18 random decimal digits as a BMPString value.
int FriendlyName(ByteString& out) {
  ByteString random;
  int result = GetRandomBytes(18, random);
  // Each random byte gives one digit as a big-endian 16-bit character: 0xFB is 251, 251 % 10 is 1,
  // and 00 31 is appended. The 18 digits make 36 bytes.
  for (int32_t i = 0; !result && i < random.Length(); ++i) {
    result = out.AppendByte(0);
    if (!result) result = out.AppendByte(static_cast<uint8_t>('0' + random.Bytes()[i] % 10));
  }
  return result;
}

int WriteKeySafeContents(KeyHolder& key, const char* password, const char* oid,
                         const ByteString& localKeyId, DERBuffer& out) {
  WipingString pkcs8;
  int result = ExportPrivateKey(key, pkcs8, false);
  if (result) return result;
  // Must precede EncryptPart, which does not tell an unknown OID from a PBES2 cipher.
  if (!IsPKCS12SchemeOid(oid) && !IsPBES2CipherOid(oid)) return kResultUnsupportedAlgorithm;
  DERBuffer algorithm;
  ByteString encrypted, name;
  // Encrypted before the bag is opened, because the AlgorithmIdentifier stands ahead of the
  // ciphertext in the output.
  if ((result = EncryptPart(pkcs8, password, oid, algorithm, encrypted)) != 0) return result;
  if ((result = FriendlyName(name)) != 0) return result;
  result = out.BeginConstructed(kTagSequence);               // SafeContents
  if (!result) result = out.BeginConstructed(kTagSequence);  // SafeBag
  if (!result) result = out.WriteOid(kShroudedBagOid);
  // The [0] holds an EncryptedPrivateKeyInfo: the algorithm, then the encrypted PKCS#8 bytes as an
  // OCTET STRING.
  if (!result) result = out.BeginConstructed(kTagContextConstructed);
  if (!result) result = out.BeginConstructed(kTagSequence);
  if (!result) result = out.WriteEncoded(algorithm);
  if (!result) result = out.WriteString(encrypted.CStr(), encrypted.Length(), kTagOctetString);
  if (!result) result = out.EndConstructed();
  if (!result) result = out.EndConstructed();
  if (!result) result = out.BeginConstructed(kTagSet);
  if (!result) result = WriteAttribute(out, kLocalKeyIdOid, localKeyId, kTagOctetString);
  if (!result) result = WriteAttribute(out, kFriendlyNameOid, name, kTagBMPString);
  // Closes the attribute SET, the SafeBag and the SafeContents.
  for (int i = 0; i < 3 && !result; ++i) result = out.EndConstructed();
  return result;
}

int WriteCertificateSafeContents(const X509Certificate& certificate, const ByteString& localKeyId,
                                 DERBuffer& out) {
  DERBuffer der;
  // Stored DER is taken byte for byte, so the certificate's signature and thumbprints still match;
  // encoding from the fields happens only when no DER is kept.
  int result = certificate.encoding.IsEmpty() ? EncodeCertificate(certificate, der)
                                              : der.AssignString(certificate.encoding);
  if (result) return result;
  result = out.BeginConstructed(kTagSequence);               // SafeContents
  if (!result) result = out.BeginConstructed(kTagSequence);  // SafeBag
  if (!result) result = out.WriteOid(kCertBagOid);
  if (!result) result = out.BeginConstructed(kTagContextConstructed);
  if (!result) result = out.BeginConstructed(kTagSequence);
  if (!result) result = out.WriteOid(kX509CertificateOid);
  if (!result) result = out.BeginConstructed(kTagContextConstructed);
  if (!result) result = out.WriteString(der.CStr(), der.Length(), kTagOctetString);
  // Closes the inner [0], the CertBag and the bag's outer [0]; the SafeBag stays open for its
  // attributes.
  for (int i = 0; i < 3 && !result; ++i) result = out.EndConstructed();
  if (!result) result = out.BeginConstructed(kTagSet);
  // Carries the same ID as the key bag, which is how a reader pairs the two. Without a key the ID
  // is empty and the attribute is still written, with an empty value.
  if (!result) result = WriteAttribute(out, kLocalKeyIdOid, localKeyId, kTagOctetString);
  if (!result) result = out.EndConstructed();
  for (int i = 0; i < 2 && !result; ++i) result = out.EndConstructed();
  return result;
}

// ContentInfo { OID, [0] { content } } where content is an OCTET STRING of the bytes.
int WriteDataContentInfo(DERBuffer& out, const ByteString& bytes) {
  // Serves two levels: the key's SafeContents inside the AuthenticatedSafe, and the
  // AuthenticatedSafe inside the PFX.
  int result = out.BeginConstructed(kTagSequence);
  if (!result) result = out.WriteOid(kDataOid);
  if (!result) result = out.BeginConstructed(kTagContextConstructed);
  if (!result) result = out.WriteString(bytes.CStr(), bytes.Length(), kTagOctetString);
  if (!result) result = out.EndConstructed();
  return result ? result : out.EndConstructed();
}

}  // namespace

int WritePFX(const X509Certificate& certificate, const char* password, KeyHolder& key,
             const char* keyCipherOid, const char* certCipherOid, ByteString& out) {
  if (!password) password = "";
  const bool withKey = key.keyType != kKeyNone;
  ByteString localKeyId;
  // The explicit length 4 is needed because the ID contains zero bytes; read as a C string it
  // would end after 01.
  int result = withKey ? localKeyId.Assign("\x01\x00\x00\x00", 4) : 0;
  DERBuffer keyContents, certContents, authSafe;
  if (!result && withKey)
    result = WriteKeySafeContents(key, password, keyCipherOid, localKeyId, keyContents);
  if (!result) result = WriteCertificateSafeContents(certificate, localKeyId, certContents);
  if (result) return result;
  if (!certCipherOid || (!IsPKCS12SchemeOid(certCipherOid) && !IsPBES2CipherOid(certCipherOid)))
    return kResultUnsupportedAlgorithm;
  DERBuffer algorithm;
  ByteString encrypted;
  // Unlike the key, whose bag is encrypted inside readable SafeContents, the certificate has its
  // entire SafeContents encrypted, attributes included.
  if ((result = EncryptPart(certContents, password, certCipherOid, algorithm, encrypted)) != 0)
    return result;

  result = authSafe.BeginConstructed(kTagSequence);
  // The key's ContentInfo comes first and is left out entirely when there is no key.
  if (!result && withKey) result = WriteDataContentInfo(authSafe, keyContents);
  if (!result) result = authSafe.BeginConstructed(kTagSequence);
  if (!result) result = authSafe.WriteOid(kEncryptedDataOid);
  if (!result) result = authSafe.BeginConstructed(kTagContextConstructed);
  if (!result) result = authSafe.BeginConstructed(kTagSequence);  // EncryptedData
  if (!result) result = authSafe.WriteInteger(0);
  if (!result) result = authSafe.BeginConstructed(kTagSequence);  // EncryptedContentInfo
  if (!result) result = authSafe.WriteOid(kDataOid);
  if (!result) result = authSafe.WriteEncoded(algorithm);
  // The primitive context tag is the implicit [0] encryptedContent: it replaces the OCTET STRING
  // tag instead of wrapping it.
  if (!result) result = authSafe.WriteString(encrypted.CStr(), encrypted.Length(), kTagContext);
  // Closes EncryptedContentInfo, EncryptedData, the [0], the ContentInfo and the
  // AuthenticatedSafe, so authSafe is complete before it is wrapped and authenticated.
  for (int i = 0; i < 5 && !result; ++i) result = authSafe.EndConstructed();
  if (result) return result;

  DERBuffer pfx;
  result = pfx.BeginConstructed(kTagSequence);
  if (!result) result = pfx.WriteInteger(3);
  if (!result) result = WriteDataContentInfo(pfx, authSafe);
  if (!result && !IsFIPSModeOn()) {
    // The MAC iteration count is written out (2000) rather than left to its default of 1.
    ByteString salt, mac;
    result = GetRandomBytes(20, salt);
    // The MAC runs over the AuthenticatedSafe bytes alone, without the OCTET STRING header that
    // WriteDataContentInfo put around them. The hash named here has to agree with kSHA1Oid below.
    if (!result) result = PKCS12Mac("SHA1", password, false, salt, kIterations, authSafe, mac);
    if (!result) result = pfx.BeginConstructed(kTagSequence);
    // DigestInfo: 11 bytes of AlgorithmIdentifier and 22 of OCTET STRING for the 20-byte MAC,
    // hence 30 21.
    if (!result) result = pfx.BeginConstructed(kTagSequence);
    if (!result) result = pfx.BeginConstructed(kTagSequence);
    if (!result) result = pfx.WriteOid(kSHA1Oid);
    if (!result) result = pfx.WriteEmpty(kTagNull);
    if (!result) result = pfx.EndConstructed();
    if (!result) result = pfx.WriteString(mac.CStr(), mac.Length(), kTagOctetString);
    if (!result) result = pfx.EndConstructed();
    if (!result) result = pfx.WriteString(salt.CStr(), salt.Length(), kTagOctetString);
    if (!result) result = pfx.WriteInteger(kIterations);
    if (!result) result = pfx.EndConstructed();
  }
  if (!result) result = pfx.EndConstructed();
  // out is assigned only here, so an earlier failure leaves the caller's buffer as it was.
  return result ? result : out.AssignString(pfx);
}

}  // namespace tavrel
