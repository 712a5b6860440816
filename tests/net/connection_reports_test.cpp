#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "net/stream_client.h"

namespace tavrel {
namespace {

TEST(ConnectionReports, DescriptionsOfTheCodes) {
  test::RecordingClient c;
  c.ReportConnected(0);
  c.SetLastErrorText("");
  c.ReportConnected(10060);
  c.SetLastErrorText("The firewall said no.");
  c.ReportConnected(118);
  c.SetLastErrorText("");
  c.ReportDisconnected(10054);
  c.SetLastErrorText("");
  c.ReportStatus("Remote host disconnected.", 0);
  EXPECT_EQ(
      (std::vector<std::string>{"Connected 0 OK", "Connected 10060 [10060] Connection timed out",
                                "Connected 118 The firewall said no.",
                                "Disconnected 10054 [10054] Connection reset by peer",
                                "Status Remote host disconnected. 0 OK"}),
      c.events);
  EXPECT_EQ(10054, c.DisconnectStatusCode);
  EXPECT_EQ(118, c.ConnectStatusCode);
  EXPECT_STREQ("The firewall said no.", c.ConnectStatusText.CStr());
}

TEST(ConnectionReports, RecordFileThatCannotBeCreatedFailsTheConnect) {
  test::RecordingClient c;
  c.ConfigText("RecordToFile=Z:\\tmp\\no-such-dir-tavrel\\x\\script.exp", nullptr);
  c.SetTimeout(5, true);
  EXPECT_EQ(302, c.ConnectTo("127.0.0.1", test::Peer().port4));
  ASSERT_FALSE(c.events.empty());
  EXPECT_EQ("Connected 302 Error opening file specified by RecordToFile.", c.events[0]);
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
}

class Pieces : public StreamTraceTarget {
 public:
  void OnStreamPiece(const char* data, uint32_t n, const char* host, int32_t) override {
    pieces.emplace_back(data, n);
    lastHost = host;
  }
  std::vector<std::string> pieces;
  std::string lastHost;
};

TEST(StreamClient, WithoutTimeoutEachPieceGoesOutWithoutAReply) {
  StreamClient s;
  Pieces target;
  s.TraceTarget = &target;
  s.SetTimeout(5, true);
  ASSERT_EQ(0, s.ConnectTo("127.0.0.1", test::Peer().port4));
  const std::string command = "CHUNKS 6f6e65 74776f\n";  // "one", "two"
  s.SetTimeout(0, true);
  ASSERT_EQ(0, s.SendBytes(command.data(), static_cast<uint32_t>(command.size()), false, false));
  const uint32_t start = plat::GetTickCount();
  while (s.Socket != plat::kInvalidSocket && plat::GetTickCount() - start < 5000)
    s.WaitEvents(5, s.Window);
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), target.pieces);
  EXPECT_EQ("127.0.0.1", target.lastHost);
  EXPECT_TRUE(s.Reply.IsEmpty());
}

}  // namespace
}  // namespace tavrel
