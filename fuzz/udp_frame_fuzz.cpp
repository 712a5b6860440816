// The raw UDP frame builder over random lengths, addresses and ports, checked by an independent
// verifier of both checksums and of every length field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/portable/udp_frame.h"

namespace {

uint16_t Big16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// RFC 1071 over bytes, folded (an intact checksummed region sums to 0xFFFF).
uint32_t Fold(const uint8_t* p, size_t n, uint32_t sum) {
  for (size_t i = 0; i < n; ++i) sum += (i & 1) ? p[i] : p[i] << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  if (size < 18) return 0;
  UDPFrameFields f;
  std::memcpy(f.destinationMAC, data, 6);
  std::memcpy(f.sourceMAC, data + 6, 6);
  std::memcpy(&f.sourceIP, data + 12, 4);
  f.sourcePort = Big16(data + 16);
  f.destinationIP = f.sourceIP ^ 0x5A5A5A5Au;
  f.destinationPort = static_cast<uint16_t>(~f.sourcePort);
  const uint8_t* payload = data + 18;
  const uint32_t n = static_cast<uint32_t>(size - 18);
  std::vector<uint8_t> frame(n + kUDPFrameHeaderSize);
  const uint32_t built = BuildUDPFrame(f, payload, n, frame.data());
  if (n > kUDPFrameMaxData) {
    if (built != 0) abort();
    return 0;
  }
  if (built != n + 42) abort();
  const uint8_t* ip = frame.data() + 14;
  const uint8_t* udp = ip + 20;
  if (Big16(ip + 2) != n + 28 || Big16(udp + 4) != n + 8) abort();
  if (Fold(ip, 20, 0) != 0xFFFF) abort();
  uint8_t pseudo[12];
  std::memcpy(pseudo, ip + 12, 8);
  pseudo[8] = 0;
  pseudo[9] = 17;
  std::memcpy(pseudo + 10, udp + 4, 2);
  if (Fold(udp, n + 8, Fold(pseudo, 12, 0)) != 0xFFFF) abort();
  if (Big16(udp + 6) == 0) abort();  // 0 would mean "no checksum"
  if (std::memcmp(udp + 8, payload, n) != 0) abort();
  return 0;
}
