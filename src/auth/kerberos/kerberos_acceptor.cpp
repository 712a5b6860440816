// The acceptor side of the Kerberos GSS-API mechanism: an AP-REQ token opened with the service
// keytab, checked against the clock and earlier tokens, and answered with an AP-REP.
#include <cstring>

#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_der_writer.h"
#include "auth/kerberos/kerberos_messages.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"
#include "core/codec/date_time.h"
#include "core/codec/hex.h"
#include "core/text/format_string.h"
#include "crypto/random_source.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr int64_t kClockSkewMs = 300000;
constexpr int32_t kADIfRelevant = 1;
constexpr int32_t kADEtypeNegotiation = 129;

int ReadName(const Asn1Element* field, StringList& components) {
  ByteString element;
  if (int rc = ReadExplicitElement(field, element)) return rc;
  int32_t type = 0;
  return DecodePrincipalName(element, type, components, nullptr);
}

int ReadKey(const Asn1Element* field, int32_t& type, WipingString& key) {
  ByteString element;
  if (int rc = ReadExplicitElement(field, element)) return rc;
  return DecodeEncryptionKey(element, type, key, nullptr);
}

bool SameName(const StringList& a, const StringList& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i)
    if (a.ItemLength(i) != b.ItemLength(i) ||
        std::memcmp(a.Item(i), b.Item(i), static_cast<size_t>(a.ItemLength(i))) != 0)
      return false;
  return true;
}

// A KerberosTime in Unix ms; 0 when it cannot be read.
int64_t TimeOf(const TextString& text) {
  int64_t ms = 0;
  return ParseKerberosTime(text.CStr(), "yyyyMMddHHmmss", ms) ? ms : 0;
}

// The first etype of AD-IF-RELEVANT { AD-ETYPE-NEGOTIATION } that the client supports, or -1.
int32_t NegotiatedType(const ByteString& authorizationData) {
  TypedValueList outer, inner;
  ByteString relevant, negotiation;
  if (authorizationData.IsEmpty() || outer.Decode(authorizationData) ||
      !outer.Find(kADIfRelevant, relevant) || inner.Decode(relevant) ||
      !inner.Find(kADEtypeNegotiation, negotiation))
    return -1;
  Asn1Element list;
  if (OpenKerberosElement(negotiation, kTagSequence, list)) return -1;
  for (const Asn1Element* item = list.FirstChild(); item; item = item->NextSibling()) {
    int32_t type = 0;
    if (item->Tag() == kTagInteger && !item->GetSignedIntAt(0, type) &&
        IsSupportedEncryptionType(type))
      return type;
  }
  return -1;
}

}  // namespace

