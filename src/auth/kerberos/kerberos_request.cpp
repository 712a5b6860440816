// The messages the client sends: AS-REQ and TGS-REQ with their padata, and the AP-REQ of the
// PA-TGS-REQ and of the service.
#include <cstring>

#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_der_writer.h"
#include "auth/kerberos/kerberos_messages.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"
#include "core/codec/hex.h"
#include "core/text/format_string.h"
#include "crypto/random_source.h"

namespace tavrel {

namespace {

constexpr int32_t kASRequest = 10;
constexpr int32_t kTGSRequest = 12;
constexpr int32_t kAPRequest = 14;
constexpr int32_t kPATGSRequest = 1;
constexpr int32_t kPAEncTimestamp = 2;
constexpr int32_t kPAPACRequest = 128;
// Forwarded, proxy, enc-tkt-in-skey, renew and validate belong to a TGS-REQ only.
constexpr uint32_t kASOptionMask = 0xD7FFFFF4u;
constexpr char kNoLimit[] = "19700101000000Z";

int WriteOptions(DERBuffer& out, int32_t field, uint32_t options) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(options >> 24),
                            static_cast<uint8_t>(options >> 16), static_cast<uint8_t>(options >> 8),
                            static_cast<uint8_t>(options)};
  int rc = out.BeginConstructed(static_cast<uint8_t>(kTagContextConstructed | field));
  if (!rc) rc = out.WriteBitString(bytes, 4);
  return rc ? rc : out.EndConstructed();
}

int WritePrincipal(DERBuffer& out, int32_t field, const char* text, int32_t nameType) {
  int rc = out.BeginConstructed(static_cast<uint8_t>(kTagContextConstructed | field));
  if (!rc) rc = BuildPrincipalName(text, nameType, out);
  return rc ? rc : out.EndConstructed();
}

int WriteTimeNow(DERBuffer& out, int32_t field) {
  TextString now;
  int rc = KerberosTimeNow(now);
  return rc ? rc : WriteExplicitString(out, field, now.CStr(), now.Length(), kTagGeneralizedTime);
}

}  // namespace

int KerberosSession::PasswordInput(int32_t type, WipingString& out) const {
  if (int rc = out.AssignString(Password)) return rc;
  if (type != kEtypeRc4Hmac || out.IsEmpty()) return 0;
  if (int rc = out.ConvertToUTF8(TextCodePage())) return rc;
  if (int rc = out.Utf8ToUtf16()) return rc;
  while (out.Length() >= 2 && out.CStr()[out.Length() - 1] == 0 &&
         out.CStr()[out.Length() - 2] == 0) {
    out.DropLast();
    out.DropLast();
  }
  return 0;
}

int KerberosSession::LongTermKey(int32_t type, const ByteString& parameters, WipingString& key) {
  key.Clear();
  if (!KeytabFile.FileName.IsEmpty()) {
    // The entry for the type in use: a keytab holds one key per type and version.
    if (KeytabFile.SelectEntry(type, Realm.CStr(), 0))
      return key.AssignString(KeytabFile.SelectedKey);
    if (!KeytabFile.SelectedKey.IsEmpty()) return key.AssignString(KeytabFile.SelectedKey);
    return 0;
  }
  if (Salt.IsEmpty()) {
    if (int rc = Salt.AssignString(Realm)) return rc;
    if (int rc = Salt.AppendString(UserName)) return rc;
  }
  WipingString input;
  if (int rc = PasswordInput(type, input)) return rc;
  TextString error;
  int rc = StringToKey(type, input, Salt, parameters, key, &error);
  if (rc) SetErrorText(error.CStr());
  return rc;
}

