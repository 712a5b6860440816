// The TestGSS* settings: each runs one GSS operation on inputs given as text and answers its
// output as text, so that a host program can check the mechanism against another one.
#include <cstdlib>
#include <cstring>

#include "auth/kerberos/kerberos_session.h"
#include "core/codec/hex.h"
#include "core/text/format_string.h"
#include "platform/text.h"

namespace tavrel {

namespace {

// The value's items, split at "\r\n".
void SplitItems(const char* value, StringList& items) {
  items.Clear();
  const char* p = value ? value : "";
  for (;;) {
    const char* end = std::strstr(p, "\r\n");
    if (!end) {
      items.AppendCStr(p);
      return;
    }
    items.Append(p, static_cast<int32_t>(end - p));
    p = end + 2;
  }
}

const char* Item(const StringList& items, int32_t i) {
  return i < items.Count() ? items.Item(i) : "";
}

int FromHex(const StringList& items, int32_t i, ByteString& out) {
  out.Clear();
  return HexDecode(out, Item(items, i));
}

int32_t Number(const StringList& items, int32_t i) {
  return static_cast<int32_t>(std::strtol(Item(items, i), nullptr, 10));
}

bool Flag(const StringList& items, int32_t i) {
  return plat::lstrcmpiA(Item(items, i), "True") == 0;
}

int AnswerHex(const ByteString& bytes, TextString& answer) {
  answer.Clear();
  return HexEncode(answer, bytes.CStr(), bytes.Length());
}

bool Is(const char* name, const char* setting) {
  return plat::lstrcmpiA(name, setting) == 0;
}

}  // namespace

int KerberosSession::RunGSSTestSetting(const char* name, const char* value, TextString& answer) {
  answer.Clear();
  if (!name) return 1;
  StringList items;
  SplitItems(value, items);
  ByteString a, b, out;
  if (Is(name, "TestGSSParseAPReq")) {
    CheckClockSkew = 0;
    if (int rc = HexDecode(a, value ? value : "")) return rc;
    if (int rc = AcceptAPRequest(a, true, out)) return rc;
    return AnswerHex(out, answer);
  }
  const bool parseReply = Is(name, "TestGSSParseAPRep");
  const bool getMic = Is(name, "TestGSSGetMic"), getMicBlock = Is(name, "TestGSSGetMicBlock");
  const bool verify = Is(name, "TestGSSVerifyMic"), verifyBlock = Is(name, "TestGSSVerifyMicBlock");
  const bool unwrap = Is(name, "TestGSSUNWrap"), unwrapBlock = Is(name, "TestGSSUNWrapBlock");
  const bool wrap = Is(name, "TestGSSWrap"), wrapBlock = Is(name, "TestGSSWrapBlock");
  if (!(parseReply || getMic || getMicBlock || verify || verifyBlock || unwrap || unwrapBlock ||
        wrap || wrapBlock))
    return 1;
  CurrentEncryptionType = Number(items, 0);
  ByteString key;
  if (int rc = FromHex(items, 1, key)) return rc;
  if (parseReply) {
    if (int rc = SessionKey.AssignString(key)) return rc;
    if (int rc = FromHex(items, 2, a)) return rc;
    if (int rc = ParseAPReply(a)) return rc;
    TextString hex;
    HexEncode(hex, GSSKey.CStr(), GSSKey.Length());
    return FormatString(answer, "%d\r\n%s\r\n%d", GSSSubkeyType, hex.CStr(),
                        GSSAcceptorSequenceNumber);
  }
  if (int rc = GSSKey.AssignString(key)) return rc;
  if (getMic || getMicBlock || wrap || wrapBlock) {
    GSSSequenceNumber = Number(items, 2);
    if (getMic || getMicBlock) IsInitiator = 1;
    if (int rc = FromHex(items, 3, a)) return rc;
    const bool final = Flag(items, 4);
    int rc = getMic        ? GSSGetMIC(a, out)
             : getMicBlock ? GSSGetMICBlock(a, final, out)
             : wrap        ? GSSWrap(a, out)
                           : GSSWrapBlock(a, final, out);
    return rc ? rc : AnswerHex(out, answer);
  }
  if (verify || verifyBlock) {
    if (int rc = FromHex(items, 2, a)) return rc;
    if (int rc = FromHex(items, 3, b)) return rc;
    return verify ? GSSVerifyMIC(b, a) : GSSVerifyMICBlock(b, a, Flag(items, 4));
  }
  if (int rc = FromHex(items, 2, a)) return rc;
  int rc = unwrap ? GSSUnwrap(a, out) : GSSUnwrapBlock(a, Flag(items, 3), out);
  return rc ? rc : AnswerHex(out, answer);
}

}  // namespace tavrel
