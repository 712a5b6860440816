#include "net/portable/udp_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/peer_lines.h"

namespace tavrel {
namespace {

uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

UDPFrameFields Fields(uint16_t sport, uint16_t dport) {
  UDPFrameFields f;
  const uint8_t dst[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const uint8_t src[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  std::memcpy(f.destinationMAC, dst, 6);
  std::memcpy(f.sourceMAC, src, 6);
  f.sourceIP = Address(10, 1, 2, 3);
  f.destinationIP = Address(192, 168, 7, 200);
  f.sourcePort = sport;
  f.destinationPort = dport;
  return f;
}

// scapy builds the same frame from the same fields; both checksums are its own.
std::string ScapyFrame(const UDPFrameFields& f, const std::string& payloadHex) {
  test::PeerDir dir("udp-frame-" + test::CurrentTestName());
  const std::string script =
      "from scapy.all import Ether, IP, UDP, raw\n"
      "import sys\n"
      "p = Ether(dst='02:11:22:33:44:55', src='00:1a:2b:3c:4d:5e') / "
      "IP(src='10.1.2.3', dst='192.168.7.200', id=0x6AA9, ttl=128, flags=0, tos=0) / "
      "UDP(sport=" + std::to_string(f.sourcePort) + ", dport=" + std::to_string(f.destinationPort) +
      ") / bytes.fromhex(sys.argv[1])\n"
      "print(raw(p).hex())\n";
  {
    std::ofstream out(dir.Host("frame.py"));
    out << script;
  }
  std::vector<std::string> lines = test::PeerLines(
      dir, "/usr/bin/python3 " + dir.Unix("frame.py") + " '" + payloadHex + "' 2>/dev/null");
  return lines.empty() ? std::string("(scapy failed)") : lines.back();
}

TEST(UDPFrame, MatchesScapyByteForByte) {
  const uint32_t sizes[] = {0, 1, 2, 17, 512, 1471, kUDPFrameMaxData};
  for (uint32_t n : sizes) {
    std::vector<uint8_t> data(n);
    for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const UDPFrameFields f = Fields(static_cast<uint16_t>(40000 + n), 53);
    std::vector<uint8_t> frame(n + kUDPFrameHeaderSize);
    ASSERT_EQ(n + 42, BuildUDPFrame(f, data.data(), n, frame.data())) << n;
    EXPECT_EQ(ScapyFrame(f, Hex(data.data(), n)), Hex(frame.data(), frame.size())) << n;
  }
}

TEST(UDPFrame, LargestDatagramGivesAFullEthernetFrameAndOneMoreIsRefused) {
  std::vector<uint8_t> data(kUDPFrameMaxData + 1, 0xA5);
  std::vector<uint8_t> frame(kUDPFrameMaxData + 1 + kUDPFrameHeaderSize, 0xEE);
  const UDPFrameFields f = Fields(1, 2);
  EXPECT_EQ(1514u, BuildUDPFrame(f, data.data(), kUDPFrameMaxData, frame.data()));
  std::vector<uint8_t> untouched(frame.size(), 0xEE);
  EXPECT_EQ(0u, BuildUDPFrame(f, data.data(), kUDPFrameMaxData + 1, untouched.data()));
  EXPECT_EQ(std::vector<uint8_t>(frame.size(), 0xEE), untouched);
}

// The UDP checksum field of a frame, recomputed over the pseudo header: an intact frame sums to
// 0xFFFF (0 after inversion).
uint16_t VerifyUDP(const uint8_t* frame) {
  const uint8_t* ip = frame + 14;
  const uint8_t* udp = ip + 20;
  const uint16_t length = static_cast<uint16_t>(udp[4] << 8 | udp[5]);
  uint8_t pseudo[12];
  std::memcpy(pseudo, ip + 12, 8);
  pseudo[8] = 0;
  pseudo[9] = 17;
  pseudo[10] = udp[4];
  pseudo[11] = udp[5];
  return ChecksumFinish(ChecksumAdd(ChecksumAdd(0, pseudo, 12), udp, length));
}

TEST(UDPFrame, ZeroChecksumIsSentAsAllOnes) {
  // Choose the two data bytes so that the one's-complement sum is 0xFFFF: the checksum then
  // computes to 0, which RFC 768 reserves for "none".
  UDPFrameFields f = Fields(1000, 2000);
  uint8_t data[2] = {0, 0};
  uint8_t frame[44];
  BuildUDPFrame(f, data, 2, frame);
  const uint16_t plain = static_cast<uint16_t>(frame[40] << 8 | frame[41]);
  // With data d the sum is S + d; the checksum is ~(S + d). Taking d = ~S makes it 0.
  const uint16_t d = plain;  // ~S with d = 0
  data[0] = static_cast<uint8_t>(d >> 8);
  data[1] = static_cast<uint8_t>(d);
  BuildUDPFrame(f, data, 2, frame);
  EXPECT_EQ(0xFF, frame[40]);
  EXPECT_EQ(0xFF, frame[41]);
  EXPECT_EQ(0, VerifyUDP(frame));
  EXPECT_EQ(0, ChecksumFinish(ChecksumAdd(0, frame + 14, 20)));
}

struct Neighbours {
  uint32_t known;
  int calls = 0;
};

bool Lookup(void* context, uint32_t address, uint8_t mac[6]) {
  auto* n = static_cast<Neighbours*>(context);
  ++n->calls;
  if (address != n->known) return false;
  const uint8_t found[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01};
  std::memcpy(mac, found, 6);
  return true;
}

TEST(UDPFrame, DestinationMACIsTheNeighbourInsideTheSubnetElseTheGateway) {
  RawAdapter a;
  a.found = true;
  a.address = Address(192, 168, 1, 10);
  a.subnetMask = Address(255, 255, 255, 0);
  a.gateway = Address(192, 168, 1, 1);
  const uint8_t gw[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  std::memcpy(a.gatewayMAC, gw, 6);
  struct Case {
    uint32_t destination;
    uint32_t known;
    int calls;
    bool neighbour;
  } cases[] = {
      {Address(192, 168, 1, 77), Address(192, 168, 1, 77), 1, true},
      {Address(192, 168, 1, 78), Address(192, 168, 1, 77), 1, false},  // no answer: gateway
      {Address(192, 168, 2, 77), Address(192, 168, 2, 77), 0, false},  // other subnet
      {Address(8, 8, 8, 8), Address(8, 8, 8, 8), 0, false},
  };
  for (const Case& c : cases) {
    Neighbours n{c.known};
    uint8_t mac[6] = {};
    ChooseDestinationMAC(a, c.destination, Lookup, &n, mac);
    EXPECT_EQ(c.calls, n.calls);
    EXPECT_EQ(c.neighbour ? "aabbccddee01" : "102030405060", Hex(mac, 6));
  }
}

TEST(UDPFrame, SourceMACTextNeedsTwelveHexDigits) {
  struct Case {
    const char* text;
    const char* bytes;  // null: refused
  } cases[] = {{"001A2b3C4d5E", "001a2b3c4d5e"}, {"1", nullptr}, {"", nullptr},
               {"001a2b3c4d5", nullptr}, {"001a2b3c4d5e0", nullptr}, {"001a2b3c4d5g", nullptr},
               {nullptr, nullptr}};
  for (const Case& c : cases) {
    uint8_t mac[6] = {9, 9, 9, 9, 9, 9};
    const bool ok = ParseSourceMAC(c.text, mac);
    EXPECT_EQ(c.bytes != nullptr, ok) << (c.text ? c.text : "(null)");
    EXPECT_EQ(c.bytes ? c.bytes : "090909090909", Hex(mac, 6));
  }
}

}  // namespace
}  // namespace tavrel
