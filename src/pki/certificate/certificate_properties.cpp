// The certificate facts a host reads: dates, names, digests and the key of the current item.
#include <cstdlib>

#include "core/codec/date_time.h"
#include "pki/certificate/certificate.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/ssh_keys.h"
#include "pki/x509/oid_names.h"
#include "pki/x509/x509_decode.h"

namespace tavrel {
namespace {

constexpr char kDatePattern[] = "dd-MMM-yyyy HH:mm:ss";

// Seconds since 1970 (a JWK "nbf" / "exp" member) as the UTC time text "YYYYMMDDhhmmssZ";
// false for a value that is no whole number of a representable time.
bool UnixSecondsToTimeText(const char* value, ByteString& out) {
  if (!value || !*value) return false;
  char* end = nullptr;
  const long long seconds = std::strtoll(value, &end, 10);
  if (!end || *end || seconds < -11644473600LL || seconds > 253402300799LL) return false;
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (SplitUnixMs(static_cast<int64_t>(seconds) * 1000, &year, &month, &day, &hour, &minute,
                  &second, nullptr, nullptr) != 0)
    return false;
  out.Clear();
  const int32_t fields[] = {month, day, hour, minute, second};
  out.AppendInt(year);
  for (int32_t field : fields) {
    out.AppendByte(static_cast<char>('0' + field / 10));
    out.AppendByte(static_cast<char>('0' + field % 10));
  }
  return out.AppendByte('Z') == 0;
}

// A time text in local time by the pattern; in UTC when the local zone cannot be applied.
void FormatLocal(const char* timeText, ByteString& out) {
  out.Clear();
  if (!timeText || !*timeText) return;
  if (FormatASN1TimeText(timeText, kDatePattern, out, true) == 0 && !out.IsEmpty()) return;
  if (FormatASN1TimeText(timeText, kDatePattern, out, false) != 0) out.Clear();
}

}  // namespace

void Certificate::BeginRead() {
  // A shorter value written later leaves older bytes beyond its end: the whole block goes.
  plat::WipeBytes(SecretText.Data(), static_cast<std::size_t>(SecretText.Capacity()) + 1);
  SecretText.Clear();
  ResultText.Clear();
}

const char* Certificate::ReadDate(bool effective) {
  BeginRead();
  const KeyStoreItem* item = keyStore.GetCurrentItem();
  if (item && item->Kind() == kItemJWK) {
    if (const KeyHolder* key = keyStore.GetCurrentKey()) {
      ByteString utc;
      if (UnixSecondsToTimeText(key->GetAttribute(effective ? "JWK_3_nbf" : "JWK_3_exp"), utc)) {
        FormatLocal(utc.CStr(), ResultText);
        return ResultText.CStr();
      }
    }
  }
  // Otherwise the current certificate's (for a JWK its first x5c certificate's).
  if (X509Certificate* current = keyStore.GetCurrentCertificate()) {
    ByteString utc(effective ? current->tbs.notBefore.CStr() : current->tbs.notAfter.CStr());
    if (!utc.IsEmpty()) {
      utc.AppendByte('Z');
      FormatLocal(utc.CStr(), ResultText);
    }
  }
  return ResultText.CStr();
}

const char* Certificate::GetEffectiveDate() {
  return ReadDate(true);
}

const char* Certificate::GetExpirationDate() {
  return ReadDate(false);
}

const char* Certificate::GetExtendedKeyUsage() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignCStr(current->GetExtendedKeyUsage());
  return ResultText.CStr();
}

const char* Certificate::ReadKeyFingerprint(const char* hashName) {
  BeginRead();
  KeyHolder* key = keyStore.GetCurrentKey();
  if (key && key->keyType != kKeyNone && SSHPublicKeyFingerprint(*key, ResultText, hashName) != 0)
    ResultText.Clear();
  return ResultText.CStr();
}

const char* Certificate::GetKeyFingerprintMD5() {
  return ReadKeyFingerprint("MD5");
}

