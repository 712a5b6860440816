/*
 * Turns a cipher name and key into a keyed record cipher and runs it over record bodies. For RC4
 * and the block ciphers Init keys one context per direction, but both CBC methods share a single
 * chaining value, so an object serves one direction and must see its records in order. Seal and
 * Open start each message afresh from the stored key and take the nonce from the caller. CCM is
 * assembled here from single AES block encryptions, while GCM and ChaCha20-Poly1305 are run
 * through their own contexts. Failures come back as non-zero codes.
 */
#include "tls/record_cipher.h"

#include <cstring>

#include "crypto/cipher/cipher_result.h"
#include "platform/heap.h"
#include "pubkey/constant_time.h"
#include "pubkey/edwards/ct_declassify.h"

namespace tavrel {
namespace {

// Zero is left free for "no block cipher": Clear sets it, and Block then returns null.
constexpr int kFamilyAES = 1;
constexpr int kFamily3DES = 2;
constexpr int kFamilyDES = 3;
constexpr int kResultBadCipherInput = kCipherNotWholeBlocks;
constexpr int kResultUnknownCipher = kCipherUnknownAlgorithm;
// A tag that does not verify, as the decrypting cipher reports it to its callers.
constexpr int kResultAuthFailed = kCipherAuthFailed;

// A null name matches nothing, so it ends as kNone and Init answers kResultUnknownCipher. Only a
// is checked; b has to be a real string.
bool Is(const char* a, const char* b) {
  return a && std::strcmp(a, b) == 0;
}

}  // namespace

// The whole name is compared, case included, so "AES-GCM" is not taken for "AES", which on its own
// means CBC.
RecordCipherKind CipherKindOfName(const char* name) {
  if (Is(name, "RC4")) return RecordCipherKind::kRC4;
  if (Is(name, "AES") || Is(name, "3DES") || Is(name, "DES")) return RecordCipherKind::kCBC;
  if (Is(name, "AES-GCM")) return RecordCipherKind::kGCM;
  if (Is(name, "AES-CCM")) return RecordCipherKind::kCCM;
  if (Is(name, "CHACHA20-POLY1305")) return RecordCipherKind::kChaChaPoly;
  return RecordCipherKind::kNone;
}

int32_t CipherBlockSize(const char* name) {
  if (Is(name, "AES")) return 16;
  if (Is(name, "3DES") || Is(name, "DES")) return 8;
  return 0;
}

RecordCipher::~RecordCipher() {
  Clear();
}

void RecordCipher::Clear() {
  plat::WipeBytes(chachaKey_, sizeof chachaKey_);
  plat::WipeBytes(chain_, sizeof chain_);
  kind_ = RecordCipherKind::kNone;
  blockSize_ = 0;
  cipherFamily_ = 0;
}

// Clears first and sets kind_ last, so after a failed Init IsKeyed() is false and Seal and Open
// refuse to run.
int RecordCipher::Init(const char* name, const uint8_t* key, int32_t keyLength, const uint8_t* iv,
                       int32_t ivLength) {
  Clear();
  const RecordCipherKind kind = CipherKindOfName(name);
  int rc = 0;
  switch (kind) {
    case RecordCipherKind::kRC4:
      if ((rc = rc4Enc_.SetKey(key, keyLength)) || (rc = rc4Dec_.SetKey(key, keyLength))) return rc;
      break;
    case RecordCipherKind::kCBC:
      blockSize_ = CipherBlockSize(name);
      if (Is(name, "AES")) {
        cipherFamily_ = kFamilyAES;
        if ((rc = aesEnc_.SetKey(key, keyLength, true, kModeCBC)) ||
            (rc = aesDec_.SetKey(key, keyLength, false, kModeCBC))) {
          return rc;
        }
      } else if (Is(name, "3DES")) {
        cipherFamily_ = kFamily3DES;
        if ((rc = des3Enc_.SetKey(key, keyLength, true, kModeCBC)) ||
            (rc = des3Dec_.SetKey(key, keyLength, false, kModeCBC))) {
          return rc;
        }
      } else {
        cipherFamily_ = kFamilyDES;
        if ((rc = desEnc_.SetKey(key, keyLength, true, kModeCBC)) ||
            (rc = desDec_.SetKey(key, keyLength, false, kModeCBC))) {
          return rc;
        }
      }
      // A missing IV leaves the chain all zero, a short one leaves its tail zero, and a long one
      // is cut to the block: DES takes the first 8 of 16 bytes.
      std::memset(chain_, 0, sizeof chain_);
      if (iv && ivLength > 0) {
        std::memcpy(chain_, iv, static_cast<size_t>(ivLength < blockSize_ ? ivLength : blockSize_));
      }
      break;
    case RecordCipherKind::kGCM:
      if ((rc = gcm_.Init(key, keyLength))) return rc;
      break;
    case RecordCipherKind::kCCM:
      // CCM needs only the forward cipher, since both its keystream and its CBC-MAC encrypt
      // blocks. That holds for opening too, so aesDec_ stays unkeyed.
      if ((rc = aesEnc_.SetKey(key, keyLength, true, kModeCTR))) return rc;
      break;
    case RecordCipherKind::kChaChaPoly:
      // Only the key is stored; Seal and Open build a new context from it for each message.
      if (keyLength != 32) return kCipherBadStreamKey;
      std::memcpy(chachaKey_, key, 32);
      break;
    case RecordCipherKind::kNone:
      return kResultUnknownCipher;
  }
  kind_ = kind;
  return 0;
}

// The pointer refers to a member of this object, so it must not outlive it. Null means that no
// block cipher was chosen.
BlockCipher* RecordCipher::Block(bool encrypting) {
  switch (cipherFamily_) {
    case kFamilyAES:
      return encrypting ? static_cast<BlockCipher*>(&aesEnc_) : &aesDec_;
    case kFamily3DES:
      return encrypting ? static_cast<BlockCipher*>(&des3Enc_) : &des3Dec_;
    case kFamilyDES:
      return encrypting ? static_cast<BlockCipher*>(&desEnc_) : &desDec_;
    default:
      return nullptr;
  }
}

// Nothing here looks at kind_ and no error can be returned, so the caller must have keyed the
// object for RC4. Each call moves the key stream on by length bytes.
void RecordCipher::Stream(uint8_t* data, int32_t length, bool encrypting) {
  if (length <= 0) return;
  (encrypting ? rc4Enc_ : rc4Dec_).Crypt(data, static_cast<size_t>(length), data);
}

int RecordCipher::EncryptCBC(uint8_t* data, int32_t length) {
  BlockCipher* cipher = Block(true);
  // This test has to precede the modulo: without a block cipher blockSize_ is 0 and the division
  // would be undefined.
  if (!cipher) return kResultUnknownCipher;
  if (length < 0 || length % blockSize_) return kResultBadCipherInput;
  return cipher->EncryptCbc(chain_, data, data, static_cast<size_t>(length / blockSize_));
}

// Decrypts the blocks raw and undoes the chaining here: each plaintext block is the decrypted
// block XORed with the ciphertext block before it. A length of 0 succeeds and leaves the chain as
// it was.
int RecordCipher::DecryptCBC(uint8_t* data, int32_t length) {
  BlockCipher* cipher = Block(false);
  if (!cipher) return kResultUnknownCipher;
  if (length < 0 || length % blockSize_) return kResultBadCipherInput;
  const size_t block = static_cast<size_t>(blockSize_);
  // Blocks in slices so that the ciphertext the chaining needs is kept before it is overwritten.
  uint8_t saved[16 * 64];
  // The 1024-byte buffer holds 64 AES blocks or 128 blocks of 8 bytes.
  const size_t slice = sizeof saved / block;
  size_t blocks = static_cast<size_t>(length) / block;
  while (blocks) {
    const size_t n = blocks < slice ? blocks : slice;
    std::memcpy(saved, data, n * block);
    if (int rc = cipher->DecryptBlocks(data, data, n)) return rc;
    // The first block of a slice has its predecessor in chain_, from the previous slice or record;
    // the others find theirs in saved.
    for (size_t i = 0; i < block; ++i) data[i] ^= chain_[i];
    for (size_t b = 1; b < n; ++b) {
      for (size_t i = 0; i < block; ++i) data[b * block + i] ^= saved[(b - 1) * block + i];
    }
    // The last ciphertext block carries over to the next slice or record. It must come from saved,
    // as data already holds plaintext.
    std::memcpy(chain_, saved + (n - 1) * block, block);
    data += n * block;
    blocks -= n;
  }
  return 0;
}

// The nonce must be new for every message under one key; nothing here checks that, and a repeat
// breaks the protection of all three AEADs.
int RecordCipher::Seal(const uint8_t* nonce, const uint8_t* aad, int32_t aadLength,
                       const uint8_t* in, int32_t length, uint8_t* out, uint8_t* tag) {
  switch (kind_) {
    case RecordCipherKind::kGCM: {
      // Works on a copy, so gcm_ stays in its freshly keyed state for the next message.
      GCMContext message = gcm_;
      int32_t tagLength = kTagLength;
      return message.EncryptMessage(nonce, 12, aad, aadLength, in, length, out, tag, tagLength);
    }
    case RecordCipherKind::kChaChaPoly: {
      ChaCha20Poly1305Context message;
      int rc = message.Init(chachaKey_, 32, nonce, 12, 0, 0, 0, false);
      if (!rc) rc = message.AddAAD(aad, static_cast<size_t>(aadLength));
      if (!rc) rc = message.Crypt(in, static_cast<size_t>(length), out, true);
      int32_t tagLength = kTagLength;
      if (!rc) rc = message.Finish(tag, tagLength, true);
      return rc;
    }
    case RecordCipherKind::kCCM:
      return CCMCrypt(nonce, aad, aadLength, in, length, out, tag, true);
    default:
      return kResultUnknownCipher;
  }
}

// Plaintext is written to out before the tag has been checked, so callers must not use out until 0
// is returned.
int RecordCipher::Open(const uint8_t* nonce, const uint8_t* aad, int32_t aadLength,
                       const uint8_t* in, int32_t length, const uint8_t* tag, uint8_t* out) {
  int rc = kResultUnknownCipher;
  switch (kind_) {
    case RecordCipherKind::kGCM: {
      GCMContext message = gcm_;
      rc = message.AddIV(nonce, 12);
      if (!rc) rc = message.AddAAD(aad, static_cast<size_t>(aadLength));
      if (!rc) rc = message.Process(in, static_cast<size_t>(length), out, false);
      uint8_t expected[kTagLength];
      std::memcpy(expected, tag, kTagLength);
      int32_t tagLength = kTagLength;
      if (!rc) rc = message.Done(expected, tagLength, false);
      break;
    }
    case RecordCipherKind::kChaChaPoly: {
      ChaCha20Poly1305Context message;
      rc = message.Init(chachaKey_, 32, nonce, 12, 0, 0, 0, false);
      if (!rc) rc = message.AddAAD(aad, static_cast<size_t>(aadLength));
      if (!rc) rc = message.Crypt(in, static_cast<size_t>(length), out, false);
      uint8_t expected[kTagLength];
      std::memcpy(expected, tag, kTagLength);
      int32_t tagLength = kTagLength;
      if (!rc) rc = message.Finish(expected, tagLength, false);
      break;
    }
    case RecordCipherKind::kCCM:
      // The cast is sound because CCMCrypt only reads tag when it is opening.
      rc = CCMCrypt(nonce, aad, aadLength, in, length, out, const_cast<uint8_t*>(tag), false);
      break;
    default:
      break;
  }
  // Whether the tag verified is public; the tag the key gives is not.
  TAVREL_DECLASSIFY(&rc, sizeof rc);
  // The contexts' own tag-mismatch code stays inside them: a refused tag is reported as the
  // authentication failure of the cipher.
  if (rc == kCipherTagMismatch) rc = kResultAuthFailed;
  // Any failure, not just a bad tag, wipes the output, so unauthenticated plaintext does not
  // survive the call.
  if (rc && length > 0) std::memset(out, 0, static_cast<size_t>(length));
  return rc;
}

// AES-CCM of RFC 3610 / SP 800-38C with the 12-byte nonce of TLS (L = 3) and a 16-byte tag.
int RecordCipher::CCMCrypt(const uint8_t* nonce, const uint8_t* aad, int32_t aadLength,
                           const uint8_t* in, int32_t length, uint8_t* out, uint8_t* tag,
                           bool encrypting) {
  // The message length must fit the three length bytes of B0. AAD of 0xFF00 bytes or more would
  // need the longer length encoding of CCM, and only the two-byte form is written below.
  if (length < 0 || length > 0xFFFFFF || aadLength < 0 || aadLength > 0xFEFF) {
    return kResultBadCipherInput;
  }
  uint8_t mac[16] = {}, block[16] = {}, counter[16] = {}, stream[16] = {};
  // B0: flags (Adata, (M - 2) / 2, L - 1), nonce, message length.
  block[0] = static_cast<uint8_t>((aadLength ? 0x40 : 0) | (((kTagLength - 2) / 2) << 3) | 2);
  // With AAD the flag byte above is 0x40 | 0x38 | 2 = 0x7A. A length of 300 fills the last three
  // bytes with 00 01 2C.
  std::memcpy(block + 1, nonce, 12);
  block[13] = static_cast<uint8_t>(length >> 16);
  block[14] = static_cast<uint8_t>(length >> 8);
  block[15] = static_cast<uint8_t>(length);
  int rc = aesEnc_.EncryptBlock(block, mac);
  // Continues the CBC-MAC over n bytes. XORing only the bytes present equals padding the last
  // block with zeros. For 13 bytes of AAD behind the 2-byte length, used ends at 15 and the final
  // encryption closes the block. After an error it does nothing more.
  auto absorb = [&](const uint8_t* data, int32_t n, int32_t prefix) {
    // prefix bytes already sit at the front of the current block
    int32_t used = prefix;
    while (!rc && n > 0) {
      const int32_t take = n < 16 - used ? n : 16 - used;
      for (int32_t i = 0; i < take; ++i) mac[used + i] ^= data[i];
      used += take;
      data += take;
      n -= take;
      if (used == 16) {
        rc = aesEnc_.EncryptBlock(mac, mac);
        used = 0;
      }
    }
    if (!rc && used) rc = aesEnc_.EncryptBlock(mac, mac);
  };
  if (aadLength) {
    mac[0] ^= static_cast<uint8_t>(aadLength >> 8);
    mac[1] ^= static_cast<uint8_t>(aadLength);
    absorb(aad, aadLength, 2);
  }
  // Counter blocks A_i: flags L - 1, nonce, counter i; A_0 encrypts the tag.
  counter[0] = 2;
  std::memcpy(counter + 1, nonce, 12);
  if (encrypting) absorb(in, length, 0);
  for (int32_t offset = 0; !rc && offset < length; offset += 16) {
    // Counting starts at 1 because counter 0 is kept for the tag. The largest length gives index
    // 1048576, which still fits three bytes.
    const uint32_t index = static_cast<uint32_t>(offset / 16 + 1);
    counter[13] = static_cast<uint8_t>(index >> 16);
    counter[14] = static_cast<uint8_t>(index >> 8);
    counter[15] = static_cast<uint8_t>(index);
    rc = aesEnc_.EncryptBlock(counter, stream);
    const int32_t n = length - offset < 16 ? length - offset : 16;
    for (int32_t i = 0; i < n; ++i) out[offset + i] = in[offset + i] ^ stream[i];
  }
  // The MAC runs over the plaintext: taken before sealing (in may be out), after opening.
  if (!rc && !encrypting) absorb(out, length, 0);
  counter[13] = counter[14] = counter[15] = 0;
  if (!rc) rc = aesEnc_.EncryptBlock(counter, stream);
  if (rc) return rc;
  for (int i = 0; i < 16; ++i) mac[i] ^= stream[i];
  if (encrypting) {
    std::memcpy(tag, mac, 16);
    return 0;
  }
  uint8_t diff = 0;
  // Differences from all 16 bytes are collected before the one decision, so the time taken does
  // not show where a mismatch lies.
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(mac[i] ^ tag[i]);
  plat::WipeBytes(mac, sizeof mac);
  return ct::Barrier(static_cast<uint32_t>(diff)) ? kResultAuthFailed : 0;
}

}  // namespace tavrel
