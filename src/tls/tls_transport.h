// TLSTransport: everything the TLS engine needs from the connection that owns it. The engine
// does no I/O of its own; the owner sends its bytes, receives its data and hears its reports.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class TLSTransport {
 public:
  virtual ~TLSTransport() = default;
  virtual int ReportError(int code, const char* text) = 0;
  // Every log line of the engine.
  virtual int ReportStatus(const char* text) = 0;
  // The peer's chain (PEM text) and certificate (DER) with the validation status; the owner
  // may change accept (0 refuse, 1 accept).
  virtual int AuthenticatePeerCertificate(const char* chainText, const ByteString& certificate,
                                          int statusCode, const char* statusText, int& accept) = 0;
  // One send: 0, 10035 (would block) or a socket error.
  virtual int WriteTransport(const uint8_t* data, int32_t length) = 0;
  // Keeps the failure text as the connection's last error; returns code.
  virtual int Fail(int code, const char* text) = 0;
  virtual int OnHandshakeComplete(int code) = 0;
  // Decrypted application data; all of it counts as taken.
  virtual int DeliverApplicationData(const uint8_t* data, int32_t length) = 0;
  // Server role: the certificate to present for the offered suites and algorithms.
  virtual int RequestServerCertificate(const char* offeredSuites, const char* offeredAlgorithms,
                                       int& storeType, ByteString& store, ByteString& password,
                                       ByteString& subject) = 0;
  // The certificate (PEM or DER) at a CA-issuers URL of a peer chain that ends below any
  // trusted certificate. The connections fetch nothing: 0 with out empty.
  virtual int DownloadIssuerCertificate(const char* /*url*/, ByteString& out) {
    out.Clear();
    return 0;
  }
};

// Would-block from a send.
constexpr int kResultWouldBlock = 10035;

}  // namespace tavrel
