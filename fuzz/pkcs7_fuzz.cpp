// PKCS#7 input through PKCS7Message::Parse and LoadP7B, each signed attribute of what parses
// through DecodeAttribute, and a loaded list through OrderCertificateList and a copy.
#include <cstddef>
#include <cstdint>

#include "pki/asn1/der_buffer.h"
#include "pki/formats/pkcs7.h"

// Feeds the same bytes to two separate readers: a parsed message has its signed attributes
// re-encoded and decoded, a loaded list is reordered and copied. A failed parse just skips its
// branch; only a changed certificate count traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  const int32_t length = static_cast<int32_t>(size);
  PKCS7Message message;
  if (message.input.Assign(data, length) == 0 && message.Parse() == 0 && message.signedData) {
    for (int32_t i = 0; i < message.signedData->signerInfos.Count(); ++i) {
      const ExtensionList& attributes = message.signedData->signerInfos[i]->signedAttributes;
      for (int32_t j = 0; j < attributes.Count(); ++j) {
        // DecodeAttribute takes encoded bytes, so the parsed OID and value are first put back into
        // a SEQUENCE (tag 0x30).
        DERBuffer attribute;
        attribute.BeginConstructed(0x30);
        attribute.WriteOid(attributes[j]->oid.CStr());
        attribute.WriteEncoded(attributes[j]->value);
        attribute.EndConstructed();
        PKCS9Attribute decoded;
        DecodeAttribute(attribute.CStr(), attribute.Length(), decoded);
      }
    }
  }
  PKCS7CertificateList list;
  if (LoadP7B(data, length, list) == 0) {
    // Taken before the reorder, which works on the list itself: 3 certificates must still be 3
    // afterwards.
    const int32_t count = list.Count();
    if (OrderCertificateList(list.signedData->certificates) == 0 && list.Count() != count)
      __builtin_trap();
    PKCS7CertificateList copy;
    if (copy.Copy(list) == 0 && copy.Count() != count) __builtin_trap();
  }
  return 0;
}
