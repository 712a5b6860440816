// The Ethernet frame of one UDP datagram over IPv4, built whole for the raw sending path
// (packet capture) that lets a datagram carry a chosen source MAC and IPv4 address. Also the
// choice of the destination MAC: the neighbour itself inside the adapter's subnet, else the
// gateway.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

constexpr uint32_t kUDPFrameMaxData = 1472;    // 1500 bytes of IP payload less both headers
constexpr uint32_t kUDPFrameHeaderSize = 42;   // Ethernet 14, IPv4 20, UDP 8
constexpr uint16_t kUDPFrameIdentification = 0x6AA9;
constexpr uint8_t kUDPFrameTimeToLive = 0x80;

// IPv4 addresses are kept as the system keeps them: the four bytes in network order, read into
// a u32 in memory order (so the first byte of the dotted text is the lowest byte on x86).
struct UDPFrameFields {
  uint8_t destinationMAC[6] = {};
  uint8_t sourceMAC[6] = {};
  uint32_t sourceIP = 0;
  uint32_t destinationIP = 0;
  uint16_t sourcePort = 0;  // host order
  uint16_t destinationPort = 0;
};

// The one's-complement sum of RFC 1071 over the bytes (an odd last byte padded with zero),
// added to partial, not yet folded or inverted.
uint32_t ChecksumAdd(uint32_t partial, const uint8_t* bytes, size_t n);
// Folds and inverts a sum: the checksum field value (host order).
uint16_t ChecksumFinish(uint32_t partial);

// Writes the frame of n data bytes into out (room for n + 42 bytes). Returns the frame size,
// or 0 when n is above kUDPFrameMaxData (nothing written). A UDP checksum that computes to 0 is
// sent as 0xFFFF (RFC 768: 0 means "no checksum").
uint32_t BuildUDPFrame(const UDPFrameFields& fields, const void* data, uint32_t n, uint8_t* out);

// The adapter the raw path sends on, as the adapter search leaves it.
struct RawAdapter {
  bool found = false;
  uint32_t address = 0;  // network order in memory, like UDPFrameFields
  uint32_t gateway = 0;
  uint8_t gatewayMAC[6] = {};
  uint8_t adapterMAC[6] = {};
  uint32_t subnetMask = 0;
};

bool InAdapterSubnet(const RawAdapter& adapter, uint32_t destination);

// The link-layer look-up of an address on the local segment (SendARP): true with the six bytes.
using NeighbourLookup = bool (*)(void* context, uint32_t address, uint8_t mac[6]);

// The destination MAC for a datagram to destination: inside the adapter's subnet the
// neighbour's own address when the look-up finds it, otherwise (and outside the subnet) the
// gateway's.
void ChooseDestinationMAC(const RawAdapter& adapter, uint32_t destination, NeighbourLookup lookup,
                          void* context, uint8_t out[6]);

// A source MAC text of exactly 12 hexadecimal digits into six bytes: true. Any other text
// (the "1" that asks for the adapter's own address among them) gives false.
bool ParseSourceMAC(const char* text, uint8_t out[6]);

}  // namespace tavrel
