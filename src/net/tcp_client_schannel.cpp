// The platform TLS path of TCPClient: SChannel through the SSPI table. The handshake loop over
// the bytes received, the server certificate's check, the stream sizes, protecting and
// unprotecting records, the output queue that keeps every protected record until the socket
// took it, and the close_notify and alert tokens.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text/format_string.h"
#include "core/text/string_list.h"
#include "net/http/http_fetch.h"
#include "net/portable/schannel_text.h"
#include "net/tcp_client.h"
#include "pki/certificate/certificate_store.h"
#include "pki/certificate/platform_chain.h"
#include "pki/formats/pem.h"
#include "pki/revocation/revocation_fetch.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "platform/certificate_store.h"
#include "platform/platform_version.h"
#include "tls/tls_settings.h"

namespace tavrel {

namespace {

constexpr int kResultOutOfMemoryCode = 200;
constexpr int kResultHandshake = 276;
constexpr int kResultVerify = 280;
constexpr int kResultNoServerCertificate = 281;
constexpr int kResultEncrypt = 283;
constexpr int kResultDecrypt = 284;
constexpr int kResultTimeoutCode = 301;
constexpr uint32_t kClientRequestFlags = 0xC11C;
// Set in SSLSecurityFlags, this bit turns off the host name match in CheckOwnTrustList.
// VerifyServerCertificatePlatform also sets it itself for a second pass.
constexpr uint32_t kNoNameCheckBit = 0x80000000u;
constexpr uint32_t kMaxRecordPlaintext = 16384;
// Bounds the buffer SChannelSend fills before one socket call: with 16384-byte records, 512 KB of
// plaintext plus the headers and trailers.
constexpr uint32_t kRecordsPerSend = 32;
constexpr char kNoClientKeyText[] = "The certificate store could not be opened.";
constexpr char kSecurityLibraryText[] = "The security library could not be loaded";
constexpr char kVerifyFailedStatus[] =
    "Server certificate verification failed. Aborting connection...";
constexpr char kVerifyFailedText[] = "Server certificate verification failed. Connection aborted.";
constexpr char kALPNWarning[] =
    "WARNING: The ALPN extension is not supported on this system. The ALPN extension is only "
    "supported on Windows 8.1/Windows Server 2012 or later.";

const plat::SSPICalls* Calls(plat::SSPICalls& storage) {
  return plat::SSPI(storage);
}

}  // namespace

// ---- state

bool TCPClient::HasSChannelContext() const {
  return SChannelContext.IsHeld();
}

// The handle is cleared even when the library table is not available. A repeated call, such as the
// destructor's after a shutdown, then finds nothing held.
void TCPClient::DeleteSChannelContext() {
  if (!SChannelContext.IsHeld()) return;
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (sspi && sspi->DeleteSecurityContext) sspi->DeleteSecurityContext(&SChannelContext);
  SChannelContext = plat::SecHandle();
}

// The sizes go with the buffer because they belong to one context; InitStreamSizes has to fill
// them again before SChannelSend can cut data into records.
void TCPClient::FreeSChannelBuffer() {
  SChannelMessage.Clear();
  SChannelSizes = plat::SecStreamSizes();
}

void TCPClient::FreeSChannelBuffer(void* token) {
  if (!token) return;
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (sspi && sspi->FreeContextBuffer) sspi->FreeContextBuffer(token);
}

// Drops everything that belongs to one TLS session, including unread input and unsent records. The
// credentials handle is left alone, so SChannelAcquireCredentials can reuse it for the next
// handshake.
void TCPClient::ResetPlatformTLS() {
  DeleteSChannelContext();
  FreeSChannelBuffer();
  SChannelInput.Clear();
  SChannelQueue.Clear();
  PlatformTLSState = 0;
  PlatformHandshaking = 0;
  PlatformTLSOn = 0;
  LastHandshakeStatus = 0;
}

// Ends a handshake. The text is stored before the disconnect because the closing path reports
// LastErrorText. The return value is 0 because the failure has already been reported through the
// error event and the disconnect; callers have nothing left to do.
int TCPClient::FailHandshake(int code, const char* text) {
  DeleteSChannelContext();
  PlatformHandshaking = 0;
  SetTLSErrorText(code, text);
  FireErrorEvent(code, text);
  SetConnected(false, code);
  return 0;
}

// ---- starting

TCPClient::~TCPClient() {
  DeleteSChannelContext();
}

// Runs the handshake up to the first token sent. The cipher list, the library table, the client
// certificate and the credentials are checked in that order, so a bad setting is returned as a
// code before a byte goes out. The rest of the handshake is driven by received data through
// OnHandshakeData.
int TCPClient::StartSChannelHandshake() {
  ResetTLS();
  PlatformTLSOn = 1;
  TextString names;
  if (SSLEnabledCipherSuites.Length() &&
      !PlatformCipherListIsValid(SSLEnabledCipherSuites.CStr(), names)) {
    TextString text;
    FormatString(text, "Invalid SSLEnabledCipherSuites Value: %s.", names.CStr());
    return SetErrorAndReturn(202, text.CStr());
  }
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (!sspi || !sspi->InitializeSecurityContextA || !sspi->FreeContextBuffer ||
      !sspi->DeleteSecurityContext || !sspi->QueryContextAttributesA)
    return SetErrorAndReturn(kResultSecurityLibrary, kSecurityLibraryText);
  const void* certificate = nullptr;
  if (HasClientCertificate()) {
    // A client certificate the system cannot take is an error of its own, not a handshake
    // without it.
    certificate = GetPrivateKeyHandle(SSLCert);
    if (!certificate) {
      return SetErrorAndReturn(
          SSLCert.LastErrorCode ? SSLCert.LastErrorCode : kResultStoreNotOpened,
          SSLCert.LastErrorText.IsEmpty() ? kNoClientKeyText : SSLCert.LastErrorText.CStr());
    }
  }
  bool reused = false;
  if (int rc = SChannelAcquireCredentials(plat::kSecCredentialsOutbound, certificate, reused))
    return SetErrorAndReturn(rc, LastErrorText.CStr());
  FireSSLStatusEvent("Starting secure channel handshake.");
  // Set before the first token is sent, since the server's answer is routed to
  // SChannelClientHandshake only while this flag is up.
  PlatformHandshaking = 1;
  ByteString alpn;
  if (BuildALPNBuffer(ALPNOffer(), alpn)) return SetErrorAndReturn(200, kTextOutOfMemory);
  // The buffer points into alpn, which therefore has to live until the security call returns.
  plat::SecBuffer inBuffer{static_cast<uint32_t>(alpn.Length()),
                           plat::kSecBufferApplicationProtocols, alpn.Data()};
  plat::SecBufferDesc input{0, 1, &inBuffer};
  // The warning changes nothing in the call: the ALPN buffer is still passed.
  if (!alpn.IsEmpty() && !plat::PlatformIsWindows81()) FireSSLStatusEvent(kALPNWarning);
  // No memory is supplied here: the library allocates the token, and both ways out below give it
  // back through FreeSChannelBuffer.
  plat::SecBuffer outBuffer{0, plat::kSecBufferToken, nullptr};
  plat::SecBufferDesc output{0, 1, &outBuffer};
  uint32_t attributes = 0;
  int64_t expiry = 0;
  // The first call has no context to pass in and receives the new one in SChannelContext. The
  // later steps pass that handle both as input and as output.
  const int32_t status = sspi->InitializeSecurityContextA(
      &SChannelCredentials, nullptr, RemoteHostText.CStr(), kClientRequestFlags, 0,
      plat::kSecNativeDataRepresentation, alpn.IsEmpty() ? nullptr : &input, 0, &SChannelContext,
      &output, &attributes, &expiry);
  TextString line;
  DescribeEnabledProtocols(static_cast<int32_t>(SSLEnabledProtocols), line);
  FireSSLStatusEvent(line.CStr());
  if (status != plat::kSecContinueNeeded || !outBuffer.data) {
    // A first call that does not continue ends the handshake as any later failure does.
    FreeSChannelBuffer(outBuffer.data);
    LastHandshakeStatus = status;
    TextString text;
    FormatString(text, "error during handshake[2]: 0x%x", static_cast<uint32_t>(status));
    return FailHandshake(kResultHandshake, text.CStr());
  }
  TextString suites;
  if (DescribeClientHelloSuites(static_cast<const uint8_t*>(outBuffer.data),
                                static_cast<int32_t>(outBuffer.size), suites))
    FireSSLStatusEvent(suites.CStr());
  TextString sending;
  FormatString(sending, "Sending %d bytes of handshake data.", static_cast<int>(outBuffer.size));
  FireSSLStatusEvent(sending.CStr());
  const int rc = SendRawQueued(outBuffer.data, outBuffer.size);
  FreeSChannelBuffer(outBuffer.data);
  // Would-block is no failure here, because SendRawQueued has kept the token in SChannelQueue and
  // it goes out with a later send.
  return rc == plat::kWsaEWouldBlock ? 0 : rc;
}

// ---- bytes in

int TCPClient::OnHandshakeData(const char* data, uint32_t n) {
  // Received bytes need not match record borders. They are gathered in SChannelInput, and each
  // step takes what it can and leaves the rest for the next call.
  if (PlatformHandshaking) {
    TextString line;
    FormatString(line, "Receiving %d bytes of handshake data.", static_cast<int>(n));
    FireSSLStatusEvent(line.CStr());
  }
  if (n && SChannelInput.Append(data, n)) {
    FireErrorEvent(kResultOutOfMemoryCode, "Out of memory. Aborting connection...");
    SetConnected(false, kResultOutOfMemoryCode);
    return 0;
  }
  // The handler is chosen anew on every pass. One read can hold the end of the handshake and the
  // first application data, so a handshake step may be followed by decryption, and a renegotiation
  // leads back the other way. PlatformTLSOn is tested because a step may have closed the
  // connection.
  for (;;) {
    int again = 0;
    if (PlatformHandshaking) {
      again = SChannelClientHandshake();
    } else if (PlatformTLSState == 2) {
      again = PlatformReceive();
    }
    if (!again || !PlatformTLSOn) break;
  }
  return 0;
}

void TCPClient::ReportServerHello(const uint8_t* data, int32_t length) {
  TextString version, suite, alpn;
  uint32_t recordLength = 0;
  if (!DescribeServerHello(data, length, version, suite, alpn, recordLength)) return;
  TextString line("Selected TLS Version: ");
  line.AppendString(version);
  FireSSLStatusEvent(line.CStr());
  line.AssignCStr("Selected Cipher Suite: ");
  line.AppendString(suite);
  FireSSLStatusEvent(line.CStr());
  // Keeps the name without its bracketed addition: for "ABC (12)" the cut is at 3 and "ABC" is
  // stored. Without a bracket the whole text is kept.
  const int32_t cut = suite.Find(" (", 0);
  SSLNegotiatedCipherSuite.Assign(suite.CStr(), cut >= 0 ? cut : suite.Length());
  if (!alpn.IsEmpty()) NegotiatedALPNText.AssignString(alpn);
  if (recordLength > kMaxRecordPlaintext) {
    FireSSLStatusEvent(
        "Error in response record: The server returned a record larger than the maximum "
        "supported size (16K).");
  }
}

// Hands all gathered input to the library, sends the token it produces, drops the bytes it
// consumed and then acts on the status. Returns 1 when OnHandshakeData should go round again, and
// 0 when more bytes are needed, nothing is left or the handshake has failed.
int TCPClient::SChannelClientHandshake() {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (!sspi || !sspi->InitializeSecurityContextA) {
    FailHandshake(kResultSecurityLibrary, kSecurityLibraryText);
    return 0;
  }
  // The second, empty buffer is where the library reports how many bytes at the end of the input
  // it did not consume. Without it, data behind the handshake message would be lost.
  plat::SecBuffer in[2] = {
      {static_cast<uint32_t>(SChannelInput.Length()), plat::kSecBufferToken, SChannelInput.Data()},
      {0, plat::kSecBufferEmpty, nullptr}};
  plat::SecBufferDesc input{0, 2, in};
  plat::SecBuffer outBuffer{0, plat::kSecBufferToken, nullptr};
  plat::SecBufferDesc output{0, 1, &outBuffer};
  uint32_t attributes = 0;
  int64_t expiry = 0;
  const int32_t status =
      sspi->InitializeSecurityContextA(&SChannelCredentials, &SChannelContext, nullptr,
                                       kClientRequestFlags, 0, plat::kSecNativeDataRepresentation,
                                       &input, 0, &SChannelContext, &output, &attributes, &expiry);
  LastHandshakeStatus = status;
  // A failed step can still yield a token, the alert that tells the server why. It is sent before
  // the failure is handled, because FailHandshake deletes the context and disconnects.
  if (status == plat::kSecEOk || status == plat::kSecContinueNeeded ||
      (status < 0 && (attributes & plat::kIscRetExtendedError))) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(SChannelInput.CStr());
    if (PeekHandshakeType(bytes, SChannelInput.Length()) == 2)
      ReportServerHello(bytes, SChannelInput.Length());
    if (outBuffer.data && outBuffer.size) {
      TextString line;
      FormatString(line, "Sending %d handshake bytes.", static_cast<int>(outBuffer.size));
      FireSSLStatusEvent(line.CStr());
      SendRawQueued(outBuffer.data, outBuffer.size);
    }
    FreeSChannelBuffer(outBuffer.data);
    // Cleared so that the call below, which serves the statuses that skipped this block, does not
    // free the token a second time.
    outBuffer.data = nullptr;
  }
  FreeSChannelBuffer(outBuffer.data);
  // Tested before the general failure because this status is negative too. The input stays as it
  // is, and the step is repeated with the same bytes plus those of the next read.
  if (status == plat::kSecEIncompleteMessage) return 0;
  if (status < 0) {
    TextString text;
    FormatString(text, "error during handshake[2]: 0x%x", static_cast<uint32_t>(status));
    FailHandshake(kResultHandshake, text.CStr());
    return 0;
  }
  // Has to come before the input is trimmed, since the certificate is read from SChannelInput.
  // After a refusal the connection has already been failed, and the 0 ends the loop.
  if (ParseSSLServerCert && !ParsedServerCertificate()) return 0;
  // Keeps the unconsumed tail: with 500 bytes of input and 120 reported as extra, the first 380
  // are erased. The size test keeps the erase count from going negative.
  if (in[1].type == plat::kSecBufferExtra && in[1].size > 0 &&
      in[1].size <= static_cast<uint32_t>(SChannelInput.Length())) {
    SChannelInput.Erase(0, SChannelInput.Length() - static_cast<int32_t>(in[1].size));
  } else {
    SChannelInput.Clear();
  }
  if (status == plat::kSecEOk) return FinishClientHandshake() ? 1 : 0;
  // A request rather than a failure: the step is repeated at once, with or without a client
  // certificate configured.
  if (status == plat::kSecIIncompleteCredentials) {
    FireSSLStatusEvent("Client certificate requested from server.");
    if (!HasClientCertificate()) FireSSLStatusEvent("Client certificate is not specified.");
    return 1;
  }
  return SChannelInput.IsEmpty() ? 0 : 1;
}

