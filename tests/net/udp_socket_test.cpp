// The UDP socket against a loopback Python peer, under Wine's Winsock.
#include "net/udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "net/packet_capture.h"
#include "platform/qos_functions.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"
#include "udp_test_socket.h"

namespace tavrel {
namespace {

using test::Cat;

struct UDPPeer {
  int port4 = 0;
  int port6 = 0;
  int pid = 0;
};

UDPPeer g_peer;
bool g_peerStarted = false;

const UDPPeer& Peer() {
  UDPPeer& peer = g_peer;
  if (g_peerStarted) return peer;
  g_peerStarted = true;
  const std::string dir = test::PeerTempDir("udp-peer");
  const std::string script =
      test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/udp_peer.py"));
  test::RunPeerCommand(
      Cat("/usr/bin/python3 ", script, " --port-file ", test::PeerPath(dir), "/ports --idle 90 &"));
#ifdef _WIN32
  const std::string hostFile = Cat(dir, "\\ports");
#else
  const std::string hostFile = Cat(dir, "/ports");
#endif
  for (int i = 0; i < 3000 && peer.port4 == 0; ++i) {
    std::ifstream in(hostFile);
    if (!(in >> peer.port4 >> peer.port6 >> peer.pid)) peer.port4 = 0;
    if (!peer.port4) tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
  EXPECT_NE(0, peer.port4) << "the python UDP peer did not start";
  return peer;
}

// Runs while the program ends: it stops a peer that a test started and never starts one (the
// helpers it would need may already be destroyed by then).
struct PeerStopper {
  ~PeerStopper() {
    if (g_peer.pid) test::RunPeerCommand(Cat("kill ", std::to_string(g_peer.pid)));
  }
};

using test::RecordingUDP;

std::string Reply(const RecordingUDP& s, size_t i = 0) {
  return i < s.datagrams.size() ? s.datagrams[i] : std::string("(none)");
}

TEST(UDPSocket, UnconnectedSendAndReceiveReportTheSender) {
  const UDPPeer& peer = Peer();
  struct Case {
    const char* host;
    bool ipv6;
    int port;
  } cases[] = {{"127.0.0.1", false, peer.port4}, {"::1", true, peer.port6}};
  for (const Case& c : cases) {
    if (c.port == 0) {
      std::printf("no ::1 on this system: the IPv6 case is left out\n");
      continue;
    }
    RecordingUDP s;
    if (c.ipv6) {
      ASSERT_EQ(0, s.ConfigText("UseIPv6=true", nullptr));
    }
    ASSERT_EQ(0, s.SetRemoteHost(c.host));
    ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(c.port)));
    ASSERT_EQ(0, s.SetActive(true)) << s.LastErrorText.CStr();
    const uint32_t local = s.GetLocalPort();
    EXPECT_NE(0u, local);
    ASSERT_EQ(0, s.Send("hello", 5));
    ASSERT_TRUE(s.WaitFor(1)) << c.host;
    EXPECT_EQ(Cat("from ", std::string(c.host), " ", std::to_string(local), " hello"), Reply(s));
    EXPECT_EQ(Cat(std::string(c.host), " ", std::to_string(c.port)), s.senders[0]);
    EXPECT_EQ(c.host, std::string(s.GetRemoteHost()));
    EXPECT_EQ(0, s.SetActive(false));
    EXPECT_FALSE(s.IsActive());
  }
}

TEST(UDPSocket, ConnectedModeTalksToItsRemoteOnly) {
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("UseConnection=true", nullptr));
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  ASSERT_EQ(0, s.SetActive(true)) << s.LastErrorText.CStr();
  ASSERT_EQ(0, s.Send("one", 3));
  ASSERT_EQ(0, s.Send("two", 3));
  ASSERT_TRUE(s.WaitFor(2));
  const std::string prefix = Cat("from 127.0.0.1 ", std::to_string(s.GetLocalPort()), " ");
  EXPECT_EQ(Cat(prefix, "one"), Reply(s, 0));
  EXPECT_EQ(Cat(prefix, "two"), Reply(s, 1));
  EXPECT_EQ(Cat("127.0.0.1 ", std::to_string(Peer().port4)), s.senders[1]);
}

