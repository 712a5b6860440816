#include "tls/record_cbc_mac.h"

#include <cstring>

#include "crypto/hash/hash_ids.h"
#include "crypto/hash/sha1.h"
#include "crypto/hash/sha256.h"
#include "crypto/hash/sha512.h"
#include "platform/heap.h"
#include "pubkey/constant_time.h"
#include "tls/record_masks.h"

namespace tavrel {
namespace {

constexpr uint32_t kHeaderLength = 13;
// The most content bytes a pad byte can remove: 255 padding bytes and the length byte.
constexpr uint32_t kMostPadding = 256;

struct SHA1Kind {
  using Context = SHA1Context;
  using Word = uint32_t;
  static constexpr uint32_t kBlock = 64, kLengthField = 8, kStateWords = 5, kDigest = 20;
  static void Start(Context& c) { SHA1Init(c); }
  static void Absorb(Context& c, const uint8_t* p, uint32_t n) { SHA1Update(c, p, n); }
  static const uint8_t* Finish(Context& c) { return SHA1Final(c); }
};

struct SHA256Kind {
  using Context = SHA256Context;
  using Word = uint32_t;
  static constexpr uint32_t kBlock = 64, kLengthField = 8, kStateWords = 8, kDigest = 32;
  static void Start(Context& c) { c.Init(); }
  static void Absorb(Context& c, const uint8_t* p, uint32_t n) { SHA256Update(c, p, n); }
  static const uint8_t* Finish(Context& c) { return SHA256Final(c); }
};

struct SHA384Kind {
  using Context = SHA384Context;
  using Word = uint64_t;
  static constexpr uint32_t kBlock = 128, kLengthField = 16, kStateWords = 8, kDigest = 48;
  static void Start(Context& c) { c.Init(); }
  static void Absorb(Context& c, const uint8_t* p, uint32_t n) { SHA512Update(c, p, n); }
  static const uint8_t* Finish(Context& c) { return SHA512Final(c); }
};

using recordmask::Equal;
using recordmask::Less;

// Blocks of the inner hash over n message bytes behind the key block: the message, the 0x80
// byte and the length field.
template <class Kind>
uint32_t InnerBlocks(uint32_t n) {
  return (n + Kind::kLengthField) / Kind::kBlock + 1;
}

template <class Kind>
void Compute(const uint8_t* key, int32_t keyLength, const uint8_t* header, const uint8_t* data,
             uint32_t length, uint32_t largest, uint8_t* out) {
  constexpr uint32_t B = Kind::kBlock;
  constexpr uint32_t L = Kind::kLengthField;
  uint8_t pad[B], block[B];
  std::memset(pad, 0x36, B);
  for (int32_t i = 0; i < keyLength; ++i) pad[i] ^= key[i];
  typename Kind::Context inner;
  Kind::Start(inner);
  Kind::Absorb(inner, pad, B);
  // The message bytes (header, then data) at position p, for p below the largest message.
  const uint32_t most = kHeaderLength + largest;
  auto messageByte = [&](uint32_t p) -> uint8_t {
    return p < kHeaderLength ? header[p] : data[p - kHeaderLength];
  };
  const uint32_t n = kHeaderLength + length;            // secret
  const uint32_t lastBlock = InnerBlocks<Kind>(n) - 1;  // secret
  const uint32_t blocks = InnerBlocks<Kind>(most);
  // Blocks before the shortest message a pad byte can leave are message bytes only.
  const uint32_t shortest = largest > kMostPadding ? most - kMostPadding : kHeaderLength;
  const uint32_t plainBlocks = shortest / B;
  if (plainBlocks) {
    Kind::Absorb(inner, header, kHeaderLength);
    Kind::Absorb(inner, data, plainBlocks * B - kHeaderLength);
  }
  // The bit length of key block and message, big-endian in the last L bytes of the last block.
  uint8_t lengthField[L] = {};
  const uint64_t bits = (uint64_t{B} + n) * 8;
  for (uint32_t i = 0; i < 8; ++i) lengthField[L - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  typename Kind::Word state[8] = {};
  for (uint32_t j = plainBlocks; j < blocks; ++j) {
    const uint32_t isLast = Equal(j, lastBlock);
    for (uint32_t i = 0; i < B; ++i) {
      const uint32_t p = j * B + i;
      const uint32_t byte = p < most ? messageByte(p) : 0;
      uint32_t value = (byte & Less(p, n)) | (0x80u & Equal(p, n));
      if (i >= B - L) value |= lengthField[i - (B - L)] & isLast;
      block[i] = static_cast<uint8_t>(value);
    }
    Kind::Absorb(inner, block, B);
    const auto take = static_cast<typename Kind::Word>(ct::MaskFromBit<uint64_t>(isLast & 1));
    for (uint32_t w = 0; w < Kind::kStateWords; ++w) state[w] |= inner.state[w] & take;
  }
  uint8_t digest[Kind::kDigest];
  constexpr uint32_t wordBytes = sizeof(typename Kind::Word);
  for (uint32_t i = 0; i < Kind::kDigest; ++i) {
    digest[i] = static_cast<uint8_t>(state[i / wordBytes] >> (8 * (wordBytes - 1 - i % wordBytes)));
  }
  std::memset(pad, 0x5C, B);
  for (int32_t i = 0; i < keyLength; ++i) pad[i] ^= key[i];
  typename Kind::Context outer;
  Kind::Start(outer);
  Kind::Absorb(outer, pad, B);
  Kind::Absorb(outer, digest, Kind::kDigest);
  std::memcpy(out, Kind::Finish(outer), Kind::kDigest);
  Kind::Start(inner);
  plat::WipeBytes(pad, sizeof pad);
  plat::WipeBytes(block, sizeof block);
  plat::WipeBytes(state, sizeof state);
  plat::WipeBytes(digest, sizeof digest);
}

template <class Kind>
int32_t Blocks(uint32_t largest) {
  // The key block, the inner blocks, the outer key block and the outer digest block.
  return static_cast<int32_t>(InnerBlocks<Kind>(kHeaderLength + largest)) + 3;
}

}  // namespace

int32_t CBCRecordMACBlocks(int32_t hashId, uint32_t largest) {
  switch (hashId) {
    case kHashSHA1:
      return Blocks<SHA1Kind>(largest);
    case kHashSHA256:
      return Blocks<SHA256Kind>(largest);
    case kHashSHA384:
      return Blocks<SHA384Kind>(largest);
    default:
      return 0;
  }
}

int ComputeCBCRecordMAC(int32_t hashId, const uint8_t* key, int32_t keyLength,
                        const uint8_t* header, const uint8_t* data, uint32_t length,
                        uint32_t largest, uint8_t* out) {
  // Only public values are checked: length is the caller's to keep within largest.
  if (keyLength < 0 || largest > 0x7FFF0000u) return kResultUnknownHash;
  switch (hashId) {
    case kHashSHA1:
      if (keyLength > 64) break;
      Compute<SHA1Kind>(key, keyLength, header, data, length, largest, out);
      return 0;
    case kHashSHA256:
      if (keyLength > 64) break;
      Compute<SHA256Kind>(key, keyLength, header, data, length, largest, out);
      return 0;
    case kHashSHA384:
      if (keyLength > 128) break;
      Compute<SHA384Kind>(key, keyLength, header, data, length, largest, out);
      return 0;
    default:
      break;
  }
  return kResultUnknownHash;
}

}  // namespace tavrel
