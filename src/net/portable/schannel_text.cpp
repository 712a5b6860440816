#include "net/portable/schannel_text.h"

#include <cstring>

#include "core/text/format_string.h"
#include "tls/cipher_suite_registry.h"
#include "tls/tls_names.h"

namespace tavrel {

namespace {

constexpr int kRecordHeader = 5;
constexpr uint8_t kHandshakeContent = 22;
constexpr uint8_t kClientHello = 1;
constexpr uint8_t kServerHello = 2;
constexpr uint16_t kExtensionALPN = 16;
constexpr uint16_t kExtensionSupportedVersions = 43;

uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// A bounded cursor over untrusted bytes: every take checks what is left.
struct Cursor {
  const uint8_t* p;
  int32_t left;
  bool Take(int32_t n, const uint8_t*& out) {
    if (n < 0 || n > left) return false;
    out = p;
    p += n;
    left -= n;
    return true;
  }
  bool Skip(int32_t n) {
    const uint8_t* unused = nullptr;
    return Take(n, unused);
  }
  bool U8(uint32_t& v) {
    const uint8_t* q = nullptr;
    if (!Take(1, q)) return false;
    v = q[0];
    return true;
  }
  bool U16(uint32_t& v) {
    const uint8_t* q = nullptr;
    if (!Take(2, q)) return false;
    v = Read16(q);
    return true;
  }
};

// The body of the first handshake message of a well-formed handshake record of this type.
bool FirstHandshakeBody(const uint8_t* data, int32_t length, uint8_t type, Cursor& body) {
  if (PeekHandshakeType(data, length) != type) return false;
  const uint32_t messageLength = ReadUInt24BE(data + kRecordHeader + 1);
  body.p = data + kRecordHeader + 4;
  body.left = static_cast<int32_t>(messageLength);
  return true;
}

struct CalgName {
  const char* name;
  uint32_t id;
};

constexpr CalgName kCalgNames[] = {
    {"CALG_3DES", 0x6603},
    {"CALG_3DES_112", 0x6609},
    {"CALG_AES", 0x6611},
    {"CALG_AES_128", 0x660E},
    {"CALG_AES_192", 0x660F},
    {"CALG_AES_256", 0x6610},
    {"CALG_AGREEDKEY_ANY", 0xAA03},
    {"CALG_CYLINK_MEK", 0x660C},
    {"CALG_DES", 0x6601},
    {"CALG_DESX", 0x6604},
    {"CALG_DH_EPHEM", 0xAA02},
    {"CALG_DH_SF", 0xAA01},
    {"CALG_DSS_SIGN", 0x2200},
    {"CALG_ECDH", 0xAA05},
    {"CALG_ECDH_EPHEM", 0xAE06},
    {"CALG_ECDSA", 0x2203},
    {"CALG_ECMQV", 0xA001},
    {"CALG_HASH_REPLACE_OWF", 0x800B},
    {"CALG_HUGHES_MD5", 0xA003},
    {"CALG_HMAC", 0x8009},
    {"CALG_KEA_KEYX", 0xAA04},
    {"CALG_MAC", 0x8005},
    {"CALG_MD2", 0x8001},
    {"CALG_MD4", 0x8002},
    {"CALG_MD5", 0x8003},
    {"CALG_NO_SIGN", 0x2000},
    {"CALG_OID_INFO_CNG_ONLY", 0xFFFFFFFF},
    {"CALG_OID_INFO_PARAMETERS", 0xFFFFFFFE},
    {"CALG_PCT1_MASTER", 0x4C04},
    {"CALG_RC2", 0x6602},
    {"CALG_RC4", 0x6801},
    {"CALG_RC5", 0x660D},
    {"CALG_RSA_KEYX", 0xA400},
    {"CALG_RSA_SIGN", 0x2400},
    {"CALG_SCHANNEL_ENC_KEY", 0x4C07},
    {"CALG_SCHANNEL_MAC_KEY", 0x4C03},
    {"CALG_SCHANNEL_MASTER_HASH", 0x4C02},
    {"CALG_SEAL", 0x6802},
    {"CALG_SHA", 0x8004},
    {"CALG_SHA1", 0x8004},
    {"CALG_SHA_256", 0x800C},
    {"CALG_SHA_384", 0x800D},
    {"CALG_SHA_512", 0x800E},
    {"CALG_SKIPJACK", 0x660A},
    {"CALG_SSL2_MASTER", 0x4C05},
    {"CALG_SSL3_MASTER", 0x4C01},
    {"CALG_SSL3_SHAMD5", 0x8008},
    {"CALG_TEK", 0x660B},
    {"CALG_TLS1_MASTER", 0x4C06},
    {"CALG_TLS1PRF", 0x800A},
};

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(const char* a, int32_t n, const char* b) {
  for (int32_t i = 0; i < n; ++i) {
    if (!b[i] || Lower(a[i]) != Lower(b[i])) return false;
  }
  return b[n] == 0;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool LookUp(const char* name, int32_t n, uint32_t& id) {
  for (const CalgName& row : kCalgNames) {
    if (SameNoCase(name, n, row.name)) {
      id = row.id;
      return true;
    }
  }
  return false;
}

// Calls each(item, length) for the trimmed non-empty items of a ";"-list.
template <class F>
void ForEachItem(const char* text, F each) {
  const char* p = text ? text : "";
  while (*p) {
    const char* end = std::strchr(p, ';');
    const char* stop = end ? end : p + std::strlen(p);
    const char* a = p;
    const char* b = stop;
    while (a < b && IsBlank(*a)) ++a;
    while (b > a && IsBlank(b[-1])) --b;
    if (b > a && !each(a, static_cast<int32_t>(b - a))) return;
    if (!end) break;
    p = end + 1;
  }
}

}  // namespace

uint32_t ReadUInt24BE(const uint8_t* data) {
  return static_cast<uint32_t>(data[0]) << 16 | static_cast<uint32_t>(data[1]) << 8 | data[2];
}

int PeekHandshakeType(const uint8_t* data, int32_t length) {
  if (!data || length < kRecordHeader + 1 || data[0] != kHandshakeContent) return -1;
  const int32_t recordLength = Read16(data + 3);
  if (recordLength > length - kRecordHeader) return -1;
  const uint8_t* p = data + kRecordHeader;
  int32_t left = recordLength;
  if (left < 4) return -1;
  while (left > 0) {
    if (left < 4) return -1;
    const uint32_t n = ReadUInt24BE(p + 1);
    if (n > static_cast<uint32_t>(left - 4)) return -1;
    p += 4 + n;
    left -= static_cast<int32_t>(4 + n);
  }
  return data[kRecordHeader];
}

bool DescribeServerHello(const uint8_t* data, int32_t length, TextString& version,
                         TextString& suite, TextString& alpn, uint32_t& recordLength) {
  version.Clear();
  suite.Clear();
  alpn.Clear();
  recordLength = 0;
  Cursor c{};
  if (!FirstHandshakeBody(data, length, kServerHello, c)) return false;
  uint32_t legacyVersion = 0, sessionLength = 0, suiteId = 0, compression = 0;
  if (!c.U16(legacyVersion) || !c.Skip(32) || !c.U8(sessionLength) ||
      !c.Skip(static_cast<int32_t>(sessionLength)) || !c.U16(suiteId) || !c.U8(compression))
    return false;
  uint32_t chosenVersion = legacyVersion;
  TextString protocol;
  uint32_t extensionsLength = 0;
  if (c.left > 0) {
    const uint8_t* block = nullptr;
    if (!c.U16(extensionsLength) || !c.Take(static_cast<int32_t>(extensionsLength), block))
      return false;
    Cursor e{block, static_cast<int32_t>(extensionsLength)};
    while (e.left > 0) {
      uint32_t type = 0, size = 0;
      const uint8_t* body = nullptr;
      if (!e.U16(type) || !e.U16(size) || !e.Take(static_cast<int32_t>(size), body)) return false;
      Cursor x{body, static_cast<int32_t>(size)};
      if (type == kExtensionSupportedVersions) {
        if (!x.U16(chosenVersion)) return false;
      } else if (type == kExtensionALPN) {
        uint32_t listLength = 0, nameLength = 0;
        const uint8_t* name = nullptr;
        if (!x.U16(listLength) || !x.U8(nameLength) ||
            !x.Take(static_cast<int32_t>(nameLength), name))
          return false;
        protocol.Assign(name, static_cast<int32_t>(nameLength));
      }
    }
  }
  if (version.AssignCStr(TLSVersionName(static_cast<uint16_t>(chosenVersion)))) return false;
  if (TlsCipherSuiteName(suiteId, suite)) return false;
  alpn.AssignString(protocol);
  recordLength = Read16(data + 3);
  return true;
}

bool DescribeClientHelloSuites(const uint8_t* data, int32_t length, TextString& out) {
  out.Clear();
  Cursor c{};
  if (!FirstHandshakeBody(data, length, kClientHello, c)) return false;
  uint32_t legacyVersion = 0, sessionLength = 0, suitesLength = 0;
  const uint8_t* suites = nullptr;
  if (!c.U16(legacyVersion) || !c.Skip(32) || !c.U8(sessionLength) ||
      !c.Skip(static_cast<int32_t>(sessionLength)) || !c.U16(suitesLength) || (suitesLength & 1) ||
      !c.Take(static_cast<int32_t>(suitesLength), suites))
    return false;
  const int32_t count = static_cast<int32_t>(suitesLength / 2);
  uint16_t ids[512];
  const int32_t used = count < 512 ? count : 512;
  for (int32_t i = 0; i < used; ++i) ids[i] = Read16(suites + 2 * i);
  return FormatCipherSuiteList(ids, used, out) == 0;
}

int ReadPeerCertificateNames(const uint8_t* data, int32_t length, ByteString& certificate) {
  constexpr int kNotFound = 281;
  constexpr uint8_t kCertificateMessage = 11;
  certificate.Clear();
  // The handshake bytes of the complete records, in order.
  ByteString handshake;
  Cursor records{data, data ? length : 0};
  while (records.left >= kRecordHeader) {
    const uint8_t* header = nullptr;
    records.Take(kRecordHeader, header);
    const uint8_t* body = nullptr;
    if (!records.Take(Read16(header + 3), body)) break;
    if (header[0] == kHandshakeContent && handshake.Append(body, Read16(header + 3)))
      return kNotFound;
  }
  Cursor m{reinterpret_cast<const uint8_t*>(handshake.CStr()), handshake.Length()};
  while (m.left >= 4) {
    const uint8_t* head = nullptr;
    m.Take(4, head);
    const uint32_t size = ReadUInt24BE(head + 1);
    const uint8_t* body = nullptr;
    if (!m.Take(static_cast<int32_t>(size), body)) return kNotFound;
    if (head[0] != kCertificateMessage) continue;
    Cursor c{body, static_cast<int32_t>(size)};
    const uint8_t* listHead = nullptr;
    const uint8_t* entryHead = nullptr;
    const uint8_t* der = nullptr;
    if (!c.Take(3, listHead) || ReadUInt24BE(listHead) > static_cast<uint32_t>(c.left) ||
        !c.Take(3, entryHead) || !c.Take(static_cast<int32_t>(ReadUInt24BE(entryHead)), der) ||
        ReadUInt24BE(entryHead) == 0)
      return kNotFound;
    return certificate.Assign(der, static_cast<int32_t>(ReadUInt24BE(entryHead))) ? kNotFound : 0;
  }
  return kNotFound;
}

bool CalgNameToId(const char* name, uint32_t& id) {
  if (!name) return false;
  return LookUp(name, static_cast<int32_t>(std::strlen(name)), id);
}

int32_t SChannelCipherAlgorithms(const char* text, uint32_t (&ids)[kMaxSChannelAlgorithms]) {
  int32_t count = 0;
  ForEachItem(text, [&](const char* item, int32_t n) {
    uint32_t id = 0;
    if (LookUp(item, n, id)) ids[count++] = id;
    return count < kMaxSChannelAlgorithms;
  });
  return count;
}

bool PlatformCipherListIsValid(const char* text, TextString& firstUnknown) {
  firstUnknown.Clear();
  if (!text || !*text || std::strcmp(text, "*") == 0) return true;
  bool valid = true;
  ForEachItem(text, [&](const char* item, int32_t n) {
    uint32_t id = 0;
    if (LookUp(item, n, id)) return true;
    firstUnknown.Assign(item, n);
    valid = false;
    return false;
  });
  return valid;
}

int BuildALPNBuffer(const char* protocols, ByteString& out) {
  out.Clear();
  ByteString names;
  const char* p = protocols ? protocols : "";
  while (*p) {
    const char* end = std::strchr(p, ',');
    const int32_t n = static_cast<int32_t>(end ? end - p : static_cast<int32_t>(std::strlen(p)));
    if (n >= 1 && n <= 255) {
      if (int rc = names.AppendByte(static_cast<uint8_t>(n))) return rc;
      if (int rc = names.Append(p, n)) return rc;
    }
    if (!end) break;
    p = end + 1;
  }
  if (names.IsEmpty()) return 0;
  const uint32_t total = 10 + static_cast<uint32_t>(names.Length());
  uint8_t head[10];
  const uint32_t lists = total - 4;
  std::memcpy(head, &lists, 4);  // the system's own byte order
  const uint32_t kind = 2;       // the ALPN extension
  std::memcpy(head + 4, &kind, 4);
  const uint16_t listSize = static_cast<uint16_t>(total - 10);
  std::memcpy(head + 8, &listSize, 2);
  if (int rc = out.Append(head, 10)) return rc;
  return out.AppendString(names);
}

void BuildSChannelCredentials(const SChannelCredentialInput& in, SChannelCredentialRecords& out) {
  out = SChannelCredentialRecords();
  out.certificate = in.certificateContext;
  const uint32_t flags = (in.useDefaultCredentials ? 0x40u : 0x10u) | (in.outbound ? 0x08u : 0u);
  const uint32_t count = in.certificateContext ? 1 : 0;
  const void* const* credentials = count ? &out.certificate : nullptr;
  if ((in.protocols & 0x3000) == 0x3000) {
    out.useVersion5 = true;
    out.parameters.disabledProtocols = ~in.protocols & 0x3FFC;
    out.v5.credentialCount = count;
    out.v5.credentials = credentials;
    out.v5.flags = flags;
    out.v5.tlsParameterCount = 1;
    out.v5.tlsParameters = &out.parameters;
    return;
  }
  out.v4.credentialCount = count;
  out.v4.credentials = credentials;
  out.v4.enabledProtocols = in.protocols;
  const int32_t algorithms = SChannelCipherAlgorithms(in.cipherList, out.algorithms);
  out.v4.supportedAlgorithmCount = static_cast<uint32_t>(algorithms);
  out.v4.supportedAlgorithms = algorithms ? out.algorithms : nullptr;
  out.v4.minimumCipherStrength = in.minimumStrength;
  out.v4.flags = flags;
}

const char* SChannelProtocolName(uint32_t protocol, TextString& scratch) {
  if (protocol & 0xC0) return "TLS1";
  if (protocol & 0x300) return "TLS1.1";
  if (protocol & 0xC00) return "TLS1.2";
  if (protocol & 0x3000) return "TLS1.3";
  if (protocol & 0x3) return "PCT1";
  if (protocol & 0xC) return "SSL2";
  if (protocol & 0x30) return "SSL3";
  FormatString(scratch, "0x%x", protocol);
  return scratch.CStr();
}

const char* SChannelCipherName(uint32_t algorithm, TextString& scratch) {
  switch (algorithm) {
    case 0x6601:
    case 0x660C:
      return "DES";
    case 0x6602:
      return "RC2";
    case 0x6603:
      return "Triple DES";
    case 0x660A:
      return "Skipjack";
    case 0x660E:
    case 0x660F:
    case 0x6610:
    case 0x6611:
      return "AES";
    case 0x6801:
      return "RC4";
    default:
      FormatString(scratch, "0x%x", algorithm);
      return scratch.CStr();
  }
}

const char* SChannelExchangeName(uint32_t algorithm, TextString& scratch) {
  switch (algorithm) {
    case 0x2400:
    case 0xA400:
      return "RSA";
    case 0xAA02:
      return "DH Ephemeral";
    case 0xAA04:
      return "KEA";
    case 0xAE06:
      return "ECDH Ephemeral RSA";
    default:
      FormatString(scratch, "0x%x", algorithm);
      return scratch.CStr();
  }
}

int DescribeSChannelConnection(const plat::SecConnectionInfo& info, TextString& out) {
  TextString a, b, c;
  int rc = FormatString(out, "Negotiated SSL parameters: Protocol: %s Cipher: %s",
                        SChannelProtocolName(info.protocol, a), SChannelCipherName(info.cipher, b));
  if (!rc) rc = AppendFormat(out, " Cipher strength: %d ", static_cast<int>(info.cipherStrength));
  struct HashRow {
    uint32_t id;
    const char* text;
    uint32_t bits;
  };
  static constexpr HashRow kHashes[] = {{0x8003, "Hash: MD5 ", 128},
                                        {0x8004, "Hash: SHA ", 160},
                                        {0x800C, "Hash: SHA256 ", 256},
                                        {0x800D, "Hash: SHA384 ", 384},
                                        {0x800E, "Hash: SHA512 ", 512}};
  uint32_t strength = info.hashStrength;
  bool named = false;
  for (const HashRow& row : kHashes) {
    if (row.id != info.hash) continue;
    if (!rc) rc = out.AppendCStr(row.text);
    if (strength == 0) strength = row.bits;
    named = true;
  }
  if (!named && !rc) rc = AppendFormat(out, "Hash: 0x%x ", info.hash);
  if (!rc) rc = AppendFormat(out, "Hash strength: %d ", static_cast<int>(strength));
  if (!rc) rc = AppendFormat(out, "Key exchange: %s", SChannelExchangeName(info.exchange, c));
  if (!rc)
    rc = AppendFormat(out, " Key exchange strength: %d ", static_cast<int>(info.exchangeStrength));
  return rc;
}

}  // namespace tavrel
