#include "auth/kerberos/kerberos_messages.h"
#include "core/codec/hex.h"
#include "core/text/format_string.h"

namespace tavrel {

namespace {

constexpr int32_t kMessageAPRequest = 14;
constexpr int32_t kMessageKRBError = 30;

int DumpTicket(const ByteString& ticket, TextString& out, const char* indent) {
  Asn1Element fields;
  if (int rc = OpenKerberosMessage(ticket, 0x61, fields)) return rc;
  int32_t version = 0;
  ByteString realm, name;
  if (int rc = ReadExplicitInteger(fields.GetChild(0), version)) return rc;
  if (int rc = ReadExplicitContent(fields.GetChild(1), realm)) return rc;
  if (int rc = ReadExplicitElement(fields.GetChild(2), name)) return rc;
  int32_t nameType = 0;
  StringList components;
  if (int rc = DecodePrincipalName(name, nameType, components, nullptr)) return rc;
  int rc = AppendFormat(out, "%sTicket: \r\n%s\tTkt-vno: %d\r\n", indent, indent, version);
  if (!rc) rc = AppendFormat(out, "%s\tRealm: %s\r\n", indent, realm.CStr());
  if (!rc) rc = AppendFormat(out, "%s\tPrincipal Name: type(%d)\r\n", indent, nameType);
  for (int32_t i = 0; i < components.Count() && !rc; ++i)
    rc = AppendFormat(out, "%s\t\tName: %s\r\n", indent, components.Item(i));
  return rc;
}

}  // namespace

int DumpKerberosMessage(const ByteString& message, TextString& out, const char* indent) {
  if (message.IsEmpty()) return 0;
  if (!indent) indent = "";
  Asn1Element fields;
  if (int rc = OpenKerberosMessage(message, 0, fields)) return rc;
  int32_t version = 0, type = 0;
  if (int rc = ReadExplicitInteger(fields.GetChild(0), version)) return rc;
  if (int rc = AppendFormat(out, "%sPvno : %d\r\n", indent, version)) return rc;
  if (int rc = ReadExplicitInteger(fields.GetChild(1), type)) return rc;
  if (type == kMessageKRBError) return out.AppendCStr("NSG Type : KRB-ERROR (30)\r\n");
  if (type != kMessageAPRequest) return AppendFormat(out, "\t\tNSG Type : Unknown (%d)\r\n", type);
  if (int rc = AppendFormat(out, "%sNSG Type : AP-REQ (14)\r\n", indent)) return rc;

  ByteString options;
  if (int rc = ReadExplicitContent(fields.GetChild(2), options)) return rc;
  // The content is the unused-bits byte and the option bytes.
  if (options.Length() - 1 < 4) {
    if (int rc = AppendFormat(out, "%sAPOptions: Unknown\r\n", indent)) return rc;
  } else {
    const uint8_t first = options.Bytes()[1];
    if (int rc = AppendFormat(out, "%sAPOptions: use-session-key(%d) mutual-required(%d) ", indent,
                              first & 0x40 ? 1 : 0, first & 0x20 ? 1 : 0))
      return rc;
    if (int rc = HexEncode(out, options.CStr(), options.Length())) return rc;
    if (int rc = out.AppendCStr("\r\n")) return rc;
  }
  ByteString ticket;
  if (int rc = ReadExplicitElement(fields.GetChild(3), ticket)) return rc;
  if (int rc = DumpTicket(ticket, out, indent)) return rc;
  ByteString authenticator;
  if (int rc = ReadExplicitElement(fields.GetChild(4), authenticator)) return rc;
  EncryptedDataRecord record;
  if (int rc = DecodeEncryptedData(authenticator, record)) return rc;
  return AppendFormat(out, "%sAuthenticator Encryption Type: %d\r\n", indent,
                      record.EncryptionType);
}

}  // namespace tavrel
