#include "oauth/jwt_key.h"

#include <cstring>

#include "core/codec/base64.h"
#include "crypto/crypto_provider.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {

const char kJWTKeyRequiredText[] =
    "The JWT signature operation failed: RSA certificate is required";

namespace {

// A DER element reader over a byte range; every read checks the lengths against the range.
struct DerRange {
  const uint8_t* data = nullptr;
  size_t length = 0;

  bool Next(uint8_t& tag, DerRange& content) {
    if (length < 2) return false;
    tag = data[0];
    size_t at = 2;
    size_t size = data[1];
    if (size & 0x80) {
      size_t bytes = size & 0x7F;
      if (bytes == 0 || bytes > 4 || length < 2 + bytes) return false;
      size = 0;
      for (size_t i = 0; i < bytes; ++i) size = (size << 8) | data[2 + i];
      at += bytes;
    }
    if (size > length - at) return false;
    content.data = data + at;
    content.length = size;
    data += at + size;
    length -= at + size;
    return true;
  }
};

bool NextElement(DerRange& range, uint8_t expectedTag, DerRange& content) {
  uint8_t tag = 0;
  return range.Next(tag, content) && tag == expectedTag;
}

constexpr uint8_t kSequence = 0x30, kInteger = 0x02, kOctetString = 0x04, kOID = 0x06;
constexpr uint8_t kRSAEncryptionOID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

// An unsigned INTEGER without its sign byte.
int TakeInteger(DerRange& range, ByteString& out, bool& ok) {
  DerRange value;
  if (!NextElement(range, kInteger, value) || value.length == 0) {
    ok = false;
    return 0;
  }
  while (value.length > 1 && value.data[0] == 0) ++value.data, --value.length;
  return out.Assign(value.data, static_cast<int32_t>(value.length));
}

// RSAPrivateKey of PKCS #1: version, n, e, d, p, q, dp, dq, qi.
int ReadRSAPrivateKey(DerRange der, JWTSigningKey& key) {
  DerRange body;
  if (!NextElement(der, kSequence, body)) return 0;
  bool ok = true;
  ByteString version;
  RSAKeyParts& k = key.rsa;
  ByteString* parts[] = {&version, &k.n, &k.e, &k.d, &k.p, &k.q, &k.dp, &k.dq, &k.qi};
  for (ByteString* part : parts) {
    if (int rc = TakeInteger(body, *part, ok)) return rc;
    if (!ok) return k.Clear();
  }
  key.isRSA = true;
  return 0;
}

// PrivateKeyInfo of PKCS #8: version, algorithm, the key in an OCTET STRING.
int ReadPrivateKeyInfo(DerRange der, JWTSigningKey& key) {
  DerRange body, version, algorithm, oid, inner;
  if (!NextElement(der, kSequence, body) || !NextElement(body, kInteger, version) ||
      !NextElement(body, kSequence, algorithm) || !NextElement(algorithm, kOID, oid) ||
      !NextElement(body, kOctetString, inner)) {
    return 0;
  }
  key.hasKey = true;
  if (oid.length != sizeof(kRSAEncryptionOID) ||
      std::memcmp(oid.data, kRSAEncryptionOID, oid.length) != 0) {
    return 0;  // an EC or other key: no RSA signature with it
  }
  return ReadRSAPrivateKey(inner, key);
}

// The base64 body of the PEM block "-----BEGIN label-----" at or after from, decoded; the
// position after its end line, or -1 when there is none.
int32_t ReadPEMBlock(const ByteString& text, int32_t from, ByteString& label, ByteString& der) {
  int32_t begin = text.Find("-----BEGIN ", from);
  if (begin < 0) return -1;
  int32_t labelStart = begin + 11;
  int32_t labelEnd = text.Find("-----", labelStart);
  if (labelEnd < 0) return -1;
  if (label.Assign(text.CStr() + labelStart, labelEnd - labelStart)) return -1;
  int32_t bodyStart = labelEnd + 5;
  int32_t end = text.Find("-----END ", bodyStart);
  if (end < 0) return -1;
  if (der.Assign(text.CStr() + bodyStart, end - bodyStart)) return -1;
  if (Base64Decode(der, false, false, true) < 0) der.Clear();
  int32_t after = text.Find("-----", end + 9);
  return after < 0 ? text.Length() : after + 5;
}

}  // namespace

int LoadJWTSigningKey(int32_t storeType, const char* store, int32_t length, JWTSigningKey& key,
                      ByteString& errorText) {
  key.hasKey = key.isRSA = false;
  key.rsa.Clear();
  key.certificate.Clear();
  if (storeType != kStoreTypePEMKey) {
    errorText.AssignCStr(kJWTKeyRequiredText);
    return kResultJWTKeyRequired;
  }
  WipingString text;
  if (int rc = text.Assign(store ? store : "", store ? length : 0)) return rc;
  WipingString der;
  ByteString label;
  for (int32_t at = ReadPEMBlock(text, 0, label, der); at >= 0;
       at = ReadPEMBlock(text, at, label, der)) {
    DerRange range{reinterpret_cast<const uint8_t*>(der.CStr()), static_cast<size_t>(der.Length())};
    if (label.EqualsNoCase("CERTIFICATE") && key.certificate.IsEmpty()) {
      if (int rc = key.certificate.AssignString(der)) return rc;
    } else if (key.hasKey) {
      continue;
    } else if (label.EqualsNoCase("RSA PRIVATE KEY")) {
      key.hasKey = true;
      if (int rc = ReadRSAPrivateKey(range, key)) return rc;
    } else if (label.EqualsNoCase("PRIVATE KEY")) {
      if (int rc = ReadPrivateKeyInfo(range, key)) return rc;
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