const char* Certificate::GetKeyFingerprintSHA1() {
  return ReadKeyFingerprint("SHA1");
}

const char* Certificate::GetKeyFingerprintSHA256() {
  return ReadKeyFingerprint("SHA256");
}

const char* Certificate::GetIssuer() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignString(current->tbs.issuerText);
  return ResultText.CStr();
}

const char* Certificate::GetPrivateKey() {
  BeginRead();
  KeyHolder* key = keyStore.GetCurrentKey();
  if (!key || key->keyType == kKeyNone || !key->HasPrivateKey()) return SecretText.CStr();
  // Written straight into wiping buffers: no released block keeps the key or its text.
  WipingString der;
  if (ExportPrivateKey(*key, der, false) != 0 ||
      PEMWriter::Write(SecretText, "PRIVATE KEY", der.CStr(), der.Length()) != 0)
    BeginRead();
  return SecretText.CStr();
}

const char* Certificate::GetPublicKey() {
  BeginRead();
  KeyHolder* key = keyStore.GetCurrentKey();
  if (key && key->keyType != kKeyNone && ExportPublicKey(*key, ResultText, true) != 0)
    ResultText.Clear();
  return ResultText.CStr();
}

const char* Certificate::GetPublicKeyAlgorithm() {
  BeginRead();
  const KeyHolder* key = keyStore.GetCurrentKey();
  switch (key ? key->keyType : kKeyNone) {
    case kKeyRSA:
      ResultText.AssignCStr("RSA_RSA");
      break;
    case kKeyDSA:
      ResultText.AssignCStr("X957_DSA");
      break;
    case kKeyEC:
      ResultText.AssignCStr("IdEcPublicKey");
      break;
    case kKeyEdDSA:
      ResultText.AssignCStr("EdDSA");
      break;
    default:
      break;
  }
  return ResultText.CStr();
}

int32_t Certificate::GetPublicKeyLength() {
  BeginRead();
  const KeyHolder* key = keyStore.GetCurrentKey();
  return key && key->keyType != kKeyNone ? key->GetKeyBits() : 0;
}

const char* Certificate::GetSerialNumber() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignCStr(current->GetSerialHex());
  if (ResultText.IsEmpty()) ResultText.AssignCStr("00");
  return ResultText.CStr();
}

const char* Certificate::GetSignatureAlgorithm() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignCStr(OidToName(current->signatureAlgorithm.oid.CStr()));
  return ResultText.CStr();
}

const char* Certificate::GetSubjectAltNames() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignCStr(current->GetSubjectAltNames(false));
  return ResultText.CStr();
}

const char* Certificate::ReadThumbprint(const char* hashName) {
  if (X509Certificate* current = keyStore.GetCurrentCertificate()) {
    BeginRead();
    ResultText.AssignCStr(current->GetThumbprint(hashName));
    return ResultText.CStr();
  }
  // A key alone is known by its key's fingerprint.
  return ReadKeyFingerprint(hashName);
}

const char* Certificate::GetThumbprintMD5() {
  return ReadThumbprint("MD5");
}

const char* Certificate::GetThumbprintSHA1() {
  return ReadThumbprint("SHA1");
}

const char* Certificate::GetThumbprintSHA256() {
  return ReadThumbprint("SHA256");
}

const char* Certificate::GetKeyUsageText() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignCStr(current->GetKeyUsageText());
  return ResultText.CStr();
}

int32_t Certificate::GetKeyUsageFlags() {
  BeginRead();
  const X509Certificate* current = keyStore.GetCurrentCertificate();
  return current ? static_cast<int32_t>(current->GetKeyUsageFlags()) : 0;
}

const char* Certificate::GetVersion() {
  BeginRead();
  static const char* const kVersions[] = {"V1", "V2", "V3"};
  if (const X509Certificate* current = keyStore.GetCurrentCertificate()) {
    if (current->tbs.version <= 2) ResultText.AssignCStr(kVersions[current->tbs.version]);
  }
  return ResultText.CStr();
}

}  // namespace tavrel
