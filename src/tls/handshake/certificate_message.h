// The body of a Certificate handshake message in both forms: TLS 1.0-1.2 (a list of DER
// certificates) and TLS 1.3 (a request context, and an extension block after each
// certificate). Both roles read and write it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/byte_string.h"
#include "tls/tls_extensions.h"

namespace tavrel {

struct CertificateMessage {
  bool tls13 = false;
  ByteString context;
  // DER, in message order; extensions[i] belongs to certificates[i] (TLS 1.3).
  std::vector<ByteString> certificates;
  std::vector<TLSExtensionList> extensions;

  TLSExtensionList& AddExtensionList();
  // The whole body; -1 for a malformed one (lengths that do not add up, bytes left over).
  // Empty certificates are passed over.
  int Parse(const uint8_t* body, int32_t length);
  int Write(ByteString& out) const;
};

// The certificates of a TLS 1.0-1.2 Certificate body, end certificate first; only that one
// unless wholeChain. -1 for a malformed body.
int ReadCertificateList(const uint8_t* body, int32_t length, bool wholeChain,
                        std::vector<ByteString>& out);

// The TLS 1.3 schemes the own certificate can sign with, in the configured order: the scheme
// of its curve for an EC or EdDSA key, the RSA-PSS schemes for another key (or none).
int UsableSignatureSchemes(const ByteString& certificate, const char* names,
                           std::vector<uint16_t>& out);

}  // namespace tavrel
