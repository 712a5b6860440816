#include "core/codec/base64.h"

#include <array>
#include <bit>
#include <cstring>

namespace tavrel {
namespace {

// The lookup tables hold characters and bytes in memory order of a little-endian machine.
static_assert(std::endian::native == std::endian::little);

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// ---- encoding: a table of the two characters of every 12-bit value, so one lookup gives half
// a quantum.
using PairTable = std::array<uint16_t, 4096>;

constexpr PairTable MakePairs(const char* alphabet) {
  PairTable t{};
  for (int v = 0; v < 4096; ++v) {
    // Little-endian: the first character in the low byte.
    uint8_t first = static_cast<uint8_t>(alphabet[v >> 6]);
    uint8_t second = static_cast<uint8_t>(alphabet[v & 63]);
    t[v] = static_cast<uint16_t>(first | (second << 8));
  }
  return t;
}

constexpr PairTable kStandardPairs = MakePairs(kStandard);
constexpr PairTable kUrlSafePairs = MakePairs(kUrlSafe);

inline uint32_t Load24(const uint8_t* p) {
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Encodes groups x 3 bytes into groups x 4 characters.
char* EncodeGroups(char* out, const uint8_t* in, int64_t groups, const PairTable& pairs) {
  // Two quanta per round: 6 bytes in, 8 characters out.
  for (; groups >= 2; groups -= 2, in += 6, out += 8) {
    uint32_t a = Load24(in);
    uint32_t b = Load24(in + 3);
    uint16_t chars[4] = {pairs[a >> 12], pairs[a & 0xFFF], pairs[b >> 12], pairs[b & 0xFFF]};
    std::memcpy(out, chars, 8);
  }
  if (groups) {
    uint32_t a = Load24(in);
    uint16_t chars[2] = {pairs[a >> 12], pairs[a & 0xFFF]};
    std::memcpy(out, chars, 4);
    out += 4;
  }
  return out;
}

// ---- decoding: four tables give each character's sextet already shifted into its place of the
// three output bytes (in memory order), so a quantum is four lookups and an OR. Invalid
// characters carry a flag bit outside those 24 bits.
constexpr uint32_t kInvalid = 0x01000000;

struct DecodeTables {
  std::array<uint32_t, 256> shifted[4];
  std::array<uint8_t, 256> value;  // 0..63, or 0xFF
};

constexpr DecodeTables MakeDecodeTables(const char* alphabet) {
  DecodeTables t{};
  for (int k = 0; k < 4; ++k) t.shifted[k].fill(kInvalid);
  t.value.fill(0xFF);
  for (uint32_t v = 0; v < 64; ++v) {
    uint8_t c = static_cast<uint8_t>(alphabet[v]);
    t.value[c] = static_cast<uint8_t>(v);
    uint32_t bits[4] = {v << 18, v << 12, v << 6, v};
    for (int k = 0; k < 4; ++k) {
      // The 24-bit group as the bytes appear in memory.
      uint32_t g = bits[k];
      t.shifted[k][c] = ((g >> 16) & 0xFF) | (((g >> 8) & 0xFF) << 8) | ((g & 0xFF) << 16);
    }
  }
  return t;
}

constexpr DecodeTables kStandardDecode = MakeDecodeTables(kStandard);
constexpr DecodeTables kUrlSafeDecode = MakeDecodeTables(kUrlSafe);

bool IsBlank(uint8_t c) {
  return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

bool EndsWith(const char* text, int64_t length, const char* tail) {
  int64_t n = static_cast<int64_t>(std::strlen(tail));
  return length >= n && std::memcmp(text + length - n, tail, static_cast<std::size_t>(n)) == 0;
}

// One decoder for both passes: kWrite false only checks (strict mode checks before it writes,
// so a refused text stays as it was).
template <bool kWrite>
int64_t Decode(uint8_t* out, const char* text, int64_t length, const DecodeTables& t, bool strict,
               bool skipWhiteSpace) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
  int64_t i = 0;
  int64_t produced = 0;
  int sextets = 0;  // of the current quantum
  uint32_t group = 0;
  bool padded = false;
  while (i < length) {
    if (sextets == 0) {
      // Whole valid quanta, the bulk of any real text.
      while (i + 4 <= length) {
        uint32_t x = t.shifted[0][in[i]] | t.shifted[1][in[i + 1]] | t.shifted[2][in[i + 2]] |
                     t.shifted[3][in[i + 3]];
        if (x & kInvalid) break;
        if constexpr (kWrite) {
          // The fourth byte stored lies inside the quantum just read (in place) and inside the
          // length bytes of room (otherwise); the next quantum overwrites it.
          std::memcpy(out + produced, &x, 4);
        }
        produced += 3;
        i += 4;
      }
      if (i >= length) break;
    }
    uint8_t c = in[i++];
    if (c == '=') {
      padded = true;
      break;
    }
    uint8_t v = t.value[c];
    if (v == 0xFF) {
      if (skipWhiteSpace && IsBlank(c)) continue;
      if (strict) return -1;
      continue;
    }
    group = (group << 6) | v;
    if (++sextets == 4) {
      if constexpr (kWrite) {
        out[produced] = static_cast<uint8_t>(group >> 16);
        out[produced + 1] = static_cast<uint8_t>(group >> 8);
        out[produced + 2] = static_cast<uint8_t>(group);
      }
      produced += 3;
      sextets = 0;
      group = 0;
    }
  }
  // The last, partial quantum.
  if (strict) {
    if (sextets == 1) return -1;
    if (sextets == 2 && !EndsWith(text, length, "==")) return -1;
    if (sextets == 3 && !EndsWith(text, length, "=")) return -1;
  }
  if (sextets == 1 && padded) {
    if constexpr (kWrite) out[produced] = static_cast<uint8_t>(group << 2);
    produced += 1;
  } else if (sextets == 2) {
    if constexpr (kWrite) out[produced] = static_cast<uint8_t>(group >> 4);
    produced += 1;
  } else if (sextets == 3) {
    if constexpr (kWrite) {
      out[produced] = static_cast<uint8_t>(group >> 10);
      out[produced + 1] = static_cast<uint8_t>(group >> 2);
    }
    produced += 2;
  }
  return produced;
}

}  // namespace

int32_t Base64LineBytes(int32_t lineLength) {
  return lineLength > 0 && lineLength % 4 == 0 ? lineLength / 4 * 3 : 48;
}

int64_t Base64EncodedLength(int64_t length, bool lineBreaks, int32_t lineLength, bool urlSafe) {
  if (length <= 0) return 0;
  int64_t chars = urlSafe ? (length * 4 + 2) / 3 : (length + 2) / 3 * 4;
  if (lineBreaks) chars += (length - 1) / Base64LineBytes(lineLength) * 2;
  return chars;
}

void Base64EncodeInto(char* out, const uint8_t* data, int64_t length, bool lineBreaks,
                      int32_t lineLength, bool urlSafe) {
  if (length <= 0) return;
  const PairTable& pairs = urlSafe ? kUrlSafePairs : kStandardPairs;
  const char* alphabet = urlSafe ? kUrlSafe : kStandard;
  int64_t lineBytes = lineBreaks ? Base64LineBytes(lineLength) : length + 3;
  int64_t whole = length / 3 * 3;
  for (int64_t done = 0; done < whole;) {
    if (done > 0 && done % lineBytes == 0) {
      *out++ = '\r';
      *out++ = '\n';
    }
    int64_t take = lineBytes - done % lineBytes;
    if (take > whole - done) take = whole - done;
    out = EncodeGroups(out, data + done, take / 3, pairs);
    done += take;
  }
  int64_t left = length - whole;
  if (left == 0) return;
  if (whole > 0 && whole % lineBytes == 0) {
    *out++ = '\r';
    *out++ = '\n';
  }
  const uint8_t* p = data + whole;
  uint32_t group = uint32_t{p[0]} << 16;
  if (left == 2) group |= uint32_t{p[1]} << 8;
  *out++ = alphabet[group >> 18];
  *out++ = alphabet[(group >> 12) & 63];
  if (left == 2) {
    *out++ = alphabet[(group >> 6) & 63];
  } else if (!urlSafe) {
    *out++ = '=';
  }
  if (!urlSafe) *out++ = '=';
}

int64_t Base64DecodeInto(uint8_t* out, const char* text, int64_t length, bool urlSafe, bool strict,
                         bool skipWhiteSpace) {
  const DecodeTables& t = urlSafe ? kUrlSafeDecode : kStandardDecode;
  if (strict && Decode<false>(nullptr, text, length, t, true, skipWhiteSpace) < 0) return -1;
  return Decode<true>(out, text, length, t, strict, skipWhiteSpace);
}

}  // namespace tavrel
