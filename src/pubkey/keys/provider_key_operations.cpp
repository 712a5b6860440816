// CryptoProvider's signing, verification and encryption with the held key: the FIPS rules,
// the signature formats, then the key's own operation.
#include "core/process_switches.h"
#include "core/text/format_string.h"
#include "crypto/algorithm_names.h"
#include "crypto/crypto_provider.h"
#include "platform/text.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/keys/key_interfaces.h"
#include "pubkey/keys/signature_formats.h"
#include "pubkey/pubkey_results.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {
namespace {

const char kRSASignModulusText[] =
    "Could not generate signature: FIPS mode requires that the RSA modulus size for signature "
    "generation must be 2048 bits or more, but the size is only %d bits.";
const char kRSASignSHA1Text[] =
    "RSA error: Could not generate signature: SHA1 is disallowed in digital signature generation "
    "in FIPS compliant mode.";
const char kRSASignHashText[] =
    "Could not generate signature with RSA: The signature hash algorithm is not supported in FIPS "
    "mode.";
const char kRSAVerifyHashText[] =
    "Could not verify signature with RSA: The signature hash algorithm is not supported in FIPS "
    "mode.";
const char kRSAEncryptOAEPHashText[] =
    "Could not encrypt with RSA: The OAEP RSA hash algorithm is not supported in FIPS mode.";
const char kRSAEncryptMGF1HashText[] =
    "Could not encrypt with RSA: The OAEP MGF1 hash algorithm is not supported in FIPS mode.";
const char kRSAEncryptPKCS1Text[] =
    "Could not encrypt with RSA: PKCS #1 v1.5 padding scheme is disallowed in FIPS compliance "
    "mode.";
const char kRSADecryptOAEPHashText[] =
    "Could not decrypt with RSA: The OAEP RSA hash algorithm is not supported in FIPS mode.";
const char kRSADecryptMGF1HashText[] =
    "Could not decrypt with RSA: The OAEP MGF1 hash algorithm is not supported in FIPS mode.";
const char kDSASignSizeText[] =
    "DSA error: Could not generate signature: FIPS mode requires that the DSA key size for "
    "signature generation must be 2048 or 3072 bits, but the size is %d bits.";
const char kEdDSAFIPSText[] = "EdDSA error: EdDSA is not supported in FIPS compliant mode.";

bool IsSHA1Name(const char* name) {
  return name && plat::lstrcmpiA(name, "SHA1") == 0;
}

// A copy of an RSA block fitted to k bytes. Only zero bytes may be dropped: false when the
// excess holds anything else.
bool FitToModulus(const uint8_t* data, int32_t length, int32_t k, ByteString& out) {
  for (int32_t i = 0; i < length - k; ++i) {
    if (data[i] != 0) return false;
  }
  return out.Assign(data, length) == 0 && FitInteger(k, out, false) == 0;
}

}  // namespace

int CryptoProvider::RSASign(const uint8_t* hash, int32_t hashLength, const char* hashName,
                            ByteString& out, bool pss, int32_t saltLength) {
  if (!rsaKey_) return kProviderNotImplemented;
  if (IsFIPSModeOn()) {
    const int32_t bits = 8 * rsaKey_->GetParts().ModulusLength();
    if (bits < 2048) {
      TextString text;
      FormatString(text, kRSASignModulusText, static_cast<int>(bits));
      SetLastErrorText(text.CStr());
      return kProviderFIPSRefused;
    }
    if (IsSHA1Name(hashName) && !Switches().allowSHA1InFIPS.load()) {
      SetLastErrorText(kRSASignSHA1Text);
      return kProviderFIPSRefused;
    }
    if (!IsSignatureHashName(hashName)) {
      SetLastErrorText(kRSASignHashText);
      return kProviderFIPSRefused;
    }
  }
  return rsaKey_->Sign(hash, hashLength, hashName, out, pss, saltLength);
}

int CryptoProvider::RSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                              int32_t signatureLength, const char* hashName, int32_t& valid,
                              bool pss, int32_t saltLength, bool strict) {
  valid = 0;
  if (!rsaKey_) return kProviderNotImplemented;
  if (IsFIPSModeOn()) {
    if (!IsSignatureHashName(hashName)) {
      SetLastErrorText(kRSAVerifyHashText);
      return kProviderFIPSRefused;
    }
    // The blocks of a key are as long as its modulus, not its rounded key size: a 2040-bit
    // key's are 255 bytes.
    const int32_t k = rsaKey_->GetParts().ModulusBytes();
    if (signature && signatureLength != k) {
      ByteString fitted;
      // A longer signature whose excess is not zero is no signature of this key.
      if (!FitToModulus(signature, signatureLength, k, fitted)) return 0;
      return rsaKey_->Verify(hash, hashLength, fitted.Bytes(), fitted.Length(), hashName, valid,
                             pss, saltLength, strict);
    }
  }
  return rsaKey_->Verify(hash, hashLength, signature, signatureLength, hashName, valid, pss,
                         saltLength, strict);
}

