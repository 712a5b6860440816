// The certificate targets of a component whose connection is a TCPClient: the accepted server
// certificate goes to the connection's accepted certificate, the client certificate (with its
// key) to the certificate the connection presents.
#pragma once

#include "components/shared/certificate_group.h"
#include "net/tcp_client.h"

namespace tavrel {

class AcceptServerCertTarget : public CertificateTarget {
 public:
  explicit AcceptServerCertTarget(TCPClient& c) : client_(c) {}
  int ApplyEncoded(const char* data, int32_t length) override {
    return client_.SetAcceptServerCert(data, length);
  }

 private:
  TCPClient& client_;
};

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