// The server's certificate as the handshake bytes of this step carry it, before the system
// has checked anything: the host decides at once, from accept preset to false.
bool TCPClient::ParsedServerCertificate() {
  ByteString der;
  // Any step may come here, and many carry no certificate. A non-zero result means none could be
  // read, and the handshake simply goes on.
  if (ReadPeerCertificateNames(reinterpret_cast<const uint8_t*>(SChannelInput.CStr()),
                               SChannelInput.Length(), der) != 0)
    return true;
  ByteString pem;
  PEMEncode(der.CStr(), der.Length(), "CERTIFICATE", pem);
  int accept = 0;
  AuthenticatePeerCertificate(pem.CStr(), der, "Parsed", accept);
  if (accept) return true;
  FireSSLStatusEvent(kVerifyFailedStatus);
  FailHandshake(kResultHandshake, kVerifyFailedText);
  return false;
}

// Turns a completed handshake into a usable connection. The server's certificate is checked and
// the record buffer is sized before the state becomes 2, so no application data is decrypted or
// sent ahead of that. Returns true only when bytes behind the handshake are waiting to be
// decrypted.
bool TCPClient::FinishClientHandshake() {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  void* remote = nullptr;
  const int32_t status =
      sspi->QueryContextAttributesA(&SChannelContext, plat::kSecAttrRemoteCertContext, &remote);
  if (status < 0 || !remote) {
    TextString text;
    FormatString(text, "can't find server certificate (error 0x%x)", static_cast<uint32_t>(status));
    FailHandshake(kResultNoServerCertificate, text.CStr());
    return false;
  }
  std::vector<ByteString> received(1);
  const uint8_t* der = nullptr;
  int32_t derLength = 0;
  // The server's own certificate must be element 0, because both checks take received.front() as
  // the leaf. Being listed first also makes AppendStoreCertificates skip its copy in the store.
  if (plat::StoreCertificateDER(remote, der, derLength)) received[0].Assign(der, derLength);
  AppendStoreCertificates(plat::CertificateStoreOf(remote), received);
  // Released only now, because the DER pointer and the store were both obtained through this
  // context.
  plat::FreeStoreCertificate(remote);
  int accept = 0;
  if (!VerifyServerCertificatePlatform(received, accept)) return false;
  if (!accept) {
    FireSSLStatusEvent(kVerifyFailedStatus);
    FailHandshake(kResultHandshake, kVerifyFailedText);
    return false;
  }
  plat::SecStreamSizes sizes;
  if (InitStreamSizes(sizes) != 0) {
    DeleteSChannelContext();
    PlatformHandshaking = 0;
    FireErrorEvent(kResultOutOfMemoryCode, "Out of memory. Aborting connection...");
    SetTLSErrorText(kResultOutOfMemoryCode, "Out of memory. Aborting connection...");
    SetConnected(false, kResultOutOfMemoryCode);
    return false;
  }
  // Both fields change before the events below: SChannelSend tests them, and a host that sends
  // from its connected event would otherwise be told to wait.
  PlatformHandshaking = 0;
  PlatformTLSState = 2;
  TextString description;
  SChannelDescribeConnection(description);
  FireSSLStatusEvent(description.CStr());
  if (SSLEnabledProtocols & 0x3000) {
    plat::SecApplicationProtocol protocol;
    if (sspi->QueryContextAttributesA(&SChannelContext, plat::kSecAttrApplicationProtocol,
                                      &protocol) == 0 &&
        protocol.negotiationStatus == 1 && protocol.negotiationExtension == 2 &&
        protocol.protocolIdSize > 0) {
      NegotiatedALPNText.Assign(protocol.protocolId, protocol.protocolIdSize);
    }
  }
  FireConnectionStatusEvent("SSL handshake complete.", 0, "OK");
  FireConnectedCode(0);
  ReadyToSend = 1;
  // Applies the wish that TCPClient::SetAcceptData could only note while the handshake was
  // running.
  TCPConnection::SetAcceptData(AcceptDataRequest != 0);
  FireReadyToSendThunk();
  return !SChannelInput.IsEmpty();
}

