#include "tls/tls_settings.h"

#include <cstring>

#include "tls/cipher_suite_lists.h"
#include "tls/record_protection.h"
#include "tls/tls_names.h"

namespace tavrel {

const char kDefaultTLS12SupportedGroups[] = "ecdhe_secp256r1,ecdhe_secp384r1,ecdhe_secp521r1";
const char kDefaultTLS13SupportedGroups[] =
    "ecdhe_x25519,ecdhe_x448,ecdhe_secp256r1,ecdhe_secp384r1,ecdhe_secp521r1,ffdhe_2048,"
    "ffdhe_3072,ffdhe_4096,ffdhe_6144,ffdhe_8192,x25519_mlkem_768,secp256r1_mlkem_768,"
    "secp384r1_mlkem_1024,mlkem_512,mlkem_768,mlkem_1024";
const char kDefaultTLS13KeyShareGroups[] =
    "ecdhe_x25519,ecdhe_secp256r1,ecdhe_secp384r1,ffdhe_2048,ffdhe_3072";
const char kDefaultTLS12SignatureAlgorithms[] =
    "sha512-ecdsa,sha512-rsa,sha512-dsa,sha384-ecdsa,sha384-rsa,sha384-dsa,sha256-ecdsa,"
    "sha256-rsa,sha256-dsa,sha224-ecdsa,sha224-rsa,sha224-dsa,sha1-ecdsa,sha1-rsa,sha1-dsa";
const char kDefaultTLS13SignatureAlgorithms[] =
    "rsa_pss_sha256,rsa_pss_sha384,rsa_pss_sha512,rsa_pkcs1_sha256,rsa_pkcs1_sha384,"
    "rsa_pkcs1_sha512,ecdsa_secp256r1_sha256,ecdsa_secp384r1_sha384,ecdsa_secp521r1_sha512,"
    "ed25519,ed448";
const char kDefaultSSLExcludedCACerts[] =
    "6d99fb265eb1c5b3744765fcbc648f3cd8e1bffafdc4c2f99b9d47cf7ff1c24f";

namespace {

struct GroupRow {
  int32_t code;
  const char* name;
  int32_t bits;
};

constexpr GroupRow kGroups[] = {
    {256, "ffdhe_2048", 2048},
    {257, "ffdhe_3072", 3072},
    {258, "ffdhe_4096", 4096},
    {259, "ffdhe_6144", 6144},
    {260, "ffdhe_8192", 8192},
    {21, "ecdhe_secp224r1", -1},
    {23, "ecdhe_secp256r1", 256},
    {24, "ecdhe_secp384r1", 384},
    {25, "ecdhe_secp521r1", 521},
    {29, "ecdhe_x25519", -1},
    {30, "ecdhe_x448", -1},
    {512, "mlkem_512", -1},
    {513, "mlkem_768", -1},
    {514, "mlkem_1024", -1},
    {4588, "x25519_mlkem_768", -1},
    {4587, "secp256r1_mlkem_768", -1},
    {4589, "secp384r1_mlkem_1024", -1},
};

struct SchemeRow {
  int32_t code;
  const char* name;
  const char* hash;
};

constexpr SchemeRow kSchemes[] = {
    {0x0401, "rsa_pkcs1_sha256", "SHA256"},
    {0x0501, "rsa_pkcs1_sha384", "SHA384"},
    {0x0601, "rsa_pkcs1_sha512", "SHA512"},
    {0x0403, "ecdsa_secp256r1_sha256", "SHA256"},
    {0x0503, "ecdsa_secp384r1_sha384", "SHA384"},
    {0x0603, "ecdsa_secp521r1_sha512", "SHA512"},
    {0x0804, "rsa_pss_sha256", "SHA256"},
    {0x0805, "rsa_pss_sha384", "SHA384"},
    {0x0806, "rsa_pss_sha512", "SHA512"},
    {0x0807, "ed25519", ""},
    {0x0808, "ed448", ""},
};

constexpr const char* kHashNames[] = {"none",   "md5",    "sha1",  "sha224",
                                      "sha256", "sha384", "sha512"};
constexpr const char* kSignatureNames[] = {"anonymous", "rsa", "dsa", "ecdsa"};

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

int32_t IndexIn(const char* const* names, int32_t count, const char* text) {
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(names[i], text) == 0) return i;
  }
  return -1;
}

// Whether piece is one whole comma-separated name of list.
bool IsWholeNameIn(const char* piece, const char* list) {
  StringList names;
  SplitTrimmed(list, ',', names);
  return names.Find(piece) >= 0;
}

int ValidateAgainst(const char* text, const char* defaults, TextString& stored) {
  if (!text || !*text) return stored.Clear();
  StringList pieces;
  if (int rc = SplitTrimmed(text, ',', pieces)) return rc;
  for (int32_t i = 0; i < pieces.Count(); ++i) {
    if (!IsWholeNameIn(pieces.Item(i), defaults)) return -1;
  }
  return stored.AssignCStr(text);
}

