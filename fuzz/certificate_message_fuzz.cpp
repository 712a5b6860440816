// The Certificate handshake body in both forms, and the peer check on what it carries: a body
// that parses writes back to one that parses alike; its certificates go through the chain
// builder, the usage and host-name rules with the first of them also trusted. With the low
// bit of the first byte clear, the rest of the input is one DER certificate (the seeds'
// form) wrapped into a TLS 1.2 body together with itself as its issuer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pki/formats/pem.h"
#include "tls/handshake/certificate_message.h"
#include "tls_null_owner.h"

namespace {

void Append24(std::vector<uint8_t>& out, size_t n) {
  out.push_back(static_cast<uint8_t>(n >> 16));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
}

// A TLS 1.2 body of the DER certificate twice.
std::vector<uint8_t> WrapTwice(const uint8_t* der, size_t n) {
  std::vector<uint8_t> body;
  Append24(body, 2 * (n + 3));
  for (int i = 0; i < 2; ++i) {
    Append24(body, n);
    body.insert(body.end(), der, der + n);
  }
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 60000) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> body =
      mode & 1 ? std::vector<uint8_t>(data + 1, data + size) : WrapTwice(data + 1, size - 1);
  tavrel::CertificateMessage message;
  message.tls13 = (mode & 3) == 3;
  if (message.Parse(body.data(), static_cast<int32_t>(body.size())) != 0) return 0;
  tavrel::ByteString written;
  if (message.Write(written) != 0) abort();
  tavrel::CertificateMessage again;
  again.tls13 = message.tls13;
  if (again.Parse(written.Bytes(), written.Length()) != 0 ||
      again.certificates.size() != message.certificates.size()) {
    abort();
  }
  for (size_t i = 0; i < message.certificates.size(); ++i) {
    if (!again.certificates[i].Equals(message.certificates[i])) abort();
  }
  if (!message.tls13) {
    std::vector<tavrel::ByteString> list;
    tavrel::ReadCertificateList(body.data(), static_cast<int32_t>(body.size()), true, list);
  }
  if (message.certificates.empty()) return 0;
  // The peer check as a client, with the end certificate trusted when the mode asks for it.
  tavrel::fuzz::NullOwner owner(mode & 4);
  tavrel::TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.serverName.AssignCStr(mode & 8 ? "localhost" : "127.0.0.1");
  engine.securityFlags = mode & 16 ? 1 : 0;
  if (mode & 32) {
    tavrel::ByteString pem;
    const tavrel::ByteString& der = message.certificates.front();
    if (tavrel::PEMEncode(der.Bytes(), der.Length(), "CERTIFICATE", pem) == 0)
      engine.serverCACerts.AssignCStr(pem.CStr());
  }
  engine.VerifyPeerCertificateChain(message.certificates);
  return 0;
}
