// RSAEngine: PKCS#1 v1.5 and OAEP encryption. Decryption decodes the whole block with masks and
// gives one code, 1114, for every padding failure, so that no failure can be told from another.
#include <cstring>

#include "crypto/hash/hash_object.h"
#include "crypto/hash/hmac_object.h"
#include "pubkey/edwards/ct_declassify.h"
#include "pubkey/rsa/rsa_engine.h"
#include "pubkey/rsa/rsa_masks.h"
#include "pubkey/rsa/rsa_numbers.h"
#include "pubkey/rsa/rsa_padding_util.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {

namespace {

// hex must be lowercase, since AppendHexBytes decodes no uppercase digits; id is compared with the
// id of a HashObject.
struct EmptyLabelDigest {
  uint32_t id;
  const char* hex;
};

// What LabelHash returns when there is no label; a hash that is not listed is computed instead.
const EmptyLabelDigest kEmptyLabelDigests[] = {
    {kHashSHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {kHashSHA224, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {kHashSHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {kHashSHA384,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898"
     "b95b"},
    {kHashSHA512,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877e"
     "ec2f63b931bd47417a81a538327af927da3e"},
};

// The OAEP hash and its digest size; 1113 is never the answer, unknown names give the hash
// service's code.
int OAEPHashLength(const char* name, int32_t& hLen) {
  HashObject h;
  if (int e = h.SetAlgorithmByName(PaddingHashName(name))) return e;
  hLen = HashDigestSize(h.id);
  return hLen > 0 ? 0 : kResultUnknownHash;
}

// Decodes EM = 00 02 PS 00 M of k bytes with masks; good is all ones when the block is well
// formed, and start the index of M.
void DecodePKCS1Block(const uint8_t* em, int32_t k, uint32_t& good, uint32_t& start) {
  good = ct::IsZeroMask(em[0]) & ct::EqualMask(em[1], 2);
  // looking stays all ones until the first zero byte, so later zeros inside the message do not
  // move zeroIndex. The loop covers the whole block, whatever it finds.
  uint32_t looking = ~0u, zeroIndex = 0;
  for (int32_t i = 2; i < k; ++i) {
    const uint32_t isZero = ct::IsZeroMask(em[i]);
    zeroIndex = ct::Select(looking & isZero, static_cast<uint32_t>(i), zeroIndex);
    looking &= ~isZero;
  }
  // No separator at all is a failure too.
  good &= ~looking;
  // At least eight padding bytes: the separator at index 10 or later.
  good &= ~ct::LessMask(zeroIndex, 10);
  // Without a separator this is 1, so start has a meaning only when good is set.
  start = zeroIndex + 1;
}

}  // namespace

// Hashes a, b and c as one string. Empty pieces are skipped, so a null pointer may go with length
// 0. The caller must have set the algorithm of h; Reset lets the same object be used again.
int HashPieces(HashObject& h, const void* a, int32_t aLength, const void* b, int32_t bLength,
               const void* c, int32_t cLength, ByteString& out) {
  if (int e = h.Reset()) return e;
  for (auto [p, n] : {std::pair{a, aLength}, {b, bLength}, {c, cLength}})
    if (n > 0)
      if (int e = h.Update(p, static_cast<uint32_t>(n))) return e;
  if (int e = h.Final()) return e;
  return out.AssignString(h.digest);
}

int LabelHash(const char* hashName, const uint8_t* label, int32_t labelLength, ByteString& out) {
  HashObject h;
  if (int e = h.SetAlgorithmByName(PaddingHashName(hashName))) return e;
  // A null label and an empty one count as the same.
  if (!label || labelLength <= 0) {
    for (const EmptyLabelDigest& entry : kEmptyLabelDigests)
      if (entry.id == h.id) {
        // AppendHexBytes appends, so old contents must go first.
        out.Clear();
        return AppendHexBytes(entry.hex, out);
      }
  }
  return HashPieces(h, label, label ? labelLength : 0, nullptr, 0, nullptr, 0, out);
}

// Without oaep the label and both hash names are ignored.
int RSAEngine::Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                       const uint8_t* label, int32_t labelLength, const char* hashName,
                       const char* mgfHashName) {
  if (oaep) return EncryptOAEP(data, length, label, labelLength, hashName, mgfHashName, out);
  return EncryptPKCS1(data, length, out);
}

int RSAEngine::Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                       const uint8_t* label, int32_t labelLength, const char* hashName,
                       const char* mgfHashName) {
  if (oaep) return DecryptOAEP(data, length, label, labelLength, hashName, mgfHashName, out);
  return DecryptPKCS1(data, length, out);
}

int RSAEngine::EncryptPKCS1(const uint8_t* data, int32_t length, ByteString& out) {
  if (!data || length <= 0) return kResultRSANoData;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  const int32_t k = ModulusBytes();
  // Three fixed bytes and at least eight of padding: a 256-byte modulus takes up to 245 bytes.
  if (length > k - 11) return kResultRSAMessageTooLong;
  ByteString em;
  if (int e = em.SetLength(k)) return e;
  uint8_t* b = em.Bytes();
  const int32_t padding = k - length - 3;
  // b[0] and the separator before the message are not written here; the code relies on SetLength
  // giving zero bytes.
  b[1] = 2;
  if (int e = DrawRandom(b + 2, padding)) return e;
  // A zero in the padding would be read as the separator and cut the padding short.
  for (int32_t i = 0; i < padding; ++i)
    if (b[2 + i] == 0) b[2 + i] = 1;
  std::memcpy(b + k - length, data, length);
  return PublicOp(em.Bytes(), k, out);
}

int RSAEngine::DecryptPKCS1(const uint8_t* data, int32_t length, ByteString& out) {
  if (!data || length <= 0) return kResultRSANoData;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  const int32_t k = ModulusBytes();
  if (k < 11) return kResultRSAModulusTooSmall;
  ByteString em;
  // An input longer than the modulus, or not below it as a number, ends in the same code as bad
  // padding. Other failures, such as a missing private key, keep their own codes.
  int rc = length > k ? kResultRSAInputOutOfRange : PrivateOpFixed(data, length, em);
  if (rc == kResultRSAInputOutOfRange) return kResultRSADecryptFailed;
  if (rc) return rc;
  // The constant-time check follows the decrypted block as a secret through the decoding.
  TAVREL_CLASSIFY(em.Bytes(), static_cast<size_t>(k));
  uint32_t good, start;
  DecodePKCS1Block(em.Bytes(), k, good, start);
  // The one branch: the outcome, which the code reveals anyway; a good block is the caller's.
  TAVREL_DECLASSIFY(&good, sizeof good);
  if (!good) return kResultRSADecryptFailed;
  TAVREL_DECLASSIFY(em.Bytes(), static_cast<size_t>(k));
  TAVREL_DECLASSIFY(&start, sizeof start);
  // A separator in the last byte makes start equal to k, which yields an empty message and
  // success.
  return out.Append(em.Bytes() + start, k - static_cast<int32_t>(start));
}

// Bad padding or a message of the wrong length yields the replacement with the same result code as
// a good block, so the return value does not reveal which one came out.
int RSAEngine::DecryptPKCS1OrReplace(const uint8_t* data, int32_t length,
                                     const ByteString& replacement, ByteString& out) {
  if (!data || length <= 0) return kResultRSANoData;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  const int32_t k = ModulusBytes();
  const int32_t l = replacement.Length();
  // No message of l bytes could fit, so the private operation is skipped; this depends on sizes
  // alone. It also keeps k - l at 11 or more for the pointer below.
  if (k < 11 || l > k - 11) return out.AppendString(replacement);
  ByteString em;
  int rc = length > k ? kResultRSAInputOutOfRange : PrivateOpFixed(data, length, em);
  if (rc == kResultRSAInputOutOfRange) return out.AppendString(replacement);
  if (rc) return rc;
  TAVREL_CLASSIFY(em.Bytes(), static_cast<size_t>(k));
  uint32_t good, start;
  DecodePKCS1Block(em.Bytes(), k, good, start);
  // The message must have exactly the replacement's length: with k = 256 and l = 48, start must be
  // 208.
  good &= ct::EqualMask(static_cast<uint32_t>(k) - start, static_cast<uint32_t>(l));
  ByteString chosen;
  if (int e = chosen.SetLength(l)) return e;
  // Counted from the end of the block, not from start, so the addresses read do not depend on the
  // secret padding length.
  const uint8_t* message = em.Bytes() + (k - l);
  // Both candidates are read in full for every byte, and the mask picks one.
  for (int32_t i = 0; i < l; ++i)
    chosen.Bytes()[i] = static_cast<uint8_t>(ct::Select(good, message[i], replacement.Bytes()[i]));
  // The caller's bytes either way.
  TAVREL_DECLASSIFY(chosen.Bytes(), static_cast<size_t>(l));
  return out.AppendString(chosen);
}

int RSAEngine::EncryptOAEP(const uint8_t* data, int32_t length, const uint8_t* label,
                           int32_t labelLength, const char* hashName, const char* mgfHashName,
                           ByteString& out) {
  if (!data || length <= 0) return kResultRSANoData;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  int32_t hLen = 0;
  if (int e = OAEPHashLength(hashName, hLen)) return e;
  const char* mgfName = PaddingHashName(mgfHashName);
  const int32_t k = ModulusBytes();
  // Room is needed for the leading zero, the seed, the label hash and the 01 byte: k = 256 with a
  // 32-byte hash leaves 190 bytes.
  if (length > k - 2 * hLen - 2) return kResultRSAMessageTooLong;
  ByteString lHash, em, mask;
  if (int e = LabelHash(hashName, label, labelLength, lHash)) return e;
  if (int e = em.SetLength(k)) return e;
  uint8_t* seed = em.Bytes() + 1;
  uint8_t* db = seed + hLen;
  const int32_t dbLen = k - hLen - 1;
  std::memcpy(db, lHash.Bytes(), hLen);
  // The gap between the label hash and this 01 byte must be zero, which again relies on SetLength.
  // The length check above keeps the byte clear of the hash.
  db[dbLen - length - 1] = 1;
  std::memcpy(db + dbLen - length, data, length);
  if (int e = DrawRandom(seed, hLen)) return e;
  // The order matters: db is masked from the plain seed, then the seed from the masked db.
  // DecryptOAEP can therefore recover the seed first.
  if (int e = MGF1(seed, hLen, mgfName, dbLen, mask)) return e;
  for (int32_t i = 0; i < dbLen; ++i) db[i] ^= mask.Bytes()[i];
  // The next loop reads mask from index 0, so the first mask must be gone.
  mask.Clear();
  if (int e = MGF1(db, dbLen, mgfName, hLen, mask)) return e;
  for (int32_t i = 0; i < hLen; ++i) seed[i] ^= mask.Bytes()[i];
  return PublicOp(em.Bytes(), k, out);
}

int RSAEngine::DecryptOAEP(const uint8_t* data, int32_t length, const uint8_t* label,
                           int32_t labelLength, const char* hashName, const char* mgfHashName,
                           ByteString& out) {
  if (!data || length <= 0) return kResultRSANoData;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  int32_t hLen = 0;
  if (int e = OAEPHashLength(hashName, hLen)) return e;
  const char* mgfName = PaddingHashName(mgfHashName);
  const int32_t k = ModulusBytes();
  if (k < 2 * hLen + 2) return kResultRSAModulusTooSmall;
  ByteString lHash, em, mask;
  // Computed before the private operation, so a failure here says nothing about the decrypted
  // block.
  if (int e = LabelHash(hashName, label, labelLength, lHash)) return e;
  int rc = length > k ? kResultRSAInputOutOfRange : PrivateOpFixed(data, length, em);
  if (rc == kResultRSAInputOutOfRange) return kResultRSADecryptFailed;
  if (rc) return rc;
  TAVREL_CLASSIFY(em.Bytes(), static_cast<size_t>(k));
  uint8_t* seed = em.Bytes() + 1;
  uint8_t* db = seed + hLen;
  const int32_t dbLen = k - hLen - 1;
  // Undoes EncryptOAEP backwards: the masked db gives back the seed, and the seed then unmasks db.
  if (int e = MGF1(db, dbLen, mgfName, hLen, mask)) return e;
  for (int32_t i = 0; i < hLen; ++i) seed[i] ^= mask.Bytes()[i];
  mask.Clear();
  if (int e = MGF1(seed, hLen, mgfName, dbLen, mask)) return e;
  for (int32_t i = 0; i < dbLen; ++i) db[i] ^= mask.Bytes()[i];
  // Collects the leading byte and all label hash differences, so a wrong label and a wrong block
  // end alike, with no early exit.
  uint32_t bad = em.Bytes()[0];
  for (int32_t i = 0; i < hLen; ++i) bad |= db[i] ^ lHash.Bytes()[i];
  uint32_t good = ct::IsZeroMask(bad);
  uint32_t looking = ~0u, oneIndex = 0;
  for (int32_t i = hLen; i < dbLen; ++i) {
    const uint32_t isZero = ct::IsZeroMask(db[i]);
    const uint32_t isOne = ct::EqualMask(db[i], 1);
    // The first non-zero byte must be 01.
    good &= ~(looking & ~isZero & ~isOne);
    oneIndex = ct::Select(looking & isOne, static_cast<uint32_t>(i), oneIndex);
    // Zero bytes keep the search going; the first other byte ends it, so 01 bytes within the
    // message are not taken for the separator.
    looking &= isZero;
  }
  // A db with nothing but zeros after the label hash has no separator.
  good &= ~looking;
  TAVREL_DECLASSIFY(&good, sizeof good);
  if (!good) return kResultRSADecryptFailed;
  TAVREL_DECLASSIFY(em.Bytes(), static_cast<size_t>(k));
  TAVREL_DECLASSIFY(&oneIndex, sizeof oneIndex);
  // oneIndex counts from db, not from em: with dbLen = 223 and oneIndex = 100 the message is 122
  // bytes.
  return out.Append(db + oneIndex + 1, dbLen - static_cast<int32_t>(oneIndex) - 1);
}

}  // namespace tavrel