TEST(UDPSocket, RefusalsGiveTheirCodesAndTexts) {
  RecordingUDP s;
  EXPECT_EQ(109, s.Send("x", 1));
  EXPECT_STREQ("The control must be Active for this operation.", s.LastErrorText.CStr());
  ASSERT_EQ(0, s.SetUseConnection(true));
  EXPECT_EQ(116, s.SetActive(true));
  EXPECT_STREQ(
      "RemotePort can't be zero when UseConnection is set. Please specify a valid service port "
      "number.",
      s.LastErrorText.CStr());
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  ASSERT_EQ(0, s.SetActive(true));
  struct Case {
    int code;
    int result;
    const char* text;
  } cases[] = {
      {104, s.SetActive(true), "UDPPort is already Active."},
      {106, s.SetLocalPort(5), "You cannot change the LocalPort while the control is Active."},
      {107, s.SetLocalHost("127.0.0.1"), "Cannot change LocalHost while the control is Active."},
      {112, s.SetMaxPacketSize(100), "Cannot change the MaxPacketSize while control is Active."},
      {114, s.SetRemoteHost("127.0.0.2"),
       "Cannot change RemoteHost when UseConnection is set and the control is Active."},
      {115, s.SetRemotePort(9),
       "Cannot change RemotePort when UseConnection is set and the control is Active."},
      {117, s.SetUseConnection(false),
       "Cannot change UseConnection option while the control is Active."},
      {112, s.ConfigText("MaxPacketSize=1000", nullptr),
       "Cannot change the MaxPacketSize while control is Active."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.result) << c.text;
  // Each refusal left its own text; the last one is the one on the object now.
  EXPECT_STREQ(cases[7].text, s.LastErrorText.CStr());
  ASSERT_EQ(0, s.SetActive(false));

  RecordingUDP unconnected;
  ASSERT_EQ(0, unconnected.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, unconnected.SetActive(true));
  EXPECT_EQ(116, unconnected.Send("x", 1));
  EXPECT_STREQ("RemotePort can't be zero. Please specify a valid service port number.",
               unconnected.LastErrorText.CStr());
  // Without UseConnection the remote may change while active, and the socket stays usable.
  EXPECT_EQ(0, unconnected.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  EXPECT_EQ(0, unconnected.Send("after", 5));
  EXPECT_TRUE(unconnected.WaitFor(1));
}

TEST(UDPSocket, MaxPacketSizeIsCappedAndALongerDatagramIsCut) {
  RecordingUDP s;
  EXPECT_EQ("8192", s.Query("MaxPacketSize"));
  ASSERT_EQ(0, s.ConfigText("MaxPacketSize=100000", nullptr));
  EXPECT_EQ(65536u, s.GetMaxPacketSize());
  ASSERT_EQ(0, s.SetMaxPacketSize(100));
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  ASSERT_EQ(0, s.SetActive(true));
  ASSERT_EQ(0, s.Send("size 300", 8));
  ASSERT_EQ(0, s.Send("size 40", 7));
  ASSERT_TRUE(s.WaitFor(2));
  EXPECT_EQ(std::string(100, 'x'), Reply(s, 0));
  EXPECT_EQ(std::string(40, 'x'), Reply(s, 1));
  EXPECT_TRUE(s.errors.empty()) << s.errors[0];
}

TEST(UDPSocket, DeactivationInsideDataInWaitsUntilTheEventReturns) {
  RecordingUDP s;
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  ASSERT_EQ(0, s.SetActive(true));
  s.deactivateInDataIn = true;
  ASSERT_EQ(0, s.Send("bye", 3));
  ASSERT_TRUE(s.WaitFor(1));
  EXPECT_EQ(0, s.deactivateResult);
  EXPECT_TRUE(s.activeInsideEvent);
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(1u, s.datagrams.size());
  // Reused after the deferred close.
  s.deactivateInDataIn = false;
  ASSERT_EQ(0, s.SetActive(true));
  ASSERT_EQ(0, s.Send("again", 5));
  EXPECT_TRUE(s.WaitFor(2));
}

TEST(UDPSocket, PacketInfoGivesTheLocalDestinationAddress) {
  RecordingUDP receiver;
  ASSERT_EQ(0, receiver.ConfigText("CaptureIPPacketInfo=true", nullptr));
  EXPECT_EQ("1", receiver.Query("CaptureIPPacketInfo"));
  ASSERT_EQ(0, receiver.SetActive(true)) << receiver.LastErrorText.CStr();
  const uint32_t port = receiver.GetLocalPort();
  RecordingUDP sender;
  ASSERT_EQ(0, sender.SetRemoteHost("127.0.0.2"));
  ASSERT_EQ(0, sender.SetRemotePort(port));
  ASSERT_EQ(0, sender.SetActive(true));
  ASSERT_EQ(0, sender.Send("to two", 6));
  ASSERT_TRUE(receiver.WaitFor(1));
  EXPECT_EQ("to two", Reply(receiver));
  EXPECT_EQ("127.0.0.2", receiver.Query("DestinationAddress"));
  EXPECT_EQ(0u, receiver.senders[0].find("127.0.0.1 "));
}

TEST(UDPSocket, SourceAddressIsTheSenderThePeerSees) {
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("SourceIPAddress=127.0.0.2", nullptr));
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  ASSERT_EQ(0, s.SetActive(true));
  const int sent = s.Send("chosen", 6);
  if (sent == 0) {
    ASSERT_TRUE(s.WaitFor(1));
    const std::string reply = Reply(s);
    if (reply.rfind("from 127.0.0.2 ", 0) != 0) {
      // Wine 8 takes WSASendMsg but leaves out the IP_PKTINFO source: the datagram arrives
      // from the socket's own address.
      std::printf("the system ignored the IP_PKTINFO source: %s\n", reply.c_str());
      EXPECT_EQ(0u, reply.find("from 127.0.0.1 ")) << reply;
    }
    EXPECT_NE(std::string::npos, reply.find(" chosen"));
  } else {
    // The system refused the control message: the raw path took the datagram.
    std::printf("WSASendMsg with IP_PKTINFO refused; raw path: %d %s\n", sent,
                s.LastErrorText.CStr());
    EXPECT_EQ(118, sent);
    EXPECT_EQ("", s.Query("SourceMACAddress"));
  }
}

TEST(UDPSocket, ARefusedSourceAddressSendsThatDatagramOnTheRawPathOnly) {
  SetPacketCaptureMissingForTest(true);
  UnloadPacketCapture();
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("SourceIPAddress=127.0.0.2", nullptr));
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  ASSERT_EQ(0, s.SetActive(true));
  plat::FailSendFromForTest(10022);
  const int raw = s.Send("refused", 7);
  plat::FailSendFromForTest(0);
  SetPacketCaptureMissingForTest(false);
  EXPECT_EQ(118, raw);
  EXPECT_STREQ("Failed to load library 'wpcap.dll'.", s.LastErrorText.CStr());
  EXPECT_EQ("", s.Query("SourceMACAddress"));  // the user's setting stays as it was
  // The next datagram takes the system path again.
  ASSERT_EQ(0, s.Send("next", 4));
  ASSERT_TRUE(s.WaitFor(1));
  EXPECT_NE(std::string::npos, Reply(s).find(" next"));
}

