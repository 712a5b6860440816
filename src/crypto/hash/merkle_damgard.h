// The message handling the Merkle-Damgard hashes share: buffering into blocks, the length
// counter, the final padding and the digest store. Only the compression functions and the initial
// values differ between MD4, MD5, SHA-1, SHA-2 and RIPEMD-160.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/hash/hash_bytes.h"

namespace tavrel::hashbytes {

// Feeds length bytes into a block buffer that already holds `used` bytes: completes and compresses
// the buffered block, compresses whole blocks straight from the input, keeps the rest.
// compress(blocks, count) processes count consecutive blocks.
template <std::size_t kBlock, class Compress>
inline void FeedBlocks(uint8_t* buffer, std::size_t used, const uint8_t* data, std::size_t length,
                       Compress&& compress) {
  if (used) {
    std::size_t take = kBlock - used;
    if (length < take) {
      std::memcpy(buffer + used, data, length);
      return;
    }
    std::memcpy(buffer + used, data, take);
    compress(buffer, std::size_t{1});
    data += take;
    length -= take;
  }
  std::size_t blocks = length / kBlock;
  if (blocks) {
    compress(data, blocks);
    data += blocks * kBlock;
    length -= blocks * kBlock;
  }
  if (length) std::memcpy(buffer, data, length);
}

// The Merkle-Damgard final padding: 0x80, zeros, and the 8- or 16-byte length field, in one or
// two blocks.
template <std::size_t kBlock, std::size_t kLengthBytes, class Compress>
inline void PadFinal(uint8_t* buffer, std::size_t used, const uint8_t* lengthField,
                     Compress&& compress) {
  buffer[used++] = 0x80;
  if (used > kBlock - kLengthBytes) {
    std::memset(buffer + used, 0, kBlock - used);
    compress(buffer, std::size_t{1});
    used = 0;
  }
  std::memset(buffer + used, 0, kBlock - kLengthBytes - used);
  std::memcpy(buffer + kBlock - kLengthBytes, lengthField, kLengthBytes);
  compress(buffer, std::size_t{1});
}

enum class Endian { kLittle, kBig };

template <Endian kOrder>
inline void StoreWord(uint8_t* p, uint32_t v) {
  if constexpr (kOrder == Endian::kBig) {
    StoreBE32(p, v);
  } else {
    StoreLE32(p, v);
  }
}
template <Endian kOrder>
inline void StoreWord(uint8_t* p, uint64_t v) {
  if constexpr (kOrder == Endian::kBig) {
    StoreBE64(p, v);
  } else {
    StoreLE64(p, v);
  }
}

template <Endian kOrder, class Word>
inline void StoreWords(uint8_t* out, const Word* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) StoreWord<kOrder>(out + sizeof(Word) * i, words[i]);
}

// The chaining values MD4, MD5, SHA-1 and RIPEMD-160 start from (the first four or all five).
inline constexpr uint32_t kMD4FamilyInitial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                                  0xc3d2e1f0};

// Loads the initial chaining values and clears counter, buffer and digest.
template <class Context, class Word, std::size_t N>
inline void StartMessage(Context& ctx, const Word (&initial)[N]) {
  static_assert(sizeof initial >= sizeof ctx.state, "too few initial values");
  std::memcpy(ctx.state, initial, sizeof ctx.state);
  ctx.count[0] = ctx.count[1] = 0;
  std::memset(ctx.buffer, 0, sizeof ctx.buffer);
  std::memset(ctx.digest, 0, sizeof ctx.digest);
}

// Copies a running message (the contexts with a virtual Init cannot be copied as raw bytes).
template <class Context>
inline void CopyMessage(Context& destination, const Context& source) {
  std::memcpy(destination.state, source.state, sizeof source.state);
  std::memcpy(destination.count, source.count, sizeof source.count);
  std::memcpy(destination.buffer, source.buffer, sizeof source.buffer);
  std::memcpy(destination.digest, source.digest, sizeof source.digest);
}

// Clears what the finished message left behind: chaining values, buffer and counter.
template <class Context>
inline void WipeMessage(Context& ctx) {
  Wipe(ctx.state, sizeof ctx.state);
  Wipe(ctx.buffer, sizeof ctx.buffer);
  ctx.count[0] = ctx.count[1] = 0;
}

// Hands blocks to kCompress(ctx.state, blocks, count).
template <auto kCompress, class Context>
inline auto StateCompressor(Context& ctx) {
  return [&ctx](const uint8_t* blocks, std::size_t n) { kCompress(ctx.state, blocks, n); };
}

// The 64-byte-block contexts count the message in two 32-bit words, low word first: in bits
// (MD5, SHA-1, SHA-256) or in bytes (MD4, RIPEMD-160).
enum class CountUnit { kBits, kBytes };

template <CountUnit kUnit>
inline std::size_t BufferedBytes(const uint32_t* count) {
  return (kUnit == CountUnit::kBits ? count[0] >> 3 : count[0]) & 63;
}

template <CountUnit kUnit>
inline uint64_t MessageBits(const uint32_t* count) {
  const uint64_t n = (uint64_t{count[1]} << 32) | count[0];
  return kUnit == CountUnit::kBits ? n : n << 3;
}

template <CountUnit kUnit>
inline void AddToCount(uint32_t* count, uint32_t length) {
  const uint32_t low = kUnit == CountUnit::kBits ? length << 3 : length;
  count[0] += low;
  if (count[0] < low) ++count[1];
  if constexpr (kUnit == CountUnit::kBits) count[1] += length >> 29;
}

// Counts and absorbs length more message bytes.
template <CountUnit kUnit, auto kCompress, class Context>
inline void Absorb64(Context& ctx, const void* data, uint32_t length) {
  if (length == 0) return;
  const std::size_t used = BufferedBytes<kUnit>(ctx.count);
  AddToCount<kUnit>(ctx.count, length);
  FeedBlocks<64>(ctx.buffer, used, static_cast<const uint8_t*>(data), length,
                 StateCompressor<kCompress>(ctx));
}

// Pads the message with its bit length in kOrder and writes the first kWords chaining values as
// the digest, followed by a zero byte.
template <CountUnit kUnit, Endian kOrder, std::size_t kWords, auto kCompress, class Context>
inline void Finish64(Context& ctx) {
  uint8_t lengthField[8];
  StoreWord<kOrder>(lengthField, MessageBits<kUnit>(ctx.count));
  PadFinal<64, 8>(ctx.buffer, BufferedBytes<kUnit>(ctx.count), lengthField,
                  StateCompressor<kCompress>(ctx));
  StoreWords<kOrder>(ctx.digest, ctx.state, kWords);
  ctx.digest[4 * kWords] = 0;
}

}  // namespace tavrel::hashbytes
