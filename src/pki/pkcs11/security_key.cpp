// The "SECURITY KEY" description of a token key: the module path on its own line, then a PEM
// block of a SEQUENCE of OCTET STRINGs with the slot, token and key attributes.
#include <cstring>

#include "core/codec/base64.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/pkcs11/pkcs11_session.h"

namespace tavrel {
namespace {

// The values of the block, in their order; the subject is the one that may be missing.
constexpr const char* kBlockNames[] = {
    kPKCS11SlotId,
    kPKCS11SlotDescription,
    kPKCS11ManufacturerId,
    kPKCS11HardwareVersion,
    kPKCS11FirmwareVersion,
    kPKCS11TokenLabel,
    kPKCS11TokenManufacturerId,
    kPKCS11TokenModel,
    kPKCS11SerialNumber,
    kPKCS11PublicKeyPEM,
    kPKCS11KeyId,
    kPKCS11CertName,
    kPKCS11PrivateKeyHandle,
    kPKCS11PublicKeyHandle,
    kPKCS11CertSubject,
};
// The first fourteen names of kBlockNames, indexes 0 to 13, must have a value; index 14 is
// optional. Since values carry no name in the block, the count and the order of that list have to
// change together.
constexpr int32_t kRequiredValues = 14;
// Given both for a missing attribute and for malformed input: the reader folds the codes of the
// PEM, DER and certificate decoders into it, while failures of string and list calls keep their
// own code.
constexpr int kResultNotADescription = 202;

// Exact, case-sensitive match; with duplicate names the first one wins, and -1 means absent.
int32_t IndexOf(const StringList& names, const char* name) {
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (!std::strcmp(names.Item(i), name)) return i;
  }
  return -1;
}

}  // namespace

// Relies on attributeNames and attributeValues being parallel, which ReadSecurityKey ensures by
// appending to both in step. The value is left alone when the name is absent.
int TokenAttribute(const KeyHolder& key, const char* name, ByteString& value) {
  const int32_t at = IndexOf(key.attributeNames, name);
  if (at < 0) return kResultNotADescription;
  return value.Assign(key.attributeValues.Item(at), key.attributeValues.ItemLength(at));
}

int WriteSecurityKey(const StringList& names, const StringList& values, ByteString& out) {
  const int32_t path = IndexOf(names, kPKCS11DllPath);
  if (path < 0) return kResultNotADescription;
  DERBuffer der;
  int result = der.BeginConstructed(0x30);
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kBlockNames)) && !result; ++i) {
    const int32_t at = IndexOf(names, kBlockNames[i]);
    if (at < 0) {
      // A description read without a subject is written again without one.
      if (i >= kRequiredValues) continue;
      return kResultNotADescription;
    }
    // Only the position tells the reader which attribute this is, so values go out in kBlockNames
    // order, whatever the order of names.
    result = der.WriteString(values.Item(at), values.ItemLength(at), 0x04);
  }
  if (!result) result = der.EndConstructed();
  ByteString text;
  if (!result) result = text.Assign(values.Item(path), values.ItemLength(path));
  if (!result) result = text.AppendCStr("\r\n-----BEGIN SECURITY KEY-----\n");
  if (!result) result = Base64Encode(text, der.CStr(), der.Length(), true, 64, false);
  if (!result) result = text.AppendCStr("\n-----END SECURITY KEY-----");
  // The text is built aside, so a failure in any earlier step leaves out as it was.
  return result ? result : out.AssignString(text);
}

int ReadSecurityKey(const char* input, int32_t length, CertificateWithKey& out) {
  if (!input) return kResultNotADescription;
  // A negative length means that input ends at its NUL.
  if (length < 0) length = static_cast<int32_t>(std::strlen(input));
  ByteString text(input, length);
  // CRLF has to go first: replacing lone CRs before it would turn the CRLF after the path into two
  // line feeds.
  int result = text.ReplaceAllCStr("\r\n", "\n");
  if (!result) result = text.ReplaceAllCStr("\r", "\n");
  if (result) return result;
  const int32_t lineEnd = text.FindChar('\n', 0);
  if (lineEnd < 0) return kResultNotADescription;
  // With "p.so\n-----BEGIN", lineEnd is 4: the path takes bytes 0 to 3 and the block starts at
  // byte 5.
  ByteString path(text.CStr(), lineEnd),
      block(text.CStr() + lineEnd + 1, text.Length() - lineEnd - 1);
  ByteString der;
  // DecodePEM gets a plain C string, so a NUL inside the block would hide whatever follows it.
  if (std::memchr(block.CStr(), 0, static_cast<size_t>(block.Length())) ||
      DecodePEM(block.CStr(), "SECURITY KEY", der, "") != 0)
    return kResultNotADescription;
  DERBuffer sequence(der.CStr(), der.Length());
  uint8_t tag = 0;
  if (sequence.StripHeader(&tag) != 0 || tag != 0x30) return kResultNotADescription;
  const int32_t count = sequence.CountElements();
  if (count < kRequiredValues) return kResultNotADescription;
  StringList names, values;
  result = names.AppendCStr(kPKCS11DllPath);
  if (!result) result = values.Append(path.CStr(), path.Length());
  // 14 elements give 14, 15 give 15, and 16 still give 15: extra elements are ignored, and i stays
  // within kBlockNames.
  const int32_t kept = count > kRequiredValues ? kRequiredValues + 1 : kRequiredValues;
  for (int32_t i = 0; i < kept && !result; ++i) {
    ByteString value;
    if (sequence.GetElement(i, value, &tag) != 0 || tag != 0x04) return kResultNotADescription;
    result = names.AppendCStr(kBlockNames[i]);
    if (!result) result = values.Append(value.CStr(), value.Length());
  }
  if (result) return result;
  // Cannot be -1, as this name is among the required values just read; the same holds for the slot
  // id below.
  const int32_t pemAt = IndexOf(names, kPKCS11PublicKeyPEM);
  const ByteString publicText(values.Item(pemAt), values.ItemLength(pemAt));
  // First change to out: earlier failures leave it untouched, later ones may leave it partly
  // filled.
  out.certificate.Clear();
  // The public key attribute may hold a whole certificate, whose key is then used, or just a key;
  // in the second case out.certificate stays cleared.
  if (publicText.StartsWith("-----BEGIN CERTIFICATE-----")) {
    ByteString certificate;
    if (DecodePEM(publicText.CStr(), "CERTIFICATE", certificate, "") != 0 ||
        DecodeCertificateFull(certificate.CStr(), certificate.Length(), out.certificate) != 0)
      return kResultNotADescription;
    result = out.key.Copy(out.certificate.tbs.keyInfo.key);
  } else {
    KeyHolder key;
    if (ReadKeyPEM(key, publicText.CStr()) != 0) return kResultNotADescription;
    result = out.key.Copy(key);
  }
  // Assigned after Copy, so the key ends up with this description's attributes whatever Copy put
  // there.
  if (!result) result = out.key.attributeNames.Assign(names);
  if (!result) result = out.key.attributeValues.Assign(values);
  if (!result) result = out.locationText.AssignString(path);
  const int32_t slotAt = IndexOf(names, kPKCS11SlotId);
  if (!result) result = out.slotText.Assign(values.Item(slotAt), values.ItemLength(slotAt));
  return result;
}

}  // namespace tavrel
