#include "auth/kerberos/kerberos_messages.h"

#include <cstring>

#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_der_writer.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "core/codec/date_time.h"
#include "core/codec/hex.h"
#include "crypto/random_source.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_tlv.h"

namespace tavrel {

namespace {

constexpr char kKerberosOid[] = "1.2.840.113554.1.2.2";
constexpr int32_t kGSSChecksumType = 0x8003;
constexpr int32_t kChecksumUsageTGSAuthenticator = 6;

int Fail(TextString* errorText, const char* text) {
  if (errorText) errorText->AssignCStr(text);
  return kResultKerberosBadMessage;
}

}  // namespace

int BuildPrincipalName(const char* text, int32_t nameType, DERBuffer& out) {
  if (!text) text = "";
  const char* separator = std::strchr(text, '/');
  if (!separator) separator = std::strchr(text, '@');
  int rc = out.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(out, 0, nameType);
  if (!rc) rc = out.BeginConstructed(kTagContextConstructed | 1);
  if (!rc) rc = out.BeginConstructed(kTagSequence);
  if (separator) {
    if (!rc) rc = out.WriteString(text, static_cast<int32_t>(separator - text), kTagGeneralString);
    if (!rc) rc = out.WriteString(separator + 1, -1, kTagGeneralString);
  } else if (!rc) {
    rc = out.WriteString(text, -1, kTagGeneralString);
  }
  for (int i = 0; i < 3 && !rc; ++i) rc = out.EndConstructed();
  return rc;
}

int BuildEncryptedData(int32_t type, int32_t keyVersion, const ByteString& cipher, DERBuffer& out) {
  int rc = out.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(out, 0, type);
  if (!rc && keyVersion >= 0) rc = WriteExplicitInteger(out, 1, keyVersion);
  if (!rc) rc = WriteExplicitOctets(out, 2, cipher);
  if (!rc) rc = out.EndConstructed();
  return rc;
}

int BuildChecksumField(int32_t type, const ByteString& key, const ByteString& data,
                       const char* gssChecksumText, ByteString& out) {
  out.Clear();
  ByteString value;
  int32_t checksumType = 0;
  if (gssChecksumText && *gssChecksumText) {
    if (int rc = HexDecode(value, gssChecksumText)) return rc;
    checksumType = kGSSChecksumType;
  } else if (!key.IsEmpty()) {
    if (int rc =
            KerberosChecksum(type, kChecksumUsageTGSAuthenticator, key, data, value, &checksumType))
      return rc;
  } else {
    return 0;
  }
  DERBuffer field;
  int rc = field.BeginConstructed(kTagContextConstructed | 3);
  if (!rc) rc = field.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(field, 0, checksumType);
  if (!rc) rc = WriteExplicitOctets(field, 1, value);
  if (!rc) rc = field.EndConstructed();
  if (!rc) rc = field.EndConstructed();
  return rc ? rc : out.AssignString(field);
}

int BuildEncryptionKeyField(int32_t field, int32_t type, const ByteString& key, DERBuffer& out) {
  int rc = out.BeginConstructed(static_cast<uint8_t>(kTagContextConstructed | field));
  if (!rc) rc = out.BeginConstructed(kTagSequence);
  if (!rc) rc = WriteExplicitInteger(out, 0, type);
  if (!rc) rc = WriteExplicitOctets(out, 1, key);
  if (!rc) rc = out.EndConstructed();
  return rc ? rc : out.EndConstructed();
}

int RandomSequenceNumber(int32_t& out) {
  uint8_t bytes[4];
  if (int rc = FillRandom(bytes, 0, 4)) return rc;
  out = static_cast<int32_t>(static_cast<uint32_t>(bytes[0] & 0x7F) << 24 |
                             static_cast<uint32_t>(bytes[1]) << 16 |
                             static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
  return 0;
}

int WrapGSSInitialToken(const ByteString& apRequest, ByteString& out) {
  out.Clear();
  if (apRequest.IsEmpty()) return 0;
  DERBuffer token;
  int rc = token.BeginConstructed(0x60);
  if (!rc) rc = token.WriteOid(kKerberosOid);
  if (!rc) rc = token.Append("\x01\x00", 2);
  if (!rc) rc = token.AppendString(apRequest);
  if (!rc) rc = token.EndConstructed();
  return rc ? rc : out.AssignString(token);
}

int OpenKerberosElement(const ByteString& bytes, uint8_t expectedTag, Asn1Element& node) {
  if (int rc = node.Assign(bytes.CStr(), bytes.Length())) return rc;
  if (!node.IsSingleElement()) return kAsn1Malformed;
  if (!(node.CharAt(0) & kTagConstructedBit)) return kAsn1Malformed;
  if (int rc = node.Parse()) return rc;
  if (expectedTag && node.Tag() != expectedTag) return kAsn1Malformed;
  return 0;
}

int OpenKerberosMessage(const ByteString& bytes, uint8_t applicationTag, Asn1Element& sequence,
                        uint8_t* tag) {
  Asn1Element outer;
  if (int rc = OpenKerberosElement(bytes, applicationTag, outer)) return rc;
  if ((outer.Tag() & 0xE0) != 0x60 || outer.ChildCount() != 1) return kAsn1Malformed;
  if (tag) *tag = outer.Tag();
  return OpenKerberosElement(*outer.FirstChild(), kTagSequence, sequence);
}

const Asn1Element* FindKerberosField(const Asn1Element& sequence, int32_t field) {
  const uint8_t tag = static_cast<uint8_t>(kTagContextConstructed | field);
  for (const Asn1Element* child = sequence.FirstChild(); child; child = child->NextSibling())
    if (child->Tag() == tag) return child;
  return nullptr;
}

int FirstKerberosElement(const ByteString& plaintext, ByteString& element) {
  const int32_t length = DERElementLength(plaintext.Bytes(), plaintext.Length());
  if (length <= 0) return kAsn1Malformed;
  return element.Assign(plaintext.CStr(), length);
}

int ReadExplicitElement(const Asn1Element* field, ByteString& element) {
  if (!field) return kAsn1NotFound;
  DERBuffer content;
  if (int rc = field->GetContent(content)) return rc;
  return content.GetEncodedElement(0, element);
}

int ReadExplicitContent(const Asn1Element* field, ByteString& content, uint8_t* tag) {
  if (!field) return kAsn1NotFound;
  DERBuffer inner;
  if (int rc = field->GetContent(inner)) return rc;
  return inner.GetElement(0, content, tag);
}

int ReadExplicitInteger(const Asn1Element* field, int32_t& value) {
  if (!field) return kAsn1NotFound;
  DERBuffer inner;
  if (int rc = field->GetContent(inner)) return rc;
  if (inner.TagAt(0) != kTagInteger) return kAsn1Malformed;
  return inner.GetSignedIntAt(0, value);
}

int ReadExplicitUnsigned(const Asn1Element* field, uint32_t& value) {
  if (!field) return kAsn1NotFound;
  DERBuffer inner;
  if (int rc = field->GetContent(inner)) return rc;
  if (inner.TagAt(0) != kTagInteger) return kAsn1Malformed;
  // INTEGER (0..4294967295): up to 5 content bytes, the first of 5 a zero.
  ByteString content;
  if (int rc = inner.GetElement(0, content)) return rc;
  const uint8_t* p = content.Bytes();
  int32_t length = content.Length();
  if (length == 0 || length > 5 || (length == 5 && p[0] != 0)) return kAsn1Malformed;
  uint32_t v = 0;
  for (int32_t i = 0; i < length; ++i) v = v << 8 | p[i];
  value = v;
  return 0;
}

int DecodeEncryptedData(const ByteString& element, EncryptedDataRecord& out) {
  out = EncryptedDataRecord();
  Asn1Element node;
  if (int rc = OpenKerberosElement(element, kTagSequence, node)) return rc;
  const Asn1Element* field = node.FirstChild();
  if (int rc = ReadExplicitInteger(field, out.EncryptionType)) return rc;
  field = field->NextSibling();
  if (field && field->Tag() == (kTagContextConstructed | 1)) {
    if (int rc = ReadExplicitInteger(field, out.KeyVersion)) return rc;
    field = field->NextSibling();
  }
  return ReadExplicitContent(field, out.Cipher);
}

int DecodeEncryptionKey(const ByteString& element, int32_t& keyType, ByteString& keyValue,
                        TextString* errorText) {
  Asn1Element node;
  if (int rc = OpenKerberosElement(element, kTagSequence, node)) return rc;
  if (node.ChildCount() != 2) return Fail(errorText, "Invalid EncryptionData");
  if (int rc = ReadExplicitInteger(node.GetChild(0), keyType)) return rc;
  return ReadExplicitContent(node.GetChild(1), keyValue);
}

int DecodePrincipalName(const ByteString& element, int32_t& nameType, StringList& components,
                        TextString* errorText) {
  components.Clear();
  Asn1Element node;
  if (int rc = OpenKerberosElement(element, kTagSequence, node)) return rc;
  if (node.ChildCount() != 2) return Fail(errorText, "Invalid PrincipalName");
  if (int rc = ReadExplicitInteger(node.GetChild(0), nameType)) return rc;
  ByteString sequence;
  if (int rc = ReadExplicitElement(node.GetChild(1), sequence)) return rc;
  Asn1Element names;
  if (int rc = OpenKerberosElement(sequence, kTagSequence, names)) return rc;
  for (const Asn1Element* name = names.FirstChild(); name; name = name->NextSibling()) {
    ByteString text;
    if (int rc = name->GetContent(text)) return rc;
    if (int rc = components.Append(text.CStr(), text.Length())) return rc;
  }
  return 0;
}

int TypedValueList::Decode(const ByteString& element) {
  types_.Clear();
  values_.Clear();
  Asn1Element node;
  if (int rc = OpenKerberosElement(element, 0, node)) return rc;
  for (const Asn1Element* entry = node.FirstChild(); entry; entry = entry->NextSibling()) {
    Asn1Element pair;
    if (int rc = OpenKerberosElement(*entry, 0, pair)) return rc;
    int32_t type = 0;
    ByteString value;
    if (int rc = ReadExplicitInteger(pair.GetChild(0), type)) return rc;
    if (int rc = ReadExplicitContent(pair.GetChild(1), value)) return rc;
    ByteString typeBytes;
    if (int rc = UInt32ToBytes(static_cast<uint32_t>(type), true, typeBytes)) return rc;
    if (int rc = types_.AppendString(typeBytes)) return rc;
    if (int rc = values_.Append(value.CStr(), value.Length())) return rc;
  }
  return 0;
}

bool TypedValueList::Find(int32_t type, ByteString& value) const {
  const uint8_t* t = types_.Bytes();
  for (int32_t i = 0; i < values_.Count(); ++i) {
    const uint32_t entry = static_cast<uint32_t>(t[4 * i]) << 24 | t[4 * i + 1] << 16 |
                           t[4 * i + 2] << 8 | t[4 * i + 3];
    if (entry != static_cast<uint32_t>(type)) continue;
    return value.Assign(values_.Item(i), values_.ItemLength(i)) == 0;
  }
  return false;
}

int DecodeTypedValueList(const ByteString& element, TypedValueList& out) {
  return out.Decode(element);
}

int KerberosTimeNow(TextString& out) {
  int32_t year, month, day, hour, minute, second, millisecond;
  if (int rc = SplitUnixMs(NowUnixMs(), &year, &month, &day, &hour, &minute, &second, &millisecond,
                           nullptr))
    return rc;
  if (int rc =
          FormatDateTime(out, "yyyyMMddHHmmss", year, month, day, hour, minute, second, 0, 0, 0, 0))
    return rc;
  return out.AppendCStr("Z");
}

bool ParseKerberosTime(const char* text, const char* pattern, int64_t& unixMs) {
  if (!text || !pattern) return false;
  TextString body(text);
  if (body.Length() && body.CStr()[body.Length() - 1] == 'Z') body.DropLast();
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ParseDateTimeNoZone(body.CStr(), pattern, &year, &month, &day, &hour, &minute, &second,
                           nullptr, nullptr))
    return false;
  if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60)
    return false;
  return ComposeUnixMs(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                       static_cast<uint16_t>(day), static_cast<uint16_t>(hour),
                       static_cast<uint16_t>(minute), static_cast<uint16_t>(second), 0,
                       &unixMs) == 0;
}

}  // namespace tavrel
