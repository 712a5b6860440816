// ECEngine::DeriveKey and the KDFs over an agreement's Z.
#include "pubkey/ec/ec_derivation.h"

#include "crypto/hash/hash_bytes.h"
#include "crypto/hash/hash_object.h"
#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_engine.h"

namespace tavrel {

namespace {

// Turns an agreed secret Z into key material by one of several routes: a plain hash, an HMAC, the
// TLS PRF, the concatenation KDF, or Z itself. Whichever route is taken, the own key is checked
// and paired with the peer before Z is computed. Optional inputs follow one convention in the
// hash, HMAC and other-info steps: a null pointer or a length below 1 means absent, and the part
// is skipped without an error. Results are assembled in locals and assigned to the output at the
// end.
bool Present(const uint8_t* bytes, int32_t length) {
  return bytes && length > 0;
}

int AppendIfPresent(ByteString& out, const uint8_t* bytes, int32_t length) {
  return Present(bytes, length) ? out.Append(bytes, length) : 0;
}

// The own key checked and paired with the peer, then Z.
int Agree(ECEngine& engine, ECKeyParts& peer, ByteString& z) {
  // The order matters for the codes: faults in the own key come first, then missing parts or
  // differing curves, and only then the costly agreement.
  if (int e = engine.CheckKey()) return e;
  if (int e = AgreementPreCheck(engine.key, peer)) return e;
  return ECAgreeRaw(engine.key.PrivateScalar(), peer, z);
}

int HashParts(uint32_t hashId, const uint8_t* prepend, int32_t prependLength, const ByteString& z,
              const uint8_t* append, int32_t appendLength, ByteString& out) {
  HashObject hash;
  if (int e = hash.SetAlgorithm(hashId)) return e;
  if (Present(prepend, prependLength)) {
    if (int e = hash.Update(prepend, static_cast<uint32_t>(prependLength))) return e;
  }
  // Z always sits between the optional parts, so the digest covers prepend, Z, append in that
  // order with no separators or lengths.
  if (int e = hash.Update(z.Bytes(), static_cast<uint32_t>(z.Length()))) return e;
  if (Present(append, appendLength)) {
    if (int e = hash.Update(append, static_cast<uint32_t>(appendLength))) return e;
  }
  if (int e = hash.Final()) return e;
  return out.AssignString(hash.digest);
}

int MacParts(uint32_t hashId, const uint8_t* key, int32_t keyLength, const uint8_t* prepend,
             int32_t prependLength, const ByteString& z, const uint8_t* append,
             int32_t appendLength, ByteString& out) {
  HMACObject hmac;
  // An absent key is normalized to null with length 0, so a null pointer with a stray length never
  // reaches Init; the MAC is then computed with an empty key.
  if (int e = hmac.Init(static_cast<int32_t>(hashId), Present(key, keyLength) ? key : nullptr,
                        Present(key, keyLength) ? keyLength : 0))
    return e;
  if (Present(prepend, prependLength)) {
    if (int e = hmac.Update(prepend, static_cast<uint32_t>(prependLength))) return e;
  }
  if (int e = hmac.Update(z.Bytes(), static_cast<uint32_t>(z.Length()))) return e;
  if (Present(append, appendLength)) {
    if (int e = hmac.Update(append, static_cast<uint32_t>(appendLength))) return e;
  }
  if (int e = hmac.Final()) return e;
  return out.Assign(hmac.MAC(), hmac.MACLength());
}

}  // namespace

uint32_t KDFMethodHashId(int32_t method) {
  switch (method) {
    case 1:
    case 8:
      return kHashSHA256;
    case 2:
    case 9:
      return kHashSHA384;
    case 3:
    case 10:
      return kHashSHA512;
    case 4:
      return kHashMD2;
    case 5:
      return kHashMD4;
    case 6:
    case 11:
      return kHashMD5;
    default:
      // Reached by method 7, the HMAC form of SHA-1, and by any number not listed above, so an
      // unknown method gives SHA-1 and no error.
      return kHashSHA1;
  }
}

int TLSPHash(HMACObject& hmac, const uint8_t* seed, int32_t seedLength, int32_t length,
             ByteString& out) {
  ByteString result, a, block;
  if (int e = a.Assign(seed, seedLength)) return e;
  // The caller supplies hmac already keyed, and the same key serves every round. With 16-byte MACs
  // and length 48 the loop runs three times; with 20-byte MACs it also runs three times and the 60
  // bytes are cut to 48 below.
  while (result.Length() < length) {
    // a starts as the seed and is replaced by its own MAC each round. This chain value is never
    // output itself; the block that is appended is the MAC of a followed by the seed.
    if (int e = hmac.ComputeMAC(a.Bytes(), static_cast<uint32_t>(a.Length()), a)) return e;
    if (int e = hmac.Update(a.Bytes(), static_cast<uint32_t>(a.Length()))) return e;
    if (seedLength > 0) {
      if (int e = hmac.Update(seed, static_cast<uint32_t>(seedLength))) return e;
    }
    if (int e = hmac.Final()) return e;
    if (int e = result.Append(hmac.MAC(), hmac.MACLength())) return e;
  }
  // Cuts the surplus of the last block. A zero or negative length skips the loop and gives an
  // empty result with success.
  if (int e = result.SetLength(length < 0 ? 0 : length)) return e;
  return out.AssignString(result);
}

int TLSPRF(const uint8_t* secret, int32_t secretLength, const uint8_t* seed, int32_t seedLength,
           int32_t length, ByteString& out) {
  if (!secret || secretLength < 0) secretLength = 0;
  if (!seed || seedLength < 0) seedLength = 0;
  // The halves are rounded up, so an odd secret shares its middle byte: for 5 bytes half is 3, MD5
  // gets bytes 0 to 2 and SHA-1 gets bytes 2 to 4.
  const int32_t half = (secretLength + 1) / 2;
  HMACObject md5, sha1;
  ByteString pMD5, pSHA1;
  if (int e = md5.Init(kHashMD5, secret, half)) return e;
  if (int e = sha1.Init(kHashSHA1, secret ? secret + (secretLength - half) : nullptr, half))
    return e;
  if (int e = TLSPHash(md5, seed, seedLength, length, pMD5)) return e;
  if (int e = TLSPHash(sha1, seed, seedLength, length, pSHA1)) return e;
  // Both streams were cut to the same length, so one index serves both although the MAC sizes
  // differ.
  for (int32_t i = 0; i < pMD5.Length(); ++i) pMD5.Bytes()[i] ^= pSHA1.Bytes()[i];
  return out.AssignString(pMD5);
}

int ConcatKDF(const ByteString& z, const char* hashName, int32_t keyLength,
              const ByteString& otherInfo, ByteString& out) {
  HashObject hash;
  // A null or empty name selects SHA-256; a name that is given but fails is reported and does not
  // fall back.
  if (int e = hash.SetAlgorithmByName(hashName && *hashName ? hashName : "SHA256")) return e;
  ByteString result;
  uint8_t counter[4];
  // The counter starts at 1 and is hashed as four big-endian bytes ahead of Z. For a 48-byte key
  // with SHA-256 two rounds give 64 bytes, cut to 48 after the loop.
  for (uint32_t i = 1; result.Length() < keyLength; ++i) {
    hashbytes::StoreBE32(counter, i);
    // The same hash object serves every round, so the previous block's state has to be dropped
    // first.
    if (int e = hash.Reset()) return e;
    if (int e = hash.Update(counter, 4)) return e;
    if (int e = hash.Update(z.Bytes(), static_cast<uint32_t>(z.Length()))) return e;
    if (int e = hash.Update(otherInfo.Bytes(), static_cast<uint32_t>(otherInfo.Length()))) return e;
    if (int e = hash.Final()) return e;
    // An empty digest would add nothing to result, and the loop would never end.
    if (hash.digest.IsEmpty()) return kResultUnknownHash;
    if (int e = result.AppendString(hash.digest)) return e;
  }
  if (int e = result.SetLength(keyLength < 0 ? 0 : keyLength)) return e;
  return out.AssignString(result);
}

int ECDHWithConcatKDF(ECEngine& engine, ECKeyParts& peer, const char* hashName,
                      const uint8_t* algorithmId, int32_t algorithmIdLength,
                      const uint8_t* partyUInfo, int32_t partyUInfoLength,
                      const uint8_t* partyVInfo, int32_t partyVInfoLength,
                      const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                      const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength, ByteString& out) {
  if (int e = engine.CheckKey()) return e;
  if (int e = AgreementPreCheck(engine.key, peer)) return e;
  // These tests sit between the pairing check and the agreement, so key errors are reported ahead
  // of length errors and no Z is computed for a refused call. The two supp lengths are not tested
  // here: a negative one counts as absent.
  if (algorithmIdLength < 0) return kResultECAlgorithmIdLength;
  if (partyUInfoLength < 0) return kResultECPartyUInfoLength;
  if (partyVInfoLength < 0) return kResultECPartyVInfoLength;
  ByteString z, otherInfo;
  if (int e = ECAgreeRaw(engine.key.PrivateScalar(), peer, z)) return e;
  // The parts are joined bare and in this fixed order. Any length prefix or counter that a
  // protocol wants around them must already be in the bytes passed in.
  if (int e = AppendIfPresent(otherInfo, algorithmId, algorithmIdLength)) return e;
  if (int e = AppendIfPresent(otherInfo, partyUInfo, partyUInfoLength)) return e;
  if (int e = AppendIfPresent(otherInfo, partyVInfo, partyVInfoLength)) return e;
  if (int e = AppendIfPresent(otherInfo, suppPubInfo, suppPubInfoLength)) return e;
  if (int e = AppendIfPresent(otherInfo, suppPrivInfo, suppPrivInfoLength)) return e;
  return ConcatKDF(z, hashName, kConcatKDFKeyLength, otherInfo, out);
}

int ECEngine::DeriveKey(ECKeyParts& peer, int32_t method, const uint8_t* prepend,
                        int32_t prependLength, const uint8_t* append, int32_t appendLength,
                        const uint8_t* hmacKey, int32_t hmacKeyLength, ByteString& output) {
  // For the PRF, prepend is the label and append the seed, and both are required. They are checked
  // before the agreement, so a bad argument is reported ahead of any key error.
  if (method == kDeriveTlsPrf) {
    if (!append || appendLength != kTlsPrfSeedLength) return kResultECPrfSeedLength;
    if (!prepend || prependLength < 1) return kResultECPrfLabel;
  }
  ByteString z;
  if (int e = Agree(*this, peer, z)) return e;
  if (method == kDeriveTlsPrf) {
    ByteString labelAndSeed;
    if (int e = labelAndSeed.Assign(prepend, prependLength)) return e;
    if (int e = labelAndSeed.Append(append, appendLength)) return e;
    return TLSPRF(z.Bytes(), z.Length(), labelAndSeed.Bytes(), labelAndSeed.Length(),
                  kTlsPrfOutputLength, output);
  }
  // Z is handed out at full length, unhashed; prepend, append and the HMAC key are ignored.
  if (method == kDeriveTruncate) return output.AssignString(z);
  const uint32_t hashId = KDFMethodHashId(method);
  // Methods 7 to 11 are the keyed forms of SHA-1, SHA-256, SHA-384, SHA-512 and MD5. The HMAC key
  // has no effect on any other method.
  if (method >= 7 && method <= 11)
    return MacParts(hashId, hmacKey, hmacKeyLength, prepend, prependLength, z, append, appendLength,
                    output);
  return HashParts(hashId, prepend, prependLength, z, append, appendLength, output);
}

}  // namespace tavrel
