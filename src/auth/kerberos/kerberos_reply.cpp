// The messages the client reads: AS-REP, TGS-REP, KRB-ERROR with its pre-authentication hints,
// and the AP-REP of the service.
#include <cstring>

#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_messages.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"
#include "core/codec/hex.h"
#include "core/text/format_string.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_tlv.h"

namespace tavrel {

namespace {

constexpr uint8_t kASReply = 0x6B;
constexpr uint8_t kTGSReply = 0x6D;
constexpr uint8_t kKRBError = 0x7E;
constexpr uint8_t kAPReply = 0x6F;
constexpr int32_t kPreauthRequired = 25;
// Two requests with pre-authentication answer a KDC that asks again (a new salt, another type);
// one that keeps asking would otherwise keep the client sending for the whole timeout.
constexpr int32_t kMostPreauthRequests = 2;
constexpr int kResultKerberosNoType = 953;

void UpperName(int32_t type, TextString& out) {
  out.AssignCStr(EncryptionTypeName(type));
  for (int32_t i = 0; i < out.Length(); ++i) {
    const char c = out.CStr()[i];
    if (c >= 'a' && c <= 'z') const_cast<char*>(out.CStr())[i] = static_cast<char>(c - 32);
  }
}

}  // namespace

int KerberosSession::ParseKDCReply(const ByteString& reply) {
  const uint8_t first = reply.IsEmpty() ? 0 : reply.Bytes()[0];
  const bool expected = (first == kASReply && State == 1) || (first == kTGSReply && State == 3) ||
                        (first == kKRBError && (State == 1 || State == 3));
  if (!expected) {
    LogPacket(1, "Error response", reply);
    SetErrorText("Error response");
    return 1;
  }
  if (first == kKRBError) {
    if (int rc = LogPacket(1, "KRB_ERROR", reply)) return rc;
    return ParseKRBError(reply);
  }
  const bool as = first == kASReply;
  if (int rc = LogPacket(1, as ? "KRB_AS_REP" : "KRB_TGS_REP", reply)) return rc;
  Asn1Element fields;
  if (int rc = OpenKerberosMessage(reply, first, fields)) return rc;
  const Asn1Element* field = fields.GetChild(0);
  int32_t number = 0;
  if (int rc = ReadExplicitInteger(field, number)) return rc;
  field = field->NextSibling();
  if (int rc = ReadExplicitInteger(field, number)) return rc;
  field = field->NextSibling();
  ByteString parameters;
  if (field && field->Tag() == (kTagContextConstructed | 2)) {
    if (int rc = ProcessPAData(*field, parameters, true)) return rc;
    field = field->NextSibling();
  }
  // crealm, cname, ticket and enc-part follow in this order.
  const Asn1Element* ticketField = nullptr;
  const Asn1Element* encPartField = nullptr;
  for (int32_t expectedField = 3; expectedField <= 6; ++expectedField) {
    if (!field || field->Tag() != (kTagContextConstructed | expectedField)) return kAsn1Malformed;
    if (expectedField == 5) ticketField = field;
    if (expectedField == 6) encPartField = field;
    field = field->NextSibling();
  }
  ByteString ticket, encPart;
  if (int rc = ReadExplicitElement(ticketField, ticket)) return rc;
  if (int rc = ReadExplicitElement(encPartField, encPart)) return rc;
  TextString line;
  FormatString(line, "Decrypting %s", as ? "Encrypted AS Reply Part" : "Encrypted TGS Reply Part");
  Log(1, line.CStr(), "Info");
  WipingString plaintext;
  if (int rc = DecryptEncPart(encPart, Salt, parameters, as ? 3 : 8, plaintext)) return rc;
  FormatString(line, "Parsing %s", as ? "Decrypted AS Reply Part" : "Decrypted TGS Reply Part");
  Log(1, line.CStr(), "Info");
  // The ticket is taken only with a reply that opened with our key and answers our nonce.
  if (int rc = ParseEncKDCRepPart(plaintext)) return rc;
  return Ticket.AssignString(ticket);
}

int KerberosSession::DecryptEncPart(const ByteString& encryptedData, const ByteString& salt,
                                    const ByteString& parameters, int32_t usage,
                                    ByteString& plaintext) {
  plaintext.Clear();
  EncryptedDataRecord record;
  if (int rc = DecodeEncryptedData(encryptedData, record)) return rc;
  WipingString key;
  if (usage == 3) {
    if (!salt.IsEmpty() && &salt != &Salt)
      if (int rc = Salt.AssignString(salt)) return rc;
    if (int rc = LongTermKey(CurrentEncryptionType, parameters, key)) return rc;
  } else if (int rc = key.AssignString(SessionKey)) {
    return rc;
  }
  TextString line("cipher: ");
  HexEncode(line, record.Cipher.CStr(), record.Cipher.Length());
  Log(2, line.CStr(), "Verbose");
  TextString error;
  int rc = KerberosDecrypt(CurrentEncryptionType, record.Cipher, key, usage, plaintext, &error);
  if (rc) SetErrorText(error.CStr());
  return rc;
}

int KerberosSession::ParseEncKDCRepPart(const ByteString& plaintext) {
  WipingString element;
  if (int rc = FirstKerberosElement(plaintext, element)) return rc;
  Asn1Element fields;
  if (int rc = OpenKerberosMessage(element, 0, fields)) return rc;
  // The nonce is a number: MIT writes it in as few bytes as DER allows.
  uint32_t nonce = 0;
  if (int rc = ReadExplicitUnsigned(FindKerberosField(fields, 2), nonce)) return rc;
  if (nonce != RequestNonce) {
    SetErrorText("The KDC reply does not answer the request (nonce mismatch).");
    return kResultKerberosBadMessage;
  }
  const Asn1Element* keyField = fields.FirstChild();
  if (!keyField || keyField->Tag() != kTagContextConstructed) return kAsn1Malformed;
  ByteString keyElement;
  if (int rc = ReadExplicitElement(keyField, keyElement)) return rc;
  int32_t keyType = 0;
  WipingString keyValue;
  TextString error;
  if (int rc = DecodeEncryptionKey(keyElement, keyType, keyValue, &error)) {
    SetErrorText(error.CStr());
    return rc;
  }
  plat::WipeBytes(const_cast<char*>(keyElement.CStr()),
                  static_cast<std::size_t>(keyElement.Length()));
  CurrentEncryptionType = keyType;
  if (!KeytabFile.FileName.IsEmpty() && !KeytabFile.SelectedRealm.IsEmpty())
    if (int rc = Realm.AssignString(KeytabFile.SelectedRealm)) return rc;
  if (int rc = SessionKey.AssignString(keyValue)) return rc;
  TextString name, line;
  UpperName(keyType, name);
  FormatString(line, "Encryption type: %s (%d)", name.CStr(), keyType);
  Log(2, line.CStr(), "Verbose");
  return 0;
}

int KerberosSession::ParseKRBError(const ByteString& error) {
  Asn1Element fields;
  if (int rc = OpenKerberosMessage(error, kKRBError, fields)) return rc;
  int32_t code = 0;
  if (int rc = ReadExplicitInteger(FindKerberosField(fields, 6), code)) return rc;
  TextString line;
  FormatString(line, "Error: %s : %s", KRBErrorName(code), KRBErrorText(code));
  Log(1, line.CStr(), "Info");
  if (code == kPreauthRequired && ++PreauthRequiredCount <= kMostPreauthRequests) {
    if (const Asn1Element* eData = FindKerberosField(fields, 12)) {
      ByteString methods;
      if (int rc = ReadExplicitContent(eData, methods)) return rc;
      Asn1Element list;
      if (int rc = OpenKerberosElement(methods, kTagSequence, list)) return rc;
      for (const Asn1Element* pa = list.FirstChild(); pa; pa = pa->NextSibling()) {
        ByteString unused;
        if (ProcessPAData(*pa, unused, false)) break;
      }
    }
    if (CurrentEncryptionType == -1) CurrentEncryptionType = kEtypeRc4Hmac;
    State = 5;
    return 0;
  }
  TextString text;
  FormatString(text, "Received KRB-ERROR response. Error Code: 0x%x (%s). %s.", code,
               KRBErrorName(code), KRBErrorText(code));
  SetErrorText(text.CStr());
  return kResultKerberosError;
}

int KerberosSession::ProcessPAData(const ByteString& paData, ByteString& parameters, bool wrapped) {
  ByteString element;
  if (wrapped) {
    // [2] SEQUENCE OF PA-DATA: the first one.
    ByteString list;
    Asn1Element wrapper;
    if (int rc = OpenKerberosElement(paData, 0, wrapper)) return rc;
    if (int rc = ReadExplicitElement(&wrapper, list)) return rc;
    Asn1Element sequence;
    if (int rc = OpenKerberosElement(list, kTagSequence, sequence)) return rc;
    if (!sequence.FirstChild()) return 0;
    if (int rc = element.AssignString(*sequence.FirstChild())) return rc;
  } else if (int rc = element.AssignString(paData)) {
    return rc;
  }
  Asn1Element fields;
  if (int rc = OpenKerberosElement(element, kTagSequence, fields)) return rc;
  int32_t type = 0;
  if (int rc = ReadExplicitInteger(FindKerberosField(fields, 1), type)) return rc;
  ByteString value;
  if (int rc = ReadExplicitContent(FindKerberosField(fields, 2), value)) return rc;
  if (type == 3) return Salt.AssignString(value);
  if (type == 2 || type == 11 || type == 12) {
    if (value.IsEmpty()) return 0;
    Asn1Element list;
    if (int rc = OpenKerberosElement(value, kTagSequence, list)) return rc;
    if (!list.FirstChild()) return 0;
    Asn1Element entry;
    if (int rc = OpenKerberosElement(*list.FirstChild(), kTagSequence, entry)) return rc;
    int32_t etype = 0;
    if (int rc = ReadExplicitInteger(FindKerberosField(entry, 0), etype)) return rc;
    if (const Asn1Element* salt = FindKerberosField(entry, 1))
      if (int rc = ReadExplicitContent(salt, Salt)) return rc;
    if (const Asn1Element* s2k = FindKerberosField(entry, 2))
      if (int rc = ReadExplicitContent(s2k, parameters)) return rc;
    if (etype != 0 && KeytabFile.SelectEntry(etype, Realm.CStr(), 0)) CurrentEncryptionType = etype;
    return 0;
  }
  if (type != 19) return 0;
  Asn1Element list;
  if (int rc = OpenKerberosElement(value, kTagSequence, list)) return rc;
  const bool keytabLoaded = !KeytabFile.FileName.IsEmpty();
  for (const Asn1Element* item = list.FirstChild(); item; item = item->NextSibling()) {
    Asn1Element entry;
    if (int rc = OpenKerberosElement(*item, kTagSequence, entry)) return rc;
    int32_t etype = 0;
    if (int rc = ReadExplicitInteger(FindKerberosField(entry, 0), etype)) return rc;
    if (keytabLoaded && !KeytabFile.SelectEntry(etype, Realm.CStr(), 0)) continue;
    CurrentEncryptionType = etype;
    TextString name, line;
    UpperName(etype, name);
    FormatString(line,
                 keytabLoaded ? "Encryption type match. Current encryption type is %s (%d)."
                              : "Current encryption type is %s (%d).",
                 name.CStr(), etype);
    Log(2, line.CStr(), "Verbose");
    if (const Asn1Element* salt = FindKerberosField(entry, 1)) {
      if (int rc = ReadExplicitContent(salt, Salt)) return rc;
      FormatString(line, "Current salt is \"%s\".", Salt.CStr());
      Log(2, line.CStr(), "Verbose");
    }
    return 0;
  }
  if (keytabLoaded && CurrentEncryptionType == -1) {
    Log(1, "Encryption type could not be matched", "Info");
    SetErrorText("Cannot find encryption type match with server.");
    return kResultKerberosNoType;
  }
  return 0;
}

int KerberosSession::ParseAPReply(const ByteString& token) {
  Asn1Element gss;
  if (OpenKerberosElement(token, 0x60, gss) || gss.ChildCount() != 3) {
    SetErrorText("Invalid AP-REQ");
    return kResultKerberosBadMessage;
  }
  ByteString oid;
  const Asn1Element* oidElement = gss.GetChild(0);
  if (oidElement->Tag() != kTagOid || oidElement->GetOidAt(0, oid) ||
      std::strcmp(oid.CStr(), "1.2.840.113554.1.2.2") != 0 || gss.GetChild(1)->Length() != 2) {
    SetErrorText("Invalid AP-REQ");
    return kResultKerberosBadMessage;
  }
  const Asn1Element* reply = gss.GetChild(2);
  Asn1Element fields;
  if (reply->Tag() != kAPReply || OpenKerberosMessage(*reply, kAPReply, fields)) {
    SetErrorText("Error response");
    return kResultKerberosBadMessage;
  }
  int32_t number = 0;
  if (ReadExplicitInteger(FindKerberosField(fields, 0), number) || number != 5) {
    SetErrorText("Error response: invalid pvno");
    return kResultKerberosBadMessage;
  }
  if (ReadExplicitInteger(FindKerberosField(fields, 1), number) || number != 15) {
    SetErrorText("Error response: invalid msg-type");
    return kResultKerberosBadMessage;
  }
  ByteString encPart;
  if (int rc = ReadExplicitElement(FindKerberosField(fields, 2), encPart)) return rc;
  WipingString plaintext, element;
  if (int rc = DecryptEncPart(encPart, Salt, ByteString(), 12, plaintext)) return rc;
  if (int rc = FirstKerberosElement(plaintext, element)) return rc;
  Asn1Element part;
  if (int rc = OpenKerberosMessage(element, 0x7B, part)) return rc;
  if (const Asn1Element* subkey = FindKerberosField(part, 2)) {
    ByteString keyElement;
    if (int rc = ReadExplicitElement(subkey, keyElement)) return rc;
    TextString error;
    if (int rc = DecodeEncryptionKey(keyElement, GSSSubkeyType, GSSKey, &error)) {
      SetErrorText(error.CStr());
      return rc;
    }
  }
  if (const Asn1Element* sequence = FindKerberosField(part, 3)) {
    uint32_t value = 0;
    if (int rc = ReadExplicitUnsigned(sequence, value)) return rc;
    GSSAcceptorSequenceNumber = static_cast<int32_t>(value);
  }
  return 0;
}

}  // namespace tavrel
