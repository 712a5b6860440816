// Signing and verification with a whole key record and a hash name. Each call loads the key
// into a provider of its own with the default mode, so no key state survives it; only SignHash
// keeps an RSA key loaded, since its load and first blinding cost a third of a signature.
#include <mutex>
#include <new>

#include "core/process_switches.h"
#include "crypto/crypto_provider.h"
#include "platform/text.h"
#include "pubkey/constant_time.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/keys/key_completion.h"
#include "pubkey/keys/key_holder.h"
#include "pubkey/pubkey_results.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {
namespace {

constexpr int kResultNoKey = 144;
constexpr int32_t kDefaultMode = 2;
constexpr int32_t kSaltOfHashLength = -1;

// keyType is a plain integer field, so it can hold values outside the enumeration.
bool IsUnknownKeyType(int32_t type) {
  return type < kKeyNone || type > kKeyEdDSA;
}

// Every part compared, whatever the first difference.
bool SameRSAParts(const RSAKeyParts& a, const RSAKeyParts& b) {
  const ByteString* x[] = {&a.e, &a.n, &a.p, &a.q, &a.dp, &a.dq, &a.qi, &a.d};
  const ByteString* y[] = {&b.e, &b.n, &b.p, &b.q, &b.dp, &b.dq, &b.qi, &b.d};
  bool same = true;
  for (int i = 0; i < 8; ++i) {
    const bool sameLength = x[i]->Length() == y[i]->Length();
    // The lengths are compared first because EqualBytes takes a single length for both sides; only
    // a difference in length skips the byte comparison.
    const bool sameBytes =
        sameLength && ct::EqualBytes(x[i]->Bytes(), y[i]->Bytes(), x[i]->Length());
    // sameBytes is already computed when && is reached. Folding the comparison into this
    // expression would skip it after the first mismatch.
    same = same && sameBytes;
  }
  return same;
}

}  // namespace

// The provider SignHash keeps for an RSA record, with the parts it was loaded from and the FIPS
// switch of that load; a record changed in place, or the switch turned, loads afresh. The lock
// keeps one signature at a time on the engine.
struct RSASigningCache {
  CryptoProvider provider;
  RSAKeyParts parts;
  bool fips = false;
  // True only after both the provider load and the copy into parts have succeeded.
  bool loaded = false;
  std::mutex lock;
};

// The header only declares the type, so the delete has to stand here, where the struct is complete
// and its destructor known.
void ReleaseRSASigningCache(RSASigningCache* cache) {
  delete cache;
}

int KeyHolder::SignData(const uint8_t* data, int32_t length, const char* hashName, ByteString& out,
                        ExternalSigner* signer) {
  InstallKeyCompletion();
  if (keyType == kKeyNone) return kResultNoKey;
  if (IsUnknownKeyType(keyType)) return kResultECUnknownCurve;
  CryptoProvider provider;
  // EdDSA takes the message itself, so this branch comes before the digest; hashName and signer
  // play no part in it.
  if (keyType == kKeyEdDSA) {
    if (int e = provider.SetECKey(edParts, kDefaultMode)) return e;
    return provider.EdDSASign(data, length, out, 0, nullptr, 0);
  }
  ByteString hash;
  if (int e = DigestByName(data, length, hashName, hash)) return e;
  // The external signer replaces the local key altogether: the parts in this record are not read,
  // only its keyType is passed along.
  if (signer) return signer->SignHash(hash.Bytes(), hash.Length(), 1, keyType, hashName, out);
  // The stored parts go to the provider directly, whereas SignHash works on copies from the
  // Get...Parts methods, which run the completion first.
  switch (keyType) {
    case kKeyRSA:
      if (int e = provider.SetRSAKey(rsaParts, kDefaultMode)) return e;
      return provider.RSASign(hash.Bytes(), hash.Length(), hashName, out, false, 0);
    case kKeyDSA:
      if (int e = provider.SetDSAKey(dsaParts, kDefaultMode)) return e;
      return provider.DSASign(hash.Bytes(), hash.Length(), out, false);
    default:
      if (int e = provider.SetECKey(ecParts, kDefaultMode)) return e;
      return provider.ECDSASign(hash.Bytes(), hash.Length(), out, false);
  }
}

int SignDataWithKey(const uint8_t* data, int32_t length, const char* hashName, KeyHolder& key,
                    ByteString& out) {
  return key.SignData(data, length, hashName, out, nullptr);
}