TEST(UDPSocket, TimeToLiveAndTypeOfServiceReadBack) {
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("TTL=9", nullptr));
  ASSERT_EQ(0, s.ConfigText("QOSFlags=16", nullptr));
  ASSERT_EQ(0, s.SetActive(true));
  EXPECT_EQ("9", s.Query("TimeToLive"));
  EXPECT_EQ("16", s.Query("QOSFlags"));
  ASSERT_EQ(0, s.SetTOS(8));
  EXPECT_EQ(8u, s.GetTOS());
  EXPECT_EQ(0, s.SetTimeToLive(33));
  EXPECT_EQ(33u, s.GetTimeToLive());
}

TEST(UDPSocket, ClosedPortReportsDestinationUnreachable) {
  RecordingUDP s;
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(test::ClosedPort())));
  ASSERT_EQ(0, s.SetActive(true));
  ASSERT_EQ(0, s.Send("nobody", 6));
  if (s.WaitFor(1, true)) {
    std::printf("closed port: %s\n", s.errors[0].c_str());
    if (s.errors[0].rfind("10054 ", 0) == 0)
      EXPECT_EQ("10054 Destination unreachable (service unavailable?).", s.errors[0]);
    else
      EXPECT_NE(std::string::npos, s.errors[0].find(" Winsock error in recv()"));
  } else {
    std::printf("closed port: the system reported nothing\n");
  }
  EXPECT_TRUE(s.IsActive());  // the error does not close the socket
  ASSERT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  ASSERT_EQ(0, s.Send("still", 5));
  EXPECT_TRUE(s.WaitFor(1));
}

