// RSAEngine: PKCS#1 v1.5 and PSS signatures, and the signing and verifying slots.
#include <cstring>

#include "crypto/hash/hash_object.h"
#include "crypto/hash/hmac_object.h"
#include "pubkey/rsa/rsa_engine.h"
#include "pubkey/rsa/rsa_numbers.h"
#include "pubkey/rsa/rsa_padding_util.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {

namespace {

struct PrefixEntry {
  const char* name;
  // In a non-empty entry the last byte is the digest length, which signing and verifying compare
  // with hashLength; "24" stands for 36 bytes.
  const char* hex;
};

const PrefixEntry kPrefixes[] = {
    {"SHA1", "3021300906052b0e03021a05000414"},
    {"MD5", "3020300c06082a864886f70d020505000410"},
    {"MD2", "3020300c06082a864886f70d020205000410"},
    {"SHA224", "302d300d06096086480165030402040500041c"},
    {"SHA256", "3031300d060960864801650304020105000420"},
    {"SHA384", "3041300d060960864801650304020205000430"},
    {"SHA512", "3051300d060960864801650304020305000440"},
    {"RIPEMD160", "3021300906052b2403020105000414"},
    {"RIPEMD-160", "3021300906052b2403020105000414"},
    {"MD5SHA1", "24"},
    {"RAW", ""},
};

// The prefix without the NULL parameters of its algorithm identifier.
int DropDigestInfoNull(const ByteString& prefix, ByteString& out) {
  if (int e = out.AssignString(prefix)) return e;
  const int32_t l = out.Length();
  // The two sequence lengths shrink by the two bytes erased in front of the final tag and length.
  // For SHA256, 30 31 30 0d becomes 30 2f 30 0b, and bytes 15 and 16 go, leaving 17 of 19.
  out.Bytes()[1] = static_cast<uint8_t>(out.Bytes()[1] - 2);
  out.Bytes()[3] = static_cast<uint8_t>(out.Bytes()[3] - 2);
  return out.Erase(l - 4, 2);
}

// EM = 00 01 FF.. 00 [prefix] hash over k bytes.
int BuildPKCS1SignatureBlock(int32_t k, const ByteString& written, const uint8_t* hash,
                             int32_t hashLength, ByteString& em) {
  // Callers must have checked that k is at least 11 above the tail, or the fill length drops below
  // eight and can turn negative. With k = 256 and SHA256 the tail is 19 + 32 = 51: 202 fill bytes,
  // the zero at 204, the prefix at 205 and the hash at 224.
  if (int e = em.SetLength(k)) return e;
  uint8_t* b = em.Bytes();
  const int32_t tail = written.Length() + hashLength;
  b[0] = 0;
  b[1] = 1;
  std::memset(b + 2, 0xFF, k - tail - 3);
  b[k - tail - 1] = 0;
  std::memcpy(b + k - tail, written.Bytes(), written.Length());
  std::memcpy(b + k - hashLength, hash, hashLength);
  return 0;
}

}  // namespace

int DigestInfoPrefix(const char* hashName, ByteString& prefix) {
  ByteString upper;
  if (int e = upper.AssignCStr(hashName ? hashName : "")) return e;
  upper.ToUpper();
  const char* name = upper.IsEmpty() ? "SHA1" : upper.CStr();
  for (const PrefixEntry& entry : kPrefixes)
    if (std::strcmp(name, entry.name) == 0) {
      // AppendHexBytes appends, so old content has to go first. For an unknown name the caller's
      // prefix stays untouched.
      prefix.Clear();
      return AppendHexBytes(entry.hex, prefix);
    }
  return kResultRSAUnknownHash;
}

int RSAEngine::Sign(const uint8_t* hash, int32_t hashLength, const char* hashName, ByteString& out,
                    bool pss, int32_t saltLength) {
  if (pss) return SignPSS(hash, hashLength, hashName, saltLength, out);
  ByteString prefix;
  if (int e = DigestInfoPrefix(hashName, prefix)) return e;
  return SignPKCS1(hash, hashLength, prefix, out);
}

int RSAEngine::Verify(const uint8_t* hash, int32_t hashLength, const char* hashName,
                      const uint8_t* signature, int32_t signatureLength, bool& valid, bool pss,
                      int32_t saltLength, bool strict) {
  valid = false;
  // No MGF1 hash is passed on, so the mask uses the message hash.
  if (pss)
    return VerifyPSS(hash, hashLength, hashName, saltLength, signature, signatureLength, valid);
  ByteString prefix;
  if (int e = DigestInfoPrefix(hashName, prefix)) return e;
  return VerifyPKCS1(hash, hashLength, prefix, signature, signatureLength, strict, valid);
}