int KerberosSession::BuildKDCRequestBody(ByteString& out, int32_t messageType) {
  out.Clear();
  const bool as = messageType == kASRequest;
  uint32_t options = static_cast<uint32_t>(KDCOptions);
  if (as) options &= kASOptionMask;
  TextString line;
  FormatString(line, "KDC Options: %d", static_cast<int32_t>(options));
  Log(2, line.CStr(), "Verbose");

  uint8_t nonce[4];
  if (int rc = FillRandom(nonce, 0, 4)) return rc;
  // Two clear high bits keep the number positive in any reader, also in 4 bytes.
  nonce[0] &= 0x3F;

  DERBuffer body;
  int rc = body.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteOptions(body, 0, options);
  if (!rc && as) rc = WritePrincipal(body, 1, UserName.CStr(), 1);
  if (!rc) rc = WriteExplicitString(body, 2, Realm.CStr(), Realm.Length(), kTagGeneralString);
  if (!rc) {
    if (as) {
      TextString service("krbtgt@");
      service.AppendString(Realm);
      rc = WritePrincipal(body, 3, service.CStr(), 2);
    } else {
      rc = WritePrincipal(body, 3, SPN.CStr(), 0);
    }
  }
  if (!rc) rc = WriteExplicitString(body, 5, kNoLimit, -1, kTagGeneralizedTime);
  if (!rc) rc = WriteExplicitString(body, 7, nonce, 4, kTagInteger);
  if (!rc) rc = body.BeginConstructed(kTagContextConstructed | 8);
  if (!rc) rc = body.BeginConstructed(kTagSequence);
  for (int32_t i = 0; i < EncryptionTypes.Length() && !rc; ++i)
    rc = body.WriteInteger(EncryptionTypes.Bytes()[i]);
  for (int i = 0; i < 3 && !rc; ++i) rc = body.EndConstructed();
  if (rc) return rc;
  RequestNonce = static_cast<uint32_t>(nonce[0]) << 24 | static_cast<uint32_t>(nonce[1]) << 16 |
                 static_cast<uint32_t>(nonce[2]) << 8 | nonce[3];

  TextString names;
  GetEncryptionTypes(names);
  FormatString(line, "etype: %s", names.CStr());
  Log(2, line.CStr(), "Verbose");
  return out.AssignString(body);
}

int KerberosSession::BuildKDCRequest(int32_t messageType, ByteString& out, bool firstRequest) {
  out.Clear();
  if (messageType != kASRequest && messageType != kTGSRequest) return kResultKerberosBadMessage;
  if (messageType == kASRequest && firstRequest) PreauthRequiredCount = 0;
  ByteString body;
  if (int rc = BuildKDCRequestBody(body, messageType)) return rc;
  const bool withPAData = messageType == kTGSRequest || !firstRequest || IncludePAC;
  ByteString paData;
  if (withPAData)
    if (int rc = BuildPADataList(paData, body, messageType)) return rc;
  DERBuffer request;
  int rc = request.BeginConstructed(static_cast<uint8_t>(0x60 + messageType));
  if (!rc) rc = request.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(request, 1, 5);
  if (!rc) rc = WriteExplicitInteger(request, 2, messageType);
  if (!rc && withPAData) rc = WriteExplicitElement(request, 3, paData);
  if (!rc) rc = WriteExplicitElement(request, 4, body);
  if (!rc) rc = request.EndConstructed();
  if (!rc) rc = request.EndConstructed();
  return rc ? rc : out.AssignString(request);
}

int KerberosSession::BuildPADataList(ByteString& out, const ByteString& requestBody,
                                     int32_t messageType) {
  out.Clear();
  DERBuffer list;
  int rc = list.BeginConstructed(kTagSequence);
  ByteString one;
  if (messageType == kTGSRequest) {
    if (!rc) rc = BuildPAData(kPATGSRequest, requestBody, one);
    if (!rc) rc = list.AppendString(one);
  } else {
    if (!rc && CurrentEncryptionType > 0) {
      rc = BuildPAData(kPAEncTimestamp, requestBody, one);
      if (!rc) rc = list.AppendString(one);
    }
    if (!rc && IncludePAC) {
      rc = BuildPAData(kPAPACRequest, requestBody, one);
      if (!rc) rc = list.AppendString(one);
    }
  }
  if (!rc) rc = list.EndConstructed();
  return rc ? rc : out.AssignString(list);
}

int KerberosSession::BuildPAData(int32_t type, const ByteString& requestBody, ByteString& out) {
  out.Clear();
  ByteString value;
  int rc = 0;
  if (type == kPATGSRequest) {
    rc = BuildAPRequest(value, requestBody, true);
  } else if (type == kPAEncTimestamp) {
    rc = BuildEncTimestamp(value);
  } else if (type == kPAPACRequest) {
    DERBuffer pac;
    rc = pac.BeginConstructed(kTagSequence);
    if (!rc) rc = pac.BeginConstructed(kTagContextConstructed | 0);
    if (!rc) rc = pac.WriteString("\xFF", 1, kTagBoolean);
    if (!rc) rc = pac.EndConstructed();
    if (!rc) rc = pac.EndConstructed();
    if (!rc) rc = value.AssignString(pac);
  } else {
    return kResultKerberosBadMessage;
  }
  if (rc) return rc;
  DERBuffer element;
  rc = element.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(element, 1, type);
  if (!rc) rc = WriteExplicitOctets(element, 2, value);
  if (!rc) rc = element.EndConstructed();
  return rc ? rc : out.AssignString(element);
}