int KeyHolder::SignHash(const uint8_t* hash, int32_t hashLength, const char* hashName, bool pss,
                        bool der, ByteString& out) {
  // Has to come before the Get...Parts calls below: until a completion is installed, they leave
  // missing parts missing.
  InstallKeyCompletion();
  if (keyType == kKeyNone) return kResultNoKey;
  // In FIPS mode a missing or empty hash name is refused just like SHA1, unless the switch allows
  // it. The comparison ignores case, so "sha1" is caught too. EdDSA keys skip this test and end in
  // the default case below.
  if (IsFIPSModeOn() && !Switches().allowSHA1InFIPS.load() && keyType != kKeyEdDSA) {
    if (!hashName || !*hashName || plat::lstrcmpiA(hashName, "SHA1") == 0) {
      return kProviderFIPSRefused;
    }
  }
  CryptoProvider provider;
  switch (keyType) {
    case kKeyRSA: {
      RSAKeyParts parts;
      if (int e = GetRSAParts(parts, false)) return e;
      // Padding also serves the cache: SameRSAParts compares lengths and bytes, so the same
      // modulus with and without a leading zero would otherwise look like another key and force a
      // reload.
      if (int e = parts.PadToModulusLength()) return e;
      if (!parts.HasPrivateKey()) return kResultRSANoPrivateKey;
      // Allocated at the first RSA signature and kept by the holder. The nothrow form turns a lack
      // of memory into result 200 instead of an exception.
      if (!rsaSigning_) {
        rsaSigning_ = new (std::nothrow) RSASigningCache;
        if (!rsaSigning_) return 200;
      }
      RSASigningCache& cache = *rsaSigning_;
      std::lock_guard<std::mutex> hold(cache.lock);
      // Read once, so that the value compared with the cache is the one stored after a load.
      const bool fips = IsFIPSModeOn();
      if (!cache.loaded || cache.fips != fips || !SameRSAParts(cache.parts, parts)) {
        // Cleared before the provider is touched: if SetRSAKey or Copy fails, the next call loads
        // again instead of signing with a key that does not match cache.parts.
        cache.loaded = false;
        if (int e = cache.provider.SetRSAKey(parts, kDefaultMode)) return e;
        if (int e = cache.parts.Copy(parts)) return e;
        cache.fips = fips;
        cache.loaded = true;
      }
      return cache.provider.RSASign(hash, hashLength, hashName, out, pss, kSaltOfHashLength);
    }
    case kKeyDSA: {
      DSAKeyParts parts;
      if (int e = GetDSAParts(parts, false)) return e;
      if (int e = provider.SetDSAKey(parts, kDefaultMode)) return e;
      return provider.DSASign(hash, hashLength, out, der);
    }
    case kKeyEC: {
      ECKeyParts parts;
      if (int e = GetECParts(parts, false)) return e;
      if (!parts.HasPrivateKey()) return kResultECNoPrivateKey;
      if (int e = provider.SetECKey(parts, kDefaultMode)) return e;
      return provider.ECDSASign(hash, hashLength, out, der);
    }
    // EdDSA keys end here as well, since they sign a message and not a hash; SignData serves them.
    default:
      return kResultECUnknownCurve;
  }
}

int KeyHolder::VerifyHash(const uint8_t* signature, int32_t signatureLength, const uint8_t* hash,
                          int32_t hashLength, const char* hashName, bool pss, int32_t saltLength,
                          bool strict, int32_t& valid) {
  InstallKeyCompletion();
  // Set before the first return, so an error cannot leave a 1 from an earlier call in the caller's
  // variable.
  valid = 0;
  if (keyType == kKeyNone) return kResultNoKey;
  CryptoProvider provider;
  switch (keyType) {
    case kKeyRSA: {
      RSAKeyParts parts;
      // Only public parts are asked for here and in the other cases, so private ones never reach
      // the verifying provider.
      if (int e = GetRSAParts(parts, true)) return e;
      if (int e = provider.SetRSAKey(parts, kDefaultMode)) return e;
      return provider.RSAVerify(hash, hashLength, signature, signatureLength, hashName, valid, pss,
                                saltLength, strict);
    }
    case kKeyDSA: {
      DSAKeyParts parts;
      if (int e = GetDSAParts(parts, true)) return e;
      if (int e = provider.SetDSAKey(parts, kDefaultMode)) return e;
      return provider.DSAVerify(hash, hashLength, signature, signatureLength, valid);
    }
    case kKeyEC: {
      ECKeyParts parts;
      if (int e = GetECParts(parts, true)) return e;
      if (int e = provider.SetECKey(parts, kDefaultMode)) return e;
      return provider.ECDSAVerify(hash, hashLength, signature, signatureLength, valid);
    }
    default:
      return kResultECUnknownCurve;
  }
}

int KeyHolder::VerifyData(const uint8_t* signature, int32_t signatureLength, const uint8_t* data,
                          int32_t dataLength, const char* hashName, bool pss, int32_t saltLength,
                          bool strict, int32_t& valid) {
  InstallKeyCompletion();
  valid = 0;
  if (keyType == kKeyEdDSA) {
    ECKeyParts parts;
    if (int e = GetECParts(parts, true)) return e;
    CryptoProvider provider;
    if (int e = provider.SetECKey(parts, kDefaultMode)) return e;
    return provider.EdDSAVerify(data, dataLength, signature, signatureLength, valid, 0, nullptr, 0);
  }
  ByteString hash;
  // Hashing comes before the key type is checked, so a failing hash is reported even for a record
  // without a key; VerifyHash then gives the result for a missing or unknown type.
  if (int e = ComputeHashByName(hashName, data, dataLength, hash)) return e;
  return VerifyHash(signature, signatureLength, hash.Bytes(), hash.Length(), hashName, pss,
                    saltLength, strict, valid);
}

}  // namespace tavrel
