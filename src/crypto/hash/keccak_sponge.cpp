/*
 * Runs a sponge through one block buffer that serves both directions: it collects input while
 * absorbing and holds output not yet handed out after Pad. position counts the bytes used in
 * either phase. Callers keep the order Init, any number of Absorb calls, one Pad, then any number
 * of Squeeze calls.
 */
#include "crypto/hash/keccak_sponge.h"

#include <cstring>

#include "crypto/hash/hash_bytes.h"
#include "crypto/hash/keccak_f1600.h"

namespace tavrel {
namespace {

using namespace hashbytes;

void XorBlock(KeccakSponge& s) {
  for (int i = 0; i < s.rate / 8; ++i) s.state[i] ^= LoadLE64(s.block + 8 * i);
  KeccakF1600(s.state);
}

void StateToBlock(KeccakSponge& s) {
  for (int i = 0; i < s.rate / 8; ++i) StoreLE64(s.block + 8 * i, s.state[i]);
}

// Null data or a length below 1 hashes as the empty message, since Absorb skips it. The sponge is
// wiped at the end because its state and block derive from the input.
int OneShot(int32_t rate, uint8_t domain, uint8_t* out, int32_t outLength, const uint8_t* data,
            int32_t dataOffset, int32_t dataLength) {
  KeccakSponge sponge;
  sponge.Init(rate);
  sponge.Absorb(data, dataOffset, dataLength);
  sponge.Pad(domain);
  sponge.Squeeze(out, 0, outLength);
  Wipe(&sponge, sizeof sponge);
  return 0;
}

}  // namespace

int KeccakSponge::Init(int32_t newRate) {
  std::memset(state, 0, sizeof state);
  std::memset(block, 0, sizeof block);
  rate = newRate;
  position = 0;
  squeezing = 0;
  return 0;
}

// A block is mixed in as soon as it is full, so position is below rate on return. Pad depends on
// this to have a free byte for the domain.
int KeccakSponge::Absorb(const uint8_t* data, int32_t offset, int32_t length) {
  if (!data || length < 1) return 0;
  const uint8_t* p = data + offset;
  while (length > 0) {
    int32_t take = rate - position;
    if (take > length) take = length;
    std::memcpy(block + position, p, static_cast<std::size_t>(take));
    position += take;
    p += take;
    length -= take;
    if (position == rate) {
      XorBlock(*this);
      position = 0;
    }
  }
  return 0;
}

int KeccakSponge::Pad(uint8_t domain) {
  std::memset(block + position, 0, static_cast<std::size_t>(rate - position));
  block[position] = domain;
  block[rate - 1] ^= 0x80;
  XorBlock(*this);
  // The padded state already yields the first output block, so position restarts at 0 and the
  // first Squeeze begins without another permutation.
  StateToBlock(*this);
  position = 0;
  squeezing = 1;
  return 0;
}

int KeccakSponge::Squeeze(uint8_t* out, int32_t offset, int32_t length) {
  if (!out || length < 1) return 0;
  uint8_t* p = out + offset;
  while (length > 0) {
    // The next block is made only when a further byte is wanted, so split requests give the same
    // stream as a single one. At rate 168, two calls for 100 bytes take 100, then 68, permute, and
    // take 32.
    if (position == rate) {
      KeccakF1600(state);
      StateToBlock(*this);
      position = 0;
    }
    int32_t take = rate - position;
    if (take > length) take = length;
    std::memcpy(p, block + position, static_cast<std::size_t>(take));
    position += take;
    p += take;
    length -= take;
  }
  return 0;
}

int SHAKE128(uint8_t* out, int32_t outOffset, int32_t outLength, const uint8_t* data,
             int32_t dataOffset, int32_t dataLength) {
  if (!out && outLength > 0) return kResultOutputTooSmall;
  // A null out gets here only with outLength below 1. It is passed on without the offset, and
  // Squeeze then writes nothing.
  return OneShot(168, 0x1f, out ? out + outOffset : out, outLength, data, dataOffset, dataLength);
}

int SHAKE256(uint8_t* out, int32_t outOffset, int32_t outLength, const uint8_t* data,
             int32_t dataOffset, int32_t dataLength) {
  if (!out && outLength > 0) return kResultOutputTooSmall;
  return OneShot(136, 0x1f, out ? out + outOffset : out, outLength, data, dataOffset, dataLength);
}

int SHA3_256(uint8_t* out, int32_t outCapacity, const uint8_t* data, int32_t dataOffset,
             int32_t dataLength) {
  if (!out || outCapacity < 32) return kResultOutputTooSmall;
  return OneShot(136, 0x06, out, 32, data, dataOffset, dataLength);
}

int SHA3_512(uint8_t* out, int32_t outCapacity, const uint8_t* data, int32_t dataOffset,
             int32_t dataLength) {
  if (!out || outCapacity < 64) return kResultOutputTooSmall;
  return OneShot(72, 0x06, out, 64, data, dataOffset, dataLength);
}

}  // namespace tavrel