// The certificates of a store other than those already listed, in the store's order.
void AppendStoreCertificates(void* store, std::vector<ByteString>& out) {
  if (!store) return;
  for (void* c = plat::NextStoreCertificate(store, nullptr); c;
       c = plat::NextStoreCertificate(store, c)) {
    const uint8_t* der = nullptr;
    int32_t length = 0;
    if (!plat::StoreCertificateDER(c, der, length)) continue;
    // Compared by content, so duplicates are dropped wherever they came from: with L already
    // listed and a store of L, I, R, the result is L, I, R.
    bool listed = false;
    for (const ByteString& have : out) listed = listed || have.EqualsBytes(der, length);
    if (!listed) out.emplace_back(der, length);
  }
}

namespace {

using OwnedCertificates = std::vector<std::unique_ptr<X509Certificate>>;

// Decodes one certificate into an object owned by out. The exact bytes are kept as well, since
// IsAnchor and the PEM text need them. The returned pointer stays valid while out grows, because
// the vector moves only the owning pointers. On failure the result is null and out is unchanged.
X509Certificate* DecodeInto(const ByteString& der, OwnedCertificates& out) {
  auto certificate = std::make_unique<X509Certificate>();
  if (DecodeCertificateBytes(der, *certificate) || certificate->encoding.AssignString(der) ||
      certificate->DecodeCertificateForVerify())
    return nullptr;
  out.push_back(std::move(certificate));
  return out.back().get();
}

// The same bytes match, and so does the same subject with the same key. A root reissued with new
// dates therefore still counts as the configured one.
bool IsAnchor(const X509Certificate& certificate, const OwnedCertificates& anchors) {
  for (const auto& anchor : anchors) {
    if (anchor->encoding.Equals(certificate.encoding)) return true;
    if (anchor->tbs.subjectText.Equals(certificate.tbs.subjectText) &&
        anchor->tbs.keyInfo.key.Equals(certificate.tbs.keyInfo.key))
      return true;
  }
  return false;
}

// The certificate stays owned by its OwnedCertificates list. If the pool cannot grow, the
// certificate is left out and the chain is built without it.
void AppendPool(CertificatePool& pool, X509Certificate* certificate) {
  const int32_t n = pool.Count();
  if (pool.SetCount(n + 1) == 0) pool.Store(n, certificate);
}

}  // namespace