int KerberosSession::BuildEncTimestamp(ByteString& out) {
  out.Clear();
  DERBuffer timestamp;
  int rc = timestamp.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteTimeNow(timestamp, 0);
  if (!rc) rc = timestamp.EndConstructed();
  if (rc) return rc;
  WipingString key;
  if (int r = LongTermKey(CurrentEncryptionType, ByteString(), key)) return r;
  ByteString cipher;
  TextString error;
  if (int r = KerberosEncrypt(CurrentEncryptionType, timestamp, key, 1, cipher, &error)) {
    SetErrorText(error.CStr());
    return r;
  }
  DERBuffer data;
  if (int r = BuildEncryptedData(CurrentEncryptionType, -1, cipher, data)) return r;
  return out.AssignString(data);
}

int KerberosSession::BuildAuthenticator(ByteString& out, const ByteString& requestBody,
                                        bool insideTGSRequest) {
  out.Clear();
  ByteString checksum;
  const ByteString noKey;
  if (int rc =
          BuildChecksumField(CurrentEncryptionType, insideTGSRequest ? SessionKey : noKey,
                             requestBody, insideTGSRequest ? "" : GSSChecksum.CStr(), checksum))
    return rc;
  DERBuffer authenticator;
  int rc = authenticator.BeginConstructed(0x62);
  if (!rc) rc = authenticator.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(authenticator, 0, 5);
  if (!rc)
    rc = WriteExplicitString(authenticator, 1, Realm.CStr(), Realm.Length(), kTagGeneralString);
  if (!rc) rc = WritePrincipal(authenticator, 2, UserName.CStr(), 1);
  if (!rc) rc = authenticator.AppendString(checksum);
  if (!rc) rc = WriteExplicitInteger(authenticator, 4, 0);
  if (!rc) rc = WriteTimeNow(authenticator, 5);
  if (!rc && !insideTGSRequest) {
    const int32_t keyLength = EncryptionTypeKeyLength(CurrentEncryptionType);
    if (keyLength < 1) return kResultKerberosUnsupportedType;
    WipingString subkey;
    rc = GetRandomBytes(keyLength, subkey);
    if (!rc) rc = BuildEncryptionKeyField(6, CurrentEncryptionType, subkey, authenticator);
    if (!rc) rc = RandomSequenceNumber(GSSSequenceNumber);
    if (!rc) rc = WriteExplicitInteger(authenticator, 7, GSSSequenceNumber);
  }
  if (!rc) rc = authenticator.EndConstructed();
  if (!rc) rc = authenticator.EndConstructed();
  if (!rc) rc = out.AssignString(authenticator);
  // The plaintext holds the subkey.
  plat::WipeBytes(const_cast<char*>(authenticator.CStr()),
                  static_cast<std::size_t>(authenticator.Length()));
  return rc;
}

int KerberosSession::BuildAPRequest(ByteString& out, const ByteString& requestBody,
                                    bool insideTGSRequest) {
  out.Clear();
  WipingString authenticator;
  if (int rc = BuildAuthenticator(authenticator, requestBody, insideTGSRequest)) return rc;
  ByteString cipher;
  TextString error;
  if (int rc = KerberosEncrypt(CurrentEncryptionType, authenticator, SessionKey,
                               insideTGSRequest ? 7 : 11, cipher, &error)) {
    SetErrorText(error.CStr());
    return rc;
  }
  DERBuffer encrypted;
  if (int rc = BuildEncryptedData(CurrentEncryptionType, -1, cipher, encrypted)) return rc;
  DERBuffer request;
  int rc = request.BeginConstructed(0x60 + kAPRequest);
  if (!rc) rc = request.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(request, 0, 5);
  if (!rc) rc = WriteExplicitInteger(request, 1, kAPRequest);
  // mutual-required for the service, which answers with an AP-REP.
  if (!rc) rc = WriteOptions(request, 2, insideTGSRequest ? 0 : 0x20000000u);
  if (!rc) rc = WriteExplicitElement(request, 3, Ticket);
  if (!rc) rc = WriteExplicitElement(request, 4, encrypted);
  if (!rc) rc = request.EndConstructed();
  if (!rc) rc = request.EndConstructed();
  return rc ? rc : out.AssignString(request);
}

int KerberosSession::LogPacket(int32_t direction, const char* description,
                               const ByteString& packet) {
  TextString line(description);
  if (LogKerberosPackets || LogLevel >= 3) {
    if (int rc = line.AppendCStr("\r\n")) return rc;
    if (int rc = HexDump(line, packet.CStr(), packet.Length(), nullptr)) return rc;
  }
  if (int rc = TracePacket(direction, line.CStr())) return rc;
  TextString text(direction == 0 ? "Sent " : "Received ");
  if (int rc = text.AppendString(line)) return rc;
  return Log(LogLevel, text.CStr(), LogLevel < 3 ? "Info" : "Debug");
}

}  // namespace tavrel
