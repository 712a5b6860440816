/*
 * Builds the cipher-suite table at compile time and answers lookups by code. Row takes a code and
 * a name and derives the other values: the text helpers at the top search the name, and
 * KeyExchangeOf, CipherOf and MacOf turn what they find into ids and sizes. The static_assert
 * stops the build when a row does not resolve. At run time the table is constant, so lookups need
 * no locking and the pointers they return stay valid for the whole process.
 */
#include "tls/cipher_suite_catalogue.h"

namespace tavrel {
namespace {

// Compares exactly n characters without stopping at a terminator, so callers first make sure that
// both strings hold that many.
constexpr bool Equal(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

constexpr int Length(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Index of the first match, or -1. A part longer than s fails the loop condition at i = 0, so
// nothing is read past the end.
constexpr int Find(const char* s, const char* part) {
  const int n = Length(s), m = Length(part);
  for (int i = 0; i + m <= n; ++i) {
    if (Equal(s + i, part, m)) return i;
  }
  return -1;
}

constexpr bool EndsWith(const char* s, const char* tail) {
  const int n = Length(s), m = Length(tail);
  // The length test must come first: with a tail longer than s, s + n - m would point before the
  // string.
  return n >= m && Equal(s + n - m, tail, m);
}

// The text between "TLS_" and "_WITH_" names the key exchange.
constexpr int32_t KeyExchangeOf(const char* name) {
  const int with = Find(name, "_WITH_");
  // TLS 1.3 names have no "_WITH_" because they do not fix a key exchange; they get kKexNone, not
  // the error value -1.
  if (with < 0) return kKexNone;
  struct Kind {
    const char* text;
    int32_t kind;
  };
  constexpr Kind kKinds[] = {
      {"RSA", kKexRSA},
      {"RSA_EXPORT", kKexRSAExport},
      {"DH_DSS", kKexDHDSS},
      {"DH_RSA", kKexDHRSA},
      {"DHE_DSS", kKexDHEDSS},
      {"DHE_DSS_EXPORT", kKexDHEDSSExport},
      {"DHE_RSA", kKexDHERSA},
      {"DHE_RSA_EXPORT", kKexDHERSAExport},
      {"DH_anon", kKexDHAnon},
      {"DH_ANON", kKexDHAnon},
      {"DH_anon_EXPORT", kKexDHAnonExport},
      {"ECDHE_ECDSA", kKexECDHEECDSA},
      {"ECDHE_RSA", kKexECDHERSA},
      {"ECDH_ECDSA", kKexECDHECDSA},
      {"ECDH_RSA", kKexECDHRSA},
      {"ECDH_ANON", kKexECDHAnon},
  };
  // The 4 skips "TLS_", which the name must start with. In "TLS_RSA_EXPORT_WITH_DES40_CBC_SHA" the
  // marker is at 14, so length is 10 and the text compared is "RSA_EXPORT".
  const int length = with - 4;
  for (const Kind& k : kKinds) {
    // Requiring equal lengths keeps "RSA" from matching the start of "RSA_EXPORT".
    if (Length(k.text) == length && Equal(name + 4, k.text, length)) return k.kind;
  }
  return -1;
}

// One cipher as it is spelled inside a suite name. keyBits has to be a multiple of 8, because Row
// divides it down to bytes.
struct CipherPart {
  const char* text;
  const char* cipherName;
  int32_t keyBits;
};

// The underscores on both sides keep the entries apart: "_DES_CBC_" occurs neither in
// "_3DES_EDE_CBC_" nor in "_DES40_CBC_", so the order of the entries does not matter.
constexpr CipherPart kCipherParts[] = {
    {"_AES_128_CBC_", "AES", 128},
    {"_AES_256_CBC_", "AES", 256},
    {"_AES_128_GCM_", "AES-GCM", 128},
    {"_AES_256_GCM_", "AES-GCM", 256},
    {"_CHACHA20_POLY1305_", "CHACHA20-POLY1305", 256},
    {"_3DES_EDE_CBC_", "3DES", 192},
    {"_DES40_CBC_", "DES", 40},
    {"_DES_CBC_", "DES", 64},
    {"_RC4_128_", "RC4", 128},
};

constexpr const CipherPart* CipherOf(const char* name) {
  for (const CipherPart& part : kCipherParts) {
    if (Find(name, part.text) >= 0) return &part;
  }
  return nullptr;
}

// A plain "_SHA" ending falls through to SHA-1. AEAD suites also get an id here, taken from the
// hash in their name; CipherSuiteInfo::MACLength checks for AEAD before it uses that id.
constexpr int32_t MacOf(const char* name) {
  if (EndsWith(name, "_SHA256")) return kHMACSHA256;
  if (EndsWith(name, "_SHA384")) return kHMACSHA384;
  if (EndsWith(name, "_MD5")) return kHMACMD5;
  return kHMACSHA1;
}

constexpr CipherSuiteParameters Row(uint32_t id, const char* name) {
  CipherSuiteParameters row;
  row.id = id;
  row.name = name;
  row.keyExchange = KeyExchangeOf(name);
  row.macAlgorithm = MacOf(name);
  // Suites ending in SHA or MD5 also get 1, since the TLS 1.2 PRF uses SHA-256 unless the suite
  // names a stronger hash.
  row.prfHash = EndsWith(name, "SHA384") ? 2 : 1;
  const CipherPart* cipher = CipherOf(name);
  row.cipherName = cipher ? cipher->cipherName : "";
  // DES40 gives 40 / 8 = 5 bytes and 3DES 192 / 8 = 24. A name without a known cipher leaves 0,
  // which EveryRowDerived rejects.
  row.keyLength = cipher ? cipher->keyBits / 8 : 0;
  const bool tls13 = Find(name, "_WITH_") < 0;
  if (tls13) {
    // The values are protocol version codes: 0x0304 is TLS 1.3, 0x0303 TLS 1.2 and 0x0301 TLS 1.0.
    // So 0xC02F, ending in GCM_SHA256, needs TLS 1.2, while 0x002F, ending in CBC_SHA, is allowed
    // from TLS 1.0.
    row.minVersion = 0x0304;
  } else if (EndsWith(name, "SHA256") || EndsWith(name, "SHA384") || Find(name, "_GCM_") >= 0) {
    row.minVersion = 0x0303;
  } else {
    row.minVersion = 0x0301;
  }
  return row;
}

// Changing the number of rows means changing kCipherSuiteCount too. Extra rows do not compile, and
// missing ones leave default rows with a key length of 0, which fail the assertion below.
constexpr CipherSuiteParameters kCatalogue[kCipherSuiteCount] = {
    Row(0x1302, "TLS_AES_256_GCM_SHA384"),
    Row(0x1303, "TLS_CHACHA20_POLY1305_SHA256"),
    Row(0x1301, "TLS_AES_128_GCM_SHA256"),
    Row(0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"),
    Row(0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"),
    Row(0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"),
    Row(0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"),
    Row(0xC02E, "TLS_ECDH_ECDSA_WITH_AES_256_GCM_SHA384"),
    Row(0x009D, "TLS_RSA_WITH_AES_256_GCM_SHA384"),
    Row(0x009C, "TLS_RSA_WITH_AES_128_GCM_SHA256"),
    Row(0xC02D, "TLS_ECDH_ECDSA_WITH_AES_128_GCM_SHA256"),
    Row(0x00A3, "TLS_DHE_DSS_WITH_AES_256_GCM_SHA384"),
    Row(0x009F, "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384"),
    Row(0xC032, "TLS_ECDH_RSA_WITH_AES_256_GCM_SHA384"),
    Row(0xC031, "TLS_ECDH_RSA_WITH_AES_128_GCM_SHA256"),
    Row(0x009E, "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256"),
    Row(0x00A2, "TLS_DHE_DSS_WITH_AES_128_GCM_SHA256"),
    Row(0x00A0, "TLS_DH_RSA_WITH_AES_128_GCM_SHA256"),
    Row(0x00A1, "TLS_DH_RSA_WITH_AES_256_GCM_SHA384"),
    Row(0x00A4, "TLS_DH_DSS_WITH_AES_128_GCM_SHA256"),
    Row(0x00A5, "TLS_DH_DSS_WITH_AES_256_GCM_SHA384"),
    Row(0xC024, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384"),
    Row(0xC023, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256"),
    Row(0xC026, "TLS_ECDH_ECDSA_WITH_AES_256_CBC_SHA384"),
    Row(0x006A, "TLS_DHE_DSS_WITH_AES_256_CBC_SHA256"),
    Row(0x003D, "TLS_RSA_WITH_AES_256_CBC_SHA256"),
    Row(0xC028, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384"),
    Row(0xC02A, "TLS_ECDH_RSA_WITH_AES_256_CBC_SHA384"),
    Row(0x006B, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA256"),
    Row(0x0067, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256"),
    Row(0xC027, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256"),
    Row(0x003C, "TLS_RSA_WITH_AES_128_CBC_SHA256"),
    Row(0xC025, "TLS_ECDH_ECDSA_WITH_AES_128_CBC_SHA256"),
    Row(0xC029, "TLS_ECDH_RSA_WITH_AES_128_CBC_SHA256"),
    Row(0x0040, "TLS_DHE_DSS_WITH_AES_128_CBC_SHA256"),
    Row(0x0035, "TLS_RSA_WITH_AES_256_CBC_SHA"),
    Row(0xC00A, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA"),
    Row(0xC014, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA"),
    Row(0xC005, "TLS_ECDH_ECDSA_WITH_AES_256_CBC_SHA"),
    Row(0x0039, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA"),
    Row(0xC00F, "TLS_ECDH_RSA_WITH_AES_256_CBC_SHA"),
    Row(0x0038, "TLS_DHE_DSS_WITH_AES_256_CBC_SHA"),
    Row(0x002F, "TLS_RSA_WITH_AES_128_CBC_SHA"),
    Row(0xC013, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA"),
    Row(0xC009, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA"),
    Row(0xC004, "TLS_ECDH_ECDSA_WITH_AES_128_CBC_SHA"),
    Row(0xC00E, "TLS_ECDH_RSA_WITH_AES_128_CBC_SHA"),
    Row(0x0033, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA"),
    Row(0x0032, "TLS_DHE_DSS_WITH_AES_128_CBC_SHA"),
    Row(0xC008, "TLS_ECDHE_ECDSA_WITH_3DES_EDE_CBC_SHA"),
    Row(0xC012, "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA"),
    Row(0xC003, "TLS_ECDH_ECDSA_WITH_3DES_EDE_CBC_SHA"),
    Row(0xC00D, "TLS_ECDH_RSA_WITH_3DES_EDE_CBC_SHA"),
    Row(0x0016, "TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA"),
    Row(0x0013, "TLS_DHE_DSS_WITH_3DES_EDE_CBC_SHA"),
    Row(0x000A, "TLS_RSA_WITH_3DES_EDE_CBC_SHA"),
    Row(0x0009, "TLS_RSA_WITH_DES_CBC_SHA"),
    Row(0x0015, "TLS_DHE_RSA_WITH_DES_CBC_SHA"),
    Row(0x0012, "TLS_DHE_DSS_WITH_DES_CBC_SHA"),
    Row(0x0004, "TLS_RSA_WITH_RC4_128_MD5"),
    Row(0x0005, "TLS_RSA_WITH_RC4_128_SHA"),
    Row(0x0011, "TLS_DHE_DSS_EXPORT_WITH_DES40_CBC_SHA"),
    Row(0x0014, "TLS_DHE_RSA_EXPORT_WITH_DES40_CBC_SHA"),
    Row(0x0008, "TLS_RSA_EXPORT_WITH_DES40_CBC_SHA"),
    Row(0x00A7, "TLS_DH_anon_WITH_AES_256_GCM_SHA384"),
    Row(0x00A6, "TLS_DH_anon_WITH_AES_128_GCM_SHA256"),
    Row(0x006D, "TLS_DH_ANON_WITH_AES_256_CBC_SHA256"),
    Row(0xC019, "TLS_ECDH_ANON_WITH_AES_256_CBC_SHA"),
    Row(0x003A, "TLS_DH_ANON_WITH_AES_256_CBC_SHA"),
    Row(0x006C, "TLS_DH_ANON_WITH_AES_128_CBC_SHA256"),
    Row(0xC018, "TLS_ECDH_ANON_WITH_AES_128_CBC_SHA"),
    Row(0x0034, "TLS_DH_ANON_WITH_AES_128_CBC_SHA"),
    Row(0xC017, "TLS_ECDH_ANON_WITH_3DES_EDE_CBC_SHA"),
    Row(0x001B, "TLS_DH_ANON_WITH_3DES_EDE_CBC_SHA"),
    Row(0x001A, "TLS_DH_ANON_WITH_DES_CBC_SHA"),
    Row(0x0019, "TLS_DH_anon_EXPORT_WITH_DES40_CBC_SHA"),
    Row(0x0018, "TLS_DH_anon_WITH_RC4_128_MD5"),
};

// Catches a key exchange of -1 or a key length of 0. kKexNone is 0 and passes, as the TLS 1.3 rows
// need.
constexpr bool EveryRowDerived() {
  for (const CipherSuiteParameters& row : kCatalogue) {
    if (row.keyExchange < 0 || row.keyLength == 0) return false;
  }
  return true;
}
static_assert(EveryRowDerived(), "every catalogue name must name a known key exchange and cipher");

}  // namespace

const CipherSuiteParameters* CipherSuiteCatalogue() {
  return kCatalogue;
}

// Scans the whole table whatever the FIPS switches say; FindCipherSuiteById is the lookup that
// respects them.
const CipherSuiteParameters* FindCatalogueSuite(uint32_t id) {
  for (const CipherSuiteParameters& row : kCatalogue) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

bool IsKnownCipherSuite(uint32_t id) {
  return FindCatalogueSuite(id) != nullptr;
}

}  // namespace tavrel
