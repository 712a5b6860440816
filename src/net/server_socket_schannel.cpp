// The listening server's platform TLS path: SChannel's server side through the SSPI table.
// Each connection runs AcceptSecurityContext over the bytes it received; records are
// protected and opened with the context's stream sizes; the close goes out as the shutdown
// token's output.
#include <cstdio>
#include <cstring>

#include "core/text/format_string.h"
#include "net/portable/schannel_text.h"
#include "net/server_socket.h"
#include "pki/certificate/certificate_store.h"
#include "pki/certificate/platform_chain.h"
#include "platform/certificate_store.h"
#include "tls/tls_settings.h"

namespace tavrel {

namespace {

constexpr uint32_t kServerRequestFlags = 0x1811C;
constexpr uint32_t kMutualAuthentication = 0x2;
constexpr int kResultNoClientCertificate = 282;
constexpr int kResultVerify = 280;
constexpr int32_t kSecEInvalidHandleStatus = static_cast<int32_t>(0x80090301u);

}  // namespace

void ServerSocket::DeletePlatformContext(ServerConnection* c) {
  if (c->SChannelContext.IsHeld()) {
    plat::SSPICalls storage;
    const plat::SSPICalls* sspi = plat::SSPI(storage);
    if (sspi && sspi->DeleteSecurityContext) sspi->DeleteSecurityContext(&c->SChannelContext);
  }
  c->SChannelContext = plat::SecHandle();
  c->HasSChannelContext = 0;
  c->SChannelMessage.Clear();
  c->SChannelSizes = plat::SecStreamSizes();
}

int ServerSocket::CheckTLSProvider(ServerConnection* c) {
  if (c->UseInternalSecurityAPI) return 0;
  if (!HasSChannelCredentials()) {
    SetLastErrorText("The security library could not be loaded");
    return 270;
  }
  return 0;
}

int ServerSocket::RunPlatformHandshake(ServerConnection* c) {
  const int32_t id = c->ConnectionId;
  while (SChannelServerHandshake(c) > 0) {
    c = Connections.Get(id);
    if (!c || c->TLSState != kServerTLSHandshake) break;
  }
  c = Connections.Get(id);
  // Bytes that followed the client's Finished are application data.
  if (c && c->TLSState == kServerTLSEstablished && !c->TLSInput.IsEmpty()) {
    while (DecryptPlatformData(id) == 1) {
    }
  }
  return 0;
}

int ServerSocket::SChannelServerHandshake(ServerConnection* c) {
  const int32_t id = c->ConnectionId;
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = plat::SSPI(storage);
  if (!sspi || !sspi->AcceptSecurityContext || !sspi->FreeContextBuffer ||
      !sspi->QueryContextAttributesA) {
    FireError(id, 270, "The security library could not be loaded");
    c->Connect(false);
    return 0;
  }
  const uint32_t flags =
      kServerRequestFlags | (RequestClientCertificate ? kMutualAuthentication : 0u);
  plat::SecBuffer in[2] = {
      {static_cast<uint32_t>(c->TLSInput.Length()), plat::kSecBufferToken, c->TLSInput.Data()},
      {0, plat::kSecBufferEmpty, nullptr}};
  plat::SecBufferDesc input{0, 2, in};
  plat::SecBuffer outBuffer{0, plat::kSecBufferToken, nullptr};
  plat::SecBufferDesc output{0, 1, &outBuffer};
  uint32_t attributes = 0;
  int64_t expiry = 0;
  const bool first = !c->HasSChannelContext;
  const int32_t status = sspi->AcceptSecurityContext(
      &SChannelCredentials, first ? nullptr : &c->SChannelContext, &input, flags,
      plat::kSecNativeDataRepresentation, first ? &c->SChannelContext : nullptr, &output,
      &attributes, &expiry);
  c->HandshakeResult = status;
  if (status == plat::kSecEOk || status == plat::kSecContinueNeeded ||
      (status < 0 && (attributes & plat::kIscRetExtendedError))) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c->TLSInput.CStr());
    TextString suites;
    if (DescribeClientHelloSuites(bytes, c->TLSInput.Length(), suites)) {
      TextString versions;
      DescribeEnabledProtocols(static_cast<int32_t>(SSLEnabledProtocols), versions);
      FireSSLStatus(id, versions.CStr());
      FireSSLStatus(id, suites.CStr());
    }
    if (outBuffer.data && outBuffer.size) {
      TextString version, suite, alpn;
      uint32_t recordLength = 0;
      if (DescribeServerHello(static_cast<const uint8_t*>(outBuffer.data),
                              static_cast<int32_t>(outBuffer.size), version, suite, alpn,
                              recordLength)) {
        TextString line("Selected TLS Version: ");
        line.AppendString(version);
        FireSSLStatus(id, line.CStr());
        line.AssignCStr("Selected Cipher Suite: ");
        line.AppendString(suite);
        FireSSLStatus(id, line.CStr());
      }
      char text[80];
      std::snprintf(text, sizeof text, "Sending %d handshake bytes in connection #%d.",
                    static_cast<int>(outBuffer.size), id);
      FireSSLStatus(id, text);
      FlushConnection(c, outBuffer.data, outBuffer.size);
    }
  }
  if (outBuffer.data) sspi->FreeContextBuffer(outBuffer.data);
  if (c->SChannelContext.IsHeld()) c->HasSChannelContext = 1;
  if (status == plat::kSecEIncompleteMessage || status == plat::kSecIIncompleteCredentials)
    return 0;
  if (status < 0) {
    DeletePlatformContext(c);
    c->HandshakeDeadlineSet = 0;
    c->TLSState = kServerTLSNone;
    char text[96];
    std::snprintf(text, sizeof text, "Error handshaking with connection #%d (code 0x%0x).", id,
                  static_cast<unsigned>(status));
    FireError(id, kResultHandshakeFailed, text);
    c->Connect(false);
    return 0;
  }
  if (in[1].type == plat::kSecBufferExtra && in[1].size > 0 &&
      in[1].size <= static_cast<uint32_t>(c->TLSInput.Length())) {
    c->TLSInput.Erase(0, c->TLSInput.Length() - static_cast<int32_t>(in[1].size));
  } else {
    c->TLSInput.Clear();
  }
  if (status == plat::kSecContinueNeeded) return c->TLSInput.Length();
  if (RequestClientCertificate) {
    void* remote = nullptr;
    const int32_t query = sspi->QueryContextAttributesA(&c->SChannelContext,
                                                        plat::kSecAttrRemoteCertContext, &remote);
    if (query < 0 || !remote) {
      // A client that was asked for a certificate and sent none is refused, as the own
      // engine refuses it.
      char text[96];
      std::snprintf(text, sizeof text, "Can't find client certificate (connection %d error 0x%x).",
                    id, static_cast<unsigned>(query));
      FireError(id, kResultNoClientCertificate, text);
      DeletePlatformContext(c);
      c->Connect(false);
      return 0;
    }
    const uint8_t* der = nullptr;
    int32_t length = 0;
    ByteString certificate;
    if (plat::StoreCertificateDER(remote, der, length)) certificate.Assign(der, length);
    plat::FreeStoreCertificate(remote);
    PlatformChainOptions options;
    options.serverAuth = false;
    options.securityFlags = kPlatformNoNameCheck;
    PlatformChainReport report;
    const uint32_t result =
        static_cast<uint32_t>(VerifyChainWithPlatform(certificate, options, report));
    if (result) {
      char text[64];
      std::snprintf(text, sizeof text, "error verifying client certificate: 0x%x", result);
      FireError(id, kResultVerify, text);
    }
    int accept = result == 0 ? 1 : 0;
    FireSSLClientAuthentication(id, certificate.CStr(), certificate.Length(), report.subject.CStr(),
                                report.issuer.CStr(), report.statusText.CStr(), &accept);
    if (!accept) {
      DeletePlatformContext(c);
      c->Connect(false);
      return 0;
    }
  }
  plat::SecStreamSizes sizes;
  if (sspi->QueryContextAttributesA(&c->SChannelContext, plat::kSecAttrStreamSizes, &sizes) != 0 ||
      c->SChannelMessage.SetLength(
          static_cast<int32_t>(sizes.header + sizes.maximumMessage + sizes.trailer))) {
    DeletePlatformContext(c);
    char text[80];
    std::snprintf(text, sizeof text, "Out of memory (connection #%d code 0x%0x).", id, 0x80090304u);
    FireError(id, 200, text);
    c->Connect(false);
    return 0;
  }
  c->SChannelSizes = sizes;
  c->HandshakeDeadlineSet = 0;
  c->TLSState = kServerTLSEstablished;
  plat::SecConnectionInfo info;
  if (sspi->QueryContextAttributesA(&c->SChannelContext, plat::kSecAttrConnectionInfo, &info) ==
      0) {
    TextString text;
    DescribeSChannelConnection(info, text);
    FireSSLStatus(id, text.CStr());
  }
  c->CompleteHandshake(nullptr);
  return 0;
}

