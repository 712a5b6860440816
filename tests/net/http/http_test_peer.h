// The loopback HTTP peer of the client tests (http_peer.py) and a client that records what its
// events report.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http/http_client.h"

namespace tavrel::test {

struct HTTPPeer {
  int port = 0;        // 127.0.0.1
  int secondPort = 0;  // 127.0.0.1, another origin
  int port6 = 0;       // ::1 on the first port, 0 without IPv6 loopback
};

// Starts the peer on first use; it stops when the test program ends.
const HTTPPeer& HTTPPeerPorts();

// The inflated bytes of a gzip stream ("" when it is not a whole one).
std::string Gunzip(const std::string& data);

// "http://127.0.0.1:PORT" + path.
std::string PeerURL(const std::string& path, int port = 0);
// A target that makes the peer send each piece as its own segment (then close when asked).
std::string PieceURL(const std::vector<std::string>& pieces, bool close = false, int port = 0);

struct RecordedRequest {
  std::string raw;  // head and body as the peer read them
  int connection = 0;
  int port = 0;
  std::string Head() const { return raw.substr(0, raw.find("\r\n\r\n") + 4); }
  std::string Body() const { return raw.substr(raw.find("\r\n\r\n") + 4); }
};
// The request `back` places before the newest one the peer has seen (0: the newest).
RecordedRequest LastRequest(int back = 0);
int PeerConnections();

class RecordingHTTPClient : public HTTPClient {
 public:
  RecordingHTTPClient();
  int FireHeader(const char* name, const char* value) override;
  int FireSetCookie(const char* name, const char* value, const char* expiration, const char* domain,
                    const char* path, bool secure) override;
  int FireRedirect(const char* location, int* accept) override;
  int FireStatus(const char* version, int32_t code, const char* description) override;
  int FireStartTransfer(int direction) override;
  int FireTransfer(int direction, int64_t bytes, int32_t percent, const void* data,
                   int32_t length) override;
  int FireEndTransfer(int direction) override;
  int FireLog(int level, const char* message, const char* type) override;

  std::string Data() const { return std::string(TransferredData.Data(), TransferredData.Length()); }
  std::string Text() const { return LastErrorText.CStr(); }

  std::vector<std::string> events;  // "Status 200", "Redirect /x", "StartTransfer 1", ...
  std::vector<std::string> logs;    // "type: message"
  int redirectAccept = -1;          // forced answer of Redirect, -1 leaves it
  int64_t lastReceived = 0;
  int32_t lastPercent = 0;
  std::string transferred;  // the data of the receive-side Transfer events
};

// An https client on the own TLS engine that records the server-authentication decision and
// leaves the engine's verdict as it stands.
class OwnEngineHTTPSClient : public RecordingHTTPClient {
 public:
  OwnEngineHTTPSClient() {
    EXPECT_EQ(0, SetSSLProvider(kSSLProviderOwn));
    SetTimeout(20, true);
  }
  int OnSSLServerAuthentication(const void*, int32_t, const char*, const char*,
                                const char* statusText, int* accept) override {
    ++decisions;
    status = statusText;
    startingAccept = *accept;
    if (acceptAll) *accept = 1;
    return 0;
  }
  bool acceptAll = false;
  int decisions = 0;
  int startingAccept = -1;
  std::string status;
};

}  // namespace tavrel::test