int KerberosSession::DecryptTicket(const ByteString& ticket, KerberosTicketRecord& out) {
  Asn1Element fields;
  if (OpenKerberosMessage(ticket, 0x61, fields) || fields.ChildCount() != 4) {
    SetErrorText("Invalid Ticket");
    return kResultKerberosBadMessage;
  }
  int32_t version = 0;
  if (ReadExplicitInteger(fields.GetChild(0), version) || version != 5) {
    SetErrorText("Invalid Ticket: tkt-vno");
    return kResultKerberosBadMessage;
  }
  if (int rc = ReadExplicitContent(fields.GetChild(1), out.Realm)) return rc;
  if (int rc = ReadName(fields.GetChild(2), out.ServiceName)) return rc;
  ByteString encPart;
  EncryptedDataRecord record;
  if (int rc = ReadExplicitElement(fields.GetChild(3), encPart)) return rc;
  if (int rc = DecodeEncryptedData(encPart, record)) return rc;
  out.EncryptionType = record.EncryptionType;
  out.KeyVersion = record.KeyVersion;
  if (KeytabFile.FileName.IsEmpty()) {
    SetErrorText("No keytab file is loaded.");
    return -1;
  }
  // The key of the ticket's own service: a keytab may hold several (host/ and HTTP/), and the
  // key of another principal would only fail the integrity check.
  TextString service;
  for (int32_t i = 0; i < out.ServiceName.Count(); ++i) {
    if (i) service.AppendCStr("/");
    service.AppendCStr(out.ServiceName.Item(i));
  }
  if (!KeytabFile.SelectEntry(record.EncryptionType, out.Realm.CStr(), record.KeyVersion) ||
      std::strcmp(KeytabFile.SelectedPrincipal.CStr(), service.CStr()) != 0) {
    const KeytabEntry* match = nullptr;
    for (int32_t i = 0; i < KeytabFile.Entries.Count() && !match; ++i) {
      const KeytabEntry* e = KeytabFile.Entries.GetAt(i);
      if (e->KeyType == record.EncryptionType && SameName(e->Components, out.ServiceName) &&
          plat::lstrcmpiA(e->Realm.CStr(), out.Realm.CStr()) == 0 &&
          (record.KeyVersion < 1 || e->KeyVersion() == record.KeyVersion))
        match = e;
    }
    if (!match) {
      SetErrorText("Invalid keytab file");
      return kResultKerberosBadMessage;
    }
    if (int rc = KeytabFile.SelectedKey.AssignString(match->Key)) return rc;
    if (int rc = KeytabFile.SelectedRealm.AssignString(match->Realm)) return rc;
    if (int rc = KeytabFile.SelectedPrincipal.AssignString(service)) return rc;
  }
  WipingString plaintext, element;
  TextString error;
  if (int rc = KerberosDecrypt(record.EncryptionType, record.Cipher, KeytabFile.SelectedKey, 2,
                               plaintext, &error)) {
    SetErrorText(error.CStr());
    return rc;
  }
  if (int rc = FirstKerberosElement(plaintext, element)) return rc;
  Asn1Element part;
  if (int rc = OpenKerberosMessage(element, 0x63, part)) return rc;
  if (int rc = ReadExplicitContent(FindKerberosField(part, 0), out.Flags)) return rc;
  if (int rc = ReadKey(FindKerberosField(part, 1), out.KeyType, out.Key)) return rc;
  if (int rc = ReadExplicitContent(FindKerberosField(part, 2), out.ClientRealm)) return rc;
  if (int rc = ReadName(FindKerberosField(part, 3), out.ClientName)) return rc;
  if (int rc = ReadExplicitContent(FindKerberosField(part, 5), out.AuthTime)) return rc;
  if (const Asn1Element* start = FindKerberosField(part, 6))
    if (int rc = ReadExplicitContent(start, out.StartTime)) return rc;
  if (int rc = ReadExplicitContent(FindKerberosField(part, 7), out.EndTime)) return rc;
  if (const Asn1Element* data = FindKerberosField(part, 10))
    if (int rc = ReadExplicitElement(data, out.AuthorizationData)) return rc;
  return 0;
}

int KerberosSession::DecryptAuthenticator(const ByteString& encrypted,
                                          const KerberosTicketRecord& ticket,
                                          KerberosAuthenticatorRecord& out) {
  EncryptedDataRecord record;
  if (int rc = DecodeEncryptedData(encrypted, record)) return rc;
  WipingString plaintext, element;
  TextString error;
  if (int rc = KerberosDecrypt(record.EncryptionType, record.Cipher, ticket.Key, 11, plaintext,
                               &error)) {
    SetErrorText(error.CStr());
    return rc;
  }
  if (int rc = FirstKerberosElement(plaintext, element)) return rc;
  Asn1Element part;
  if (int rc = OpenKerberosMessage(element, 0x62, part)) return rc;
  int32_t version = 0;
  if (ReadExplicitInteger(FindKerberosField(part, 0), version) || version != 5) {
    SetErrorText("Invalid authenticator-vno");
    return kResultKerberosBadMessage;
  }
  if (int rc = ReadExplicitContent(FindKerberosField(part, 1), out.ClientRealm)) return rc;
  if (int rc = ReadName(FindKerberosField(part, 2), out.ClientName)) return rc;
  if (const Asn1Element* checksum = FindKerberosField(part, 3))
    if (int rc = ReadExplicitElement(checksum, out.Checksum)) return rc;
  if (int rc = ReadExplicitInteger(FindKerberosField(part, 4), out.MicroSeconds)) return rc;
  if (int rc = ReadExplicitContent(FindKerberosField(part, 5), out.Time)) return rc;
  if (const Asn1Element* subkey = FindKerberosField(part, 6))
    if (int rc = ReadKey(subkey, out.SubkeyType, out.Subkey)) return rc;
  if (const Asn1Element* sequence = FindKerberosField(part, 7))
    if (int rc = ReadExplicitUnsigned(sequence, out.SequenceNumber)) return rc;
  if (const Asn1Element* data = FindKerberosField(part, 8))
    if (int rc = ReadExplicitElement(data, out.AuthorizationData)) return rc;
  return 0;
}