// With SSLServerCACerts the platform path checks what the own engine checks: a chain to one
// of those certificates, every element in its validity period, and the host name.
int TCPClient::CheckOwnTrustList(const std::vector<ByteString>& received, TextString& statusText,
                                 TextString& chainText) {
  // Declared before the pool and the chain, so the certificates are destroyed after the objects
  // that refer to them.
  OwnedCertificates peer, anchors;
  StringList texts;
  FormatCertificatesPEM(SSLServerCACerts.CStr(), texts);
  for (int32_t i = 0; i < texts.Count(); ++i) {
    ByteString der;
    // An entry that cannot be decoded is passed over. If none can be, there is no anchor and the
    // check ends with the untrusted-root result.
    if (DecodePEM(texts.Item(i), "CERTIFICATE", der, nullptr) == 0) DecodeInto(der, anchors);
  }
  X509Certificate* leaf = DecodeInto(received.front(), peer);
  CertificatePool pool;
  // The configured certificates are in the pool as well as the received ones, so a chain can end
  // in a root the server did not send.
  for (const auto& a : anchors) AppendPool(pool, a.get());
  for (size_t i = 1; i < received.size(); ++i) {
    if (X509Certificate* c = DecodeInto(received[i], peer)) AppendPool(pool, c);
  }
  CertificateChain chain;
  // A failed build is treated like an empty chain, which the anchor test below turns into a
  // refusal.
  if (leaf && BuildChain(leaf, pool, chain) != 0) chain.Clear();
  // The chain text is written before any verdict, so the host sees the chain even when the check
  // fails.
  for (int32_t i = 0; i < chain.Count(); ++i) {
    ByteString pem;
    PEMEncode(chain.GetAt(i)->encoding.CStr(), chain.GetAt(i)->encoding.Length(), "CERTIFICATE",
              pem);
    if (!chainText.IsEmpty()) chainText.AppendCStr("\r\n");
    chainText.AppendString(pem);
  }
  // Only the last element is compared with the anchors: for leaf, I, R it is R that has to be
  // among SSLServerCACerts.
  if (!leaf || chain.Count() == 0 || !IsAnchor(*chain.GetAt(chain.Count() - 1), anchors)) {
    statusText.AssignCStr(
        "A certification chain processed correctly but terminated in a root certificate not "
        "trusted by the trust provider.");
    return static_cast<int>(0x800B0109u);
  }
  for (int32_t i = 0; i < chain.Count(); ++i) {
    const X509Certificate* c = chain.GetAt(i);
    if (CheckValidityPeriod(c->tbs.notBefore.CStr(), c->tbs.notAfter.CStr()) != 0) {
      statusText.AssignCStr("A required certificate is not within its validity period.");
      return static_cast<int>(0x800B0101u);
    }
  }
  const char* host = RemoteHostText.CStr();
  // The name is not compared when the flag is set or no host is known. Any result other than 1
  // counts as a mismatch.
  if (!(SSLSecurityFlags & kNoNameCheckBit) && host && *host &&
      MatchCertHostName(leaf->tbs.subjectText.CStr(), leaf->GetSubjectAltNames(true), host) != 1) {
    statusText.AssignCStr("Server name does not match server certificate");
    return 275;
  }
  // Comes last, so revocation data is fetched only for a chain that has passed the anchor,
  // validity and name checks.
  const int32_t revocation = RevocationFlagsOf(CheckCRL, CheckOCSP);
  if (revocation) {
    // The own engine's checks on the chain just built, through this library's HTTP client.
    Engine.revocationFlags = revocation;
    // A fetcher that is already installed is kept; the library's own is only the fallback.
    if (!DefaultRevocationFetcher()) SupplyDefaultRevocationFetcher(HTTPFetch);
    int status = 0;
    const char* text = "OK";
    if (int rc = Engine.CheckChainRevocation(chain, status, text)) return rc;
    statusText.AssignCStr(text);
    return status;
  }
  statusText.AssignCStr("OK");
  return 0;
}

