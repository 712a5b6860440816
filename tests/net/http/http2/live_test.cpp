// The connection against nghttpd (h2c with prior knowledge) over loopback, through a test
// owner on a plain socket. Native only: under Wine the client's own connection drives it.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/http/http2/http2_connection.h"
#include "net/http/http2/http2_names.h"
#include "net/http/http2/socket_owner.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Client;
using test::ConnectLoopback;
using test::FreePort;
using test::Response;
using test::SocketOwner;

// Starts real HTTP/2 servers as background processes and drives a client connection against each,
// comparing the replies with what the server was told to serve. Nghttpd serves the files that
// DocRoot wrote, while H2Peer runs a Python script whose mode picks the behaviour. A test makes
// its server first and its Client afterwards, because the Client connects while it is constructed.
// A server port of 0 means the server never became reachable, so the tests assert on it before
// connecting. Checks of NextStreamId show that successive requests shared one connection.
std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

// The files nghttpd serves.
struct DocRoot {
  std::string dir = test::PeerTempDir("nghttpd-root");
  std::string Make(const std::string& name, size_t size) {
    std::string content(size, '\0');
    // The factor 131 is odd, so the low byte takes 256 different values before it repeats, and i /
    // 251 shifts the pattern as it goes on. Bytes 0, 1 and 2 are 0, 131 and 6, while byte 256 is 1
    // and not 0 again, so a lost or repeated block of 256 bytes shows up.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
    return content;
  }
};

class Nghttpd {
 public:
  Nghttpd(const std::string& root, const std::string& options) {
    port = FreePort();
    pidFile = test::PeerTempDir("nghttpd-pid") + "/pid";
    // The trailing & lets the command return while the server runs on, and $! is the process id of
    // that background server, which the destructor needs to stop it.
    test::RunPeerCommand("nghttpd --no-tls -d " + test::PeerPath(root) + " " + options + " " +
                         std::to_string(port) + " >/dev/null 2>&1 & echo $! > " +
                         test::PeerPath(pidFile));
    // Starting the process doesn't mean it listens yet, so this connects until it succeeds, up to
    // 1500 times with at least 20 ms between tries, about 30 seconds. The probing socket is closed
    // at once and carries no HTTP/2.
    for (int i = 0; i < 1500; ++i) {
      int fd = ConnectLoopback(port);
      if (fd >= 0) {
        close(fd);
        return;
      }
      tavrel::test::SleepAtLeast(std::chrono::milliseconds(20));
    }
    // Reached only when no try succeeded. The destructor still uses pidFile, not port, to stop the
    // process.
    port = 0;
  }
  ~Nghttpd() {
    std::string pid;
    if (test::ReadFile(pidFile, pid) && !pid.empty()) test::RunPeerCommand("kill " + pid);
  }
  int port = 0;
  std::string pidFile;
};

// Compares whole "name: value" lines, so a difference in case or spacing counts as absent.
bool HasField(const Response& r, const std::string& line) {
  for (const auto& f : r.fields)
    if (f == line) return true;
  return false;
}

TEST(HTTP2Live, BodiesOfEverySizeByteExact) {
  DocRoot root;
  std::vector<std::pair<std::string, std::string>> files;
  // 65535 bytes is the initial flow-control window of HTTP/2. The two larger bodies can't arrive
  // in full unless the client keeps granting the server more window.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{2 * 1024 * 1024 + 1},
                      size_t{50} * 1024 * 1024}) {
    std::string name = std::string("f").append(std::to_string(size));
    files.emplace_back(name, root.Make(name, size));
  }
  Nghttpd server(root.dir, "");
  ASSERT_NE(0, server.port);
  Client c(server.port);
  ASSERT_GE(c.owner.fd, 0);
  // Client streams have odd ids that rise by 2. The first request uses 1 and leaves NextStreamId
  // at 3, the second uses 3 and leaves 5.
  uint32_t expectedId = 1;
  for (const auto& [name, content] : files) {
    Response r = c.owner.Request("GET", "/" + name, server.port);
    ASSERT_EQ(0, r.result) << name << " " << Str(c.connection.LastErrorText);
    EXPECT_TRUE(HasField(r, ":status: 200"));
    // A plain truth check keeps a failure from printing up to 50 MiB of content; the name and
    // received size are printed instead.
    EXPECT_TRUE(r.body == content) << name << " got " << r.body.size();
    EXPECT_EQ(expectedId + 2, c.connection.NextStreamId);
    expectedId += 2;
  }
  // HEAD: the head alone.
  Response head = c.owner.Request("HEAD", "/f65535", server.port);
  ASSERT_EQ(0, head.result);
  EXPECT_TRUE(HasField(head, "content-length: 65535"));
  EXPECT_TRUE(head.body.empty());
  Response missing = c.owner.Request("GET", "/none", server.port);
  ASSERT_EQ(0, missing.result);
  // A 404 is a completed exchange for the connection: the result stays 0 and the status is found
  // only among the fields.
  EXPECT_TRUE(HasField(missing, ":status: 404"));
}

