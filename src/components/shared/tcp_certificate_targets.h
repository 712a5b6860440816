// The certificate targets of a component whose core is a TCP client: the accepted server
// certificate and the client certificate go to the client's connection. The OAuth and the
// Office365 components share them.
#pragma once

#include <cstdint>

#include "components/shared/certificate_group.h"
#include "net/tcp_client.h"

namespace tavrel {

// Hands the accepted server certificate to the connection.
class AcceptServerCertTarget : public CertificateTarget {
 public:
  explicit AcceptServerCertTarget(TCPClient& c) : client_(c) {}
  int ApplyEncoded(const char* data, int32_t length) override {
    return client_.SetAcceptServerCert(data, length);
  }

 private:
  TCPClient& client_;
};

// Hands the client certificate (with its key) to the connection that presents it.
class ClientCertTarget : public CertificateTarget {
 public:
  explicit ClientCertTarget(TCPClient& c) : client_(c) {}
  int OnChanged(const CertificateGroup& group) override {
    return client_.SSLCert.Copy(group.certificate);
  }

 private:
  TCPClient& client_;
};

}  // namespace tavrel
