// RFC 6979 nonce generation over HMACObject.
#include "pubkey/ec/ecdsa_nonce.h"

#include <cstring>

#include "crypto/hash/hash_ids.h"
#include "pubkey/ec/ec_secret_scalar.h"

namespace tavrel {

// Derives signing nonces from the private scalar and the message hash, so equal inputs give equal
// nonces. Start mixes both into the HMAC key K and the chaining value V with two rekeys; Next then
// chains V into candidate bits, judges the number and rekeys, until one is in range. Start has to
// succeed before Next is called, and n must outlive those calls because only a pointer to it is
// kept.
uint32_t NonceHashForLength(int32_t hashLength) {
  switch (hashLength) {
    case 20:
      return kHashSHA1;
    case 28:
      return kHashSHA224;
    case 48:
      return kHashSHA384;
    case 64:
      return kHashSHA512;
    default:
      return kHashSHA256;
  }
}

ECDSANonce::~ECDSANonce() {
  std::memset(key_, 0, sizeof(key_));
  std::memset(v_, 0, sizeof(v_));
  if (seed_.Length() > 0) std::memset(seed_.Bytes(), 0, static_cast<size_t>(seed_.Length()));
}

// HMAC_K(V || suffix || extra) into out.
int ECDSANonce::Mac(const uint8_t* suffix, int32_t suffixLength, const ByteString* extra,
                    uint8_t* out) {
  if (int e = hmac_.Init(static_cast<int32_t>(hashId_), key_, hashLength_)) return e;
  if (int e = hmac_.Update(v_, static_cast<uint32_t>(hashLength_))) return e;
  if (suffixLength > 0) {
    if (int e = hmac_.Update(suffix, static_cast<uint32_t>(suffixLength))) return e;
  }
  if (extra && extra->Length() > 0) {
    if (int e = hmac_.Update(extra->Bytes(), static_cast<uint32_t>(extra->Length()))) return e;
  }
  if (int e = hmac_.Final()) return e;
  // out may be key_ or v_, which are inputs above, so it is written only once the MAC is finished.
  std::memcpy(out, hmac_.MAC(), static_cast<size_t>(hashLength_));
  return 0;
}

// K = HMAC_K(V || separator [|| seed]); V = HMAC_K(V).
int ECDSANonce::Rekey(uint8_t separator) {
  // K is replaced first, so the update of V already runs under the new key. The seed joins only in
  // the two rekeys of Start; later ones send the separator alone.
  if (int e = Mac(&separator, 1, separator <= 1 && !started_ ? &seed_ : nullptr, key_)) return e;
  return Mac(nullptr, 0, nullptr, v_);
}

int ECDSANonce::Start(uint32_t hashId, const FixedBigInteger& d, const FixedBigInteger& e,
                      const FixedBigInteger& n) {
  hashId_ = hashId;
  hashLength_ = HashDigestSize(hashId);
  if (hashLength_ <= 0 || hashLength_ > 64) return kResultUnknownHash;
  n_ = &n;
  const int32_t rlen = (n.BitLength() + 7) / 8;
  ByteString x, h;
  if (int code = SecretToFixedBytes(d, rlen, x)) return code;
  if (int code = e.ToFixedBytes(rlen, h)) return code;
  if (int code = seed_.AssignString(x)) return code;
  if (int code = seed_.AppendString(h)) return code;
  std::memset(x.Bytes(), 0, static_cast<size_t>(x.Length()));
  std::memset(key_, 0, sizeof(key_));
  std::memset(v_, 1, sizeof(v_));
  // Reset so that a repeated Start mixes its new seed in again.
  started_ = 0;
  if (int code = Rekey(0)) return code;
  if (int code = Rekey(1)) return code;
  started_ = 1;
  return 0;
}

int ECDSANonce::Next(FixedBigInteger& k) {
  const FixedBigInteger& n = *n_;
  const int32_t qlen = n.BitLength();
  const int32_t tBytes = (qlen + 7) / 8;
  uint8_t t[FixedBigInteger::kMaxBytes / 8 + 64];
  for (;;) {
    int32_t have = 0;
    while (have < tBytes) {
      if (int e = Mac(nullptr, 0, nullptr, v_)) return e;
      // One V can be shorter than the candidate: for a 521-bit n, tBytes is 66, so SHA-512
      // supplies 64 bytes and a second round the last 2.
      const int32_t take = tBytes - have < hashLength_ ? tBytes - have : hashLength_;
      std::memcpy(t + have, v_, static_cast<size_t>(take));
      have += take;
    }
    if (int e = LoadSecretScalar(t, tBytes, tBytes, n.count, k)) return e;
    std::memset(t, 0, sizeof(t));
    // Drops the surplus low bits so that qlen remain: 8 * 66 - 521 = 7 in the same case.
    SecretShiftRight(k, n.count, 8 * tBytes - qlen);
    // The candidate is rejected, not reduced, so that k is uniform in [1, n - 1]; only the
    // verdict is public.
    const bool inRange = PublicVerdict(~SecretZeroMask(k, n.count) & SecretLessMask(k, n, n.count));
    // Runs after an accepted candidate too, so that another Next draws from a new state.
    if (int e = Rekey(0)) return e;
    if (inRange) return 0;
  }
}

}  // namespace tavrel