// The server certificate's check: the accepted certificate, the own CA list, or the system's
// chain policy with the host name; accept is preset by the result and the host decides.
bool TCPClient::VerifyServerCertificatePlatform(const std::vector<ByteString>& received,
                                                int& accept) {
  // The verdict is in accept alone: both ways out return true, also when the certificate is
  // refused.
  accept = 0;
  const ByteString& der = received.front();
  if (!AcceptedServerCert.IsEmpty()) {
    ByteString accepted;
    // The stored value may be PEM or DER, so it is brought to DER before the comparison. A match
    // accepts at once, without a chain check and without asking the host. A mismatch is no
    // refusal; the normal checks follow.
    const bool pem = AcceptedServerCert.Find("BEGIN CERTIFICATE", 0) >= 0;
    if ((pem ? DecodePEM(AcceptedServerCert.CStr(), "CERTIFICATE", accepted, nullptr) == 0
             : accepted.AssignString(AcceptedServerCert) == 0) &&
        accepted.Equals(der)) {
      accept = 1;
      return true;
    }
  }
  const char* host = RemoteHostText.CStr();
  TextString statusText, chainText, subject, issuer;
  int result = 0;
  if (!SSLServerCACerts.IsEmpty()) {
    result = CheckOwnTrustList(received, statusText, chainText);
    // Decoded separately from the check, so the host is given the subject and issuer whatever the
    // check found.
    X509Certificate decoded;
    DecodeCertificateBytes(der, decoded);
    subject.AssignString(decoded.tbs.subjectText);
    issuer.AssignString(decoded.tbs.issuerText);
  } else {
    PlatformChainOptions options;
    options.host = host;
    options.securityFlags = SSLSecurityFlags;
    options.includeChain = SSLIncludeCertChain != 0;
    options.revocationFlags = RevocationFlagsOf(CheckCRL, CheckOCSP);
    // Skips the leaf, which is passed on its own. The list has at least that one element, so the
    // count cannot fall below 0.
    options.received = received.data() + 1;
    options.receivedCount = static_cast<int32_t>(received.size()) - 1;
    if (options.revocationFlags && !DefaultRevocationFetcher())
      SupplyDefaultRevocationFetcher(HTTPFetch);
    PlatformChainReport report;
    result = VerifyChainWithPlatform(der, options, report);
    // A name mismatch is looked at again with MatchCertHostName. If that finds the host, the whole
    // check is repeated with the name rule off rather than taken as passed, so another fault in
    // the chain still shows.
    if (result == static_cast<int>(plat::kCertECNNoMatch)) {
      X509Certificate decoded;
      DecodeCertificateBytes(der, decoded);
      if (MatchCertHostName(decoded.tbs.subjectText.CStr(), decoded.GetSubjectAltNames(true),
                            host) == 1) {
        // The system's name rule is narrower than the certificate's own names allow.
        options.securityFlags |= kNoNameCheckBit;
        result = VerifyChainWithPlatform(der, options, report);
      }
    }
    // The revocation outcome is reported only when the result is not a chain, policy or name
    // failure, which would be a verdict of a different kind.
    if (options.revocationFlags && result != kResultPlatformChain &&
        result != kResultPlatformPolicy && result != kResultPlatformName) {
      if (result == kResultPlatformRevocation) {
        // The connection's error is the revocation check's own.
        SetTLSErrorText(report.revocationCode, report.revocationText.CStr());
        report.statusText.AssignString(report.revocationText);
        FireSSLStatusEvent("OCSP/CRL check failed.");
      } else if (!report.revocationNote.IsEmpty()) {
        TextString line;
        line.AssignCStr("OCSP/CRL check could not be completed: ");
        line.AppendString(report.revocationNote);
        FireSSLStatusEvent(line.CStr());
      } else {
        FireSSLStatusEvent("OCSP/CRL check OK.");
      }
    }
    statusText.AssignString(report.statusText);
    chainText.AssignString(report.chainText);
    subject.AssignString(report.subject);
    issuer.AssignString(report.issuer);
  }
  // The event only informs. The host is asked next and can still accept a certificate that failed.
  if (result) {
    TextString text;
    FormatString(text, "Error verifying server certificate: 0x%x", static_cast<uint32_t>(result));
    FireErrorEvent(kResultVerify, text.CStr());
  }
  // Presets the answer from the check: result 0 offers 1, any other result offers 0. If the host
  // leaves it alone the check decides; any non-zero answer is stored as 1.
  int answer = result == 0 ? 1 : 0;
  OnServerCertificateRaw(chainText.CStr(), chainText.Length(), subject.CStr(), issuer.CStr(),
                         statusText.CStr(), &answer);
  accept = answer ? 1 : 0;
  return true;
}

