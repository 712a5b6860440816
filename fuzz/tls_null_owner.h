// The owner of an engine under a fuzz target: takes every write and report, and answers the
// peer-certificate question with a fixed choice.
#pragma once

#include <cstdint>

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

}  // namespace tavrel::fuzz
