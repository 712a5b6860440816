// UMAC: the RFC 4418 KDF and PDF on AES-128, and UHASH (NH, the POLY layers modulo 2^64 - 59 and
// 2^128 - 159, the inner product modulo 2^36 - 5) run incrementally over the fed data.
#include "crypto/umac.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"

namespace tavrel {
namespace {

// Computes a nonce-based message tag of 4 to 16 bytes, with one independent hash stream for each 4
// bytes. Input is cut into 32-byte chunks for NH; each 1024-byte block yields one 64-bit value per
// stream, and those values feed the polynomial layer as they arrive, so memory use doesn't grow
// with the message. Final closes the last block, reduces each stream to 32 bits and masks it with
// an AES pad taken from the nonce. SetKey must succeed first; after that any number of messages
// can follow, since Final resets the hash state but keeps the keys and the last pad.
constexpr uint64_t kP64 = 0xFFFFFFFFFFFFFFC5ULL;      // 2^64 - 59
constexpr uint64_t kP128Low = 0xFFFFFFFFFFFFFF61ULL;  // low word of 2^128 - 159
constexpr uint64_t kP36 = 0x0000000FFFFFFFFBULL;      // 2^36 - 5
// Clears the top 7 bits of each 32-bit half, which keeps a key word below 2^57. The carry handling
// in Poly64Step and Poly128Step relies on that bound.
constexpr uint64_t kMask64 = 0x01FFFFFF01FFFFFFULL;
constexpr uint64_t kL2Limit = 1ULL << 14;  // L1 values in the 64-bit layer (2^17 bytes)

uint64_t Load64BE(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

uint32_t Load32BE(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t Load32LE(const uint8_t* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Full 64 by 64 bit product from four 32-bit partial products. The middle sum adds three values
// below 2^32, so it can't overflow, and its upper half carries into hi.
void Mul64(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
  const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
  lo = (middle << 32) | (p00 & 0xFFFFFFFF);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// (a + b) mod 2^64 - 59 for a below the prime.
uint64_t AddMod64(uint64_t a, uint64_t b) {
  // The sum can wrap once: for a = p - 1 and b = 2^64 - 1 it wraps to 2^64 - 61, adding 59 gives
  // 2^64 - 2, and subtracting p leaves 57.
  uint64_t s = a + b;
  if (s < b) s += 59;  // 2^64 = 59 (mod p)
  if (s >= kP64) s -= kP64;
  return s;
}

// k * y + m modulo 2^64 - 59, with k below 2^57.
uint64_t Poly64Step(uint64_t k, uint64_t y, uint64_t m) {
  uint64_t hi, lo;
  Mul64(k, y, hi, lo);
  // hi stands for hi * 2^64, which is hi * 59 modulo the prime. As k is below 2^57, hi is too, so
  // the multiplication fits in 64 bits. lo is reduced first because AddMod64 needs its first
  // argument below the prime.
  const uint64_t folded = AddMod64(lo >= kP64 ? lo - kP64 : lo, hi * 59);
  return AddMod64(folded, m);
}

uint64_t Poly64(uint64_t k, uint64_t y, uint64_t m) {
  // Words this large may not fit below the prime, so they are sent as two steps: the marker p - 1,
  // then the word less 59. The largest word, 2^64 - 1, becomes 2^64 - 60, which is p - 1 and in
  // range.
  if (m >= 0xFFFFFFFF00000000ULL) {
    y = Poly64Step(k, y, kP64 - 1);
    m -= 59;
  }
  return Poly64Step(k, y, m);
}

// 128-bit values as {high, low}.
struct U128 {
  uint64_t hi, lo;
};

// Adds v (below 2^64) into the three-limb number s at limb 0.
void AddSmall(uint64_t (&s)[3], uint64_t v) {
  s[0] += v;
  // The carry moves on to limb 2 only when limb 1 wraps to zero.
  if (s[0] < v && ++s[1] == 0) ++s[2];
}

// s mod 2^128 - 159 for a three-limb s.
U128 Reduce3(uint64_t (&s)[3]) {
  // Each unit of the top limb is worth 2^128, which is 159 modulo the prime, so it is folded into
  // the lower limbs until none is left. One subtraction then brings a value between the prime and
  // 2^128 into range. The caller's limbs are changed on the way.
  while (s[2]) {
    const uint64_t top = s[2];
    s[2] = 0;
    uint64_t hi, lo;
    Mul64(top, 159, hi, lo);
    AddSmall(s, lo);
    s[1] += hi;
    if (s[1] < hi) ++s[2];
  }
  if (s[1] == ~0ULL && s[0] >= kP128Low) {
    s[0] -= kP128Low;
    s[1] = 0;
  }
  return {s[1], s[0]};
}

// k * y + m modulo 2^128 - 159, with k below 2^121 and y below the prime.
U128 Poly128Step(U128 k, U128 y, U128 m) {
  // The 256-bit product in four limbs, lowest first.
  uint64_t r[4] = {};
  // Adds a 128-bit partial product at limb position at and passes the carry upwards. The complete
  // product fits in four limbs, so nothing is lost past the last one.
  auto addAt = [&r](int at, uint64_t hi, uint64_t lo) {
    uint64_t carry = 0;
    r[at] += lo;
    carry = r[at] < lo;
    uint64_t next = r[at + 1] + hi;
    uint64_t c2 = next < hi;
    next += carry;
    c2 += next < carry;
    r[at + 1] = next;
    for (int i = at + 2; i < 4 && c2; ++i) {
      r[i] += c2;
      c2 = r[i] == 0;
    }
  };
  uint64_t hi, lo;
  Mul64(k.lo, y.lo, hi, lo);
  addAt(0, hi, lo);
  Mul64(k.lo, y.hi, hi, lo);
  addAt(1, hi, lo);
  Mul64(k.hi, y.lo, hi, lo);
  addAt(1, hi, lo);
  Mul64(k.hi, y.hi, hi, lo);
  addAt(2, hi, lo);
  // H * 2^128 + L = H * 159 + L.
  uint64_t s[3] = {r[0], r[1], 0};
  uint64_t h0hi, h0lo, h1hi, h1lo;
  Mul64(r[2], 159, h0hi, h0lo);
  // r[3] lies one limb higher than r[2], so its product goes into limbs 1 and 2. The key bound
  // keeps r[3] below 2^57, so limb 2 stays tiny and can't overflow.
  Mul64(r[3], 159, h1hi, h1lo);
  AddSmall(s, h0lo);
  s[1] += h0hi;
  if (s[1] < h0hi) ++s[2];
  s[1] += h1lo;
  if (s[1] < h1lo) ++s[2];
  s[2] += h1hi;
  AddSmall(s, m.lo);
  s[1] += m.hi;
  if (s[1] < m.hi) ++s[2];
  return Reduce3(s);
}

U128 Poly128(U128 k, U128 y, U128 m) {
  // Same marker scheme as in Poly64, decided by the high word alone.
  if (m.hi >= 0xFFFFFFFF00000000ULL) {
    y = Poly128Step(k, y, {~0ULL, kP128Low - 1});
    // m - 159, borrowing from the high word.
    m.hi -= m.lo < 159;
    m.lo -= 159;
  }
  return Poly128Step(k, y, m);
}

// The RFC 4418 KDF: AES(K, index in byte 7 || counter in byte 15) blocks, concatenated.
void Derive(const AESContext& kdf, uint8_t index, uint8_t* out, int32_t length) {
  uint8_t block[16], stream[16];
  for (uint32_t counter = 1; length > 0; ++counter) {
    std::memset(block, 0, 16);
    block[7] = index;
    for (int i = 0; i < 4; ++i) block[12 + i] = static_cast<uint8_t>(counter >> (24 - 8 * i));
    const_cast<AESContext&>(kdf).EncryptBlock(block, stream);
    const int32_t n = length < 16 ? length : 16;
    std::memcpy(out, stream, static_cast<size_t>(n));
    out += n;
    length -= n;
  }
  cipher_bytes::Wipe(stream, sizeof stream);
}

}  // namespace

// The cached pad is wiped along with the layer keys because it is what masks the tags.
UMACContext::~UMACContext() {
  cipher_bytes::Wipe(nhKey_, sizeof nhKey_);
  cipher_bytes::Wipe(l2Key64_, sizeof l2Key64_);
  cipher_bytes::Wipe(l2Key128_, sizeof l2Key128_);
  cipher_bytes::Wipe(l3Key1_, sizeof l3Key1_);
  cipher_bytes::Wipe(l3Key2_, sizeof l3Key2_);
  cipher_bytes::Wipe(cachedPad_, sizeof cachedPad_);
  cipher_bytes::Wipe(buffer_, sizeof buffer_);
}

// A wrong tag size or key length is refused before any member changes. The derivation indices 0 to
// 4 give, in order, the pad key, the NH key, the polynomial keys and the two keys of the last
// layer.
int UMACContext::SetKey(const uint8_t* key, int32_t keyLength, int32_t tagBits) {
  if (tagBits != 32 && tagBits != 64 && tagBits != 96 && tagBits != 128) return -1;
  AESContext kdf;
  if (int rc = keyLength == 16 ? kdf.SetEncryptKey(key, 16) : 2005) return rc;
  const int streams = tagBits / 32;
  uint8_t bytes[1024 + 48];
  Derive(kdf, 0, bytes, 16);
  if (int rc = pdf_.SetEncryptKey(bytes, 16)) return rc;
  // Streams share one NH key, each starting 16 bytes after the one before, so four streams need
  // 1024 + 48 bytes. That is the largest derivation here and sets the size of the buffer.
  const int32_t l1Length = 1024 + 16 * (streams - 1);
  Derive(kdf, 1, bytes, l1Length);
  for (int32_t i = 0; i < l1Length / 4; ++i) nhKey_[i] = Load32BE(bytes + 4 * i);
  Derive(kdf, 2, bytes, 24 * streams);
  for (int s = 0; s < streams; ++s) {
    l2Key64_[s] = Load64BE(bytes + 24 * s) & kMask64;
    l2Key128_[s][0] = Load64BE(bytes + 24 * s + 8) & kMask64;
    l2Key128_[s][1] = Load64BE(bytes + 24 * s + 16) & kMask64;
  }
  Derive(kdf, 3, bytes, 64 * streams);
  for (int s = 0; s < streams; ++s) {
    for (int i = 0; i < 8; ++i) l3Key1_[s][i] = Load64BE(bytes + 64 * s + 8 * i) % kP36;
  }
  Derive(kdf, 4, bytes, 4 * streams);
  for (int s = 0; s < streams; ++s) l3Key2_[s] = Load32BE(bytes + 4 * s);
  cipher_bytes::Wipe(bytes, sizeof bytes);
  streams_ = streams;
  tagLength_ = 4 * streams;
  // The kept pad was made with the previous key, so it must not serve the new one even for an
  // equal nonce.
  haveCache_ = false;
  Reset();
  return 0;
}

// Both polynomial accumulators start at 1. Keys and the cached pad stay, which is what lets the
// next message begin at once.
void UMACContext::Reset() {
  std::memset(nh_, 0, sizeof nh_);
  std::memset(firstL1_, 0, sizeof firstL1_);
  for (int s = 0; s < 4; ++s) {
    poly64_[s] = 1;
    poly128_[s][0] = 0;
    poly128_[s][1] = 1;
  }
  havePending_ = false;
  l1Blocks_ = 0;
  buffered_ = 0;
  blockBytes_ = 0;
  total_ = 0;
}

void UMACContext::NHChunk(const uint8_t* chunk) {
  uint32_t m[8];
  for (int i = 0; i < 8; ++i) m[i] = Load32LE(chunk + 4 * i);
  // The key offset follows the position in the block, and each further stream moves on 4 words.
  // Message words load as little-endian while the key words were loaded as big-endian; the
  // additions wrap at 32 bits and the sum at 64.
  const uint32_t* k = nhKey_ + blockBytes_ / 4;
  for (int s = 0; s < streams_; ++s, k += 4) {
    uint64_t y = nh_[s];
    for (int i = 0; i < 4; ++i) {
      y +=
          uint64_t{static_cast<uint32_t>(m[i] + k[i])} * static_cast<uint32_t>(m[i + 4] + k[i + 4]);
    }
    nh_[s] = y;
  }
  blockBytes_ += 32;
}

// Adds the block's length in bits to the NH sum and passes the value on. The first value is held
// back, since a message of one block skips the polynomial layer; when a second block arrives, both
// are fed in order.
void UMACContext::EndL1Block(uint64_t bitLength) {
  const uint64_t index = l1Blocks_++;
  for (int s = 0; s < streams_; ++s) {
    const uint64_t value = nh_[s] + bitLength;
    nh_[s] = 0;
    auto feed = [this, s](uint64_t at, uint64_t v) {
      if (at < kL2Limit) {
        poly64_[s] = Poly64(l2Key64_[s], poly64_[s], v);
        return;
      }
      const U128 k = {l2Key128_[s][0], l2Key128_[s][1]};
      if (at == kL2Limit) {
        // The 128-bit layer starts from 1 with the 64-bit result as its first word.
        const U128 y = Poly128(k, {0, 1}, {0, poly64_[s]});
        poly128_[s][0] = y.hi;
        poly128_[s][1] = y.lo;
      }
      // The 128-bit layer takes two L1 values per step. The one with an even distance from the
      // limit waits as the high half until its partner arrives.
      if ((at - kL2Limit) % 2 == 0) {
        pendingHalf_[s] = v;
        return;
      }
      const U128 y = Poly128(k, {poly128_[s][0], poly128_[s][1]}, {pendingHalf_[s], v});
      poly128_[s][0] = y.hi;
      poly128_[s][1] = y.lo;
    };
    if (index == 0) {
      firstL1_[s] = value;
    } else {
      if (index == 1) feed(0, firstL1_[s]);
      feed(index, value);
    }
  }
  havePending_ = index >= kL2Limit && (index - kL2Limit) % 2 == 0;
  blockBytes_ = 0;
}

// Writes the stream's result as 16 big-endian bytes. One block gives the held first value, up to
// 2^14 blocks the 64-bit result, both with a zero high half; longer messages need a closing step
// of the 128-bit layer.
void UMACContext::EndL2(int s, uint8_t* b) {
  uint64_t hi = 0, lo;
  if (l1Blocks_ <= 1) {
    lo = firstL1_[s];
  } else if (l1Blocks_ <= kL2Limit) {
    lo = poly64_[s];
  } else {
    // The rest of the message's L1 values end with 0x80 and zeros to a 16-byte word.
    const U128 k = {l2Key128_[s][0], l2Key128_[s][1]};
    const U128 m = havePending_ ? U128{pendingHalf_[s], 0x8000000000000000ULL}
                                : U128{0x8000000000000000ULL, 0};
    const U128 y = Poly128(k, {poly128_[s][0], poly128_[s][1]}, m);
    hi = y.hi;
    lo = y.lo;
  }
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<uint8_t>(hi >> (56 - 8 * i));
    b[8 + i] = static_cast<uint8_t>(lo >> (56 - 8 * i));
  }
}

int UMACContext::Update(const void* data, int32_t length) {
  if (!streams_ || length <= 0 || !data) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  total_ += static_cast<uint64_t>(length);
  while (length > 0) {
    // Whole chunks are hashed straight from the input while the buffer is empty. Given 40 bytes,
    // 32 go this way and 8 are buffered; of the next 30, 24 complete the chunk and 6 remain.
    if (buffered_ == 0 && length >= 32) {
      NHChunk(in);
      in += 32;
      length -= 32;
    } else {
      const int32_t take = length < 32 - buffered_ ? length : 32 - buffered_;
      std::memcpy(buffer_ + buffered_, in, static_cast<size_t>(take));
      buffered_ += take;
      in += take;
      length -= take;
      if (buffered_ < 32) break;
      NHChunk(buffer_);
      buffered_ = 0;
    }
    // A full block is closed at once, so after exactly 1024 bytes Final finds no open block and
    // adds none.
    if (blockBytes_ == 1024) EndL1Block(8192);
  }
  return 0;
}

int UMACContext::Final(uint8_t* tag, const uint8_t* nonce) {
  if (!streams_) return -1;
  // The last L1 block: its bytes padded with zeros to 32, one zero chunk for an empty message.
  if (blockBytes_ > 0 || buffered_ > 0 || total_ == 0) {
    // Counts the real bytes, so it must be taken before the zero padding: 40 bytes give 320 bits
    // although NH runs over 64.
    const uint64_t bits =
        8 * (static_cast<uint64_t>(blockBytes_) + static_cast<uint64_t>(buffered_));
    if (buffered_ > 0 || total_ == 0) {
      std::memset(buffer_ + buffered_, 0, static_cast<size_t>(32 - buffered_));
      NHChunk(buffer_);
      buffered_ = 0;
    }
    EndL1Block(bits);
  }
  // The pad: AES of the nonce with its slice-selecting bits cleared, kept for the next nonce.
  uint8_t cleared[8];
  std::memcpy(cleared, nonce, 8);
  int slice = 0;
  if (tagLength_ == 4 || tagLength_ == 8) {
    // A 16-byte pad holds four 4-byte tags or two 8-byte tags, and the low nonce bits choose the
    // slice. With 4-byte tags, a last nonce byte of 7 gives slice 3, pad bytes 12 to 15, and
    // nonces ending in 4 to 7 share one AES call. Longer tags use the pad from its start.
    slice = cleared[7] & (tagLength_ == 4 ? 3 : 1);
    cleared[7] = static_cast<uint8_t>(cleared[7] & ~slice);
  }
  if (!haveCache_ || std::memcmp(cleared, cachedNonce_, 8) != 0) {
    uint8_t block[16] = {};
    std::memcpy(block, cleared, 8);
    if (int rc = pdf_.EncryptBlock(block, cachedPad_)) return rc;
    std::memcpy(cachedNonce_, cleared, 8);
    haveCache_ = true;
    ++padComputations_;
  }
  const uint8_t* pad = cachedPad_ + slice * tagLength_;
  for (int s = 0; s < streams_; ++s) {
    uint8_t b[16];
    EndL2(s, b);
    uint64_t y = 0;
    for (int i = 0; i < 8; ++i) {
      const uint64_t m = (uint64_t{b[2 * i]} << 8) | b[2 * i + 1];
      // The key is below 2^36 and m below 2^16, so the product stays below 2^52 and adding y can't
      // overflow.
      y = (y + l3Key1_[s][i] * m) % kP36;
    }
    const uint32_t c = static_cast<uint32_t>(y) ^ l3Key2_[s];
    for (int i = 0; i < 4; ++i) {
      tag[4 * s + i] = static_cast<uint8_t>((c >> (24 - 8 * i)) ^ pad[4 * s + i]);
    }
  }
  Reset();
  return 0;
}

}  // namespace tavrel
