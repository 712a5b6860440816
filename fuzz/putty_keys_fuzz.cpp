// PuTTY PPK text and SSH2 (ssh.com) private key input, encrypted ones with a fixed password;
// Argon2 memory and passes capped to keep each input cheap.
#include <cstddef>
#include <cstdint>

#include "pki/formats/pkcs8_decrypt.h"
#include "pki/formats/ssh_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  SetKeyFileCostLimits(64, 2, 64, 2);
  const int32_t length = static_cast<int32_t>(size);
  for (const char* password : {"", "password"}) {
    KeyHolder ppk, ssh2;
    ByteString error;
    ReadPPK(ppk, reinterpret_cast<const char*>(data), length, password, &error);
    ReadSSH2PrivateKey(ssh2, data, length, password);
  }
  return 0;
}