// Reads the record limits of the new context and sizes SChannelMessage for one full record;
// SChannelSend enlarges it when it batches. A failure here makes FinishClientHandshake close the
// connection.
int TCPClient::InitStreamSizes(plat::SecStreamSizes& sizes) {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (!sspi ||
      sspi->QueryContextAttributesA(&SChannelContext, plat::kSecAttrStreamSizes, &sizes) != 0)
    return static_cast<int>(0x80090304u);
  SChannelSizes = sizes;
  // Summed in 64 bits so that large values cannot wrap past the test: 5 + 16384 + 36 gives 16425,
  // while a sum of 0 or above 16777216 is refused.
  const int64_t total = static_cast<int64_t>(sizes.header) + sizes.maximumMessage + sizes.trailer;
  if (total <= 0 || total > (1 << 24) || SChannelMessage.SetLength(static_cast<int32_t>(total)))
    return static_cast<int>(0x80090304u);
  return 0;
}

// Also fills the SSLNegotiated values that the host can read. When the query fails they keep their
// earlier contents and only the text says so; the connection goes on.
int TCPClient::SChannelDescribeConnection(TextString& out) {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  plat::SecConnectionInfo info;
  if (!sspi ||
      sspi->QueryContextAttributesA(&SChannelContext, plat::kSecAttrConnectionInfo, &info) != 0) {
    return out.AssignCStr("Connection info not available.");
  }
  TextString a, b, c;
  SSLNegotiatedVersion.AssignCStr(SChannelProtocolName(info.protocol, a));
  SSLNegotiatedCipher.AssignCStr(SChannelCipherName(info.cipher, b));
  SSLNegotiatedKeyExchange.AssignCStr(SChannelExchangeName(info.exchange, c));
  SSLNegotiatedKeySize = info.cipherStrength;
  SSLNegotiatedKeyExchangeSize = info.exchangeStrength;
  return DescribeSChannelConnection(info, out);
}

// Decrypts one step's worth of SChannelInput in place, trims the input, then delivers the
// plaintext. Returns 1 when OnHandshakeData should go round again, for remaining bytes or a
// renegotiation.
int TCPClient::PlatformReceive() {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (SChannelInput.IsEmpty()) return 0;
  if (!sspi || !sspi->DecryptMessage) {
    SetTLSErrorText(kResultSecurityLibrary, kSecurityLibraryText);
    SetConnected(false, kResultSecurityLibrary);
    return 0;
  }
  // The library rewrites these four entries to mark the header, the plaintext, the trailer and any
  // bytes of the next record. That is why three empty ones are supplied, and why they are searched
  // by type afterwards.
  plat::SecBuffer buffers[4] = {
      {static_cast<uint32_t>(SChannelInput.Length()), plat::kSecBufferData, SChannelInput.Data()},
      {0, plat::kSecBufferEmpty, nullptr},
      {0, plat::kSecBufferEmpty, nullptr},
      {0, plat::kSecBufferEmpty, nullptr}};
  plat::SecBufferDesc message{0, 4, buffers};
  uint32_t qop = 0;
  const int32_t status = sspi->DecryptMessage(&SChannelContext, &message, 0, &qop);
  // The record is not complete yet. The input stays untouched until the next read adds to it.
  if (status == plat::kSecEIncompleteMessage) return 0;
  if (status < 0) {
    TextString text;
    FormatString(text, "error decrypting data (error 0x%x)", static_cast<uint32_t>(status));
    FireErrorEvent(kResultDecrypt, text.CStr());
    SetTLSErrorText(kResultDecrypt, text.CStr());
    // The context is dropped without a close_notify, since the record stream can no longer be
    // continued after a failed decryption.
    CloseTLS(false);
    Close(kResultDecrypt);
    return 0;
  }
  // The plaintext lies inside the input buffer: it goes on before the buffer moves.
  ByteString plain;
  uint32_t extra = 0;
  for (const plat::SecBuffer& b : buffers) {
    if (b.type == plat::kSecBufferData && b.size && b.data) plain.Append(b.data, b.size);
    if (b.type == plat::kSecBufferExtra) extra = b.size;
  }
  // The same rule as in the handshake: 1000 bytes with 300 extra lose their first 700. Without
  // extra bytes all of the input has been consumed.
  if (extra && extra <= static_cast<uint32_t>(SChannelInput.Length()))
    SChannelInput.Erase(0, SChannelInput.Length() - static_cast<int32_t>(extra));
  else
    SChannelInput.Clear();
  if (status == plat::kSecIContextExpired) {
    FireSSLStatusEvent("Server signaled end of session.");
    // Answers with a close_notify of its own and deletes the context; PlatformTLSOn is then 0, so
    // the receive loop ends.
    SChannelShutdown(true);
    return 0;
  }
  if (status == plat::kSecIRenegotiate) {
    if (SSLEnableRenegotiation) {
      // These two values send the next pass to SChannelClientHandshake, which continues with the
      // bytes left in the input.
      PlatformHandshaking = 1;
      PlatformTLSState = 0;
      return 1;
    }
    FireSSLStatusEvent("Renegotiate is disabled. Send NO_RENEGOTIATION alert message.");
    SChannelSendAlert(1, 100);
  }
  // Delivered from a copy and after the input was trimmed, so a handler that disconnects or resets
  // the input does not disturb this data.
  if (!plain.IsEmpty()) DeliverDecryptedData(plain.CStr(), static_cast<uint32_t>(plain.Length()));
  return SChannelInput.IsEmpty() ? 0 : 1;
}