TEST(HTTP2Live, UploadsWithPostAndPut) {
  DocRoot root;
  root.Make("target", 10);
  // With --window-bits=10 the server offers a stream window of 1023 bytes, so the 40960-byte body
  // must go out in many pieces, each waiting for window. -b 255 lets the server pad its frames.
  // The 200000-byte body outgrows even the default window.
  for (const char* options : {"", "--window-bits=10", "-b 255"}) {
    SCOPED_TRACE(options);
    Nghttpd server(root.dir, options);
    ASSERT_NE(0, server.port);
    Client c(server.port);
    std::string body(40960, 'p');
    Response post = c.owner.Request("POST", "/target", server.port, body, true);
    ASSERT_EQ(0, post.result) << Str(c.connection.LastErrorText);
    EXPECT_TRUE(post.ended);
    Response put = c.owner.Request("PUT", "/target", server.port, std::string(200000, 'q'), true);
    ASSERT_EQ(0, put.result) << Str(c.connection.LastErrorText);
    // A withheld body still ends its stream.
    Response empty = c.owner.Request("POST", "/target", server.port, "", true);
    ASSERT_EQ(0, empty.result) << Str(c.connection.LastErrorText);
    // Three requests took ids 1, 3 and 5.
    EXPECT_EQ(7u, c.connection.NextStreamId);
  }
}

TEST(HTTP2Live, HeaderTableSizesOverThreeRequests) {
  DocRoot root;
  const std::string content = root.Make("page", 3000);
  // These options vary the HPACK table sizes on either side, the frame padding and server push.
  // Repeating the request matters because the header tables live as long as the connection, so a
  // table that got out of step can first show in the second or third exchange. A pushed stream
  // would have an even id and leave the client's count alone.
  for (const char* options : {"--header-table-size=0", "--header-table-size=256",
                              "--encoder-header-table-size=0", "-b 255", "-p /page=/page2"}) {
    SCOPED_TRACE(options);
    Nghttpd server(root.dir, options);
    ASSERT_NE(0, server.port);
    Client c(server.port);
    for (int i = 0; i < 3; ++i) {
      Response r = c.owner.Request("GET", "/page", server.port);
      ASSERT_EQ(0, r.result) << Str(c.connection.LastErrorText);
      EXPECT_EQ(content, r.body);
    }
    EXPECT_EQ(7u, c.connection.NextStreamId);
    EXPECT_LE(c.connection.EncoderTable.DynamicSize, c.connection.EncoderTable.MaxSize);
  }
}

// A python3-h2 server scripted per case, on one connection.
class H2Peer {
 public:
  explicit H2Peer(const std::string& mode) {
    const std::string dir = test::PeerTempDir("h2peer");
    const std::string portFile = dir + "/port";
    const std::string script =
        test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/net/http/http2/h2_peer.py");
    test::RunPeerCommand("/usr/bin/python3 " + script + " " + test::PeerPath(portFile) + " " +
                         mode + " >/dev/null 2>&1 &");
    // The script reports its port through the file, so a missing or empty file means it isn't
    // ready. After 3000 waits of at least 10 ms the port stays 0.
    for (int i = 0; i < 3000 && port == 0; ++i) {
      std::string text;
      if (test::ReadFile(portFile, text) && !text.empty())
        port = std::stoi(text);
      else
        tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
    }
  }
  int port = 0;
};

TEST(HTTP2Live, ScriptedH2Server) {
  struct Case {
    const char* mode;
    int code;
    const char* text;
    // How many requests run on the one connection; a case with an error code stops after its
    // first.
    int requests;
  } cases[] = {
      {"ok", 0, "", 3},
      {"settings", 0, "", 2},
      {"trailers", 0, "", 2},
      {"bigheaders", 0, "", 2},
      {"reset", 162,
       "HTTP/2 Protocol Error: Stream reset. The stream was no longer needed. Error code 0x8 "
       "(CANCEL).",
       1},
      {"goaway", 162, "did not process the stream.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    H2Peer peer(c.mode);
    ASSERT_NE(0, peer.port);
    Client client(peer.port);
    ASSERT_GE(client.owner.fd, 0);
    for (int i = 1; i <= c.requests; ++i) {
      Response r = client.owner.Request("GET", "/x", peer.port);
      ASSERT_EQ(c.code, r.result) << Str(client.connection.LastErrorText);
      if (c.code != 0) {
        // Only a part of the message has to match, as in the goaway case, which gives just the end
        // of the sentence.
        EXPECT_NE(std::string::npos, Str(client.connection.LastErrorText).find(c.text));
        EXPECT_TRUE(r.ended);
        break;
      }
      EXPECT_TRUE(HasField(r, "x-request: " + std::to_string(i)));
      EXPECT_EQ("body-" + std::to_string(i), r.body);
      if (std::string(c.mode) == "trailers") {
        // Trailer fields arrive through the same header event as the head, so they end up in the
        // same list.
        EXPECT_TRUE(HasField(r, "x-trailer: yes"));
      }
      if (std::string(c.mode) == "bigheaders") {
        EXPECT_TRUE(HasField(r, "x-big-99: " + std::string(200, 'v')));
      }
    }
    if (std::string(c.mode) == "settings") {
      // Checked after the requests because the server's settings are only read while a request
      // pumps the socket.
      EXPECT_EQ(7, client.connection.MaxConcurrentStreams);
    }
  }
}

}  // namespace
}  // namespace tavrel

#endif
