// Helpers of the NTLM tests: CHALLENGE messages built field by field, and byte access.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text/byte_string.h"

namespace tavrel::test {

inline void PutLE(std::string& s, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s += static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0);
}

inline uint32_t GetLE(const std::string& s, std::size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s.at(at + i));
  return v;
}

inline std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

using AvPairs = std::vector<std::pair<int, std::string>>;

inline std::string PairsBytes(const AvPairs& pairs, bool endPair = true) {
  std::string out;
  for (const auto& [id, value] : pairs) {
    PutLE(out, static_cast<uint32_t>(id), 2);
    PutLE(out, value.size(), 2);
    out += value;
  }
  if (endPair) PutLE(out, 0, 4);
  return out;
}

// A CHALLENGE with the 56-byte head (VERSION included), then the target name and the target info.
inline std::string Challenge(uint32_t flags, const std::string& serverChallenge,
                             const std::string& targetName, const std::string& targetInfo) {
  std::string m("NTLMSSP", 8);
  PutLE(m, 2, 4);
  const uint32_t nameOffset = 56;
  const uint32_t infoOffset = nameOffset + static_cast<uint32_t>(targetName.size());
  PutLE(m, targetName.size(), 2);
  PutLE(m, targetName.size(), 2);
  PutLE(m, targetName.empty() ? 0 : nameOffset, 4);
  PutLE(m, flags, 4);
  m += serverChallenge;
  PutLE(m, 0, 8);
  PutLE(m, targetInfo.size(), 2);
  PutLE(m, targetInfo.size(), 2);
  PutLE(m, targetInfo.empty() ? 0 : infoOffset, 4);
  m += std::string("\x06\x01\xb1\x1d\0\0\0\x0f", 8);
  return m + targetName + targetInfo;
}

// The bytes a security buffer of an NTLM message points at.
inline std::string FieldBytes(const std::string& m, std::size_t at) {
  const uint32_t length = GetLE(m, at, 2);
  const uint32_t offset = GetLE(m, at + 4, 4);
  return length ? m.substr(offset, length) : std::string();
}

inline std::string Str(const ByteString& b) {
  return std::string(b.CStr(), static_cast<std::size_t>(b.Length()));
}

}  // namespace tavrel::test
