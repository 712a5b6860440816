/*
 * Translates between hash or cipher names and object identifiers by walking two constant tables,
 * and picks an ECDSA signature identifier for a curve with a switch. The table lookups hand back
 * the caller's own pointer when no row matches, so an argument must outlive the use of the result.
 * The curve lookup has no such fallback. There is no changing state, so calls can come in any
 * order.
 */
#include "crypto/hash/algorithm_oids.h"

#include <cstring>

namespace tavrel {
namespace {

struct Pair {
  const char* key;
  const char* value;
};

// Signature and plain digest identifiers share this table, so several keys lead to one name and it
// can't be inverted: five of them give SHA1.
const Pair kSignatureHashes[] = {
    {"1.3.14.3.2.26", "SHA1"},
    {"1.3.14.3.2.29", "SHA1"},
    {"1.2.840.113549.1.1.2", "MD2"},
    {"1.2.840.113549.1.1.3", "MD4"},
    {"1.2.840.113549.1.1.4", "MD5"},
    {"1.2.840.113549.1.1.5", "SHA1"},
    {"1.2.840.113549.1.1.11", "SHA256"},
    {"1.2.840.113549.1.1.12", "SHA384"},
    {"1.2.840.113549.1.1.13", "SHA512"},
    {"1.2.840.113549.1.1.14", "SHA224"},
    {"1.2.840.113549.2.5", "MD5"},
    {"1.2.840.10040.4.3", "SHA1"},
    {"1.2.840.10045.4.1", "SHA1"},
    {"1.2.840.10045.4.3.1", "SHA224"},
    {"1.2.840.10045.4.3.2", "SHA256"},
    {"1.2.840.10045.4.3.3", "SHA384"},
    {"1.2.840.10045.4.3.4", "SHA512"},
    {"2.16.840.1.101.3.4.2.4", "SHA224"},
    {"2.16.840.1.101.3.4.2.1", "SHA256"},
    {"2.16.840.1.101.3.4.2.2", "SHA384"},
    {"2.16.840.1.101.3.4.2.3", "SHA512"},
};

// The comparison ignores case but not punctuation, so "sha256" and "sha-256" need a row each. The
// RC2 rows share one identifier whatever the key size in the name, and plain "aes" means the
// 128-bit CBC identifier.
const Pair kNameIdentifiers[] = {
    {"md5", "1.2.840.113549.2.5"},
    {"sha1", "1.3.14.3.2.26"},
    {"sha-1", "1.3.14.3.2.26"},
    {"sha256", "2.16.840.1.101.3.4.2.1"},
    {"sha-256", "2.16.840.1.101.3.4.2.1"},
    {"sha384", "2.16.840.1.101.3.4.2.2"},
    {"sha-384", "2.16.840.1.101.3.4.2.2"},
    {"sha512", "2.16.840.1.101.3.4.2.3"},
    {"sha-512", "2.16.840.1.101.3.4.2.3"},
    {"sha224", "2.16.840.1.101.3.4.2.4"},
    {"sha-224", "2.16.840.1.101.3.4.2.4"},
    {"rc2", "1.2.840.113549.3.2"},
    {"rc2cbc40", "1.2.840.113549.3.2"},
    {"rc2cbc64", "1.2.840.113549.3.2"},
    {"rc2cbc128", "1.2.840.113549.3.2"},
    {"rc2cbc", "1.2.840.113549.3.2"},
    {"md2", "1.2.840.113549.2.2"},
    {"md2rsa", "1.2.840.113549.1.1.2"},
    {"md4rsa", "1.2.840.113549.1.1.3"},
    {"md5rsa", "1.2.840.113549.1.1.4"},
    {"sha1rsa", "1.2.840.113549.1.1.5"},
    {"rc4", "1.2.840.113549.3.4"},
    {"des", "1.3.14.3.2.7"},
    {"descbc", "1.3.14.3.2.7"},
    {"3des", "1.2.840.113549.3.7"},
    {"3descbc", "1.2.840.113549.3.7"},
    {"des_ede3_cbc", "1.2.840.113549.3.7"},
    {"aes", "2.16.840.1.101.3.4.1.2"},
    {"aescbc128", "2.16.840.1.101.3.4.1.2"},
    {"aescbc192", "2.16.840.1.101.3.4.1.22"},
    {"aescbc256", "2.16.840.1.101.3.4.1.42"},
    {"aesgcm", "2.16.840.1.101.3.4.1.6"},
    {"aesgcm128", "2.16.840.1.101.3.4.1.6"},
    {"aesgcm192", "2.16.840.1.101.3.4.1.26"},
    {"aesgcm256", "2.16.840.1.101.3.4.1.46"},
};

// Folds only A to Z, independent of the locale. A shorter string differs at its terminator, so
// neither is read past its end.
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

const char* HashNameFromSignatureOID(const char* oid) {
  if (!oid || !*oid) return "";
  for (const Pair& p : kSignatureHashes) {
    if (std::strcmp(oid, p.key) == 0) return p.value;
  }
  return oid;
}

const char* HashOIDFromName(const char* name) {
  if (!name || !*name) return "";
  for (const Pair& p : kNameIdentifiers) {
    if (EqualsIgnoringAsciiCase(name, p.key)) return p.value;
  }
  return name;
}

// The hash follows the curve size: up to 256 bits takes SHA-256, 320 and 384 bits take SHA-384,
// and larger ones SHA-512. Id 15, a 320-bit curve, gives the identifier ending in 4.3.3. Callers
// must be ready for the empty answer, as with ids 3 to 6.
const char* ECDSASignatureOID(int32_t curveId) {
  switch (curveId) {
    case 0:  // P-256
    case 7:  // secp160k1 to secp256k1
    case 8:
    case 9:
    case 10:
    case 11:  // brainpoolP160r1 to P256r1
    case 12:
    case 13:
    case 14:
    case 18:  // brainpoolP160t1 to P256t1
    case 19:
    case 20:
    case 21:
      return "1.2.840.10045.4.3.2";
    case 1:   // P-384
    case 15:  // brainpoolP320r1, P384r1
    case 16:
    case 22:  // brainpoolP320t1, P384t1
    case 23:
      return "1.2.840.10045.4.3.3";
    case 2:   // P-521
    case 17:  // brainpoolP512r1
    case 24:  // brainpoolP512t1
      return "1.2.840.10045.4.3.4";
    default:
      return "";
  }
}

}  // namespace tavrel
