// Explicitly tagged fields of the Kerberos structures: every [n] holds one complete element.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_buffer.h"

namespace tavrel {

constexpr uint8_t kTagGeneralString = 27;

inline int WriteExplicitInteger(DERBuffer& out, int32_t field, int32_t value) {
  int rc = out.BeginConstructed(static_cast<uint8_t>(kTagContextConstructed | field));
  if (!rc) rc = out.WriteInteger(value);
  return rc ? rc : out.EndConstructed();
}

inline int WriteExplicitString(DERBuffer& out, int32_t field, const void* bytes, int32_t length,
                               uint8_t tag) {
  int rc = out.BeginConstructed(static_cast<uint8_t>(kTagContextConstructed | field));
  if (!rc) rc = out.WriteString(bytes, length, tag);
  return rc ? rc : out.EndConstructed();
}

inline int WriteExplicitOctets(DERBuffer& out, int32_t field, const ByteString& value) {
  return WriteExplicitString(out, field, value.CStr(), value.Length(), kTagOctetString);
}

// A complete element (already encoded) inside [field].
inline int WriteExplicitElement(DERBuffer& out, int32_t field, const ByteString& element) {
  int rc = out.BeginConstructed(static_cast<uint8_t>(kTagContextConstructed | field));
  if (!rc) rc = out.AppendString(element);
  return rc ? rc : out.EndConstructed();
}

}  // namespace tavrel