// The hash and signature parts of a "hash-signature" piece, lower-cased and trimmed; false
// when the piece has not exactly two parts.
bool SplitPair(const char* piece, TextString& hash, TextString& signature) {
  StringList parts;
  if (SplitTrimmed(piece, '-', parts) || parts.Count() != 2) return false;
  if (hash.AssignCStr(parts.Item(0)) || signature.AssignCStr(parts.Item(1))) return false;
  hash.ToLower();
  signature.ToLower();
  return true;
}

bool IsHexLetter(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

int32_t NamedGroupFromName(const char* name) {
  if (!name) return -1;
  for (const GroupRow& row : kGroups) {
    if (row.code != 21 && EqualNoCase(row.name, name)) return row.code;
  }
  return -1;
}

void NamedGroupName(int32_t code, TextString& out) {
  for (const GroupRow& row : kGroups) {
    if (row.code == code) {
      out.AssignCStr(row.name);
      return;
    }
  }
  out.AssignCStr("Unknown group name for id: ");
  out.AppendInt(code);
}

int32_t NamedGroupKeyBits(int32_t code) {
  for (const GroupRow& row : kGroups) {
    if (row.code == code) return row.bits;
  }
  return -1;
}

int32_t SignatureSchemeFromName(const char* name) {
  if (!name) return -1;
  for (const SchemeRow& row : kSchemes) {
    if (EqualNoCase(row.name, name)) return row.code;
  }
  return -1;
}

const char* SignatureSchemeName(int32_t code) {
  for (const SchemeRow& row : kSchemes) {
    if (row.code == code) return row.name;
  }
  return "";
}

const char* SignatureSchemeHashName(int32_t code) {
  for (const SchemeRow& row : kSchemes) {
    if (row.code == code) return row.hash;
  }
  switch (code) {
    case 0x0201:
    case 0x0203:
      return "SHA1";
    case 0x0809:
      return "SHA256";
    case 0x080A:
      return "SHA384";
    case 0x080B:
      return "SHA512";
    default:
      return nullptr;
  }
}

const char* TLS12HashName(int32_t hash) {
  static constexpr const char* kNames[] = {"",       "MD5",    "SHA1",  "SHA224",
                                           "SHA256", "SHA384", "SHA512"};
  return hash >= 1 && hash <= 6 ? kNames[hash] : "";
}

bool IsTLS13RSAPSSScheme(int32_t code, uint16_t version) {
  return version == kVersionTLS13 && code >= 0x0804 && code <= 0x0806;
}

int SplitTrimmed(const char* text, char separator, StringList& out) {
  if (!text) return 0;
  const char* p = text;
  for (;;) {
    const char* end = p;
    while (*end && *end != separator) ++end;
    const char* first = p;
    const char* last = end;
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
    if (last > first) {
      if (int rc = out.Append(first, static_cast<int32_t>(last - first))) return rc;
    }
    if (!*end) return 0;
    p = end + 1;
  }
}

int ValidateSupportedGroups(const char* text, bool tls13, TextString& stored) {
  return ValidateAgainst(text, tls13 ? kDefaultTLS13SupportedGroups : kDefaultTLS12SupportedGroups,
                         stored);
}

int ValidateSignatureSchemes(const char* text, TextString& stored) {
  return ValidateAgainst(text, kDefaultTLS13SignatureAlgorithms, stored);
}

int ParseTLS12SignatureAlgorithms(const char* text, TextString& stored, TextString& message) {
  if (!text || !*text) return stored.Clear();
  StringList pieces;
  if (int rc = SplitTrimmed(text, ',', pieces)) return rc;
  for (int32_t i = 0; i < pieces.Count(); ++i) {
    TextString hash, signature;
    bool good = SplitPair(pieces.Item(i), hash, signature);
    if (good) {
      good = IndexIn(kHashNames, 7, hash.CStr()) >= 0 ||
             (hash.EqualsNoCase("all") && signature.EqualsNoCase("anonymous")) ||
             IndexIn(kSignatureNames + 1, 3, signature.CStr()) >= 0 ||
             signature.EqualsNoCase("all");
    }
    if (!good) {
      message.AssignCStr("Invalid TLS12SignatureAlgorithms value '");
      message.AppendCStr(pieces.Item(i));
      message.AppendCStr("'.");
      return kResultInvalidSetting;
    }
  }
  return stored.AssignCStr(text);
}

int EncodeTLS12SignatureAlgorithms(const char* text, ByteString& out) {
  int rc = out.Clear();
  StringList pieces;
  if (!rc) rc = SplitTrimmed(text, ',', pieces);
  for (int32_t i = 0; !rc && i < pieces.Count(); ++i) {
    TextString hash, signature;
    if (!SplitPair(pieces.Item(i), hash, signature)) continue;
    int32_t h = IndexIn(kHashNames, 7, hash.CStr());
    int32_t s = IndexIn(kSignatureNames, 4, signature.CStr());
    if (hash.EqualsNoCase("all")) h = 255;
    if (signature.EqualsNoCase("all")) s = 255;
    if (h < 0 || s < 0) continue;
    rc = out.AppendByte(static_cast<uint8_t>(h));
    if (!rc) rc = out.AppendByte(static_cast<uint8_t>(s));
  }
  return rc;
}

bool IsTLS12SignatureAllowed(const char* text, const char* hashName, const char* signatureName) {
  StringList pieces;
  if (SplitTrimmed(text, ',', pieces)) return false;
  TextString askedHash(hashName ? hashName : ""),
      askedSignature(signatureName ? signatureName : "");
  askedHash.ToLower();
  askedSignature.ToLower();
  // Hash and signature must be allowed by one and the same piece.
  for (int32_t i = 0; i < pieces.Count(); ++i) {
    TextString hash, signature;
    if (!SplitPair(pieces.Item(i), hash, signature)) continue;
    const bool hashFound = hash.EqualsNoCase("all") ||
                           (IndexIn(kHashNames, 7, hash.CStr()) >= 0 && hash.Equals(askedHash));
    const bool signatureFound =
        signature.EqualsNoCase("all") ||
        (IndexIn(kSignatureNames, 4, signature.CStr()) >= 0 && signature.Equals(askedSignature));
    if (hashFound && signatureFound) return true;
  }
  return false;
}

int FilterFIPSCipherSuites(const char* text, TextString& answer) {
  int rc = answer.Clear();
  const CipherSuiteList list = DefaultCipherSuiteList();
  if (!text || !*text || std::strchr(text, '*')) {
    for (int32_t i = 0; !rc && i < list.count; ++i) {
      if (i) rc = answer.AppendCStr(";");
      if (!rc) rc = answer.AppendCStr(list.rows[i]->name);
    }
    return rc;
  }
  StringList pieces;
  if (!rc) rc = SplitTrimmed(text, ';', pieces);
  for (int32_t p = 0; !rc && p < pieces.Count(); ++p) {
    for (int32_t i = 0; !rc && i < list.count; ++i) {
      if (!EqualNoCase(list.rows[i]->name, pieces.Item(p))) continue;
      if (!answer.IsEmpty()) rc = answer.AppendCStr(";");
      if (!rc) rc = answer.AppendCStr(list.rows[i]->name);
    }
  }
  return rc;
}

int ValidateEnabledCipherSuites(const char* text, TextString& message) {
  if (!text || !*text || EqualNoCase(text, "*")) return 0;
  StringList pieces;
  if (int rc = SplitTrimmed(text, ';', pieces)) return rc;
  for (int32_t i = 0; i < pieces.Count(); ++i) {
    if (FindCipherSuiteByName(pieces.Item(i))) continue;
    message.AssignCStr("Invalid SSLEnabledCipherSuites Value: ");
    message.AppendCStr(pieces.Item(i));
    message.AppendCStr(".");
    return kResultInvalidSetting;
  }
  return 0;
}

bool ListHasECCSuite(const uint16_t* codes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (IsEccCipherSuite(codes[i])) return true;
  }
  return false;
}

