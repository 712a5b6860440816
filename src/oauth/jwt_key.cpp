#include "oauth/jwt_key.h"

#include <cstring>

#include "core/codec/base64.h"
#include "crypto/crypto_provider.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {

const char kJWTKeyRequiredText[] =
    "The JWT signature operation failed: RSA certificate is required";

int LoadJWTSigningKey(int32_t storeType, const char* store, int32_t length, JWTSigningKey& key,
                      ByteString& errorText) {
  key.hasKey = key.isRSA = false;
  key.rsa.Clear();
  key.certificate.Clear();
  if (storeType != kStoreTypePEMKey) {
    errorText.AssignCStr(kJWTKeyRequiredText);
    return kResultJWTKeyRequired;
  }
  StringList labels, headers, bodies;
  ByteString readError;
  int32_t size = store ? length : 0;
  if (PEMReader::ReadBlocks(store ? store : "", size, labels, headers, bodies, readError) != 0)
    return 0;
  for (int32_t i = 0; i < labels.Count(); ++i) {
    ByteString label(labels.Item(i), labels.ItemLength(i));
    const char* der = bodies.Item(i);
    int32_t derLength = bodies.ItemLength(i);
    if (label.EqualsNoCase("CERTIFICATE") && key.certificate.IsEmpty()) {
      if (int rc = key.certificate.Assign(der, derLength)) return rc;
    } else if (key.hasKey) {
      continue;
    } else if (label.EqualsNoCase("RSA PRIVATE KEY")) {
      key.hasKey = true;
      key.isRSA = DecodeRSAPrivateKey(der, derLength, key.rsa) == 0;
      if (!key.isRSA) key.rsa.Clear();
    } else if (label.EqualsNoCase("PRIVATE KEY")) {
      KeyEntry entry;
      int result = DecodePrivateKeyInfo(der, derLength, entry);
      key.hasKey = !entry.label.IsEmpty();  // the algorithm was read
      if (result == 0 && entry.label.EqualsNoCase("1.2.840.113549.1.1.1")) {
        if (int rc = key.rsa.Copy(entry.holder.rsaParts)) return rc;
        key.isRSA = true;
      }
    } else if (label.EndsWith("PRIVATE KEY")) {
      key.hasKey = true;  // EC, DSA or an encrypted key: none of them signs RS256 here
    }
  }
  return 0;
}

int SignJWTMessage(const JWTSigningKey& key, const ByteString& message, ByteString& signature,
                   ByteString& errorText) {
  if (!key.hasKey || !key.isRSA || !key.rsa.HasPrivateKey()) {
    errorText.AssignCStr(kJWTKeyRequiredText);
    return kResultJWTKeyRequired;
  }
  const char* failure = nullptr;
  RSAEngine engine;
  WipingString digest;
  ByteString out;
  if (engine.SetKey(key.rsa)) {
    failure = "The JWT signature operation failed: Importing private key failed.";
  } else if (ComputeHashByName("SHA256", message.CStr(), message.Length(), digest) ||
             digest.Length() != 32) {
    failure = "The JWT signature operation failed: Setting input message failed.";
  } else if (engine.Sign(reinterpret_cast<const uint8_t*>(digest.CStr()), 32, "SHA256", out, false,
                         0)) {
    failure = "The JWT signature operation failed: Signing hash failed.";
  }
  if (failure) {
    errorText.AssignCStr(failure);
    return kResultJWTSignature;
  }
  return signature.AppendString(out);
}

int JWTThumbprint(const JWTSigningKey& key, ByteString& out, ByteString& errorText) {
  out.Clear();
  ByteString sha1;
  if (key.certificate.IsEmpty()) {
    errorText.AssignCStr(kJWTKeyRequiredText);
    return kResultJWTKeyRequired;
  }
  if (int rc = ComputeHashByName("SHA1", key.certificate.CStr(), key.certificate.Length(), sha1)) {
    return rc;
  }
  return Base64UrlEncode(out, sha1.CStr(), sha1.Length());
}

}  // namespace tavrel
