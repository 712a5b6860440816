// A test owner of an HTTP2Connection over a plain loopback socket (POSIX, native builds only):
// each pump pass polls the socket for 50 ms and hands what arrived to the connection; Request
// runs one exchange as the client's exchange does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "net/http/http2/http2_connection.h"

namespace tavrel::test {

// Runs an HTTP2Connection over a real loopback TCP socket, one request at a time. A Client ties
// the owner and the connection together, each knowing the other. Request sends the preface if
// needed, opens a stream, sends a body if there is one, and then pumps the socket until the
// response ends, an error occurs or 60 seconds pass. Meanwhile the connection's callbacks fill the
// current response, which the next Request clears. The free port comes from binding without a port
// number and asking the system which one it chose.
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

inline int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  // Sends small frames at once instead of letting TCP hold them back to join them with later data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

struct Response {
  int result = 0;
  std::vector<std::string> fields;
  std::string body;
  bool ended = false;
};

class SocketOwner : public HTTP2Owner {
 public:
  explicit SocketOwner(int port) : fd(ConnectLoopback(port)) {}
  ~SocketOwner() {
    if (fd >= 0) close(fd);
  }

  int HTTP2SendBytes(const void* data, int32_t length, const char** errorText) override {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // would end the whole test program. The call may take fewer bytes than offered, so the loop
      // goes on from where it stopped.
      ssize_t n = send(fd, p, static_cast<size_t>(length), MSG_NOSIGNAL);
      if (n < 0) {
        // The peer's data must still be read while our send waits.
        if (errno == EAGAIN || errno == EINTR) continue;
        *errorText = "send failed";
        return 10054;
      }
      p += n;
      length -= static_cast<int32_t>(n);
    }
    return 0;
  }
  int HTTP2PumpOnce() override {
    // Checked on every pass, so a silent server can't hold a test forever. Before the first
    // Request the deadline is still the clock's epoch, so pumping then gives 301 straight away.
    if (std::chrono::steady_clock::now() > deadline) return 301;
    connection->CheckKeepalive();
    pollfd p{fd, POLLIN, 0};
    // A quiet 50 ms is no error: 0 makes Request pump again, which also gives CheckKeepalive its
    // regular turn.
    if (poll(&p, 1, 50) <= 0) return 0;
    char buffer[65536];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Zero means that the peer closed its side and a negative count that the read failed; both
    // give the same result as a failed send.
    if (n <= 0) return 10054;
    receiveResult = connection->OnReceive(buffer, static_cast<int32_t>(n));
    return receiveResult;
  }
  void HTTP2Log(int32_t, const char* text, const char* tag) override {
    logs.push_back(std::string(tag) + "|" + text);
  }
  int32_t HTTP2LogLevel() const override { return 1; }
  bool HTTP2Interrupted() const override { return false; }
  int OnHTTP2Response(int32_t event, const char* data, int32_t length, const char* value,
                      int32_t valueLength) override {
    if (event == kHTTP2EventHeader) {
      current.fields.push_back(std::string(data, static_cast<size_t>(length)) + ": " +
                               std::string(value, static_cast<size_t>(valueLength)));
    }
    if (event == kHTTP2EventEndOfResponse) current.ended = true;
    return 0;
  }
  int OnResponseBody(const char* data, int32_t length) override {
    current.body.append(data, static_cast<size_t>(length));
    return 0;
  }

  // One request on the connection, as the exchange makes it.
  Response Request(const std::string& method, const std::string& path, int port,
                   const std::string& body = "", bool withBody = false) {
    current = Response{};
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The preface opens a connection, not a request, so later requests on the same connection skip
    // it.
    if (!connection->PrefaceSent) {
      current.result = connection->SendPreface();
      if (current.result) return current;
    }
    StringList list;
    // The list alternates names and values, ten entries for five fields. HTTP/2 requires the names
    // that start with a colon to come before the ordinary ones.
    for (const std::string& f :
         {std::string(":method"), method, std::string(":scheme"), std::string("http"),
          std::string(":path"), path, std::string(":authority"),
          "127.0.0.1:" + std::to_string(port), std::string("user-agent"), std::string("tavrel")}) {
      list.Append(f.data(), static_cast<int32_t>(f.size()));
    }
    // Without a body the head alone completes the request. With one, SendBody completes it, which
    // is why withBody is separate from the text: an empty body still goes through SendBody.
    current.result = connection->OpenStream(list, !withBody);
    if (current.result == 0 && withBody) {
      current.result = connection->SendBody(body.data(), static_cast<int32_t>(body.size()), true);
    }
    while (current.result == 0 && !current.ended) current.result = HTTP2PumpOnce();
    // Runs after failures too, so the stream is closed before the next Request opens one.
    connection->CloseStream();
    // An error the connection recorded takes precedence, so it is reported even if the pump loop
    // ended with 0.
    if (connection->LastErrorCode != 0) current.result = connection->LastErrorCode;
    return current;
  }

  int fd;
  HTTP2Connection* connection = nullptr;
  Response current;
  std::vector<std::string> logs;
  int receiveResult = 0;
  std::chrono::steady_clock::time_point deadline;
};

struct Client {
  // The owner is declared first, so it exists and has connected before the connection receives it,
  // and it is destroyed last. The owner points back into this object, so a Client must stay where
  // it was built.
  explicit Client(int port) : owner(port), connection(owner) { owner.connection = &connection; }
  SocketOwner owner;
  HTTP2Connection connection;
};

}  // namespace tavrel::test