// ---- bytes out

int TCPClient::SendRawQueued(const void* data, uint32_t n) {
  // Queued records go first. Protected records carry sequence numbers, so the peer can only
  // decrypt them in the order they were made.
  if (!SChannelQueue.IsEmpty()) {
    int rc = SendRaw(SChannelQueue.CStr(), static_cast<uint32_t>(SChannelQueue.Length()), 0, false);
    // After a partial send LastSentCount tells what the socket took: of 1000 queued bytes with 600
    // taken, 400 stay.
    const uint32_t sent = rc == 0 ? static_cast<uint32_t>(SChannelQueue.Length()) : LastSentCount;
    if (sent) SChannelQueue.Erase(0, static_cast<int32_t>(sent));
    if (rc) {
      // Nothing taken is dropped: the new bytes wait behind the queue.
      if (n && SChannelQueue.Append(data, n)) return kResultOutOfMemoryCode;
      if (rc == plat::kWsaEWouldBlock) ReadyToSend = 0;
      return rc;
    }
  }
  if (n == 0) return 0;
  const int rc = SendRaw(data, n, 0, false);
  if (rc == plat::kWsaEWouldBlock) {
    // The rest of a partly sent record must follow or the peer cannot decrypt it: with 200 of 500
    // bytes taken, 300 are queued and the call still returns 0.
    const uint32_t sent = LastSentCount;
    if (SChannelQueue.Append(static_cast<const char*>(data) + sent, n - sent))
      return kResultOutOfMemoryCode;
    return 0;  // the record is ours to deliver now
  }
  if (rc) {
    SChannelQueue.Append(data, n);
    return rc;
  }
  return 0;
}

// Protects and sends the caller's data. LastSentCount counts plaintext bytes taken over, not
// record bytes on the wire; after would-block the caller continues from that count. A call with n
// equal to 0 only pushes the queue.
int TCPClient::SChannelSend(const void* data, uint32_t n) {
  LastSentCount = 0;
  if (n == 0) {
    // The count the caller reads is of its own bytes: none, whatever of the queue went out.
    const int rc = SendRawQueued(nullptr, 0);
    LastSentCount = 0;
    return rc;
  }
  if (PlatformHandshaking) {
    // Application data cannot be protected before the handshake ends. FinishClientHandshake sets
    // this flag again and reports that sending is possible.
    ReadyToSend = 0;
    return plat::kWsaEWouldBlock;
  }
  // State 2 also means that InitStreamSizes has run, so the sizes used below are those of this
  // context.
  if (PlatformTLSState != 2) return plat::kWsaENotConn;
  // While older records are stuck, nothing new is protected. The count of 0 tells the caller to
  // offer the same bytes again.
  if (!SChannelQueue.IsEmpty()) {
    const int rc = SendRawQueued(nullptr, 0);
    LastSentCount = 0;
    if (rc) return rc;
  }
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (!sspi || !sspi->EncryptMessage)
    return SetErrorAndReturn(kResultSecurityLibrary, kSecurityLibraryText);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint32_t most = SChannelSizes.maximumMessage;
  uint32_t taken = 0;
  int rc = 0;
  const uint32_t record = SChannelSizes.header + most + SChannelSizes.trailer;
  while (taken < n && rc == 0) {
    // Several records are protected side by side and go out in one send: a socket call costs
    // more than protecting a record.
    const uint32_t records = std::min(kRecordsPerSend, (n - taken + most - 1) / most);
    // With n 40000 and a maximum message of 16384, (40000 + 16383) / 16384 gives 3 records, with
    // 16384, 16384 and 7232 bytes. The buffer is enlarged for full-size records and is not shrunk
    // here.
    if (static_cast<uint32_t>(SChannelMessage.Length()) < records * record &&
        SChannelMessage.SetLength(static_cast<int32_t>(records * record)) != 0) {
      rc = kResultOutOfMemoryCode;
      break;
    }
    // Read after the resize, which may have moved the buffer.
    char* base = SChannelMessage.Data();
    uint32_t filled = 0, batch = 0;
    for (uint32_t r = 0; r < records && taken + batch < n; ++r) {
      const uint32_t chunk = std::min(n - taken - batch, most);
      char* at = base + filled;
      // Encryption works in place, so the plaintext goes behind the room left for the header, and
      // the trailer follows the chunk directly, also when the chunk is short.
      std::memcpy(at + SChannelSizes.header, p + taken + batch, chunk);
      plat::SecBuffer buffers[4] = {
          {SChannelSizes.header, plat::kSecBufferStreamHeader, at},
          {chunk, plat::kSecBufferData, at + SChannelSizes.header},
          {SChannelSizes.trailer, plat::kSecBufferStreamTrailer, at + SChannelSizes.header + chunk},
          {0, plat::kSecBufferEmpty, nullptr}};
      plat::SecBufferDesc message{0, 4, buffers};
      const int32_t status = sspi->EncryptMessage(&SChannelContext, 0, &message, 0);
      if (status < 0) {
        TextString text;
        FormatString(text, "error encrypting data 0x%x.", static_cast<uint32_t>(status));
        SetLastErrorText(text.CStr());
        rc = kResultEncrypt;
        break;
      }
      // The library may use less than the reserved room and writes the real sizes back. The next
      // record has to start right behind this one, so the sizes are added up rather than taken
      // from the record maximum.
      filled += buffers[0].size + buffers[1].size + buffers[2].size;
      batch += chunk;
    }
    // The records protected so far carry sequence numbers: they go out (or wait in the queue)
    // also when a later one failed.
    if (filled) {
      const int sent = SendRawQueued(base, filled);
      // Would-block is not an error here: the records then wait in the queue, and their plaintext
      // counts as taken. Offering it again would send it twice.
      if (sent && sent != plat::kWsaEWouldBlock) {
        rc = sent;
        break;
      }
      taken += batch;
    }
    // Stops at the first backlog, so a slow peer does not make the queue grow by the whole of a
    // large send.
    if (!SChannelQueue.IsEmpty()) break;
  }
  LastSentCount = taken;
  // Records waiting in the queue are the caller's to drive out, as data not yet taken is.
  if (rc == 0 && (taken < n || !SChannelQueue.IsEmpty())) {
    // This can happen with every byte taken: LastSentCount is then n, and the caller only has to
    // call again with 0 bytes until the queue is empty.
    ReadyToSend = 0;
    rc = plat::kWsaEWouldBlock;
  }
  return rc;
}

