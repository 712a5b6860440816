// The raw UDP frame and its two checksums (RFC 791 for the IPv4 header, RFC 768 for UDP).
#include "net/portable/udp_frame.h"

#include <cstring>

namespace tavrel {

namespace {

constexpr uint8_t kProtocolUDP = 17;

void PutBig16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t ChecksumAdd(uint32_t partial, const uint8_t* bytes, size_t n) {
  uint64_t sum = partial;
  size_t i = 0;
  for (; i + 1 < n; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (i < n) sum += static_cast<uint32_t>(bytes[i]) << 8;
  while (sum >> 32) sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
  return static_cast<uint32_t>(sum);
}

uint16_t ChecksumFinish(uint32_t partial) {
  while (partial >> 16) partial = (partial & 0xFFFF) + (partial >> 16);
  return static_cast<uint16_t>(~partial);
}

uint32_t BuildUDPFrame(const UDPFrameFields& f, const void* data, uint32_t n, uint8_t* out) {
  if (n > kUDPFrameMaxData) return 0;
  uint8_t* const ip = out + 14;
  uint8_t* const udp = ip + 20;

  std::memcpy(out, f.destinationMAC, 6);
  std::memcpy(out + 6, f.sourceMAC, 6);
  PutBig16(out + 12, 0x0800);

  ip[0] = 0x45;
  ip[1] = 0;
  PutBig16(ip + 2, static_cast<uint16_t>(n + 28));
  PutBig16(ip + 4, kUDPFrameIdentification);
  PutBig16(ip + 6, 0);
  ip[8] = kUDPFrameTimeToLive;
  ip[9] = kProtocolUDP;
  PutBig16(ip + 10, 0);
  std::memcpy(ip + 12, &f.sourceIP, 4);
  std::memcpy(ip + 16, &f.destinationIP, 4);
  PutBig16(ip + 10, ChecksumFinish(ChecksumAdd(0, ip, 20)));

  const uint16_t udpLength = static_cast<uint16_t>(n + 8);
  PutBig16(udp, f.sourcePort);
  PutBig16(udp + 2, f.destinationPort);
  PutBig16(udp + 4, udpLength);
  PutBig16(udp + 6, 0);
  if (n) std::memcpy(udp + 8, data, n);

  uint8_t pseudo[12];
  std::memcpy(pseudo, ip + 12, 8);
  pseudo[8] = 0;
  pseudo[9] = kProtocolUDP;
  PutBig16(pseudo + 10, udpLength);
  uint16_t sum = ChecksumFinish(ChecksumAdd(ChecksumAdd(0, pseudo, 12), udp, udpLength));
  if (sum == 0) sum = 0xFFFF;
  PutBig16(udp + 6, sum);
  return n + kUDPFrameHeaderSize;
}

bool InAdapterSubnet(const RawAdapter& adapter, uint32_t destination) {
  return (destination & adapter.subnetMask) == (adapter.address & adapter.subnetMask);
}

void ChooseDestinationMAC(const RawAdapter& adapter, uint32_t destination, NeighbourLookup lookup,
                          void* context, uint8_t out[6]) {
  if (InAdapterSubnet(adapter, destination) && lookup && lookup(context, destination, out)) return;
  std::memcpy(out, adapter.gatewayMAC, 6);
}

bool ParseSourceMAC(const char* text, uint8_t out[6]) {
  if (!text || std::strlen(text) != 12) return false;
  uint8_t bytes[6];
  for (int i = 0; i < 6; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  std::memcpy(out, bytes, 6);
  return true;
}

}  // namespace tavrel
