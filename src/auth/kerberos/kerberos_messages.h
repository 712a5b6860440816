// The pieces of the Kerberos V5 messages (RFC 4120) that need no client state: principal names,
// the checksum field of an authenticator, the GSS-API framing of an AP-REQ, the decoders of the
// common structures, KerberosTime texts, the KRB-ERROR code table and the text dump of an AP-REQ
// or KRB-ERROR found in a Negotiate token. Everything is DER, written with DERBuffer and read
// with Asn1Element; reader failures keep their codes (446, 447).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/der_buffer.h"

namespace tavrel {

constexpr int kResultKerberosError = 952;
constexpr int kResultKerberosBadMessage = 202;

// An EncryptedData as read: etype and kvno -1 while absent.
struct EncryptedDataRecord {
  int32_t EncryptionType = -1;
  int32_t KeyVersion = -1;
  ByteString Cipher;
};

// PrincipalName of a text: split at the first "/", else at the first "@", into two components
// (the rest stays whole in the second); one component without a separator.
int BuildPrincipalName(const char* text, int32_t nameType, DERBuffer& out);
// SEQUENCE { [0] etype, [1] kvno when 0 or more, [2] cipher }.
int BuildEncryptedData(int32_t type, int32_t keyVersion, const ByteString& cipher, DERBuffer& out);
// The [3] cksum field of an authenticator: with a GSS checksum text, that value (hex) with type
// 0x8003; else, with a key, the keyed checksum of data for the type (usage 6). Empty output when
// there is neither.
int BuildChecksumField(int32_t type, const ByteString& key, const ByteString& data,
                       const char* gssChecksumText, ByteString& out);
// [field] EncryptionKey { [0] type, [1] value }.
int BuildEncryptionKeyField(int32_t field, int32_t type, const ByteString& key, DERBuffer& out);
// A sequence number for a GSS context: 4 random bytes read big-endian with the top bit cleared.
int RandomSequenceNumber(int32_t& out);
// [APPLICATION 0] { OID 1.2.840.113554.1.2.2, 01 00, AP-REQ }; nothing for an empty AP-REQ.
int WrapGSSInitialToken(const ByteString& apRequest, ByteString& out);

// Opens one DER element of the expected tag (any tag when expectedTag is 0) into node with its
// children; 446 when the bytes are not exactly that one constructed element.
int OpenKerberosElement(const ByteString& bytes, uint8_t expectedTag, Asn1Element& node);
// Opens [APPLICATION n] { SEQUENCE } (any n when applicationTag is 0) to the SEQUENCE's fields;
// the application tag read goes to tag.
int OpenKerberosMessage(const ByteString& bytes, uint8_t applicationTag, Asn1Element& sequence,
                        uint8_t* tag = nullptr);
// The field [n] of a SEQUENCE, or null.
const Asn1Element* FindKerberosField(const Asn1Element& sequence, int32_t field);
// The first element of a decrypted plaintext, without the padding some types leave after it.
int FirstKerberosElement(const ByteString& plaintext, ByteString& element);
// The inner element of an explicit [n] field: its integer, or its content and tag.
int ReadExplicitInteger(const Asn1Element* field, int32_t& value);
int ReadExplicitUnsigned(const Asn1Element* field, uint32_t& value);
int ReadExplicitContent(const Asn1Element* field, ByteString& content, uint8_t* tag = nullptr);
// The complete inner element of an explicit field.
int ReadExplicitElement(const Asn1Element* field, ByteString& element);

int DecodeEncryptedData(const ByteString& element, EncryptedDataRecord& out);
// 202 with errorText "Invalid EncryptionData" unless the SEQUENCE has exactly two fields.
int DecodeEncryptionKey(const ByteString& element, int32_t& keyType, ByteString& keyValue,
                        TextString* errorText);
// 202 with errorText "Invalid PrincipalName" unless the SEQUENCE has exactly two fields.
int DecodePrincipalName(const ByteString& element, int32_t& nameType, StringList& components,
                        TextString* errorText);

// SEQUENCE OF SEQUENCE { [0] INTEGER, [1] OCTET STRING } (authorization data).
class TypedValueList {
 public:
  int Decode(const ByteString& element);
  int32_t Count() const { return values_.Count(); }
  // The first value of a type; false when there is none.
  bool Find(int32_t type, ByteString& value) const;

 private:
  ByteString types_;  // 4 bytes per entry, big-endian
  StringList values_;
};
int DecodeTypedValueList(const ByteString& element, TypedValueList& out);

// The current UTC time as "yyyyMMddHHmmssZ".
int KerberosTimeNow(TextString& out);
// A text read by a date pattern ("yyyyMMddHHmmss", the "Z" after it allowed) into Unix ms.
bool ParseKerberosTime(const char* text, const char* pattern, int64_t& unixMs);

// The KRB-ERROR code table: "UNKNOWN" for codes it does not list.
const char* KRBErrorName(int32_t code);
const char* KRBErrorText(int32_t code);

// The text dump of an AP-REQ or KRB-ERROR, each line after the indent prefix.
int DumpKerberosMessage(const ByteString& message, TextString& out, const char* indent);

}  // namespace tavrel
