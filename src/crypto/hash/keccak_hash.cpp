/*
 * Absorbs message bytes into a Keccak state one rate-sized block at a time, then reads out either
 * a digest cut from one state (Final) or a longer stream (SqueezeXOF). Between calls buffered
 * stays below rate, so padding has room for its domain byte. Both finals permute the state in
 * place, so Reset has to come before the next message.
 */
#include "crypto/hash/keccak_hash.h"

#include <cstring>

#include "crypto/hash/hash_bytes.h"
#include "crypto/hash/keccak_f1600.h"

namespace tavrel {

using namespace hashbytes;

KeccakHash::KeccakHash(int32_t rateBytes, int32_t bits, int32_t strength)
    : rate(rateBytes), outputBits(bits), strengthBits(strength) {
  Reset();
}

KeccakHash::~KeccakHash() {
  Wipe(state, sizeof state);
  Wipe(block, sizeof block);
  output.Clear();
}

// buffered only has meaning together with rate, so both are copied. The destination keeps its own
// strengthBits and its finished output.
int KeccakHash::CopyFrom(const KeccakHash& other) {
  std::memcpy(state, other.state, sizeof state);
  std::memcpy(block, other.block, sizeof block);
  buffered = other.buffered;
  rate = other.rate;
  outputBits = other.outputBits;
  keccakPadding = other.keccakPadding;
  return 0;
}

int SHAKEHash::CopyWithStrength(const SHAKEHash& other) {
  strengthBits = other.strengthBits;
  return CopyFrom(other);
}

void KeccakHash::Reset() {
  buffered = 0;
  output.Clear();
  std::memset(state, 0, sizeof state);
  std::memset(block, 0, sizeof block);
}

void KeccakHash::AbsorbBlock(const uint8_t* data) {
  // Input reaches only the first rate / 8 lanes, 17 of 25 at rate 136. The other lanes change
  // through the permutation alone.
  for (int i = 0; i < rate / 8; ++i) state[i] ^= LoadLE64(data + 8 * i);
  KeccakF1600(state);
}

void KeccakHash::Absorb(const void* data, uint32_t length) {
  if (!data || length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint32_t r = static_cast<uint32_t>(rate);
  uint32_t b = static_cast<uint32_t>(buffered);
  // An exact fill is absorbed at once: at rate 136 with 130 bytes buffered, 5 more are only
  // stored, while 6 complete the block.
  if (length < r - b) {
    std::memcpy(block + b, p, length);
    buffered += static_cast<int32_t>(length);
    return;
  }
  if (b > 0) {
    std::memcpy(block + b, p, r - b);
    AbsorbBlock(block);
    p += r - b;
    length -= r - b;
  }
  while (length >= r) {
    AbsorbBlock(p);
    p += r;
    length -= r;
  }
  std::memcpy(block, p, length);
  buffered = static_cast<int32_t>(length);
}

void KeccakHash::PadAndAbsorb(uint8_t domain) {
  std::memset(block + buffered, 0, static_cast<std::size_t>(rate - buffered));
  block[buffered] = domain;
  // XOR, not assignment, because with buffered == rate - 1 both marks share this byte: 0x06
  // becomes 0x86.
  block[rate - 1] ^= 0x80;
  AbsorbBlock(block);
  buffered = 0;
}

const uint8_t* KeccakHash::Final() {
  PadAndAbsorb(keccakPadding ? 0x01 : 0x06);
  // Never more than the state holds, whatever outputBits was set to.
  int32_t bytes = outputBits / 8;
  if (bytes < 0) bytes = 0;
  if (bytes > 200) bytes = 200;
  uint8_t out[200];
  for (int i = 0; i < 25; ++i) StoreLE64(out + 8 * i, state[i]);
  int result = output.Assign(out, bytes);
  Wipe(out, sizeof out);
  return result == 0 ? output.Bytes() : nullptr;
}

const uint8_t* KeccakHash::SqueezeXOF() {
  PadAndAbsorb(0x1f);
  int32_t remaining = outputBits / 8;
  if (remaining < 0) remaining = 0;
  if (output.SetLength(remaining) != 0) return nullptr;
  uint8_t* out = output.Bytes();
  uint8_t lanes[200];
  while (remaining > 0) {
    for (int i = 0; i < rate / 8; ++i) StoreLE64(lanes + 8 * i, state[i]);
    const int32_t take = remaining < rate ? remaining : rate;
    std::memcpy(out, lanes, static_cast<std::size_t>(take));
    out += take;
    remaining -= take;
    // Permutes only when more output is due. 256 bytes at rate 136 come out as 136, one
    // permutation, then 120.
    if (remaining > 0) KeccakF1600(state);
  }
  Wipe(lanes, sizeof lanes);
  return output.Bytes();
}

}  // namespace tavrel
