/*
 * Builds ECB, CBC encryption and CTR over many blocks from the single-block operations, for
 * ciphers that do not override them. CBC and CTR advance the caller's iv or counter in place, so
 * consecutive calls continue one stream. CTR fetches its keystream through the virtual
 * EncryptBlocks, and a cipher that overrides just that call speeds up CTR as well. The first
 * nonzero code from the cipher ends the run, with the output of earlier blocks already written.
 */
#include "crypto/cipher/block_cipher.h"

#include <cstring>
#include <memory>
#include <new>

#include "crypto/cipher/cipher_bytes.h"

namespace tavrel {

int BlockCipher::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  for (size_t i = 0; i < count; ++i) {
    int rc = EncryptBlock(in + i * b, out + i * b);
    if (rc) return rc;
  }
  return 0;
}

int BlockCipher::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  for (size_t i = 0; i < count; ++i) {
    int rc = DecryptBlock(in + i * b, out + i * b);
    if (rc) return rc;
  }
  return 0;
}

int BlockCipher::EncryptCbc(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  for (size_t i = 0; i < count; ++i) {
    uint8_t* o = out + i * b;
    // The XOR goes into the output block, which is then encrypted in place, so in and out may be
    // the same buffer.
    for (size_t j = 0; j < b; ++j) o[j] = static_cast<uint8_t>(in[i * b + j] ^ iv[j]);
    int rc = EncryptBlock(o, o);
    if (rc) return rc;
    for (size_t j = 0; j < b; ++j) iv[j] = o[j];
  }
  return 0;
}

int BlockCipher::CtrXor(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  // A zero size would divide by zero below, and one above 1024 would make the batch 0 and the loop
  // endless.
  if (b == 0 || b > 1024) return CtrXorSlow(counter, in, out, count);
  // Counter blocks in batches through the multi-block primitive.
  constexpr size_t kBatchBytes = 1024;
  uint8_t counters[kBatchBytes], stream[kBatchBytes];
  const size_t batch = kBatchBytes / b;
  while (count) {
    size_t n = count < batch ? count : batch;
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(counters + i * b, counter, b);
      // The carry runs on only while a byte wraps to zero: 00 FF becomes 01 00.
      for (size_t k = b; k-- > 0;)
        if (++counter[k] != 0) break;
    }
    if (int rc = EncryptBlocks(counters, stream, n)) return rc;
    cipher_bytes::XorBytes(out, in, stream, n * b);
    in += n * b, out += n * b, count -= n;
  }
  cipher_bytes::Wipe(stream, sizeof stream);
  return 0;
}

// Blocks wider than the batch buffer (XXTEA only): one at a time in heap blocks.
int BlockCipher::CtrXorSlow(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  // The nothrow form turns a failed allocation into a result code instead of an exception.
  std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[b]);
  if (!stream) return 200;
  for (size_t n = 0; n < count; ++n) {
    if (int rc = EncryptBlock(counter, stream.get())) return rc;
    cipher_bytes::XorBytes(out + n * b, in + n * b, stream.get(), b);
    for (size_t k = b; k-- > 0;)
      if (++counter[k] != 0) break;
  }
  return 0;
}

}  // namespace tavrel