TEST(UDPSocket, ConfigKeysAnswerAndReset) {
  RecordingUDP s;
  struct Case {
    const char* set;
    const char* key;
    const char* answer;
  } cases[] = {
      {nullptr, "UseConnection", "False"},
      {"UseConnection=true", "UseConnection", "True"},
      {nullptr, "ShareLocalPort", "False"},
      {"ShareLocalPort=true", "ShareLocalPort", "True"},
      {nullptr, "MaxPacketSize", "8192"},
      {"MaxPacketSize=2048", "MaxPacketSize", "2048"},
      {nullptr, "QOSFlags", "0"},
      {"QOSFlags=4", "QOSFlags", "4"},
      {nullptr, "SocketHandle", "-1"},
      {nullptr, "InBufferSize", "0"},
      {"InBufferSize=4096", "InBufferSize", "4096"},
      {nullptr, "OutBufferSize", "0"},
      {nullptr, "TimeToLive", "0"},
      {"TTL=17", "TimeToLive", "17"},
      {"TimeToLive=18", "TTL", "18"},
      {nullptr, "PumpDataInDoEvents", "False"},
      {"PumpDataInDoEvents=true", "PumpDataInDoEvents", "True"},
      {nullptr, "CaptureIPPacketInfo", "0"},
      {nullptr, "DestinationAddress", ""},
      {"LocalHost=127.0.0.1", "LocalHost", "127.0.0.1"},
      {"LocalPort=0", "LocalPort", "0"},
      {nullptr, "LogLevel", "1"},
      {"LogLevel=3", "LogLevel", "3"},
      {nullptr, "SourceMACAddress", ""},
      {"SourceMACAddress=001a2b3c4d5e", "SourceMACAddress", "001a2b3c4d5e"},
      {"SourceIPAddress=10.0.0.9", "SourceIPAddress", "10.0.0.9"},
      {nullptr, "DontFragment", "False"},
      {"DontFragment=true", "DontFragment", "True"},
      {nullptr, "AcceptData", "True"},
      {"AcceptData=false", "AcceptData", "False"},
  };
  for (const Case& c : cases) {
    if (c.set) {
      EXPECT_EQ(0, s.ConfigText(c.set, nullptr)) << c.set;
    }
    EXPECT_EQ(c.answer, s.Query(c.key)) << c.key;
  }
  EXPECT_EQ("error -1", s.Query("NoSuchUDPKey"));
  EXPECT_STREQ("Unknown config setting.", s.LastErrorText.CStr());
  ASSERT_EQ(0, s.Reset());
  EXPECT_EQ("False", s.Query("ShareLocalPort"));
  EXPECT_EQ("True", s.Query("AcceptData"));
  EXPECT_EQ("8192", s.Query("MaxPacketSize"));
}

