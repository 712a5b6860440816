// ConnectionTLSLink: the own TLS engine's transport of a connection that drives the engine (the
// outgoing TCPClient, an accepted ServerConnection). Each operation goes to the connection; the
// engine's records go out through the connection's PartialRecord, which keeps the rest of a
// record the socket took only in part.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "tls/tls_transport.h"

namespace tavrel {

// Connection provides FireSSLError, FireSSLStatus, AuthenticatePeerCertificate(chain,
// certificate, status text, accept), SetTLSErrorText, OnHandshakeComplete, DeliverDecryptedData,
// the members Engine and PartialRecord, and in the server role RequestServerCertificate.
template <class Connection>
class ConnectionTLSLink final : public TLSTransport {
 public:
  explicit ConnectionTLSLink(Connection* c) : c_(c) {}

  int ReportError(int code, const char* text) override {
    return c_->FireSSLError(code, text ? text : "");
  }
  int ReportStatus(const char* text) override { return c_->FireSSLStatus(text ? text : ""); }
  int AuthenticatePeerCertificate(const char* chainText, const ByteString& certificate, int,
                                  const char* statusText, int& accept) override {
    return c_->AuthenticatePeerCertificate(chainText, certificate, statusText, accept);
  }
  // During the handshake every would-block rest is kept (the engine keeps no handshake record).
  int WriteTransport(const uint8_t* data, int32_t length) override {
    return c_->PartialRecord.Write(*c_, c_->Engine.tlsState != 2, data, length);
  }
  int Fail(int code, const char* text) override { return c_->SetTLSErrorText(code, text); }
  int OnHandshakeComplete(int) override { return c_->OnHandshakeComplete(); }
  int DeliverApplicationData(const uint8_t* data, int32_t length) override {
    c_->DeliverDecryptedData(reinterpret_cast<const char*>(data), static_cast<uint32_t>(length));
    return 0;  // every byte counts as taken: what does not fit waits in the connection
  }
  // The client role has no certificate to choose: nothing changes.
  int RequestServerCertificate(const char* offeredSuites, const char* offeredAlgorithms,
                               int& storeType, ByteString& store, ByteString& password,
                               ByteString& subject) override {
    if constexpr (requires {
                    c_->RequestServerCertificate(offeredSuites, offeredAlgorithms, storeType, store,
                                                 password, subject);
                  }) {
      return c_->RequestServerCertificate(offeredSuites, offeredAlgorithms, storeType, store,
                                          password, subject);
    } else {
      return 0;
    }
  }

 private:
  Connection* c_;
};

}  // namespace tavrel
