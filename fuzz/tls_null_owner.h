// The owner of an engine under a fuzz target: takes every write and report, and answers the
// peer-certificate question with a fixed choice. Beside it a fixed clock and random source,
// and the framing of a handshake message as a plaintext record.
#pragma once

#include <cstdint>
#include <vector>

#include "tls/tls_engine.h"
#include "tls/tls_environment.h"
#include "tls/tls_transport.h"

namespace tavrel::fuzz {

class NullOwner : public TLSTransport {
 public:
  explicit NullOwner(int acceptPeer = 0) : acceptPeer_(acceptPeer) {}
  int ReportError(int, const char*) override { return 0; }
  int ReportStatus(const char*) override { return 0; }
  int AuthenticatePeerCertificate(const char*, const ByteString&, int, const char*,
                                  int& accept) override {
    if (acceptPeer_) accept = 1;
    return 0;
  }
  int WriteTransport(const uint8_t*, int32_t) override { return 0; }
  int Fail(int code, const char*) override { return code; }
  int OnHandshakeComplete(int) override { return 0; }
  int DeliverApplicationData(const uint8_t*, int32_t) override { return 0; }
  int RequestServerCertificate(const char*, const char*, int&, ByteString&, ByteString&,
                               ByteString&) override {
    return 0;
  }

 private:
  int acceptPeer_;
};

// Random bytes i * step + offset, a fixed time.
class FixedEnvironment : public TLSEnvironment {
 public:
  FixedEnvironment(int step, int offset) : step_(step), offset_(offset) {}
  int Random(uint8_t* bytes, int32_t length) override {
    for (int32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * step_ + offset_);
    return 0;
  }
  uint32_t UnixTime() override { return 1700000000u; }
  uint64_t CurrentTimeMillis() override { return 1700000000000ull; }

 private:
  int step_, offset_;
};

// A TLS 1.2 handshake record around the message.
inline std::vector<uint8_t> HandshakeRecord(const std::vector<uint8_t>& message) {
  std::vector<uint8_t> r = {22, 3, 3, static_cast<uint8_t>(message.size() >> 8),
                            static_cast<uint8_t>(message.size())};
  r.insert(r.end(), message.begin(), message.end());
  return r;
}

// The bytes as handshake records of at most 16384 bytes each, until the engine fails one.
inline void FeedHandshakeRecords(TLSEngine& engine, const uint8_t* body, size_t left) {
  while (left > 0) {
    const size_t n = left < 16384 ? left : 16384;
    std::vector<uint8_t> r = HandshakeRecord(std::vector<uint8_t>(body, body + n));
    if (engine.ReceiveData(r.data(), static_cast<int32_t>(r.size())) != 0) return;
    body += n;
    left -= n;
  }
}

}  // namespace tavrel::fuzz