int KerberosSession::AcceptAPRequest(const ByteString& token, bool framed, ByteString& output) {
  output.Clear();
  Asn1Element gss;
  ByteString oid;
  if (OpenKerberosElement(token, 0x60, gss) || gss.ChildCount() != 3 ||
      gss.GetChild(0)->Tag() != kTagOid || gss.GetChild(0)->GetOidAt(0, oid) ||
      std::strcmp(oid.CStr(), "1.2.840.113554.1.2.2") != 0) {
    SetErrorText("Invalid AP-REQ");
    return kResultKerberosBadMessage;
  }
  Asn1Element fields;
  if (OpenKerberosMessage(*gss.GetChild(2), 0x6E, fields) || fields.ChildCount() != 5) {
    SetErrorText("Invalid AP-REQ");
    return kResultKerberosBadMessage;
  }
  int32_t number = 0;
  if (ReadExplicitInteger(fields.GetChild(0), number) || number != 5) {
    SetErrorText("Invalid pvno");
    return kResultKerberosBadMessage;
  }
  if (ReadExplicitInteger(fields.GetChild(1), number) || number != 14) {
    SetErrorText("Invalid msg-type");
    return kResultKerberosBadMessage;
  }
  ByteString options, ticketBytes, authenticatorBytes;
  if (int rc = ReadExplicitContent(fields.GetChild(2), options)) return rc;
  if (int rc = ReadExplicitElement(fields.GetChild(3), ticketBytes)) return rc;
  if (int rc = ReadExplicitElement(fields.GetChild(4), authenticatorBytes)) return rc;
  const uint8_t firstOption = options.Length() >= 2 ? options.Bytes()[1] : 0;
  if (firstOption & 0x40) {
    SetErrorText("Use-session-key is not supported");
    return kResultKerberosBadMessage;
  }
  const bool mutual = (firstOption & 0x20) != 0;
  KerberosTicketRecord ticket;
  if (int rc = DecryptTicket(ticketBytes, ticket)) return rc;
  KerberosAuthenticatorRecord authenticator;
  if (int rc = DecryptAuthenticator(authenticatorBytes, ticket, authenticator)) return rc;
  if (std::strcmp(authenticator.ClientRealm.CStr(), ticket.ClientRealm.CStr()) != 0 ||
      !SameName(authenticator.ClientName, ticket.ClientName)) {
    SetErrorText("The ticket and authenticator do not match");
    return kResultKerberosBadMessage;
  }
  TextString clientTime(authenticator.Time);
  if (clientTime.Length()) clientTime.DropLast();
  int64_t ctime = 0;
  if (!ParseKerberosTime(clientTime.CStr(), "yyyyMMddHHmmss", ctime)) ctime = 0;
  const int64_t now = NowUnixMs();
  TextString replayItem;
  if (CheckClockSkew) {
    if (ctime < now - kClockSkewMs || ctime > now + kClockSkewMs) {
      SetErrorText("Client time and Server time differs by more than the allowable clock skew");
      return kResultKerberosBadMessage;
    }
    const int64_t start =
        ticket.StartTime.IsEmpty() ? TimeOf(ticket.AuthTime) : TimeOf(ticket.StartTime);
    if (start > now + kClockSkewMs) {
      SetErrorText("The ticket is not yet valid");
      return kResultKerberosBadMessage;
    }
    if (TimeOf(ticket.EndTime) < now - kClockSkewMs) {
      SetErrorText("The ticket has expired");
      return kResultKerberosBadMessage;
    }
    // An authenticator is good once: a copy within the window is a replay. Entries the window
    // has passed are dropped.
    FormatString(replayItem, "%s@%s\t%s\t%d\t",
                 ticket.ClientName.Count() ? ticket.ClientName.Item(0) : "",
                 ticket.ClientRealm.CStr(), authenticator.Time.CStr(), authenticator.MicroSeconds);
    HexEncode(replayItem, authenticatorBytes.CStr(), authenticatorBytes.Length());
    for (int32_t i = AcceptedAuthenticators.Count() - 1; i >= 0; --i) {
      const char* item = AcceptedAuthenticators.Item(i);
      const char* tab = std::strchr(item, '\t');
      int64_t seen = 0;
      for (const char* p = item; p < tab; ++p) seen = seen * 10 + (*p - '0');
      if (seen < now - kClockSkewMs) {
        AcceptedAuthenticators.RemoveAt(i);
        continue;
      }
      if (std::strcmp(tab + 1, replayItem.CStr()) == 0) {
        SetErrorText("The request is a replay");
        return kResultKerberosBadMessage;
      }
    }
  }
  IsInitiator = 0;
  if (!authenticator.Subkey.IsEmpty()) {
    CurrentEncryptionType = authenticator.SubkeyType;
    if (int rc = ContextKey.AssignString(authenticator.Subkey)) return rc;
  } else {
    CurrentEncryptionType = ticket.KeyType;
    if (int rc = ContextKey.AssignString(ticket.Key)) return rc;
  }
  GSSKey.Clear();
  if (CheckClockSkew) {
    TextString item;
    FormatString(item, "%I64d\t", now);
    item.AppendString(replayItem);
    if (int rc = AcceptedAuthenticators.AppendCStr(item.CStr())) return rc;
  }
  if (!mutual) return 0;

  int32_t subkeyType = CurrentEncryptionType;
  const int32_t negotiated = NegotiatedType(authenticator.AuthorizationData);
  if (negotiated > 0) subkeyType = negotiated;
  CurrentEncryptionType = subkeyType;
  const int32_t keyLength = EncryptionTypeKeyLength(subkeyType);
  if (keyLength < 1) {
    SetErrorText(kKerberosUnsupportedTypeText);
    return kResultKerberosUnsupportedType;
  }
  WipingString subkey;
  if (int rc = GetRandomBytes(keyLength, subkey)) return rc;
  int32_t sequenceNumber = 0;
  if (int rc = RandomSequenceNumber(sequenceNumber)) return rc;

  DERBuffer part;
  int rc = part.BeginConstructed(0x7B);
  if (!rc) rc = part.BeginConstructed(kTagSequence);
  if (!rc)
    rc = WriteExplicitString(part, 0, authenticator.Time.CStr(), authenticator.Time.Length(),
                             kTagGeneralizedTime);
  if (!rc) rc = WriteExplicitInteger(part, 1, authenticator.MicroSeconds);
  if (!rc) rc = BuildEncryptionKeyField(2, subkeyType, subkey, part);
  if (!rc) rc = WriteExplicitInteger(part, 3, sequenceNumber);
  if (!rc) rc = part.EndConstructed();
  if (!rc) rc = part.EndConstructed();
  if (rc) return rc;
  ByteString cipher;
  TextString error;
  rc = KerberosEncrypt(ticket.KeyType, part, ticket.Key, 12, cipher, &error);
  plat::WipeBytes(const_cast<char*>(part.CStr()), static_cast<size_t>(part.Length()));
  if (rc) {
    SetErrorText(error.CStr());
    return rc;
  }
  DERBuffer reply;
  rc = reply.BeginConstructed(0x6F);
  if (!rc) rc = reply.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(reply, 0, 5);
  if (!rc) rc = WriteExplicitInteger(reply, 1, 15);
  if (!rc) rc = reply.BeginConstructed(kTagContextConstructed | 2);
  if (!rc) rc = BuildEncryptedData(ticket.KeyType, -1, cipher, reply);
  if (!rc) rc = reply.EndConstructed();
  if (!rc) rc = reply.EndConstructed();
  if (!rc) rc = reply.EndConstructed();
  if (rc) return rc;
  if (int r = GSSKey.AssignString(subkey)) return r;
  GSSSubkeyType = subkeyType;
  GSSAcceptorSequenceNumber = sequenceNumber;
  if (!framed) return output.AssignString(reply);
  // The GSS framing with a DER length (0x81 and one byte from 128 to 255).
  DERBuffer framedToken;
  rc = framedToken.BeginConstructed(0x60);
  if (!rc) rc = framedToken.WriteOid("1.2.840.113554.1.2.2");
  if (!rc) rc = framedToken.Append("\x02\x00", 2);
  if (!rc) rc = framedToken.AppendString(reply);
  if (!rc) rc = framedToken.EndConstructed();
  return rc ? rc : output.AssignString(framedToken);
}

}  // namespace tavrel
