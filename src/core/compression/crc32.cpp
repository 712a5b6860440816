/*
 * Computes a CRC-32 by folding long input in 16-byte blocks where the processor allows it, then
 * taking eight bytes per step through tables and the tail byte by byte; the object's methods chain
 * their stored value through the same function.
 */
#include "core/compression/crc32.h"

#include <cstring>

#include "core/compression/crc32_clmul.h"
#include "platform/cpu_features.h"

namespace tavrel {
namespace {

struct SlicedTables {
  uint32_t t[8][256];
  constexpr SlicedTables() : t() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // t[s][i] is the effect of byte i followed by s zero bytes, so each table derives from the one
    // before and t[0] must be complete first.
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

constexpr SlicedTables kTables;

inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

const uint32_t* CRC32Object::Table() {
  return kTables.t[0];
}

uint32_t Crc32Update(uint32_t crc, const void* data, int64_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The value passed between calls is inverted; undoing that here and redoing it on return lets
  // chunks chain.
  uint32_t c = ~crc;
  const auto& t = kTables.t;
  if (length >= 64) {
    CpuFeatures cpu = ActiveCpuFeatures();
    if (cpu.pclmulqdq && cpu.sse41) {
      // Rounds down to a multiple of 16: a length of 100 folds 96 bytes and leaves 4 for the byte
      // loop.
      int64_t folded = length & ~int64_t{15};
      c = Crc32FoldClmul(c, p, folded);
      p += folded;
      length -= folded;
    }
  }
  while (length >= 8) {
    // The state mixes only with the first four bytes. The first byte has seven behind it in the
    // step, hence t[7].
    uint32_t one = LoadLE32(p) ^ c;
    uint32_t two = LoadLE32(p + 4);
    c = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
        t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

void CRC32Object::Update(const void* data, int64_t offset, int64_t length) {
  if (!data || length <= 0) return;
  Value = Crc32Update(Value, static_cast<const uint8_t*>(data) + offset, length);
}

void CRC32Object::UpdateByte(uint8_t b) {
  Value = Crc32Update(Value, &b, 1);
}

}  // namespace tavrel