// A qWAVE table that records its calls.
std::vector<std::string> g_qosCalls;
int __attribute__((stdcall)) RecCreate(plat::QOSVersion* v, plat::SysHandle* h) {
  g_qosCalls.push_back(Cat("create ", std::to_string(v->major), ".", std::to_string(v->minor)));
  *h = reinterpret_cast<plat::SysHandle>(0x51);
  return 1;
}
int __attribute__((stdcall)) RecClose(plat::SysHandle) {
  g_qosCalls.push_back("close");
  return 1;
}
int __attribute__((stdcall)) RecAdd(plat::SysHandle, plat::SocketHandle, const void* dest, int type,
                                    uint32_t flags, uint32_t* flow) {
  g_qosCalls.push_back(Cat("add type ", std::to_string(type), " flags ", std::to_string(flags),
                           dest ? " to" : " none"));
  *flow = 7;
  return 1;
}
int __attribute__((stdcall))
RecRemove(plat::SysHandle, plat::SocketHandle, uint32_t flow, uint32_t) {
  g_qosCalls.push_back(Cat("remove ", std::to_string(flow)));
  return 1;
}
int __attribute__((stdcall))
RecSet(plat::SysHandle, uint32_t flow, int op, uint32_t size, void* buffer, uint32_t, void*) {
  g_qosCalls.push_back(Cat("set ", std::to_string(flow), " op ", std::to_string(op), " size ",
                           std::to_string(size), " dscp ",
                           std::to_string(*static_cast<uint32_t*>(buffer))));
  return 1;
}

class QOSTable {
 public:
  explicit QOSTable(const plat::QOSFunctions* table) { plat::SetQOSFunctionsForTest(table); }
  ~QOSTable() { plat::SetQOSFunctionsForTest(nullptr); }
};

int ConnectedRun(RecordingUDP& s) {
  EXPECT_EQ(0, s.SetUseConnection(true));
  EXPECT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  EXPECT_EQ(0, s.SetRemotePort(static_cast<uint32_t>(Peer().port4)));
  return s.SetActive(true);
}

TEST(UDPSocketQOS, NoSettingsNeverTouchQWave) {
  plat::QOSFunctions recording{&RecCreate, &RecClose, &RecAdd, &RecRemove, &RecSet};
  QOSTable table(&recording);
  g_qosCalls.clear();
  {
    RecordingUDP s;
    ASSERT_EQ(0, ConnectedRun(s));
    ASSERT_EQ(0, s.SetActive(false));
  }
  EXPECT_TRUE(g_qosCalls.empty());
}

TEST(UDPSocketQOS, DSCPValueAddsABestEffortFlowThenSetsTheValue) {
  plat::QOSFunctions recording{&RecCreate, &RecClose, &RecAdd, &RecRemove, &RecSet};
  QOSTable table(&recording);
  g_qosCalls.clear();
  {
    RecordingUDP s;
    ASSERT_EQ(0, s.ConfigText("QOSDSCPValue=46", nullptr));
    ASSERT_EQ(0, ConnectedRun(s)) << s.LastErrorText.CStr();
    ASSERT_EQ(0, s.Send("qos", 3));
    EXPECT_TRUE(s.WaitFor(1));
    ASSERT_EQ(0, s.SetActive(false));
  }
  EXPECT_EQ((std::vector<std::string>{"create 1.0", "add type 0 flags 2 to",
                                      "set 7 op 2 size 4 dscp 46", "remove 7", "close"}),
            g_qosCalls);
}

