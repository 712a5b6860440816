#include "tls/tls_prf.h"

#include <cstring>

#include "crypto/hash/hash_object.h"
#include "crypto/hash/hmac_object.h"
#include "tls/record_protection.h"

namespace tavrel {
namespace {

int SSL3PRF(const uint8_t* secret, int32_t secretLength, const uint8_t* seed, int32_t seedLength,
            int32_t length, ByteString& out) {
  HashObject md5, sha1;
  int rc = md5.SetAlgorithm(kHashMD5);
  if (!rc) rc = sha1.SetAlgorithm(kHashSHA1);
  if (!rc) rc = out.Clear();
  uint8_t salt[26];
  for (int32_t i = 1; !rc && out.Length() < length; ++i) {
    if (i > 26) return kResultTLSProtocol;  // the letters run out past 416 bytes
    std::memset(salt, 'A' + i - 1, static_cast<size_t>(i));
    if (!rc) rc = sha1.Reset();
    if (!rc) rc = sha1.Update(salt, static_cast<uint32_t>(i));
    if (!rc) rc = sha1.Update(secret, static_cast<uint32_t>(secretLength));
    if (!rc) rc = sha1.Update(seed, static_cast<uint32_t>(seedLength));
    if (!rc) rc = sha1.Final();
    if (!rc) rc = md5.Reset();
    if (!rc) rc = md5.Update(secret, static_cast<uint32_t>(secretLength));
    if (!rc) rc = md5.Update(sha1.digest.Bytes(), static_cast<uint32_t>(sha1.digest.Length()));
    if (!rc) rc = md5.Final();
    if (!rc) rc = out.AppendString(md5.digest);
  }
  if (!rc) rc = out.SetLength(length);
  return rc;
}

}  // namespace

int PHash(int32_t hashId, const uint8_t* secret, int32_t secretLength, const uint8_t* seed,
          int32_t seedLength, int32_t length, ByteString& out) {
  HMACObject hmac;
  WipingString a;
  int rc = hmac.Init(hashId, secret, secretLength);
  if (!rc) rc = out.Clear();
  // A(1) = HMAC(secret, seed); each block is HMAC(secret, A(i) + seed).
  if (!rc) rc = hmac.Update(seed, static_cast<uint32_t>(seedLength));
  if (!rc) rc = hmac.Final();
  if (!rc) rc = a.Assign(hmac.MAC(), hmac.MACLength());
  while (!rc && out.Length() < length) {
    rc = hmac.Update(a.Bytes(), static_cast<uint32_t>(a.Length()));
    if (!rc) rc = hmac.Update(seed, static_cast<uint32_t>(seedLength));
    if (!rc) rc = hmac.Final();
    if (!rc) rc = out.Append(hmac.MAC(), hmac.MACLength());
    if (!rc && out.Length() < length) {
      rc = hmac.Update(a.Bytes(), static_cast<uint32_t>(a.Length()));
      if (!rc) rc = hmac.Final();
      if (!rc) rc = a.Assign(hmac.MAC(), hmac.MACLength());
    }
  }
  if (!rc) rc = out.SetLength(length);
  return rc;
}

int TLSPRF(uint16_t version, int32_t prfHash, const uint8_t* secret, int32_t secretLength,
           const char* label, const uint8_t* seed, int32_t seedLength, int32_t length,
           ByteString& out) {
  if (version == 0x0300) return SSL3PRF(secret, secretLength, seed, seedLength, length, out);
  WipingString labelSeed;
  int rc = labelSeed.AppendCStr(label ? label : "");
  if (!rc) rc = labelSeed.Append(seed, seedLength);
  if (rc) return rc;
  if (prfHash == kPRFSHA256 || prfHash == kPRFSHA384) {
    return PHash(prfHash == kPRFSHA256 ? kHashSHA256 : kHashSHA384, secret, secretLength,
                 labelSeed.Bytes(), labelSeed.Length(), length, out);
  }
  // Two halves that share the middle byte of an odd-length secret.
  const int32_t half = (secretLength + 1) / 2;
  WipingString md5Part, sha1Part;
  rc = PHash(kHashMD5, secret, half, labelSeed.Bytes(), labelSeed.Length(), length, md5Part);
  if (!rc) {
    rc = PHash(kHashSHA1, secret + secretLength - half, half, labelSeed.Bytes(), labelSeed.Length(),
               length, sha1Part);
  }
  if (!rc) rc = out.Assign(md5Part.Bytes(), length);
  for (int32_t i = 0; !rc && i < length; ++i) out.Bytes()[i] ^= sha1Part.Bytes()[i];
  return rc;
}

int HandshakeHash(int32_t prfHash, const uint8_t* messages, int32_t length, ByteString& out) {
  HashObject hash;
  const uint32_t n = static_cast<uint32_t>(length);
  switch (prfHash) {
    case kPRFMD5SHA1: {
      ByteString sha1;
      int rc = hash.SetAlgorithm(kHashMD5);
      if (!rc) rc = hash.HashData(messages, n, out);
      if (!rc) rc = hash.SetAlgorithm(kHashSHA1);
      if (!rc) rc = hash.HashData(messages, n, sha1);
      if (!rc) rc = out.AppendString(sha1);
      return rc;
    }
    case kPRFSHA256:
    case kPRFSHA384: {
      int rc = hash.SetAlgorithm(prfHash == kPRFSHA256 ? kHashSHA256 : kHashSHA384);
      return rc ? rc : hash.HashData(messages, n, out);
    }
    default:
      return kResultTLSProtocol;
  }
}

int ComputeSSL3Hash(const char* sender, const ByteString& master, const uint8_t* messages,
                    int32_t length, ByteString& out) {
  uint8_t pad1[48], pad2[48];
  std::memset(pad1, 0x36, sizeof pad1);
  std::memset(pad2, 0x5C, sizeof pad2);
  const uint32_t senderLength = sender ? static_cast<uint32_t>(std::strlen(sender)) : 0;
  int rc = out.Clear();
  const uint32_t hashes[2] = {kHashMD5, kHashSHA1};
  for (uint32_t id : hashes) {
    const uint32_t padLength = id == kHashMD5 ? 48 : 40;
    HashObject h;
    if (!rc) rc = h.SetAlgorithm(id);
    if (!rc) rc = h.Update(messages, static_cast<uint32_t>(length));
    if (!rc && senderLength) rc = h.Update(sender, senderLength);
    if (!rc) rc = h.Update(master.Bytes(), static_cast<uint32_t>(master.Length()));
    if (!rc) rc = h.Update(pad1, padLength);
    if (!rc) rc = h.Final();
    ByteString inner;
    if (!rc) rc = inner.AssignString(h.digest);
    if (!rc) rc = h.Reset();
    if (!rc) rc = h.Update(master.Bytes(), static_cast<uint32_t>(master.Length()));
    if (!rc) rc = h.Update(pad2, padLength);
    if (!rc) rc = h.Update(inner.Bytes(), static_cast<uint32_t>(inner.Length()));
    if (!rc) rc = h.Final();
    if (!rc) rc = out.AppendString(h.digest);
  }
  return rc;
}

void MakeAEADNonce(const uint8_t* iv, uint64_t sequence, uint8_t* out) {
  std::memcpy(out, iv, 12);
  for (int i = 0; i < 8; ++i) out[4 + i] ^= static_cast<uint8_t>(sequence >> (56 - 8 * i));
}

}  // namespace tavrel
