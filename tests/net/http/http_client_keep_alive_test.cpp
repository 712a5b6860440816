// A kept connection that the server closes as the next request arrives: the request goes out
// once more on a new connection, with its body, and only once.
#include <gtest/gtest.h>

#include <string>

#include "core/data_stream.h"
#include "http_test_peer.h"
#include "net/http/http_client.h"

namespace tavrel {
namespace {

TEST(HTTPClientKeepAlive, AKeptConnectionClosedBeforeTheAnswerIsReplacedOnce) {
  test::RecordingHTTPClient c;
  c.KeepAlive = 1;
  c.SetLogLevel(2);
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/one").c_str())) << c.Text();
  EXPECT_EQ(1, c.Connected);
  const int before = test::PeerConnections();
  // The peer drops the kept connection on the next request: it goes out again on a new one.
  ASSERT_EQ(0, c.Get(test::PeerURL("/drop").c_str())) << c.Text();
  EXPECT_EQ(0u, c.Data().rfind("fresh ", 0)) << c.Data();
  EXPECT_EQ(before + 1, test::PeerConnections());
  bool logged = false;
  for (const std::string& line : c.logs)
    logged |= line.find("the request goes out again on a new connection") != std::string::npos;
  EXPECT_TRUE(logged);

  // A body goes out whole on the new connection, from memory and from a stream that seeks back.
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/two").c_str())) << c.Text();
  c.PostData.AssignCStr("body in memory");
  ASSERT_EQ(0, c.Post(test::PeerURL("/drop").c_str())) << c.Text();
  EXPECT_EQ(0u, c.Data().rfind("fresh ", 0)) << c.Data();
  EXPECT_EQ("body in memory", test::LastRequest(1).Body());
  c.PostData.Clear();
  const std::string content(70000, 's');
  MemoryDataStream stream(content.data(), static_cast<int32_t>(content.size()));
  c.BodyStream = &stream;
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/three").c_str())) << c.Text();
  ASSERT_EQ(0, c.Post(test::PeerURL("/drop").c_str())) << c.Text();
  EXPECT_TRUE(test::LastRequest(1).Body() == content);
  c.BodyStream = nullptr;

  // A server that drops every request: one more try, then the failure stands.
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/four").c_str())) << c.Text();
  const int kept = test::PeerConnections();
  EXPECT_NE(0, c.Get(test::PeerURL("/drop?always=1").c_str()));
  EXPECT_EQ(kept + 1, test::PeerConnections());
  // A new connection that fails is not tried again.
  c.Close(0);
  const int fresh = test::PeerConnections();
  EXPECT_NE(0, c.Get(test::PeerURL("/drop?always=1").c_str()));
  EXPECT_EQ(fresh + 1, test::PeerConnections());
}

}  // namespace
}  // namespace tavrel