TEST(UDPSocketQOS, WithoutQWaveActivationFailsWith307) {
  plat::QOSFunctions empty;
  QOSTable table(&empty);
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("QOSTrafficType=Voice", nullptr));
  EXPECT_EQ(307, ConnectedRun(s));
  EXPECT_EQ(0u, std::string(s.LastErrorText.CStr())
                    .find("Could not initialize the QOS/QWave subsystem (error 0x"));
  EXPECT_EQ(')', s.LastErrorText.CStr()[s.LastErrorText.Length() - 2]);
  // The failed activation closed the socket: it is not active, and trying again gives the same
  // failure, not "already active".
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(307, s.SetActive(true));
  EXPECT_FALSE(s.IsActive());
  ASSERT_EQ(0, s.ConfigText("QOSTrafficType=BestEffort", nullptr));
  ASSERT_EQ(0, s.SetActive(true)) << s.LastErrorText.CStr();
  ASSERT_EQ(0, s.Send("after", 5));
  EXPECT_TRUE(s.WaitFor(1));
  EXPECT_EQ(0, s.SetActive(false));
}

TEST(UDPSocketQOS, TheSystemsQWaveAnswers) {
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("QOSDSCPValue=46", nullptr));
  const int result = ConnectedRun(s);
  std::printf("the system's qWAVE: %d %s\n", result, s.LastErrorText.CStr());
  EXPECT_TRUE(result == 0 || result == 307 || result == 308) << result;
}

TEST(UDPSocketRaw, MissingCaptureLibraryGives118) {
  SetPacketCaptureMissingForTest(true);
  UnloadPacketCapture();
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("SourceMACAddress=1", nullptr));
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(9));
  ASSERT_EQ(0, s.SetActive(true));
  EXPECT_EQ(118, s.Send("raw", 3));
  EXPECT_STREQ("Failed to load library 'wpcap.dll'.", s.LastErrorText.CStr());
  SetPacketCaptureMissingForTest(false);
  EXPECT_EQ(0, s.SetActive(false));
}

TEST(UDPSocketRaw, AnIPv6RemoteIsRefusedOnTheRawPath) {
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("UseIPv6=true", nullptr));
  ASSERT_EQ(0, s.ConfigText("SourceMACAddress=1", nullptr));
  ASSERT_EQ(0, s.SetRemoteHost("::1"));
  ASSERT_EQ(0, s.SetRemotePort(9));
  ASSERT_EQ(0, s.SetActive(true)) << s.LastErrorText.CStr();
  // The frame builder writes IPv4 frames only: nothing goes out as a broadcast instead.
  EXPECT_EQ(10047, s.Send("raw", 3));
  EXPECT_STREQ("Raw frames go to IPv4 remote addresses only.", s.LastErrorText.CStr());
  EXPECT_EQ(0, s.SetActive(false));
}

TEST(UDPSocketRaw, TheSystemsCaptureLibraryAnswers) {
  RecordingUDP s;
  ASSERT_EQ(0, s.ConfigText("SourceMACAddress=1", nullptr));
  ASSERT_EQ(0, s.SetRemoteHost("127.0.0.1"));
  ASSERT_EQ(0, s.SetRemotePort(9));
  ASSERT_EQ(0, s.SetActive(true));
  const int result = s.Send("raw", 3);
  std::printf("raw path with the system's wpcap: %d %s\n", result, s.LastErrorText.CStr());
  EXPECT_TRUE(result == 0 || result == 118);
  const std::string tooLong(1473, 'x');
  EXPECT_EQ(118, s.Send(tooLong.data(), 1473));
  const std::string text = s.LastErrorText.CStr();
  EXPECT_TRUE(text == "The sending data is too long, the max length is 1472." ||
              text == "Failed to load library 'wpcap.dll'.")
      << text;
}

PeerStopper g_stopPeer;

}  // namespace
}  // namespace tavrel
