// SSH key input: the public blob and one-line text, the fingerprint of what loads, and the
// openssh-key-v1 private key (bcrypt rounds capped to keep each input cheap).
#include <cstddef>
#include <cstdint>

#include "pki/formats/pem.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "pki/formats/ssh_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  SetKeyFileCostLimits(64, 2);
  const int32_t length = static_cast<int32_t>(size);
  KeyHolder key;
  if (ParseSSHPublicKey(data, length, key) == 0) {
    ByteString out;
    SSHPublicKeyFingerprint(key, out, "SHA256");
  }
  KeyHolder privateKey;
  ByteString error, body;
  ReadOpenSSHPrivateKey(privateKey, data, length, "password", &error);
  // Armoured input: the body of its block.
  ByteString text(data, length);
  if (DecodePEM(text.CStr(), "OPENSSH PRIVATE KEY", body, nullptr) == 0) {
    KeyHolder armoured;
    ReadOpenSSHPrivateKey(armoured, body.CStr(), body.Length(), "password", &error);
  }
  return 0;
}
