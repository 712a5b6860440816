// Helpers shared by the Curve25519 and Curve448 tests: hex strings, random bytes, ByteString
// views.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/text/byte_string.h"
#include "crypto/cipher/vector_reader.h"

namespace tavrel::test::edwards {

using cipher::Bytes;
using cipher::Hex;
using cipher::ToHex;

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

inline Bytes ToBytes(const ByteString& s) {
  return Bytes(s.Bytes(), s.Bytes() + s.Length());
}

inline ByteString FromBytes(const Bytes& b) {
  ByteString s;
  s.Assign(b.data(), static_cast<int32_t>(b.size()));
  return s;
}

inline int32_t Len(const Bytes& b) {
  return static_cast<int32_t>(b.size());
}

}  // namespace tavrel::test::edwards

#include <fstream>

#include "support/peer_command.h"

namespace tavrel::test::edwards {

inline void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::string content;
  ReadFile(path, content);
  return Bytes(content.begin(), content.end());
}

// Runs openssl in `dir` (a PeerTempDir); true on exit status 0.
inline bool OpenSSL(const std::string& dir, const std::string& arguments) {
  return RunPeerCommand("cd '" + PeerPath(dir) + "' && openssl " + arguments + " 2>/dev/null") == 0;
}

// The last `n` bytes of a DER file: the raw key inside an openssl PKCS#8 or SPKI file of an
// Edwards or Montgomery key.
inline Bytes Tail(const Bytes& der, size_t n) {
  return der.size() < n ? Bytes{} : Bytes(der.end() - static_cast<std::ptrdiff_t>(n), der.end());
}

}  // namespace tavrel::test::edwards