int ServerSocket::PlatformDecrypt(ServerConnection* c, TextString* plain, TextString* extra) {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = plat::SSPI(storage);
  if (!sspi || !sspi->DecryptMessage || !c->SChannelContext.IsHeld())
    return kSecEInvalidHandleStatus;
  if (c->TLSInput.IsEmpty()) return plat::kSecEIncompleteMessage;
  plat::SecBuffer buffers[4] = {
      {static_cast<uint32_t>(c->TLSInput.Length()), plat::kSecBufferData, c->TLSInput.Data()},
      {0, plat::kSecBufferEmpty, nullptr},
      {0, plat::kSecBufferEmpty, nullptr},
      {0, plat::kSecBufferEmpty, nullptr}};
  plat::SecBufferDesc message{0, 4, buffers};
  uint32_t qop = 0;
  const int32_t status = sspi->DecryptMessage(&c->SChannelContext, &message, 0, &qop);
  if (status < 0) return status;
  for (const plat::SecBuffer& b : buffers) {
    if (b.type == plat::kSecBufferData && b.size && b.data) plain->Append(b.data, b.size);
    if (b.type == plat::kSecBufferExtra && b.size && b.data) extra->Append(b.data, b.size);
  }
  return status;
}

int ServerSocket::PlatformEncrypt(ServerConnection* c, const char* data, uint32_t n,
                                  TextString* record) {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = plat::SSPI(storage);
  if (!sspi || !sspi->EncryptMessage || !c->SChannelContext.IsHeld() ||
      n > c->SChannelSizes.maximumMessage)
    return kSecEInvalidHandleStatus;
  char* base = c->SChannelMessage.Data();
  const plat::SecStreamSizes& z = c->SChannelSizes;
  std::memcpy(base + z.header, data, n);
  plat::SecBuffer buffers[4] = {{z.header, plat::kSecBufferStreamHeader, base},
                                {n, plat::kSecBufferData, base + z.header},
                                {z.trailer, plat::kSecBufferStreamTrailer, base + z.header + n},
                                {0, plat::kSecBufferEmpty, nullptr}};
  plat::SecBufferDesc message{0, 4, buffers};
  const int32_t status = sspi->EncryptMessage(&c->SChannelContext, 0, &message, 0);
  if (status < 0) return status;
  return record->Assign(
             base, static_cast<int32_t>(buffers[0].size + buffers[1].size + buffers[2].size)) == 0
             ? 0
             : kSecEInvalidHandleStatus;
}

