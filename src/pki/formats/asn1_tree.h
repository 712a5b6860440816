// Small readers over Asn1Element trees shared by the key-file and message decoders.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"

namespace tavrel {

// The element of der with its whole tree below; 447 for fewer than two bytes.
inline int ParseAsn1Tree(Asn1Element& e, const void* der, int32_t length) {
  if (!der || length < 2) return kAsn1NotFound;
  int result = e.Assign(der, length);
  if (!result) result = e.Parse();
  return result ? result : e.DecodeChildren();
}

// The dotted text of an OID element; 447 when absent, 446 for another tag.
inline int OidOf(const Asn1Element* element, ByteString& out) {
  if (!element) return kAsn1NotFound;
  return element->Tag() == kTagOid ? element->GetOidAt(0, out) : kAsn1Malformed;
}

}  // namespace tavrel