int RSAEngine::SignPKCS1(const uint8_t* hash, int32_t hashLength, const ByteString& prefix,
                         ByteString& out) {
  if (!hash || hashLength < 1) return kResultRSANoHash;
  // An empty prefix (RAW) states no length, so any hash that fits the modulus is accepted.
  if (!prefix.IsEmpty() && prefix.Bytes()[prefix.Length() - 1] != hashLength)
    return kResultRSAHashLength;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  const int32_t k = ModulusBytes();
  // The 11 bytes are 00 01, at least eight FF and the closing 00. A one-byte prefix counts here
  // although it is not written: MD5SHA1 needs 1 + 36 + 11 = 48 bytes.
  if (k < prefix.Length() + hashLength + 11) return kResultRSAModulusTooSmall;
  // A one-byte prefix (MD5SHA1) only states the length; it is not written.
  ByteString written;
  if (prefix.Length() >= 2)
    if (int e = written.AssignString(prefix)) return e;
  ByteString em, s;
  if (int e = BuildPKCS1SignatureBlock(k, written, hash, hashLength, em)) return e;
  if (int e = PrivateOpFixed(em.Bytes(), em.Length(), s)) return e;
  return out.AppendString(s);
}

int RSAEngine::VerifyPKCS1(const uint8_t* hash, int32_t hashLength, const ByteString& prefix,
                           const uint8_t* signature, int32_t signatureLength, bool /*strict*/,
                           bool& valid) {
  valid = false;
  if (!hash || hashLength < 1) return kResultRSANoHash;
  if (!signature || signatureLength <= 0) return kResultRSANoSignature;
  if (!prefix.IsEmpty() && prefix.Bytes()[prefix.Length() - 1] != hashLength)
    return kResultRSAHashLength;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  const int32_t k = ModulusBytes();
  if (k < hashLength + prefix.Length() + 11) return kResultRSAModulusTooSmall;
  // A signer that drops the leading zero bytes of its number sends a shorter signature; it is
  // the same number. A longer one is no signature of this key.
  if (signatureLength > k) return 0;
  ByteString em;
  int rc = PublicOp(signature, signatureLength, em);
  // A number not below n cannot be a signature of this key, so it is a negative verdict and not an
  // error.
  if (rc == kResultRSAInputOutOfRange) return 0;
  if (rc) return rc;
  // The block is rebuilt and compared whole, with the prefix and with the prefix whose NULL
  // parameters are left out: no parsing of the decrypted block.
  ByteString written, expected;
  if (prefix.Length() >= 2)
    if (int e = written.AssignString(prefix)) return e;
  if (int e = BuildPKCS1SignatureBlock(k, written, hash, hashLength, expected)) return e;
  if (em.Equals(expected)) {
    valid = true;
    return 0;
  }
  // Empty and one-byte prefixes have no NULL to drop, and DropDigestInfoNull needs the bytes it
  // indexes.
  if (written.Length() >= 2 + 4) {
    ByteString shorter;
    if (int e = DropDigestInfoNull(written, shorter)) return e;
    if (int e = BuildPKCS1SignatureBlock(k, shorter, hash, hashLength, expected)) return e;
    valid = em.Equals(expected);
  }
  return 0;
}

