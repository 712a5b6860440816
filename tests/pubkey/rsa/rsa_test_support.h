// Helpers of the RSA tests: keys from hexadecimal parts and fixed random bytes.
#pragma once

#include <string>
#include <vector>

#include "pubkey/pubkey_test_support.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel::test {

// "-" is an absent part.
inline void SetHexPart(ByteString& part, const std::string& hex) {
  part.Clear();
  if (hex == "-") return;
  const std::vector<uint8_t> bytes = HexBytes(hex);
  part.Assign(bytes.data(), static_cast<int32_t>(bytes.size()));
}

inline std::vector<uint8_t> HexOrEmpty(const std::string& hex) {
  return hex == "-" ? std::vector<uint8_t>{} : HexBytes(hex);
}

// Parts in the order n e d p q dp dq qi.
inline void SetRSAParts(RSAKeyParts& parts, const std::vector<std::string>& hex) {
  ByteString* to[] = {&parts.n, &parts.e,  &parts.d,  &parts.p,
                      &parts.q, &parts.dp, &parts.dq, &parts.qi};
  for (size_t i = 0; i < 8; ++i) SetHexPart(*to[i], i < hex.size() ? hex[i] : "-");
}

// Random bytes served from a fixed list (salts, seeds, padding), repeating its last byte.
struct FixedRandom {
  std::vector<uint8_t> bytes;
  size_t next = 0;
  static int Fill(void* context, uint8_t* buffer, int32_t count) {
    auto* self = static_cast<FixedRandom*>(context);
    for (int32_t i = 0; i < count; ++i)
      buffer[i] = self->next < self->bytes.size() ? self->bytes[self->next++]
                                                  : (self->bytes.empty() ? 1 : self->bytes.back());
    return 0;
  }
};

// Random bytes of a fixed generator that starts again at each Restart: an engine then takes the
// same path, with the same allocations, on every run of a call.
struct RepeatableRandom {
  uint32_t state = 0;
  void Restart() { state = 0x2545F491u; }
  static int Fill(void* context, uint8_t* buffer, int32_t count) {
    auto* self = static_cast<RepeatableRandom*>(context);
    for (int32_t i = 0; i < count; ++i) {
      self->state = self->state * 1103515245u + 12345u;
      buffer[i] = static_cast<uint8_t>(self->state >> 16);
    }
    return 0;
  }
};

inline std::string Str(const ByteString& b) {
  return BytesHex(b);
}

}  // namespace tavrel::test
