// DER key input through every key reader: PKCS#8 (plain and encrypted), the traditional RSA,
// DSA and EC forms and SubjectPublicKeyInfo; a key that loads is written back and read again.
#include <cstddef>
#include <cstdint>

#include "pki/formats/key_encoding.h"
#include "pki/formats/pkcs8_decrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  SetKeyFileCostLimits(64, 2);
  const int32_t length = static_cast<int32_t>(size);
  KeyEntry entry;
  if (DecodePrivateKeyInfo(data, length, entry) == 0) {
    ByteString out;
    ExportPrivateKey(entry.holder, out, false);
    KeyEntry again;
    DecodePrivateKeyInfo(out.CStr(), out.Length(), again);
    ExportPublicKey(entry.holder, out, true);
  }
  KeyHolder encrypted;
  LoadPKCS8Key(encrypted, data, length, false, true, "password");
  RSAKeyParts rsa;
  DecodeRSAPrivateKey(data, length, rsa);
  DSAKeyParts dsa;
  DecodeDSAPrivateKey(data, length, dsa);
  ECKeyParts ec;
  DecodeECPrivateKey(data, length, ec);
  KeyHolder publicKey;
  if (LoadPublicKeyInfo(publicKey, data, length) == 0) {
    ByteString out;
    ExportPublicKey(publicKey, out, false);
  }
  return 0;
}