int RSAEngine::SignPSS(const uint8_t* hash, int32_t hashLength, const char* hashName,
                       int32_t saltLength, ByteString& out) {
  if (!hash || hashLength < 1) return kResultRSANoHash;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  const char* name = PaddingHashName(hashName);
  HashObject h;
  if (int e = h.SetAlgorithmByName(name)) return e;
  const int32_t hLen = HashDigestSize(h.id);
  // A negative length selects a salt as long as the digest; 0 means no salt.
  if (saltLength < 0) saltLength = hLen;
  const int32_t modBits = n_.BitLength();
  const int32_t k = ModulusBytes();
  // emBits = modBits - 1: when that is a multiple of 8 the block is one byte shorter than n.
  const int32_t emLen = (modBits - 1 + 7) / 8;
  // For a 2048-bit n, emLen is 256 and topBits 7; for 2049 bits, k is 257, emLen 256 and topBits
  // 0.
  const int32_t topBits = (modBits - 1) % 8;
  if (emLen < hLen + saltLength + 2) return kResultRSAModulusTooSmall;
  ByteString salt, hv, mask, em, s;
  if (int e = salt.SetLength(saltLength)) return e;
  if (int e = DrawRandom(salt.Bytes(), saltLength)) return e;
  const uint8_t zeros[8] = {};
  // The salt enters the hash here and is also stored masked in the block, where VerifyPSS recovers
  // it to repeat this hash.
  if (int e = HashPieces(h, zeros, 8, hash, hashLength, salt.Bytes(), saltLength, hv)) return e;
  const int32_t dbLen = emLen - hLen - 1;
  if (int e = MGF1(hv.Bytes(), hLen, name, dbLen, mask)) return e;
  if (int e = em.SetLength(k)) return e;  // zero-filled
  uint8_t* db = em.Bytes() + (k - emLen);
  // With emLen = 256 and 32-byte digest and salt, dbLen is 223: the 01 lies at 190, the salt at
  // 191 to 222, the hash at 223 to 254 and BC at 255.
  db[dbLen - saltLength - 1] = 1;
  std::memcpy(db + dbLen - saltLength, salt.Bytes(), saltLength);
  for (int32_t i = 0; i < dbLen; ++i) db[i] ^= mask.Bytes()[i];
  // Masking may have set bits above emBits. Clearing them keeps the block below 2^(modBits - 1)
  // and so below n, as the private operation requires.
  if (topBits) db[0] &= static_cast<uint8_t>(0xFF >> (8 - topBits));
  std::memcpy(db + dbLen, hv.Bytes(), hLen);
  db[emLen - 1] = 0xBC;
  if (int e = PrivateOpFixed(em.Bytes(), em.Length(), s)) return e;
  return out.AppendString(s);
}

int RSAEngine::VerifyPSS(const uint8_t* hash, int32_t hashLength, const char* hashName,
                         int32_t saltLength, const uint8_t* signature, int32_t signatureLength,
                         bool& valid, const char* mgfHashName) {
  valid = false;
  if (!hash) return kResultRSANoHash;
  if (!signature) return kResultRSANoSignature;
  if (n_.IsZero()) return kResultRSANoPublicKey;
  const char* name = PaddingHashName(hashName);
  HashObject h;
  if (int e = h.SetAlgorithmByName(name)) return e;
  const int32_t hLen = HashDigestSize(h.id);
  if (saltLength < 0) saltLength = hLen;
  const int32_t modBits = n_.BitLength();
  const int32_t k = ModulusBytes();
  const int32_t emLen = (modBits - 1 + 7) / 8;
  const int32_t topBits = (modBits - 1) % 8;
  // Unlike v1.5, a shortened signature is refused. The salt length must be the signer's, since it
  // is not worked out from the block.
  if (signatureLength != k || emLen < saltLength + hLen + 2) return kResultRSAPSSInvalid;
  ByteString block;
  int rc = PublicOp(signature, signatureLength, block);
  if (rc == kResultRSAInputOutOfRange) return kResultRSAPSSInvalid;
  if (rc) return rc;
  if (k > emLen && block.Bytes()[0] != 0) return kResultRSAPSSInvalid;
  uint8_t* em = block.Bytes() + (k - emLen);
  if (em[emLen - 1] != 0xBC) return kResultRSAPSSInvalid;
  // This has to come before the unmasking, which clears these bits and would hide a wrong value.
  if (topBits && (em[0] >> topBits) != 0) return kResultRSAPSSInvalid;
  const int32_t dbLen = emLen - hLen - 1;
  // hv points into the same block, but the unmasking changes only the dbLen bytes in front of it.
  const uint8_t* hv = em + dbLen;
  ByteString mask;
  const char* mgfName = mgfHashName && *mgfHashName ? mgfHashName : name;
  if (int e = MGF1(hv, hLen, mgfName, dbLen, mask)) return e;
  uint8_t* db = em;
  for (int32_t i = 0; i < dbLen; ++i) db[i] ^= mask.Bytes()[i];
  if (topBits) db[0] &= static_cast<uint8_t>(0xFF >> (8 - topBits));
  // Everything before this index must be zero and the byte at it 01; the salt follows. A wrong
  // saltLength moves the index, so the check fails here or at the final hash.
  const int32_t one = dbLen - saltLength - 1;
  for (int32_t i = 0; i < one; ++i)
    if (db[i] != 0) return kResultRSAPSSInvalid;
  if (db[one] != 1) return kResultRSAPSSInvalid;
  const uint8_t zeros[8] = {};
  ByteString check;
  if (int e = HashPieces(h, zeros, 8, hash, hashLength, db + one + 1, saltLength, check)) return e;
  if (!check.EqualsBytes(hv, hLen)) return kResultRSAPSSInvalid;
  valid = true;
  return 0;
}

}  // namespace tavrel
