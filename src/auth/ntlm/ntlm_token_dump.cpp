#include "auth/ntlm/ntlm_token_dump.h"

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "core/codec/utf_convert.h"
#include "core/text/format_string.h"
#include "pki/asn1/der_buffer.h"
#include "pki/asn1/der_tlv.h"

namespace tavrel {

namespace {

constexpr char kMask[] = "******";
constexpr char kSpnegoOid[] = "1.3.6.1.5.5.2";
constexpr char kKerberosOid[] = "1.2.840.113554.1.2.2";

// The token with bounds-checked little-endian access.
struct TokenView {
  const uint8_t* p;
  int32_t n;
  bool Fits(int32_t offset, int32_t width) const {
    return offset >= 0 && width >= 0 && offset <= n && width <= n - offset;
  }
  uint32_t Le(int32_t offset, int32_t width) const {
    uint32_t v = 0;
    for (int32_t i = width - 1; i >= 0; --i) v = (v << 8) | p[offset + i];
    return v;
  }
};

// A security buffer: the smaller of length and maximum length at its offset.
struct Field {
  bool present = false;  // the descriptor itself lies inside the token
  uint32_t offset = 0;
  uint32_t length = 0;
  const uint8_t* data = nullptr;  // null when the bytes lie past the end
};

Field ReadField(const TokenView& t, int32_t at) {
  Field f;
  if (!t.Fits(at, 8)) return f;
  f.present = true;
  const uint32_t length = t.Le(at, 2);
  const uint32_t maxLength = t.Le(at + 2, 2);
  f.length = length < maxLength ? length : maxLength;
  f.offset = t.Le(at + 4, 4);
  if (f.length && f.offset <= static_cast<uint32_t>(t.n) &&
      f.length <= static_cast<uint32_t>(t.n) - f.offset) {
    f.data = t.p + f.offset;
  }
  return f;
}

// Control bytes would let a peer's token forge lines of the trace; they show as '.'.
int AppendPrintable(ByteString& out, const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    const int result = out.AppendByte(c < 0x20 || c == 0x7F ? '.' : c);
    if (result) return result;
  }
  return 0;
}

int AppendText(ByteString& out, const uint8_t* data, int32_t length, bool utf16) {
  if (!utf16) return AppendPrintable(out, reinterpret_cast<const char*>(data), length);
  ByteString text;
  const int result =
      text.AssignFromWideN(reinterpret_cast<const char16_t*>(data), length / 2, plat::GetACP());
  if (result) return AppendPrintable(out, "?", 1);
  return AppendPrintable(out, text.CStr(), text.Length());
}

void TextLine(ByteString& out, const char* label, const Field& f, bool utf16) {
  if (!f.data) return;
  AppendFormat(out, "\t%s: ", label);
  if (utf16) {
    // The UTF-16 bytes go through an aligned copy of their own.
    ByteString copy(f.data, static_cast<int32_t>(f.length));
    AppendText(out, copy.Bytes(), copy.Length(), true);
  } else {
    AppendText(out, f.data, static_cast<int32_t>(f.length), false);
  }
  out.AppendCStr("\r\n");
}

void HexLine(ByteString& out, const char* label, const Field& f, bool masked) {
  if (!f.data) return;
  AppendFormat(out, "\t%s: ", label);
  if (masked) {
    out.AppendCStr(kMask);
  } else {
    HexEncode(out, f.data, static_cast<int32_t>(f.length));
  }
  out.AppendCStr("\r\n");
}

void VersionLine(ByteString& out, const TokenView& t, int32_t at) {
  if (!t.Fits(at, 8)) return;
  AppendFormat(out, "\tOS Version: Version %d.%d (Build %d); NTLM Current Revision %d\r\n", t.p[at],
               t.p[at + 1], static_cast<int>(t.Le(at + 2, 2)), t.p[at + 7]);
}

// Where the payload begins: the smallest offset of the fields that carry data, else the end.
uint32_t PayloadStart(const TokenView& t, const Field* fields, int count) {
  uint32_t start = static_cast<uint32_t>(t.n);
  for (int i = 0; i < count; ++i) {
    if (fields[i].present && fields[i].length && fields[i].offset < start) {
      start = fields[i].offset;
    }
  }
  return start;
}

void DumpNegotiate(ByteString& out, const TokenView& t) {
  out.AppendCStr("\tNTLM Message Type: Negotiate\r\n");
  if (t.Fits(12, 4)) AppendFormat(out, "\tFlags: 0x%x\r\n", t.Le(12, 4));
  if (t.n <= 16) return;
  const Field fields[2] = {ReadField(t, 16), ReadField(t, 24)};
  if (PayloadStart(t, fields, 2) >= 40) VersionLine(out, t, 32);
  TextLine(out, "Supplied Domain", fields[0], false);
  TextLine(out, "Supplied Workstation", fields[1], false);
}

const char* PairName(uint32_t id) {
  switch (id) {
    case 1:
      return "1 (Server name)";
    case 2:
      return "2 (Domain name)";
    case 3:
      return "3 (DNS server name)";
    case 4:
      return "4 (DNS domain name)";
    case 7:
      return "7 (Timestamp)";
    default:
      return nullptr;
  }
}

void DumpTargetInfo(ByteString& out, const Field& f) {
  if (!f.data) return;
  out.AppendCStr("\tTarget Information: ");
  const TokenView info{f.data, static_cast<int32_t>(f.length)};
  int32_t at = 0;
  while (info.Fits(at, 4)) {
    const uint32_t id = info.Le(at, 2);
    const int32_t length = static_cast<int32_t>(info.Le(at + 2, 2));
    at += 4;
    if (id == 0 || !info.Fits(at, length)) break;
    const char* name = PairName(id);
    out.AppendCStr("Type: ");
    if (name) {
      out.AppendCStr(name);
    } else {
      AppendFormat(out, "%u", id);
    }
    out.AppendCStr(", Data: ");
    // The name pairs (1 to 5) are UTF-16 texts; the others are shown in hexadecimal.
    if (id >= 1 && id <= 5) {
      ByteString copy(info.p + at, length);
      AppendText(out, copy.Bytes(), copy.Length(), true);
    } else {
      HexEncode(out, info.p + at, length);
    }
    out.AppendCStr("\t");
    at += length;
  }
  out.AppendCStr("\r\n");
}

void DumpChallenge(ByteString& out, const TokenView& t) {
  out.AppendCStr("\tNTLM Message Type: Challenge\r\n");
  if (!t.Fits(20, 4)) return;
  const uint32_t flags = t.Le(20, 4);
  AppendFormat(out, "\tFlags: 0x%x\r\n", flags);
  TextLine(out, "Target Name", ReadField(t, 12), flags & 1);
  if (t.Fits(24, 8)) {
    out.AppendCStr("\tChallenge: ");
    HexEncode(out, t.p + 24, 8);
    out.AppendCStr("\r\n");
  }
  if ((flags & 0x4000) && t.Fits(32, 8)) {
    out.AppendCStr("\tReserved: ");
    HexEncode(out, t.p + 32, 8);
    out.AppendCStr("\r\n");
  }
  if (flags & 0x00800000) DumpTargetInfo(out, ReadField(t, 40));
  if (flags & 0x02000000) VersionLine(out, t, 48);
}

void DumpAuthenticate(ByteString& out, const TokenView& t, bool masked) {
  out.AppendCStr("\tNTLM Message Type: Authenticate\r\n");
  Field fields[6] = {ReadField(t, 12), ReadField(t, 20), ReadField(t, 28),
                     ReadField(t, 36), ReadField(t, 44), Field()};
  const uint32_t start = PayloadStart(t, fields, 5);
  uint32_t flags = 0;
  if (start >= 60) fields[5] = ReadField(t, 52);
  if (start >= 64 && t.Fits(60, 4)) {
    flags = t.Le(60, 4);
    AppendFormat(out, "\tFlags: 0x%x\r\n", flags);
    if (start >= 72) VersionLine(out, t, 64);
  }
  const bool utf16 = flags & 1;
  TextLine(out, "Domain Name", fields[2], utf16);
  TextLine(out, "User", fields[3], utf16);
  TextLine(out, "Workstation", fields[4], utf16);
  HexLine(out, "LM/LMv2 Response", fields[0], masked);
  HexLine(out, "NTLM/NTLMv2 Response", fields[1], masked);
  HexLine(out, "Session Key", fields[5], masked);
}

void DumpNtlm(ByteString& out, const TokenView& t, bool masked) {
  AppendFormat(out, "Found NTLM token:\r\n\tLength: %d\r\n\tNTLMSSP Signature: NTLMSSP\r\n", t.n);
  if (!t.Fits(8, 4)) return;
  switch (t.Le(8, 4)) {
    case 1:
      DumpNegotiate(out, t);
      break;
    case 2:
      DumpChallenge(out, t);
      break;
    case 3:
      DumpAuthenticate(out, t, masked);
      break;
    default:
      break;
  }
}

// The element at p within remaining bytes: its tag and content; false when malformed.
bool Element(const uint8_t*& p, int32_t& remaining, uint8_t& tag, const uint8_t*& content,
             int32_t& length) {
  const uint8_t* next = ReadDERHeader(p, remaining, tag, length);
  if (!next) return false;
  content = next;
  p = next + length;
  remaining -= length;
  return true;
}

bool OidText(const uint8_t* content, int32_t length, ByteString& text) {
  return DecodeOidContent(content, length, text) == 0;
}

// A GSS-API initial context token: [APPLICATION 0] with the mechanism OID first.
bool GssMechanism(const uint8_t* p, int32_t n, ByteString& oid, const uint8_t*& rest,
                  int32_t& restLength) {
  uint8_t tag = 0;
  const uint8_t* content = nullptr;
  int32_t length = 0;
  int32_t remaining = n;
  if (!Element(p, remaining, tag, content, length) || tag != 0x60) return false;
  const uint8_t* q = content;
  int32_t inner = length;
  const uint8_t* oidContent = nullptr;
  int32_t oidLength = 0;
  if (!Element(q, inner, tag, oidContent, oidLength) || tag != 0x06) return false;
  if (!OidText(oidContent, oidLength, oid)) return false;
  rest = q;
  restLength = inner;
  return true;
}

void DumpMechToken(ByteString& out, const uint8_t* p, int32_t n) {
  AppendFormat(out, "\t\tFound mech token, length is %d. ", n);
  ByteString oid;
  const uint8_t* rest = nullptr;
  int32_t restLength = 0;
  const bool gss = GssMechanism(p, n, oid, rest, restLength);
  if (!gss || !oid.Equals(ByteString(kKerberosOid))) {
    AppendFormat(out, "\t\tUnknown mech token, OID is %s\r\n", gss ? oid.CStr() : "");
    return;
  }
  if (restLength < 2) return;
  const uint32_t id = rest[0] | (rest[1] << 8);
  switch (id) {
    case 1:
      out.AppendCStr("Kerberos KRB_AP_REQ token:\r\n");
      break;
    case 2:
      out.AppendCStr("Kerberos KRB_AP_REP token:\r\n");
      break;
    case 3:
      out.AppendCStr("Kerberos KRB_ERROR token:\r\n");
      break;
    default:
      AppendFormat(out, "Unknown type(%d)\r\n", static_cast<int>(id));
      break;
  }
}

void DumpNegTokenInit(ByteString& out, const uint8_t* p, int32_t n) {
  uint8_t tag = 0;
  const uint8_t* content = nullptr;
  int32_t length = 0;
  if (!Element(p, n, tag, content, length) || tag != 0x30) return;
  const uint8_t* q = content;
  int32_t inner = length;
  while (inner > 0) {
    const uint8_t* field = nullptr;
    int32_t fieldLength = 0;
    if (!Element(q, inner, tag, field, fieldLength)) return;
    const uint8_t* r = field;
    int32_t rest = fieldLength;
    uint8_t innerTag = 0;
    const uint8_t* value = nullptr;
    int32_t valueLength = 0;
    if (!Element(r, rest, innerTag, value, valueLength)) return;
    if (tag == 0xA0 && innerTag == 0x30) {
      out.AppendCStr("\t\tFound mech types: \r\n");
      const uint8_t* s = value;
      int32_t left = valueLength;
      while (left > 0) {
        uint8_t oidTag = 0;
        const uint8_t* oidContent = nullptr;
        int32_t oidLength = 0;
        if (!Element(s, left, oidTag, oidContent, oidLength) || oidTag != 0x06) return;
        ByteString oid;
        if (!OidText(oidContent, oidLength, oid)) return;
        AppendFormat(out, "\t\t\t%s\r\n", oid.CStr());
      }
    } else if (tag == 0xA2 && innerTag == 0x04) {
      DumpMechToken(out, value, valueLength);
    }
  }
}

void DumpGss(ByteString& out, const uint8_t* p, int32_t n) {
  out.AppendCStr("Found GSS-API token:\r\n");
  ByteString oid;
  const uint8_t* rest = nullptr;
  int32_t restLength = 0;
  if (!GssMechanism(p, n, oid, rest, restLength)) return;
  AppendFormat(out, "\tOID: %s\r\n", oid.CStr());
  if (!oid.Equals(ByteString(kSpnegoOid))) {
    out.AppendCStr("Unknown token OID.\r\n");
    return;
  }
  out.AppendCStr("\tFound SPNEGO token. ");
  if (restLength < 1) return;
  switch (rest[0]) {
    case 0xA0: {
      out.AppendCStr("Init token (NegTokenInit):\r\n");
      uint8_t tag = 0;
      const uint8_t* content = nullptr;
      int32_t length = 0;
      if (Element(rest, restLength, tag, content, length)) DumpNegTokenInit(out, content, length);
      break;
    }
    case 0xA1:
      out.AppendCStr("Response token (NegTokenTarg).\r\n");
      break;
    default:
      AppendFormat(out, "Unknown token type (%d).\r\n", rest[0]);
      break;
  }
}

}  // namespace

int NTLMTokenDump(ByteString& out, const uint8_t* token, int32_t length, bool masked) {
  if (!token || length <= 0) return out.AppendCStr("Token is empty.\r\n");
  const TokenView t{token, length};
  if (length >= 7 && ByteString(token, 7).EqualsBytes("NTLMSSP", 7)) {
    DumpNtlm(out, t, masked);
  } else if ((token[0] & 0x60) == 0x60) {
    DumpGss(out, token, length);
  } else {
    out.AppendCStr("Unknown token type.\r\n");
  }
  if (masked) return 0;
  out.AppendCStr("\tRaw Data: ");
  int result = Base64Encode(out, token, length, true, 64, false);
  if (!result) result = out.AppendCStr("\r\n");
  return result;
}

}  // namespace tavrel
