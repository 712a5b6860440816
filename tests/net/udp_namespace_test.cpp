// Broadcasts and the raw frame path on a real Ethernet link: a veth pair between two network
// namespaces that the test makes (tests/net/udp_netns.sh, root). Wine keeps its sockets in
// the wineserver, so the UDPSocketNamespaceInside cases run in a second Wine process on a copy
// of the prefix, whose own server starts inside the near namespace. The far side has a UDP
// peer (udp_netns_peer.py) and tcpdump; python3-scapy checks the captured frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/packet_capture.h"
#include "platform/packet_capture_api.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "udp_test_socket.h"
#include "support/test_paths.h"
#include "support/hex_text.h"

namespace tavrel {
namespace {

using test::Cat;
using test::RecordingUDP;

constexpr char kInsideVariable[] = "TAVREL_UDP_NAMESPACE";
constexpr char kPeerMACVariable[] = "TAVREL_UDP_NAMESPACE_PEER_MAC";
// The addresses and ports of the pair (udp_netns.sh): nothing else lives in these namespaces.
constexpr char kNearAddress[] = "169.254.213.1";
constexpr char kFarAddress[] = "169.254.213.2";
constexpr char kSubnetBroadcast[] = "169.254.213.255";
constexpr uint32_t kNearPort = 40001;
constexpr uint32_t kFarPort = 40002;
constexpr uint32_t kRawPort = 40003;
constexpr char kRawSourceMAC[] = "02005e100001";
constexpr char kRawPayload[] = "a frame built by the raw path";

// The line that the inside program printed after prefix, without the prefix; "" if none.
std::string LineAfter(const std::string& output, const std::string& prefix) {
  const size_t at = output.find(prefix);
  if (at == std::string::npos) return "";
  const size_t end = output.find_first_of("\r\n", at);
  return output.substr(at + prefix.size(),
                       end == std::string::npos ? end : end - at - prefix.size());
}

// scapy finds the frame that the far side captured from the raw port and compares it byte for
// byte with the frame it builds from the same fields (its own checksums).
std::string CheckCapturedFrame(const test::PeerDir& dir, const std::string& farMAC) {
  const std::string script =
      Cat("import sys\n"
          "from scapy.all import Ether, IP, UDP, raw, rdpcap\n"
          "want = raw(Ether(dst='",
          farMAC, "', src='02:00:5e:10:00:01') / IP(src='", kNearAddress, "', dst='", kFarAddress,
          "', id=0x6AA9, ttl=128, flags=0, tos=0) / UDP(sport=", std::to_string(kRawPort),
          ", dport=", std::to_string(kFarPort), ") / b'", kRawPayload,
          "')\n"
          "got = [raw(p) for p in rdpcap(sys.argv[1]) if UDP in p and p[UDP].sport == ",
          std::to_string(kRawPort),
          "]\n"
          "print('same' if want in got else 'captured %s want %s' % ([g.hex() for g in got], "
          "want.hex()))\n");
  {
    std::ofstream out(dir.Host("check.py"));
    out << script;
  }
  const std::vector<std::string> lines = test::PeerLines(
      dir, Cat("/usr/bin/python3 ", dir.Unix("check.py"), " ", dir.Unix("capture.pcap"), " 2>&1"));
  return lines.empty() ? std::string("(scapy failed)") : lines.back();
}

TEST(UDPSocketNamespace, BroadcastAndRawFrameOverAVethPair) {
  test::PeerDir dir("udp-netns");
  const std::string script = test::PeerPath(Cat(TAVREL_SOURCE_DIR, "/tests/net/udp_netns.sh"));
  const int status =
      test::RunPeerCommand(Cat("bash ", script, " ", dir.unix, " ", test::OwnExecutable(), " > ",
                               dir.Unix("run.txt"), " 2>&1"));
  if (status == 77) GTEST_SKIP() << test::ReadWholeFile(dir.Host("skip.txt"));
  const std::string inside = test::ReadWholeFile(dir.Host("inside.txt"));
  std::printf("%s\n", inside.c_str());
  ASSERT_EQ(0, status) << test::ReadWholeFile(dir.Host("run.txt")) << test::ReadWholeFile(dir.Host("error.txt"));
  EXPECT_NE(std::string::npos, inside.find("[  PASSED  ] 3 tests")) << inside;

  // The far side received both broadcasts from the near socket's address and port.
  const std::string peer = test::ReadWholeFile(dir.Host("peer.txt"));
  for (const char* to : {"255.255.255.255", kSubnetBroadcast}) {
    const std::string line =
        Cat(kNearAddress, " ", std::to_string(kNearPort), " ", test::HexText(Cat("broadcast to ", to)), "\n");
    EXPECT_NE(std::string::npos, peer.find(line)) << to << "\n" << peer;
  }
  // The raw frame: the far side's kernel took it (its checksums hold) and tcpdump captured it
  // as built.
  const std::string raw = LineAfter(inside, "raw frame with the neighbour answered: ");
  if (raw.rfind("0", 0) == 0) {
    EXPECT_NE(std::string::npos,
              peer.find(Cat(kNearAddress, " ", std::to_string(kRawPort), " ", test::HexText(kRawPayload))))
        << peer;
    EXPECT_EQ("same", CheckCapturedFrame(dir, LineAfter(inside, "far MAC: "))) << inside;
  } else {
    // Wine's capture library did not send: the result and the text were printed above.
    EXPECT_EQ(0u, raw.rfind("118 ", 0)) << raw;
  }
}

// Run by the test above inside the near namespace.
class UDPSocketNamespaceInside : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv(kInsideVariable)) GTEST_FAIL() << "runs only inside the UDP namespace";
  }
};

