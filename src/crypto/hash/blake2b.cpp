// BLAKE2b compression with the RFC 7693 message schedule, and the byte stream around it: a full
// block stays buffered until more input arrives, so the final block is never empty unless the
// whole message is.
#include "crypto/hash/blake2b.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/heap.h"

namespace tavrel {
namespace {

// Serves twice: as the starting chain value in Init and as the lower half of the working state in
// Compress.
constexpr uint64_t kIV[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                             0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                             0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// One row per round. BLAKE2b has twelve rounds but ten permutations, so the last two rows repeat
// the first two.
constexpr uint8_t kSigma[12][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
                                    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
                                    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
                                    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
                                    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
                                    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
                                    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
                                    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
                                    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
                                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};

inline uint64_t Rotr(uint64_t x, int n) {
  return (x >> n) | (x << (64 - n));
}

// memcpy allows input at any alignment; the other branch builds the same little-endian value byte
// by byte.
inline uint64_t Load64(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  } else {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

inline void G(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d, uint64_t x, uint64_t y) {
  a = a + b + x;
  d = Rotr(d ^ a, 32);
  c = c + d;
  b = Rotr(b ^ c, 24);
  a = a + b + y;
  d = Rotr(d ^ a, 16);
  c = c + d;
  b = Rotr(b ^ c, 63);
}

// One round with its schedule known at compile time, so the message words stay in registers.
template <int R>
inline void Round(uint64_t (&v)[16], const uint64_t (&m)[16]) {
  constexpr const uint8_t* s = kSigma[R];
  // Four column steps, then four diagonal steps; together they use each message word once.
  G(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
  G(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
  G(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
  G(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
  G(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
  G(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
  G(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
  G(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
}

}  // namespace

BLAKE2bState::~BLAKE2bState() {
  plat::WipeBytes(block, sizeof block);
  plat::WipeBytes(h, sizeof h);
}

void BLAKE2bState::Init() {
  std::memcpy(h, kIV, sizeof h);
  // Folds in the parameter block: digest length, no key, fanout and depth 1. A length of 64 gives
  // 0x01010040. Digests of different lengths are therefore unrelated, not prefixes of each other,
  // and outputLength must be set before the first Update.
  h[0] ^= 0x01010000ULL ^ static_cast<uint32_t>(outputLength);
  t[0] = t[1] = 0;
  std::memset(block, 0, sizeof block);
  buffered = 0;
  initialised = 1;
}

// Mixes one 128-byte block into h. The caller must already have added the block's bytes to the
// counter t.
void BLAKE2bState::Compress(const uint8_t* data, bool last) {
  uint64_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = Load64(data + 8 * i);
  uint64_t v[16];
  for (int i = 0; i < 8; ++i) {
    v[i] = h[i];
    v[i + 8] = kIV[i];
  }
  v[12] ^= t[0];
  v[13] ^= t[1];
  // Inverting this word marks the final block, so it must happen once per message.
  if (last) v[14] = ~v[14];
  Round<0>(v, m);
  Round<1>(v, m);
  Round<2>(v, m);
  Round<3>(v, m);
  Round<4>(v, m);
  Round<5>(v, m);
  Round<6>(v, m);
  Round<7>(v, m);
  Round<8>(v, m);
  Round<9>(v, m);
  Round<10>(v, m);
  Round<11>(v, m);
  for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
}

void BLAKE2bState::Update(const void* data, int32_t length) {
  if (!initialised) Init();
  // Comes after Init, so an empty Update still starts the state.
  if (length < 1 || !data) return;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  std::size_t left = static_cast<std::size_t>(length);
  auto count = [this](uint64_t n) {
    t[0] += n;
    // A sum smaller than what was added has wrapped, so one is carried into the high word.
    if (t[0] < n) ++t[1];
  };
  // Top up a partial block; a full one is compressed only once more input follows it.
  if (buffered < 128) {
    const std::size_t take = std::min<std::size_t>(left, 128 - static_cast<std::size_t>(buffered));
    std::memcpy(block + buffered, in, take);
    buffered += static_cast<int32_t>(take);
    in += take;
    left -= take;
  }
  if (left == 0) return;
  // Here the buffer is full and more input follows, so it can't be the final block. From a fresh
  // state 300 bytes go as 128 through the buffer, 128 straight from the input, and 44 kept.
  count(128);
  Compress(block, false);
  buffered = 0;
  // Strictly greater, so that a last full block is held back for Finish.
  while (left > 128) {
    count(128);
    Compress(in, false);
    in += 128;
    left -= 128;
  }
  std::memcpy(block, in, left);
  buffered = static_cast<int32_t>(left);
}

// Only real bytes are counted, not the zero padding: three bytes of message add 3. Without an
// earlier Update this gives the hash of the empty message. Clearing initialised makes the next
// Update start a new message.
void BLAKE2bState::Finish() {
  if (!initialised) Init();
  const uint64_t n = static_cast<uint64_t>(buffered);
  t[0] += n;
  if (t[0] < n) ++t[1];
  std::memset(block + buffered, 0, 128 - static_cast<std::size_t>(buffered));
  Compress(block, true);
  buffered = 0;
  initialised = 0;
}

void BLAKE2bState::Final(uint8_t* out) {
  Finish();
  const int32_t n = std::clamp(outputLength, 1, 64);
  // Takes the state words lowest byte first: out[9] is the second byte of h[1].
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(h[i / 8] >> (8 * (i % 8)));
  plat::WipeBytes(block, sizeof block);
}

int BLAKE2bState::Final(ByteString& out) {
  uint8_t digest[64];
  Final(digest);
  const int32_t n = std::clamp(outputLength, 1, 64);
  const int result = out.Assign(digest, n);
  plat::WipeBytes(digest, sizeof digest);
  return result;
}

void BLAKE2b512(const void* data, int32_t length, uint8_t out[64]) {
  BLAKE2bState state;
  state.Update(data, length);
  state.Final(out);
}

}  // namespace tavrel
