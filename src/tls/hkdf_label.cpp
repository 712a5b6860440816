/*
 * Packs the length, label and context into the HkdfLabel bytes and passes them to HKDF-Expand as
 * its info input, so that keys made from one secret for different purposes differ.
 */
#include "tls/hkdf_label.h"

#include <cstring>

#include "crypto/crypto_provider.h"
#include "tls/cipher_suite_catalogue.h"
#include "tls/tls_wire.h"

namespace tavrel {

int BuildHkdfLabel(int32_t length, const char* prefix, const char* label, const ByteString& context,
                   ByteString& out) {
  const int32_t prefixLength = static_cast<int32_t>(std::strlen(prefix));
  const int32_t labelLength = static_cast<int32_t>(std::strlen(label));
  int rc = out.Clear();
  if (!rc) rc = AppendUInt(out, static_cast<uint32_t>(length), 2);
  // Counts prefix and label together. For "key", an empty context and length 16 the output is 00
  // 10, 09, "tls13 key", 00.
  if (!rc) rc = AppendUInt(out, static_cast<uint32_t>(prefixLength + labelLength), 1);
  if (!rc) rc = out.Append(prefix, prefixLength);
  if (!rc) rc = out.Append(label, labelLength);
  if (!rc) rc = AppendVector(out, context.Bytes(), context.Length(), 1);
  return rc;
}

int HKDFExpandLabel(int32_t prfHash, const ByteString& secret, const char* label,
                    const ByteString& context, int32_t length, ByteString& out) {
  ByteString info;
  int rc = BuildHkdfLabel(length, "tls13 ", label, context, info);
  if (rc) return rc;
  // Any prfHash other than 2 selects SHA-256.
  return HKDFExpand(prfHash == 2 ? kHMACSHA384 : kHMACSHA256, secret, info, length, out);
}

}  // namespace tavrel
