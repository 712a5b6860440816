// Store contents of any kind through the key store's automatic loader, the selections and the
// certificate object's chain.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pki/certificate/certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  tavrel::Certificate certificate;
  if (certificate.SetFromStore(data, static_cast<int32_t>(size), "password", "*", 3) == 0 ||
      certificate.SetFromStore(data, static_cast<int32_t>(size), "", "CN=a", 99) == 0) {
    certificate.GetEncodedPEM();
    certificate.HasPrivateKey();
    tavrel::CertificateList chain;
    uint32_t status = 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    certificate.GetChain(chain, status, 0, text.c_str(), "", "", "");
    certificate.SetEncoded(data, static_cast<int32_t>(size));
  }
  return 0;
}
