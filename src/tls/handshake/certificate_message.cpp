// The Certificate message body of both forms, and the TLS 1.3 Certificate handler: the
// entries go to the peer-certificate check.
#include "tls/handshake/certificate_message.h"

#include <utility>

#include "tls/record_protection.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Reads and writes the Certificate body and runs the TLS 1.3 steps around it. Whoever fills a
// CertificateMessage must set tls13 before Parse or Write, because the flag decides whether a
// context and extension blocks are on the wire. On receipt the end certificate is stored in both
// pending and current, then the chain is checked, and handshakeState moves on to
// CertificateVerify, or straight to Finished when a client may go without a certificate. Sending
// fills the same struct from pending.localCertificate.
constexpr int32_t kStateCertificateExpected = 3;
constexpr int32_t kStateCertificateVerify = 4;
constexpr int32_t kStateFinished = 8;
constexpr int32_t kStateCertificateOrRequest = 31;
constexpr uint8_t kAlertCertificateRequired = 116;
constexpr int kResultCertificateRefused = 280;

}  // namespace

TLSExtensionList& CertificateMessage::AddExtensionList() {
  extensions.emplace_back();
  return extensions.back();
}

int CertificateMessage::Parse(const uint8_t* body, int32_t length) {
  certificates.clear();
  extensions.clear();
  context.Clear();
  WireReader in(body, length);
  if (tls13 && !in.ReadVector(1, context)) return -1;
  ByteString list;
  if (!in.ReadVector(3, list) || in.Remaining() != 0) return -1;
  WireReader entries(list);
  while (entries.Remaining() > 0) {
    ByteString der, block;
    if (!entries.ReadVector(3, der)) return -1;
    if (tls13 && !entries.ReadVector(2, block)) return -1;
    // An empty entry is dropped with its extension block, before either vector grows, so front()
    // of a non-empty result has bytes in it.
    if (der.IsEmpty()) continue;
    certificates.push_back(std::move(der));
    // Added even when the block is empty or the form is TLS 1.2, which keeps extensions[i] paired
    // with certificates[i].
    TLSExtensionList& own = AddExtensionList();
    if (!block.IsEmpty()) {
      WireReader records(block);
      while (records.Remaining() > 0) {
        TLSExtension& ext = own.AppendNew();
        ext.type = static_cast<int32_t>(records.ReadUInt(2));
        if (!records.ReadVector(2, ext.data)) return -1;
      }
    }
  }
  return 0;
}

// Builds the list apart because its length goes in front. In the TLS 1.2 form one 500-byte
// certificate makes a 503-byte list and a 506-byte body.
int CertificateMessage::Write(ByteString& out) const {
  int rc = tls13 ? AppendVector(out, context.Bytes(), context.Length(), 1) : 0;
  ByteString list;
  for (size_t i = 0; !rc && i < certificates.size(); ++i) {
    rc = AppendVector(list, certificates[i].Bytes(), certificates[i].Length(), 3);
    if (!rc && tls13) {
      // A TLS 1.3 reader expects a block after every certificate, so one without an entry in
      // extensions still gets an empty list written.
      const TLSExtensionList none;
      rc = (i < extensions.size() ? extensions[i] : none).Write(list);
    }
  }
  return rc ? rc : AppendVector(out, list.Bytes(), list.Length(), 3);
}

int ReadCertificateList(const uint8_t* body, int32_t length, bool wholeChain,
                        std::vector<ByteString>& out) {
  CertificateMessage message;
  // tls13 stays false here. A body with no certificates succeeds and leaves out empty, so the
  // caller has to test for that; on -1 out is untouched.
  if (message.Parse(body, length) != 0) return -1;
  if (!wholeChain && message.certificates.size() > 1) message.certificates.resize(1);
  out = std::move(message.certificates);
  return 0;
}

int TLSEngine::OnCertificateTLS13(const uint8_t* body, int32_t length) {
  ReportStatus("Certificate message received");
  if (handshakeState != kStateCertificateExpected && handshakeState != kStateCertificateOrRequest) {
    return OnUnexpectedMessage("Certificate");
  }
  CertificateMessage message;
  message.tls13 = true;
  if (message.Parse(body, length) != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Certificate");
  }
  // A server's Certificate answers no request: its context is empty; a client's echoes the
  // context of our CertificateRequest (RFC 8446 4.4.2).
  if (role ? !message.context.IsEmpty() : !message.context.Equals(certificateRequestContext)) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol, "Certificate");
  }
  if (message.certificates.empty()) {
    if (role) {
      SendFatalAlert(kAlertDecodeError, nullptr);
      return Fail(kResultCertificateRefused, "The server sent no certificate");
    }
    if (requireClientCertificate) {
      SendFatalAlert(kAlertCertificateRequired, nullptr);
      return Fail(kResultTLSProtocol,
                  "Client did not send any certificates and SSLAuthenticateClients is true");
    }
    // Without a certificate there is no key to prove, so the CertificateVerify state is skipped.
    handshakeState = kStateFinished;
    return 0;
  }
  // Cut before the check, so without readWholeChain the verification below sees the end
  // certificate alone.
  if (!readWholeChain && message.certificates.size() > 1) message.certificates.resize(1);
  // OnCertificateVerifyTLS13 decodes its key from this copy.
  if (int rc = pending.peerCertificate.AssignString(message.certificates.front())) return rc;
  if (int rc = current.peerCertificate.AssignString(message.certificates.front())) return rc;
  if (!role) peerSentCertificate = 1;
  if (!VerifyPeerCertificateChain(message.certificates)) return kResultCertificateRefused;
  handshakeState = kStateCertificateVerify;
  return 0;
}

int TLSEngine::SendCertificateTLS13() {
  CertificateMessage certificate;
  certificate.tls13 = true;
  int rc = certificate.context.AssignString(certificateRequestContext);
  // With no certificate the message still goes out with an empty list, and
  // SendCertificateVerifyTLS13 then sends nothing.
  if (pending.localCertificate.IsEmpty()) {
    if (role && certificateRequested) ReportStatus("Client certificate is not specified.");
  } else {
    certificate.certificates.push_back(pending.localCertificate);
    certificate.AddExtensionList();
  }
  ByteString message;
  if (!rc) rc = BeginHandshakeMessage(11, message);
  if (!rc) rc = certificate.Write(message);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc && !pending.localCertificate.IsEmpty()) ReportStatus("Certificate sent to peer");
  return rc;
}

}  // namespace tavrel