int CryptoProvider::RSAEncrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                               const uint8_t* label, int32_t labelLength, const char* hashName,
                               const char* mgfHashName) {
  if (!rsaKey_) return kProviderNotImplemented;
  if (IsFIPSModeOn()) {
    const char* refusal = nullptr;
    if (!IsSignatureHashName(hashName)) {
      refusal = kRSAEncryptOAEPHashText;
    } else if (!IsSignatureHashName(mgfHashName)) {
      refusal = kRSAEncryptMGF1HashText;
    } else if (!oaep && !Switches().allowPKCS1InFIPS.load()) {
      refusal = kRSAEncryptPKCS1Text;
    }
    if (refusal) {
      SetLastErrorText(refusal);
      return kProviderFIPSRefused;
    }
  }
  return rsaKey_->Encrypt(data, length, out, oaep, label, labelLength, hashName, mgfHashName);
}

int CryptoProvider::RSADecrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                               const uint8_t* label, int32_t labelLength, const char* hashName,
                               const char* mgfHashName) {
  if (!rsaKey_) return kProviderNotImplemented;
  if (IsFIPSModeOn()) {
    if (!IsSignatureHashName(hashName)) {
      SetLastErrorText(kRSADecryptOAEPHashText);
      return kProviderFIPSRefused;
    }
    if (!IsSignatureHashName(mgfHashName)) {
      SetLastErrorText(kRSADecryptMGF1HashText);
      return kProviderFIPSRefused;
    }
    // The blocks of a key are as long as its modulus, not its rounded key size: a 2040-bit
    // key's are 255 bytes.
    const int32_t k = rsaKey_->GetParts().ModulusBytes();
    if (data && length != k) {
      ByteString fitted;
      if (!FitToModulus(data, length, k, fitted)) return kResultRSADecryptFailed;
      return rsaKey_->Decrypt(fitted.Bytes(), fitted.Length(), out, oaep, label, labelLength,
                              hashName, mgfHashName);
    }
  }
  return rsaKey_->Decrypt(data, length, out, oaep, label, labelLength, hashName, mgfHashName);
}

int32_t CryptoProvider::DSAKeyBits() const {
  return dsaKey_ ? (dsaKey_->GetParts().p.Length() + 4) / 8 * 64 : 0;
}

int CryptoProvider::DSASign(const uint8_t* hash, int32_t hashLength, ByteString& out, bool der) {
  if (!dsaKey_) return kProviderNotImplemented;
  if (IsFIPSModeOn()) {
    const int32_t bits = DSAKeyBits();
    if (bits != 2048 && bits != 3072) {
      TextString text;
      FormatString(text, kDSASignSizeText, static_cast<int>(bits));
      SetLastErrorText(text.CStr());
      return kProviderFIPSRefused;
    }
  }
  if (!der) return dsaKey_->Sign(hash, hashLength, out);
  ByteString raw;
  if (int e = dsaKey_->Sign(hash, hashLength, raw)) return e;
  return ECDSASignatureRawToDER(raw.Bytes(), raw.Length(), out);
}

int CryptoProvider::DSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                              int32_t signatureLength, int32_t& valid) {
  valid = 0;
  if (!dsaKey_) return kProviderNotImplemented;
  // r and s are numbers below q: they are fitted to q's length (the hash may be longer or
  // shorter than q).
  const int32_t qLength = dsaKey_->GetParts().q.Length();
  ByteString raw;
  if (int e = ECDSASignatureDERToRaw(signature, signatureLength, qLength > 0 ? qLength : hashLength,
                                     raw)) {
    return e;
  }
  return dsaKey_->Verify(hash, hashLength, raw.Bytes(), raw.Length(), valid);
}

int CryptoProvider::ECDSASign(const uint8_t* hash, int32_t hashLength, ByteString& out, bool der) {
  if (!ecKey_) return kProviderNotImplemented;
  if (!der) return ecKey_->Sign(hash, hashLength, out);
  ByteString raw;
  if (int e = ecKey_->Sign(hash, hashLength, raw)) return e;
  return ECDSASignatureRawToDER(raw.Bytes(), raw.Length(), out);
}

int CryptoProvider::ECDSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                                int32_t signatureLength, int32_t& valid) {
  valid = 0;
  if (!ecKey_) return kProviderNotImplemented;
  const int32_t coordinateSize = CurveFieldSize(ecKey_->GetParts().curveId);
  if (coordinateSize < 0) return kProviderNotImplemented;
  ByteString raw;
  if (int e = ECDSASignatureDERToRaw(signature, signatureLength, coordinateSize, raw)) return e;
  return ecKey_->Verify(hash, hashLength, raw.Bytes(), raw.Length(), valid);
}

int CryptoProvider::EdDSASign(const uint8_t* message, int32_t messageLength, ByteString& out,
                              int prehash, const uint8_t* context, int32_t contextLength) {
  if (!ecKey_) return kProviderNotImplemented;
  if (IsFIPSModeOn() || mode_ == 1) {
    SetLastErrorText(kEdDSAFIPSText);
    return kResultECUnknownCurve;
  }
  return ecKey_->EdDSASign(message, messageLength, out, prehash, context, contextLength);
}

int CryptoProvider::EdDSAVerify(const uint8_t* message, int32_t messageLength,
                                const uint8_t* signature, int32_t signatureLength, int32_t& valid,
                                int prehash, const uint8_t* context, int32_t contextLength) {
  valid = 0;
  if (!ecKey_) return kProviderNotImplemented;
  if (IsFIPSModeOn() || mode_ == 1) {
    SetLastErrorText(kEdDSAFIPSText);
    return kResultECUnknownCurve;
  }
  return ecKey_->EdDSAVerify(message, messageLength, signature, signatureLength, valid, prehash,
                             context, contextLength);
}

}  // namespace tavrel
