// PEM texts through the block reader, the header parser and the single-block decoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pki/formats/pem.h"

// Only the block reader's return code steers anything here; the other results are dropped, so an
// input fails by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  tavrel::StringList labels, headers, bodies, pairs, certs;
  tavrel::ByteString error, out;
  if (tavrel::PEMReader::ReadBlocks(text.c_str(), static_cast<int32_t>(text.size()), labels,
                                    headers, bodies, error) == 0) {
    for (int32_t i = 0; i < headers.Count(); ++i)
      tavrel::PEMReader::ParseHeaders(headers.Item(i), pairs);
  }
  // Calls without a length stop at the first zero byte: of "A\0B" they see "A", while ReadBlocks
  // and LooksLikeBase64 are given all 3 bytes.
  tavrel::DecodePEM(text.c_str(), "PRIVATE KEY", out, "pw", &error);
  tavrel::DecodePEM(text.c_str(), "CERTIFICATE", out, nullptr);
  tavrel::LooksLikeBase64(text.c_str(), static_cast<int32_t>(text.size()));
  tavrel::FormatCertificatesPEM(text.c_str(), certs);
  return 0;
}
