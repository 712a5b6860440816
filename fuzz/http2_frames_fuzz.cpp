// libFuzzer target of the HTTP/2 frame reader: after a request opened stream 1, the input is
// what the server sends, handed to the connection in pieces whose sizes come from the input's
// first byte. The connection must fail cleanly or go on; its buffers stay bounded.
//   build/native/fuzz/http2_frames_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/http/http2/http2_connection.h"

namespace {

class StubOwner : public tavrel::HTTP2Owner {
 public:
  int HTTP2SendBytes(const void*, int32_t length, const char**) override {
    sent += length;
    return 0;
  }
  int HTTP2PumpOnce() override { return 301; }
  void HTTP2Log(int32_t, const char*, const char*) override {}
  int32_t HTTP2LogLevel() const override { return 3; }
  bool HTTP2Interrupted() const override { return false; }
  int OnHTTP2Response(int32_t, const char*, int32_t, const char*, int32_t) override { return 0; }
  int OnResponseBody(const char*, int32_t length) override {
    body += length;
    return 0;
  }
  int64_t sent = 0;
  int64_t body = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  StubOwner owner;
  tavrel::HTTP2Connection connection(owner);
  connection.SendPreface();
  tavrel::StringList list;
  for (const char* f : {":method", "GET", ":scheme", "http", ":path", "/", ":authority", "a"}) {
    list.AppendCStr(f);
  }
  if (connection.OpenStream(list, true) != 0) std::abort();
  const size_t piece = data[0] == 0 ? size : data[0];
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    int result = connection.OnReceive(data + at, static_cast<int32_t>(n));
    if (result != 0 && connection.LastErrorText.IsEmpty()) std::abort();
    if (result != 0) break;
  }
  connection.CloseStream();
  return 0;
}