TEST_F(UDPSocketNamespaceInside, DISABLED_BroadcastsLeaveAndTheFarSidesBroadcastArrives) {
  RecordingUDP s;
  ASSERT_EQ(0, s.SetLocalPort(kNearPort));
  ASSERT_EQ(0, s.SetRemotePort(kFarPort));
  ASSERT_EQ(0, s.SetActive(true)) << s.LastErrorText.CStr();
  // The limited broadcast and the subnet's; the peer answers each with a broadcast of its own.
  const std::vector<std::string> sent = {"broadcast to 255.255.255.255",
                                         Cat("broadcast to ", kSubnetBroadcast)};
  for (const char* to : {"255.255.255.255", kSubnetBroadcast}) {
    ASSERT_EQ(0, s.SetRemoteHost(to));
    const std::string text = Cat("broadcast to ", to);
    ASSERT_EQ(0, s.Send(text.data(), static_cast<uint32_t>(text.size()))) << s.LastErrorText.CStr();
  }
  ASSERT_TRUE(s.WaitFor(2, false, std::chrono::seconds(10)));
  EXPECT_EQ((std::vector<std::string>{Cat("reply:", sent[0]), Cat("reply:", sent[1])}),
            s.datagrams);
  const std::string from = Cat(kFarAddress, " ", std::to_string(kFarPort));
  EXPECT_EQ((std::vector<std::string>{from, from}), s.senders);
  EXPECT_TRUE(s.errors.empty());
  EXPECT_EQ(0, s.SetActive(false));
}

// The system's neighbour look-up first (Wine's SendARP does not look up), then with the far
// end's MAC answered in its place, so the frame goes out through the capture library.
uint8_t g_farMAC[6];

uint32_t AnswerFarMAC(uint32_t, uint8_t mac[6]) {
  std::memcpy(mac, g_farMAC, 6);
  return 0;
}

TEST_F(UDPSocketNamespaceInside, DISABLED_RawFrameOnTheSystemsNeighbourLookup) {
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText(Cat("SourceMACAddress=", kRawSourceMAC).c_str(), nullptr));
  ASSERT_EQ(0, s.SetLocalPort(kRawPort));
  ASSERT_EQ(0, s.SetRemoteHost(kFarAddress));
  ASSERT_EQ(0, s.SetRemotePort(kFarPort));
  ASSERT_EQ(0, s.SetActive(true));
  const int result = s.Send("system", 6);
  std::printf("raw frame with the system's SendARP: %d %s\n", result, s.LastErrorText.CStr());
  if (result != 0) {
    EXPECT_EQ(118, result);
    EXPECT_STREQ("Failed to send ARP with the api 'SendARP'.", s.LastErrorText.CStr());
  }
  EXPECT_EQ(0, s.SetActive(false));
}

TEST_F(UDPSocketNamespaceInside, DISABLED_RawFrameWithTheNeighbourAnswered) {
  const char* text = std::getenv(kPeerMACVariable);
  ASSERT_TRUE(text);
  unsigned int b[6] = {};
  ASSERT_EQ(6, std::sscanf(text, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]));
  for (int i = 0; i < 6; ++i) g_farMAC[i] = static_cast<uint8_t>(b[i]);
  std::printf("far MAC: %s\n", text);
  plat::SetNeighbourAnswerForTest(&AnswerFarMAC);
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText(Cat("SourceMACAddress=", kRawSourceMAC).c_str(), nullptr));
  ASSERT_EQ(0, s.SetLocalPort(kRawPort));
  ASSERT_EQ(0, s.SetRemoteHost(kFarAddress));
  ASSERT_EQ(0, s.SetRemotePort(kFarPort));
  ASSERT_EQ(0, s.SetActive(true));
  const int result = s.Send(kRawPayload, static_cast<uint32_t>(std::strlen(kRawPayload)));
  std::printf("raw frame with the neighbour answered: %d %s\n", result, s.LastErrorText.CStr());
  EXPECT_TRUE(result == 0 || result == 118) << result;
  // The peer's answer to the raw datagram arrives on the socket's port.
  if (result == 0) {
    EXPECT_TRUE(s.WaitFor(1, false, std::chrono::seconds(10)));
    EXPECT_EQ(Cat("reply:", kRawPayload), s.datagrams.empty() ? "" : s.datagrams[0]);
  }
  plat::SetNeighbourAnswerForTest(nullptr);
  UnloadPacketCapture();
  EXPECT_EQ(0, s.SetActive(false));
}

}  // namespace
}  // namespace tavrel
