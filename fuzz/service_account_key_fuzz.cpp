// libFuzzer target of the service-account key loader and the PEM key reader behind it: any text
// is read without a fault, and a key that loads as RSA has its modulus and private exponent.
//   build/native/fuzz/service_account_key_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "oauth/jwt_key.h"
#include "oauth/service_account_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 15)) return 0;
  using namespace tavrel;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the loader takes a zero-terminated value
  if (text.find('{') == std::string::npos) text.insert(0, "{");  // never a file name
  ServiceAccountKey key;
  ByteString error;
  ReadServiceAccountKey(text.c_str(), key, error);
  const std::string pem = key.hasPrivateKey ? key.privateKey.CStr() : text;
  JWTSigningKey signing;
  if (LoadJWTSigningKey(kStoreTypePEMKey, pem.data(), static_cast<int32_t>(pem.size()), signing,
                        error) != 0) {
    std::abort();
  }
  if (signing.isRSA && (signing.rsa.n.IsEmpty() || signing.rsa.d.IsEmpty())) std::abort();
  return 0;
}