int ServerSocket::SendCloseNotify(int32_t id, int level, int description) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  if (c->UsesOwnEngine()) return c->SendTLSAlert(level, description);
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = plat::SSPI(storage);
  if (!sspi || !sspi->ApplyControlToken || !sspi->AcceptSecurityContext ||
      !c->SChannelContext.IsHeld())
    return 0;
  uint32_t token[3] = {plat::kSChannelShutdown, 0, 0};
  uint32_t size = 4;
  if (description != 0) {
    token[0] = plat::kSChannelAlert;
    token[1] = static_cast<uint32_t>(level);
    token[2] = static_cast<uint32_t>(description);
    size = sizeof token;
  }
  plat::SecBuffer control{size, plat::kSecBufferToken, token};
  plat::SecBufferDesc controlDesc{0, 1, &control};
  int32_t status = sspi->ApplyControlToken(&c->SChannelContext, &controlDesc);
  if (status < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "The control token was refused (0x%x).",
                  static_cast<unsigned>(status));
    FireSSLStatus(id, text);
    return status;
  }
  plat::SecBuffer outBuffer{0, plat::kSecBufferToken, nullptr};
  plat::SecBufferDesc output{0, 1, &outBuffer};
  uint32_t attributes = 0;
  int64_t expiry = 0;
  status = sspi->AcceptSecurityContext(&SChannelCredentials, &c->SChannelContext, nullptr,
                                       kServerRequestFlags, plat::kSecNativeDataRepresentation,
                                       nullptr, &output, &attributes, &expiry);
  if (status >= 0 && outBuffer.data && outBuffer.size)
    FlushConnection(c, outBuffer.data, outBuffer.size);
  if (outBuffer.data && sspi->FreeContextBuffer) sspi->FreeContextBuffer(outBuffer.data);
  return status < 0 ? status : 0;
}

}  // namespace tavrel