// Blocks until the queue is empty, letting events run between attempts. A PumpEvents result of 0
// ends the wait with 301; any other send error is returned as it is.
int TCPClient::FlushTLSOutput() {
  while (!SChannelQueue.IsEmpty()) {
    const int rc = SendRawQueued(nullptr, 0);
    if (rc == 0) break;
    if (rc != plat::kWsaEWouldBlock) return rc;
    if (PumpEvents() == 0) return kResultTimeoutCode;
  }
  return 0;
}

// Sends a shutdown or an alert in two steps. ApplyControlToken only tells the context what to say;
// the following InitializeSecurityContextA call, made without input, produces the protected bytes.
// Both need the context, so this has to run before it is deleted.
int TCPClient::ApplySChannelToken(const void* token, uint32_t size) {
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = Calls(storage);
  if (!sspi || !sspi->ApplyControlToken || !sspi->InitializeSecurityContextA ||
      !SChannelContext.IsHeld())
    return kResultSecurityLibrary;
  plat::SecBuffer control{size, plat::kSecBufferToken, const_cast<void*>(token)};
  plat::SecBufferDesc controlDesc{0, 1, &control};
  int32_t status = sspi->ApplyControlToken(&SChannelContext, &controlDesc);
  if (status < 0) {
    TextString line;
    FormatString(line, "The control token was refused (0x%x).", static_cast<uint32_t>(status));
    FireSSLStatusEvent(line.CStr());
    return status;
  }
  plat::SecBuffer outBuffer{0, plat::kSecBufferToken, nullptr};
  plat::SecBufferDesc output{0, 1, &outBuffer};
  uint32_t attributes = 0;
  int64_t expiry = 0;
  status =
      sspi->InitializeSecurityContextA(&SChannelCredentials, &SChannelContext, nullptr,
                                       kClientRequestFlags, 0, plat::kSecNativeDataRepresentation,
                                       nullptr, 0, &SChannelContext, &output, &attributes, &expiry);
  // Without a socket the token cannot be sent, and it is only freed.
  if (status >= 0 && outBuffer.data && outBuffer.size && Socket != plat::kInvalidSocket) {
    SendRawQueued(outBuffer.data, outBuffer.size);
    // Waits for the queue to drain so that the token gets out before the caller closes. The wait
    // ends when the connection drops, the events run out or a send returns anything but
    // would-block.
    while (!SChannelQueue.IsEmpty() && Connected) {
      if (SendRawQueued(nullptr, 0) != plat::kWsaEWouldBlock || PumpEvents() == 0) break;
    }
  }
  FreeSChannelBuffer(outBuffer.data);
  return status < 0 ? status : 0;
}

// The token goes out before the context is deleted, since it is made from that context. The
// deletion takes place even when the token failed; the token's result is returned.
int TCPClient::SChannelShutdown(bool deleteContext) {
  const uint32_t token = plat::kSChannelShutdown;
  const int rc = ApplySChannelToken(&token, sizeof token);
  if (deleteContext) {
    DeleteSChannelContext();
    FreeSChannelBuffer();
    PlatformTLSState = 0;
    PlatformTLSOn = 0;
  }
  return rc;
}

int TCPClient::SChannelSendAlert(uint32_t level, uint32_t number) {
  const uint32_t token[3] = {plat::kSChannelAlert, level, number};
  return ApplySChannelToken(token, sizeof token);
}

// Separates two cases. In any state but 2 the TLS state is dropped and, for a non-zero code, the
// waiting connect is told of the failure. With TLS established, queued records are flushed and
// waiting input is read before the close.
int TCPClient::ClosePlatformConnection(int code) {
  if (PlatformTLSState != 2) {
    CloseTLS(false);
    if (code != 0) {
      FireConnectionStatusEvent("SSL handshake failed.", code, LastErrorText.CStr());
      // Only the low 16 bits are reported: 276 stays 276, while 0x80090304 becomes 0x0304, which
      // is 772.
      FireConnectedCode(code & 0xFFFF);
    }
    return Close(code);
  }
  if (FlushTLSOutput() == plat::kWsaEWouldBlock && Linger)
    return SetErrorAndReturn(
        plat::kWsaEWouldBlock,
        "Operation would block (to force disconnection, set Linger to FALSE).");
  // What the peer sent before the close is delivered first.
  if (AcceptData && !InReceive && Socket != plat::kInvalidSocket) {
    // Marks a receive as running, so that a data handler that disconnects again does not start a
    // second one. The pass runs while the context still exists, as the bytes could not be
    // decrypted later.
    InReceive = 1;
    TCPConnection::OnReceive(kReceiveOnePass);
    InReceive = 0;
  }
  // Tested again because the receive pass may have met the peer's close_notify, which already shut
  // TLS down.
  if (PlatformTLSOn) CloseTLS(GracefullyShutDownSSL != 0);
  return Close(code);
}

// A graceful close is possible only in state 2; in any other state there is no session to end, and
// the context is deleted as in the forced case. After a graceful close the state stays 2 until the
// reset or a forced close.
int TCPClient::CloseTLS(bool graceful) {
  if (graceful && PlatformTLSState == 2) return SChannelShutdown(false);
  DeleteSChannelContext();
  FreeSChannelBuffer();
  PlatformTLSState = 0;
  PlatformTLSOn = 0;
  PlatformHandshaking = 0;
  return 0;
}

}  // namespace tavrel
