// The connection against nghttpd (h2c with prior knowledge) over the library's own Winsock
// client under Wine: a protocol client that owns the connection hands it every received byte
// and pumps its socket events for it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http/http2/http2_connection.h"
#include "net/protocol_client.h"
#include "nghttpd_peer_win.h"

namespace tavrel {
namespace {

using test::Cat;

// Runs requests over one HTTP2Connection while serving as both its transport and its event
// receiver. The connection sends through HTTP2SendBytes; received bytes arrive in OnDataIn, go to
// connection.OnReceive, and leave their status in receiveResult for HTTP2PumpOnce to return.
// Request opens a stream and pumps until the end-of-response event sets ended, while the callbacks
// fill fields and body. ConnectTo has to succeed before the first Request.
class WinsockOwner : public ProtocolClient, public HTTP2Owner {
 public:
  WinsockOwner() : connection(*this) { StopReadingAfterReply = 0; }

  int HTTP2SendBytes(const void* data, int32_t length, const char** errorText) override {
    int result = SendBytes(data, static_cast<uint32_t>(length), false, false);
    if (result != 0) *errorText = "The connection failed to send.";
    return result;
  }
  int HTTP2PumpOnce() override {
    // Request sets the deadline 60 seconds ahead, so a peer that keeps the connection open without
    // finishing its response ends the loop with 301.
    if (std::chrono::steady_clock::now() > deadline) return 301;
    connection.CheckKeepalive();
    DoEvents();
    // The receive status is tested before Connected, so if one pump both fails in OnReceive and
    // loses the connection, the caller gets the receive error and not 10054, Winsock's connection
    // reset.
    if (receiveResult != 0) return receiveResult;
    return Connected ? 0 : 10054;
  }
  void HTTP2Log(int32_t, const char*, const char*) override {}
  int32_t HTTP2LogLevel() const override { return 1; }
  bool HTTP2Interrupted() const override { return false; }
  int OnHTTP2Response(int32_t event, const char* data, int32_t length, const char* value,
                      int32_t valueLength) override {
    if (event == kHTTP2EventHeader) {
      fields += Cat(std::string(data, static_cast<size_t>(length)), ": ",
                    std::string(value, static_cast<size_t>(valueLength)), "\n");
    }
    if (event == kHTTP2EventEndOfResponse) ended = true;
    return 0;
  }
  int OnResponseBody(const char* data, int32_t length) override {
    body.append(data, static_cast<size_t>(length));
    return 0;
  }
  int OnDataIn(const char* data, uint32_t n, int) override {
    // The first failure sticks: later bytes are no longer passed on, and Request does not clear
    // receiveResult, so an owner that failed once fails its following requests too.
    if (receiveResult == 0) receiveResult = connection.OnReceive(data, static_cast<int32_t>(n));
    return 0;
  }

  int Request(const std::string& method, const std::string& path, int port,
              const std::string& upload = "", bool withBody = false) {
    fields.clear();
    body.clear();
    ended = false;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The preface may be sent just once on a connection, so a repeated Request skips it and goes
    // straight to its stream.
    int result = connection.PrefaceSent ? 0 : connection.SendPreface();
    StringList list;
    const std::string authority = Cat("127.0.0.1:", std::to_string(port));
    // The list is flat, a name followed by its value, so the order of these eight strings matters.
    for (const std::string& f :
         {std::string(":method"), method, std::string(":scheme"), std::string("http"),
          std::string(":path"), path, std::string(":authority"), authority}) {
      list.Append(f.data(), static_cast<int32_t>(f.size()));
    }
    if (result == 0) result = connection.OpenStream(list, !withBody);
    if (result == 0 && withBody) {
      result = connection.SendBody(upload.data(), static_cast<int32_t>(upload.size()), true);
    }
    while (result == 0 && !ended) result = HTTP2PumpOnce();
    // A failed step skips the later ones but still gets here, so the stream is closed on either
    // outcome; LastErrorCode then outranks the loop's result.
    connection.CloseStream();
    return connection.LastErrorCode ? connection.LastErrorCode : result;
  }

  HTTP2Connection connection;
  std::string fields;
  std::string body;
  bool ended = false;
  int receiveResult = 0;
  std::chrono::steady_clock::time_point deadline;
};

TEST(HTTP2Winsock, RequestsAgainstNghttpd) {
  test::NghttpdPeer peer;
  // 65535 bytes is HTTP/2's default initial flow-control window, which this file fills exactly;
  // the large one, 2097153 bytes, goes far beyond it.
  const std::string small = peer.MakeFile("small", 65535);
  const std::string large = peer.MakeFile("large", 2 * 1024 * 1024 + 1);
  const int port = peer.port();
  ASSERT_TRUE(peer.Start());
  {
    WinsockOwner owner;
    owner.SetTimeout(30, true);
    ASSERT_EQ(0, owner.ConnectTo("127.0.0.1", port));
    ASSERT_EQ(0, owner.Request("GET", "/small", port));
    EXPECT_NE(std::string::npos, owner.fields.find(":status: 200\n"));
    EXPECT_TRUE(owner.body == small);
    ASSERT_EQ(0, owner.Request("GET", "/large", port));
    EXPECT_TRUE(owner.body == large) << owner.body.size();
    // At HTTP/2's default frame limit of 16384 bytes this body needs three DATA frames: 16384,
    // 16384 and 8192.
    ASSERT_EQ(0, owner.Request("POST", "/small", port, std::string(40960, 'p'), true));
    EXPECT_TRUE(owner.ended);
    // Client streams take odd numbers, so streams 1, 3 and 5 for the three requests leave 7 next
    // and show that they shared one connection.
    EXPECT_EQ(7u, owner.connection.NextStreamId);
  }
}

}  // namespace
}  // namespace tavrel