int RefuseSSL2And3(bool ownEngine, bool tlsOn, int32_t mask, TextString& message) {
  if (!ownEngine || !tlsOn) return 0;
  const bool ssl3 = (mask & kProtocolMaskSSL3) == kProtocolMaskSSL3;
  const bool ssl2 = (mask & kProtocolMaskSSL2) == kProtocolMaskSSL2;
  if (ssl3 && ssl2) {
    message.AssignCStr("Unsupported SSL protocols enabled: SSL 3.0, SSL 2.0");
  } else if (ssl3) {
    message.AssignCStr("Unsupported SSL protocol enabled: SSL 3.0");
  } else if (ssl2) {
    message.AssignCStr("Unsupported SSL protocol enabled: SSL 2.0");
  } else {
    return 0;
  }
  return kResultTLSUnsupported;
}

void DescribeEnabledProtocols(int32_t mask, TextString& out) {
  struct Group {
    uint32_t bits;
    const char* name;
  };
  static constexpr Group kGroupsInOrder[] = {
      {0x3000, "TLS1.3 "}, {0x0C00, "TLS1.2 "}, {0x0300, "TLS1.1 "},   {0x00C0, "TLS1.0 "},
      {0x0030, "SSL3.0 "}, {0x000C, "SSL2.0 "}, {0xC0000000u, "UNI "}, {0x0003, "PCT1 "},
  };
  out.AssignCStr("Enabling TLS versions: ");
  for (const Group& g : kGroupsInOrder) {
    if (static_cast<uint32_t>(mask) & g.bits) out.AppendCStr(g.name);
  }
}

bool IsHostNameForSNI(const char* host) {
  if (!host) return false;
  bool hexLetters = false, dot = false, colon = false;
  for (const char* p = host; *p; ++p) {
    const char c = *p;
    if (c == '.') {
      dot = true;
    } else if (c == ':') {
      colon = true;
    } else if (IsHexLetter(c)) {
      hexLetters = true;
    } else if (c < '0' || c > '9') {
      return true;
    }
  }
  if (hexLetters) return !colon || dot;
  if (!dot) return false;
  return colon;
}

}  // namespace tavrel
