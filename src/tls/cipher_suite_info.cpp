/*
 * Holds the working copy of one suite: values taken from the catalogue by id, then the keys set
 * for a connection. The id constructor and Reload fill in the fixed values, after which SetMACKey,
 * SetKeyAndIV and SetAEADIV add key material. SetKeyAndIV depends on cipherName, so the suite has
 * to be loaded first. The remaining methods answer questions from keyExchange, macAlgorithm and
 * cipherName, not from the id, except for RecordIVLength, which checks the id for TLS 1.3.
 */
#include "tls/cipher_suite_info.h"

#include <cstdio>
#include <cstring>

#include "crypto/hash/hash_ids.h"

namespace tavrel {
namespace {

// Folds ASCII letters only, independent of the locale. Both texts must hold n characters.
bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

CipherSuiteInfo::CipherSuiteInfo() = default;

CipherSuiteInfo::CipherSuiteInfo(uint32_t suiteId) {
  // The id is set before Reload because Reload looks the row up by it.
  id = suiteId;
  Reload();
}

void CipherSuiteInfo::SetParameters(uint32_t suiteId, const char* suiteName, int32_t kex,
                                    int32_t mac, int32_t prf, int32_t keyBits,
                                    int32_t lowestVersion, const char* cipher) {
  id = suiteId;
  name.AssignCStr(suiteName);
  keyExchange = kex;
  macAlgorithm = mac;
  prfHash = prf;
  // Takes bits and stores bytes. Reload multiplies the catalogue's bytes by 8 to match, so an
  // export suite goes 5, 40 and back to 5.
  keyLength = keyBits / 8;
  minVersion = lowestVersion;
  cipherName.AssignCStr(cipher);
}

// key, iv and the keyed cipher are left as they are. With an id outside the catalogue the two
// strings are still emptied, but the other fields keep their values.
void CipherSuiteInfo::Reload() {
  aeadIV.Clear();
  macKey.Clear();
  if (const CipherSuiteParameters* row = FindCatalogueSuite(id)) {
    SetParameters(row->id, row->name, row->keyExchange, row->macAlgorithm, row->prfHash,
                  row->keyLength * 8, row->minVersion, row->cipherName);
  }
}

int CipherSuiteInfo::SetMACKey(const uint8_t* bytes, int32_t length) {
  return macKey.Assign(bytes, length);
}

int CipherSuiteInfo::SetKeyAndIV(const uint8_t* keyBytes, int32_t keyBytesLength,
                                 const uint8_t* ivBytes, int32_t ivLength) {
  int rc = key.Assign(keyBytes, keyBytesLength);
  if (!rc) rc = iv.Assign(ivBytes, ivLength);
  // An empty key is not an error: the result is 0 and the cipher is not initialised.
  if (rc || key.IsEmpty()) return rc;
  return cipher.Init(cipherName.CStr(), key.Bytes(), key.Length(), iv.Bytes(), iv.Length());
}

int CipherSuiteInfo::SetAEADIV(const uint8_t* bytes, int32_t length) {
  return aeadIV.Assign(bytes, length);
}

// Plain values and the cipher state are copied first, then the strings until one fails. After a
// nonzero result the object is therefore a mix of old and new values.
int CipherSuiteInfo::Copy(const CipherSuiteInfo& other) {
  id = other.id;
  keyExchange = other.keyExchange;
  macAlgorithm = other.macAlgorithm;
  prfHash = other.prfHash;
  keyLength = other.keyLength;
  minVersion = other.minVersion;
  cipher = other.cipher;
  int rc = name.AssignString(other.name);
  if (!rc) rc = cipherName.AssignString(other.cipherName);
  if (!rc) rc = aeadIV.AssignString(other.aeadIV);
  if (!rc) rc = macKey.AssignString(other.macKey);
  if (!rc) rc = key.AssignString(other.key);
  if (!rc) rc = iv.AssignString(other.iv);
  if (!rc) rc = displayText.AssignString(other.displayText);
  return rc;
}

const char* CipherSuiteInfo::DisplayName() {
  char text[160];
  // Code 0x002F prints as "(0x2F)", without leading zeros. The returned text belongs to
  // displayText and is replaced by the next call.
  std::snprintf(text, sizeof text, "%s (0x%X)", name.CStr(), static_cast<unsigned>(id));
  displayText.AssignCStr(text);
  return displayText.CStr();
}

const char* CipherSuiteInfo::KeyExchangeName() const {
  switch (keyExchange) {
    case kKexRSA:
    case kKexRSAExport:
      return "RSA";
    case kKexDHDSS:
    case kKexDHRSA:
      return "DH";
    case kKexDHEDSS:
    case kKexDHEDSSExport:
    case kKexDHERSA:
    case kKexDHERSAExport:
      return "DH Ephemeral";
    case kKexDHAnon:
    case kKexDHAnonExport:
      return "DH Anonymous";
    case kKexECDHEECDSA:
      return "ECDH Ephemeral ECDSA";
    case kKexECDHERSA:
      return "ECDH Ephemeral RSA";
    case kKexECDHECDSA:
    case kKexECDHRSA:
      return "ECDH";
    case kKexECDHAnon:
      return "ECDH Anonymous";
    default:
      return "";
  }
}

int32_t CipherSuiteInfo::MACHashId() const {
  switch (macAlgorithm) {
    case kHMACSHA1:
      return kHashSHA1;
    case kHMACMD5:
      return kHashMD5;
    case kHMACSHA256:
      return kHashSHA256;
    case kHMACSHA384:
      return kHashSHA384;
    case kHMACSHA512:
      return kHashSHA512;
    default:
      return -1;
  }
}

const char* CipherSuiteInfo::MACHashName() const {
  switch (macAlgorithm) {
    case kHMACSHA1:
      return "SHA1";
    case kHMACMD5:
      return "MD5";
    case kHMACSHA256:
      return "SHA256";
    case kHMACSHA384:
      return "SHA384";
    case kHMACSHA512:
      return "SHA512";
    default:
      return "";
  }
}

// The AEAD test comes first because those suites carry a hash id too: 0x1301 ends in SHA256 but
// has no separate record MAC, so the answer is 0 and not 32.
int32_t CipherSuiteInfo::MACLength() const {
  if (IsAEAD()) return 0;
  const int32_t hash = MACHashId();
  return hash < 0 ? 0 : HashDigestSize(static_cast<uint32_t>(hash));
}

bool CipherSuiteInfo::IsAEAD() const {
  const RecordCipherKind kind = CipherKindOfName(cipherName.CStr());
  return kind == RecordCipherKind::kGCM || kind == RecordCipherKind::kCCM ||
         kind == RecordCipherKind::kChaChaPoly;
}

bool CipherSuiteInfo::IsAnonymous() const {
  return keyExchange == kKexDHAnon || keyExchange == kKexDHAnonExport ||
         keyExchange == kKexECDHAnon;
}

// Covers the suites whose key exchange is RSA itself or is signed with RSA, export kinds included.
// Static ECDH_RSA answers false.
bool CipherSuiteInfo::IsRSAClass() const {
  switch (keyExchange) {
    case kKexRSA:
    case kKexRSAExport:
    case kKexDHRSA:
    case kKexDHERSA:
    case kKexDHERSAExport:
    case kKexECDHERSA:
      return true;
    default:
      return false;
  }
}

bool CipherSuiteInfo::IsDSSClass() const {
  return keyExchange == kKexDHDSS || keyExchange == kKexDHEDSS || keyExchange == kKexDHEDSSExport;
}

bool CipherSuiteInfo::IsExport() const {
  return keyExchange == kKexRSAExport || keyExchange == kKexDHEDSSExport ||
         keyExchange == kKexDHERSAExport || keyExchange == kKexDHAnonExport;
}

bool CipherSuiteInfo::IsStaticOrAnonymousECDH() const {
  return keyExchange == kKexECDHECDSA || keyExchange == kKexECDHRSA || keyExchange == kKexECDHAnon;
}

bool CipherSuiteInfo::IsSignedECDHE() const {
  return keyExchange == kKexECDHEECDSA || keyExchange == kKexECDHERSA;
}

int32_t CipherSuiteInfo::KeyLength() const {
  // Export suites start from a short secret that is expanded to the cipher's full key. A DES40
  // suite therefore has keyLength 5 but gets 8 here.
  if (IsExport()) return std::strcmp(cipherName.CStr(), "DES") == 0 ? 8 : 16;
  return keyLength;
}

bool CipherSuiteInfo::IsNamedIn(const char* list) const {
  // An empty name has to be refused here, or it would match an empty item in the list.
  if (!list || name.IsEmpty()) return false;
  const size_t n = static_cast<size_t>(name.Length());
  for (const char* p = list; *p;) {
    while (*p == ' ' || *p == ';' || *p == ',') ++p;
    const char* end = p;
    while (*end && *end != ';' && *end != ',') ++end;
    // Trailing spaces are dropped, never going back past p. For "tls_rsa_with_rc4_128_md5 ;" end
    // is at the semicolon and last one earlier, leaving 24 characters to compare.
    const char* last = end;
    while (last > p && last[-1] == ' ') --last;
    if (static_cast<size_t>(last - p) == n && EqualNoCase(p, name.CStr(), n)) return true;
    // end is at a separator or the terminator, so the next round skips the separator or the loop
    // ends.
    p = end;
  }
  return false;
}

int32_t RecordIVLength(const CipherSuiteInfo& suite) {
  // TLS 1.3 nonces are 12 bytes whatever the cipher's block size. The range also takes in 0x1304
  // and 0x1305, which have no catalogue row.
  if (suite.id >= 0x1301 && suite.id <= 0x1305) return 12;
  return suite.BlockSize();
}

}  // namespace tavrel
