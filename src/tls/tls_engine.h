// TLSEngine: the library's own TLS implementation for one connection. It cuts received bytes
// into records, removes and applies record protection, dispatches by content type and
// reassembles handshake messages; everything outside goes through TLSTransport, which the
// engine implements by forwarding to its owner (nothing happens while there is none).
//
// The handshake state machines build on it: they override ProcessHandshakeMessage and
// SendClientHello, mark a ChangeCipherSpec as due, and key the pending state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/byte_string.h"
#include "pki/certificate/certificate.h"
#include "pki/x509/x509_verify.h"
#include "tls/connection_state.h"
#include "tls/record_protection.h"
#include "tls/session_cache.h"
#include "tls/tls13_key_schedule.h"
#include "tls/tls_environment.h"
#include "tls/tls_extensions.h"
#include "tls/tls_transport.h"

namespace tavrel {

// The session offered for resumption or established.
struct TLSSession {
  ByteString sessionId;
  WipingString masterSecret;
  TextString serverName;
  uint16_t version = 0;
  uint32_t cipherSuite = 0;
  // The TLS 1.0-1.2 ticket the server gave for the session (empty when none), or the TLS 1.3
  // ticket with what resuming it needs.
  ByteString ticket;
  int32_t extendedMasterSecret = 0;
  WipingString resumptionSecret;
  ByteString ticketNonce;
  uint32_t ticketLifetime = 0;  // seconds
  uint32_t ticketAgeAdd = 0;
  uint64_t createdTime = 0;  // milliseconds

  // The created time becomes the current time.
  void SetCreatedTime(TLSEnvironment& environment);
  // Milliseconds since the ticket came, plus ticket_age_add (the low 32 bits go on the wire).
  uint64_t ObfuscatedTicketAge(TLSEnvironment& environment) const;
  // A ticket within its lifetime, or a session id with its master secret made less than
  // lifetimeSeconds ago.
  bool IsValid(TLSEnvironment& environment,
               uint32_t lifetimeSeconds = SessionCache::kDefaultLifetime) const;
  bool HoldsTLS13Ticket() const { return ticketAgeAdd != 0 || !ticketNonce.IsEmpty(); }
  bool IsOlderThan(const TLSSession& other) const { return createdTime < other.createdTime; }
  bool MatchesHost(const char* host) const;
  bool MatchesId(const ByteString& id) const { return sessionId.Equals(id); }
  // The TLS 1.3 ticket fields of another record.
  int CopyTicket13(const TLSSession& other);
};

constexpr int32_t kMaxHandshakeMessage = 128 * 1024;

// How much early data a TLS 1.3 server that does not take it passes over: the larger of the
// ticket's and the server's limit, and at least 2^14 bytes when the server allows no 0-RTT.
uint32_t RejectedEarlyDataLimit(uint32_t ticketLimit, uint32_t serverLimit);
constexpr int32_t kHandshakeStateClosed = 20;
constexpr int32_t kHandshakeStateAwaitClientHello = 2;

struct ClientHelloInfo;
struct ServerHelloInfo;
// The parameters of the last completed handshake, as the connection's SSLNegotiated* settings
// report them.
struct NegotiatedParameters {
  TextString version;           // "SSL3", "TLS1", "TLS1.1", "TLS1.2", "TLS1.3"
  TextString cipher;            // the cipher name of the read context
  TextString cipherSuite;       // the suite name
  int32_t keySize = 0;          // cipher key bits
  TextString keyExchange;       // the key-exchange kind's name (TLS 1.3: the group)
  int32_t keyExchangeSize = 0;  // bits
};

class TLSEngine : public TLSTransport {
 public:
  TLSEngine();
  ~TLSEngine() override;
  TLSEngine(const TLSEngine&) = delete;
  TLSEngine& operator=(const TLSEngine&) = delete;

  // Back to the defaults for a new connection in the role (1 client, 0 server).
  void Reset(TLSTransport* newOwner, int32_t newRole);
  // Resets both states and starts the handshake (a client sends its hello).
  int StartHandshake();
  // The transport closed: a client whose handshake was running fails (the kept failure text,
  // else 276 "Remote host disconnected during SSL negotiation."); an established connection
  // sends close_notify. Nothing when TLS is not running.
  void OnDisconnect(int code, bool remote);
  // With debugDump on, a labelled hex and character dump of data through ReportStatus. Never
  // called with key material.
  void DumpHex(const char* label, const uint8_t* data, int32_t length);

  // Stores the suite list in upper case, "*" when absent or empty.
  int SetEnabledCipherSuites(const char* text);
  // The role, option words, setting texts, both states with their cipher slots, the own keys
  // and the session of another engine; the handshake buffers start empty.
  int CopyConfiguration(const TLSEngine& other);
  // The own certificate from a store (StoreType, store bytes or file name, password, subject):
  // its DER, its private key (RSA or EC) and the intermediates of its chain to send after it.
  // 290 when the selected certificate has no private key; lastFailureText holds the reason.
  // The chain is built with caCerts and caFilePaths besides the store's own certificates.
  int SetOwnCertificate(const void* store, int32_t length, int32_t storeType, const char* password,
                        const char* subject);
  // Forgets the own certificate and its keys.
  void ClearOwnCertificate();

  // ---- receiving
  int ReceiveData(const uint8_t* data, int32_t length);
  // Reads the records in the bytes where they lie; an unfinished one is kept in pendingInput.
  int ProcessRecords(const uint8_t* bytes, int32_t length);
  // 1 with the record copied out and offset advanced, 0 when none is complete, or a failure.
  int ExtractRecord(const uint8_t* bytes, int32_t length, int32_t& offset, ByteString& record);
  int ProcessRecord(ByteString& record);
  int ProcessHandshakeRecord(const uint8_t* record, int32_t length);
  int DeliverRecordData(const uint8_t* record, int32_t length);
  int DecryptRecord(const ByteString& in, ByteString& out);
  // skipped when the record is early data that the server did not take and may pass over;
  // else the record is to be read (opened into out when protected). 0 or a failure.
  int SkipRejectedEarlyData(const ByteString& record, bool readProtected, ByteString& out,
                            bool& skipped);
  int RefuseProtectedRecord(int rc, const RecordFailure& failure);
  int OnChangeCipherSpec(const uint8_t* body, int32_t length);
  int OnAlert(const uint8_t* body, int32_t length);
  int OnSSL2Record(const uint8_t* record, int32_t length);

  // ---- sending
  int WriteRecord(uint8_t type, uint16_t version, const uint8_t* data, int32_t length);
  int SendRecord(uint8_t type, uint16_t version, const ByteString& buffer);
  int EncryptRecord(uint8_t type, uint16_t version, const uint8_t* data, int32_t length);
  int QueueOutput(const uint8_t* data, int32_t length);
  void BeginFlight();
  int EndFlight();
  int BeginHandshakeMessage(uint8_t type, ByteString& buffer);
  int SendHandshakeMessage(ByteString& buffer);
  // Handshake bytes in records of at most handshakeFragmentLimit bytes each.
  int WriteHandshakeRecords(uint16_t version, const uint8_t* data, int32_t length);
  int SendApplicationData(const uint8_t* data, int32_t length, int32_t& sent);
  int SendApplicationRecords(const uint8_t* data, int32_t length, int32_t& sent);
  int FlushPendingOutput();
  int SendChangeCipherSpec();
  int SendAlert(uint8_t level, uint8_t description);
  // Sends a fatal alert; -1 once it is sent.
  int SendFatalAlert(uint8_t description, const char* text);
  int AddToTranscript(const uint8_t* data, int32_t length);

  // ---- key derivation on the pending state
  int ComputeMasterSecret(const uint8_t* preMaster, int32_t length);
  int DeriveKeyBlock(ConnectionState& state);
  int WriteKeyLogLine(const char* label, const ByteString& clientRandom, const ByteString& secret);
  // Random bytes whose first four are the time in seconds when there are five or more.
  int RandomWithTime(int32_t length, ByteString& out);

  // ---- TLS 1.3 key schedule (secrets13)
  // From the key exchange's secret and the transcript up to the ServerHello: the handshake
  // keys into both slots of the pending state, then the pending state into the current one.
  int DeriveHandshakeSecrets();
  // From the transcript up to the server Finished: the application secrets, kept aside.
  int DeriveTrafficSecrets();
  // The application keys into both slots of the state, sequence numbers 0.
  int InstallApplicationKeys(ConnectionState& state);
  // The application key of one direction of the current state, its sequence number 0: a
  // server writes under its own once its Finished is out, and reads under the client's once it
  // has verified the client's Finished (RFC 8446 2, 7.3).
  int InstallApplicationKey(bool writeSide);
  // From the transcript up to the client Finished: the resumption master secret.
  int DeriveResumptionSecret();
  // KeyUpdate: the next traffic secret of one direction of the current state, with its keys.
  int UpdateTrafficSecret(bool writeSide);
  // A KeyUpdate body from the peer on an established connection (47 for a value other than
  // 0 or 1); update_requested is answered with our own KeyUpdate.
  int OnKeyUpdate(const uint8_t* body, int32_t length);
  // Sends a KeyUpdate under the current keys, then moves to the next write secret.
  int SendKeyUpdate(bool requestPeerUpdate);

  // ---- key exchange (server)
  // A ClientKeyExchange body: the pre-master secret by the suite's key exchange, then the
  // master secret.
  int OnClientKeyExchange(const uint8_t* body, int32_t length);

  // ---- versions on enabledProtocols
  bool IsVersionAcceptable(uint16_t version) const;
  bool IsVersionEnabled(uint16_t version) const;
  // 0 when no version is enabled (the failure is reported).
  uint16_t HighestEnabledVersion();
  uint16_t LowestEnabledVersion();
  static void SelectedVersionText(uint16_t version, TextString& out);
  void EnabledVersionsText(TextString& out) const;

  // ---- hello extensions
  // The extension block of a TLS 1.0-1.2 ClientHello offering the suites, in its order.
  int BuildClientHelloExtensions12(const uint16_t* suites, int32_t count, const ByteString& ticket,
                                   TLSExtensionList& out);
  // The extensions of a TLS 1.3-capable ClientHello with the key shares already made.
  int BuildClientHelloExtensions13(const uint16_t* shareGroups, const ByteString* shareKeys,
                                   int32_t shareCount, const ByteString& cookie,
                                   TLSExtensionList& out);
  // The supported TLS 1.3 groups, in their order, that are whole names of keyShareGroups13.
  int KeyShareGroups(std::vector<uint16_t>& out) const;
  // The extensions after the fixed fields of a TLS 1.0-1.2 ServerHello.
  int ParseServerHelloExtensions(const uint8_t* data, int32_t length);
  // A TLS 1.3 EncryptedExtensions body.
  int OnEncryptedExtensions(const uint8_t* body, int32_t length);

  // Sends the fatal alert and fails with code and text.
  int RefuseRecord(uint8_t alert, int code, const char* text);

  // The handshake marks that a ChangeCipherSpec may come next.
  void ExpectChangeCipherSpec() { changeCipherSpecDue = 1; }

  // ---- TLSTransport: forwarded to the owner
  int ReportError(int code, const char* text) override;
  int ReportStatus(const char* text) override;
  int AuthenticatePeerCertificate(const char* chainText, const ByteString& certificate,
                                  int statusCode, const char* statusText, int& accept) override;
  int WriteTransport(const uint8_t* data, int32_t length) override;
  int Fail(int code, const char* text) override;
  // A key-exchange key pair that could not be made (a platform refusal in FIPS mode among
  // them): the code stays the generator's, the text names the step and the code.
  int FailKeyExchangeKey(int code);
  int OnHandshakeComplete(int code) override;
  int DeliverApplicationData(const uint8_t* data, int32_t length) override;
  int RequestServerCertificate(const char* offeredSuites, const char* offeredAlgorithms,
                               int& storeType, ByteString& store, ByteString& password,
                               ByteString& subject) override;
  int DownloadIssuerCertificate(const char* url, ByteString& out) override;

  // ---- the TLS 1.3 client handshake (src/tls/handshake/tls13_client_*.cpp)
  bool IsTLS13Enabled() const;
  // Session reuse is on and the session holds an id or a ticket that is still valid.
  bool CanResume();
  int SendClientHelloTLS13();
  int BuildClientHelloTLS13(ByteString& out);
  int OnServerHelloTLS13(const uint8_t* body, int32_t length);
  // Every handshake message of a client once TLS 1.3 is selected.
  int ProcessClientHandshakeTLS13(const uint8_t* message, int32_t length);
  int OnCertificateRequestTLS13(const uint8_t* body, int32_t length);
  // The TLS 1.3 Certificate and CertificateVerify of either role: the peer's read and
  // checked, the own written (a server signs with the scheme its ClientHello choice kept).
  int OnCertificateTLS13(const uint8_t* body, int32_t length);
  int OnCertificateVerifyTLS13(const uint8_t* body, int32_t length);
  int SendCertificateTLS13();
  int SendCertificateVerifyTLS13();
  // A NewSessionTicket message (header included) in the TLS 1.3 form or the older one.
  int OnNewSessionTicket(const uint8_t* message, int32_t length, int32_t& consumed, bool tls13Form);
  // After the server Finished: the client's flight and the application keys.
  int FinishClientHandshakeTLS13();
  // The downgrade sentinel of a server random for the selected version (alert 47).
  int CheckDowngradeSentinel(const ByteString& serverRandom, uint16_t selected);
  // Server: the first version of a ClientHello's supported_versions enabled here (TLS 1.3 not
  // with refuse13); 278 below SSL 3.0, alert 40 and 276 when none is.
  int NegotiateSupportedVersion(uint16_t legacyVersion, const std::vector<uint16_t>& versions,
                                bool refuse13, uint16_t& out);
  // A KeyUpdate message on a TLS 1.3 connection of either role.
  int OnKeyUpdateMessage(const uint8_t* body, int32_t length);

  // ---- hooks of the handshake state machines
  // One whole handshake message (header included).
  virtual int ProcessHandshakeMessage(const uint8_t* message, int32_t length);
  virtual int SendClientHello();

  // ---- the TLS 1.0-1.2 client handshake (src/tls/handshake/)
  int OnUnexpectedMessage(const char* name);
  int SendClientHelloTLS();
  int BuildOfferedCipherSuites(const char* suiteText, uint16_t highestVersion, bool allowWeak,
                               int32_t protocolMask, std::vector<uint16_t>& out) const;
  int PreparePendingState();
  int OnServerHello(const uint8_t* body, int32_t length);
  int OnCertificate(const uint8_t* body, int32_t length);
  int OnServerKeyExchange(const uint8_t* body, int32_t length);
  int OnServerECDHKeyExchange(const uint8_t* body, int32_t length);
  int OnServerDHKeyExchange(const uint8_t* body, int32_t length);
  // illegal_parameter for a TLS 1.2 signature pair the ClientHello did not list; else 0.
  int RefuseUnofferedSignaturePair(int32_t scheme);
  int VerifyServerKeyExchangeSignature(const uint8_t* signedParams, int32_t paramsLength,
                                       const uint8_t* rest, int32_t restLength,
                                       const char* hashName, bool pss);
  int OnCertificateRequest(const uint8_t* body, int32_t length);
  int OnServerHelloDone(const uint8_t* body, int32_t length);
  int OnNewSessionTicket12(const uint8_t* body, int32_t length);
  int OnFinished(const uint8_t* body, int32_t length);
  int OnHelloRequest();
  int SendCertificate();
  int SendClientKeyExchange();
  int SendFinished(ConnectionState& state);
  int HandshakeComplete();
  // The negotiated values of the current state into negotiated (the key exchange's name is
  // HandshakeComplete's).
  int StoreNegotiatedParameters();
  // The size in bits of the handshake's key exchange: its group or share; for an RSA exchange
  // the temporary key's modulus, else the server certificate's (0 when it cannot be read).
  int32_t GetKeyExchangeSize();
  // TLS 1.0-1.2: the signature over the transcript with the own certificate's key.
  int SendCertificateVerify();
  // The peer's certificates as received (end certificate first): 1 when the connection may go
  // on, 0 when it must stop (the failure is reported).
  int VerifyPeerCertificateChain(const std::vector<ByteString>& received);
  // The revocation checks of revocationFlags on a trusted chain; sets status and its text.
  int CheckChainRevocation(const CertificateChain& chain, int& status, const char*& statusText);
  // The PEM text (CRLF between certificates) of the issuers downloaded from url on, each
  // naming the next by its CA-issuers URL; nothing when the owner fetches nothing.
  int FetchIssuerChain(const char* url, ByteString& text);

  // ---- the TLS 1.0-1.2 server handshake (src/tls/handshake/server_*.cpp)
  int OnClientHello(const uint8_t* body, int32_t length);
  // The version for a parsed ClientHello: the first of the client's candidates that is enabled
  // (TLS 1.3 only when allowed); 278 for an SSL 2.0 version, 276 with alert 40 for none.
  int NegotiateVersion(const ClientHelloInfo& hello, bool forbidTLS13, uint16_t& version);
  // The first flight after the ServerHello's choice; with a cache entry the abbreviated one.
  int SendServerFlight(const CachedSession* cached);
  int SendServerHello();
  // A ServerHello of either form, sent and logged.
  int SendServerHelloMessage(const ServerHelloInfo& hello);
  int SendServerHelloDone();
  int SendCertificateRequest();
  int SendServerKeyExchange();
  int SendServerKeyExchangeRSA();
  int SendServerKeyExchangeDHE();
  int SendServerKeyExchangeECDHE();
  // client random, server random and params signed with the own key under the hash name.
  int SignServerKeyExchangeParams(const ByteString& params, const char* hashName, bool pss,
                                  ByteString& signature);
  // The signature of a ServerKeyExchange appended to its message: under TLS 1.2 the pair
  // chosen for the client (keyExchangeSignature) and its hash, below it legacyHash.
  int AppendServerKeyExchangeSignature(const ByteString& params, const char* legacyHash,
                                       ByteString& message);
  // A client's Certificate, CertificateVerify, and the order of the client's messages before
  // their handlers run (alert 10 and 276 with the message name when out of order).
  int OnClientCertificate(const uint8_t* body, int32_t length);
  int OnCertificateVerify(const uint8_t* body, int32_t length);
  int CheckClientMessageOrder(uint8_t type);
  // After the client's Finished: the server's ChangeCipherSpec and Finished of a full
  // handshake, and the session into the cache.
  int FinishServerHandshake();
  int AddToServerSessionCache(const TLSSession& entry);
  // The state's session (with the client's server name and EMS use) into the cache.
  int CacheServerSession(const ConnectionState& state);
  // ---- the TLS 1.3 server handshake (src/tls/handshake/server_tls13*.cpp)
  int OnClientHelloTLS13(const uint8_t* body, int32_t length);
  int SendHelloRetryRequest(uint32_t suite, uint16_t group);
  int SendServerHelloTLS13();
  int SendEncryptedExtensions();
  int SendServerFlightTLS13();
  int SendCertificateRequestTLS13();
  // A ClientHello's pre_shared_key: the index of the first identity that is a valid ticket of
  // this server with a matching binder, or -1; 276 "Invalid Pre-Shared Key extension" when
  // identities and binders differ in number.
  int ProcessPreSharedKey(const TLSExtension& extension, const CipherSuiteInfo& suite,
                          int32_t& selected);
  // A ticket for the connection's resumption secret, after the client's Finished.
  int SendNewSessionTicket();
  // The end of the client's early data: the read side moves to the client handshake keys.
  int OnEndOfEarlyData(const uint8_t* body, int32_t length);

  int32_t role = 1;
  int32_t requireClientCertificate = 0;
  int32_t allowWeakParameters = 0;
  int32_t reuseSession = 1;
  int32_t readWholeChain = 1;
  int32_t allowRenegotiation = 1;
  int32_t resumed = 0;
  int32_t debugDump = 0;
  int32_t tls13 = 0;
  int32_t tlsState = 0;
  int32_t securityFlags = 0;
  // Revocation checks of the peer's chain: CRL 0x1 lenient / 0x2 strict, OCSP 0x4 / 0x8.
  int32_t revocationFlags = 0;
  static constexpr int32_t kRevocationCRL = 0x1, kRevocationCRLStrict = 0x2, kRevocationOCSP = 0x4,
                           kRevocationOCSPStrict = 0x8;
  TextString revocationText;
  int32_t enabledProtocols = 0xFFFF;
  int32_t preferredDHBits = 2048;
  int32_t handshakeState = 0;
  int32_t renegotiating = 0;
  ByteString pendingInput;
  TextString signatureAlgorithms12;
  TextString supportedGroups12;
  TextString signatureSchemes13;
  TextString supportedGroups13;
  TextString keyShareGroups13;
  TextString alpnProtocols;
  TextString serverName;
  TextString enabledCipherSuites;
  TextString negotiatedAlpn;
  ByteString pendingHandshake;
  TextString lastFailureText;
  int32_t secureRenegotiation = 0;
  // Whether the peer's hello confirmed renegotiation_info; renegotiation needs it.
  int32_t peerSecureRenegotiation = 0;
  ByteString clientVerifyData, serverVerifyData;
  TextString keyLogFile;
  int32_t useExtendedMasterSecret = 1;
  TLSSession session;
  // TLS 1.3: the secrets of this handshake; for a resumption the PSK's resumption secret and
  // ticket nonce (pskAccepted once the server took it), and whether early data is in use.
  TLS13Secrets secrets13;
  WipingString resumptionSecret;
  ByteString ticketNonce;
  int32_t pskAccepted = 0;
  int32_t earlyDataInUse = 0;
  ConnectionState current;
  ConnectionState pending;
  bool collectingFlight = false;
  ByteString outputBatch;
  ByteString transcript;
  int32_t extendedMasterSecret = 0;
  int32_t logPackets = 0;
  int32_t maskSensitiveData = 1;
  TLSTransport* owner = nullptr;
  ByteString unsentOutput;
  int32_t suppressAlerts = 0;
  // The largest fragment of a handshake record this engine writes: the plaintext limit, or
  // less for a peer that takes only smaller records.
  int32_t handshakeFragmentLimit = kMaxPlaintextLength;
  // Set by the handshake when a ChangeCipherSpec is the next thing allowed.
  int32_t changeCipherSpecDue = 0;
  TLSEnvironment* environment = nullptr;
  // The private keys of the own certificate (the certificate itself is DER in the states): the
  // suite and scheme choices and fixed ECDH read them.
  RSAKeyParts ownRSAKey;
  ECKeyParts ownECKey;
  // The own certificate with its key, as loaded: every handshake signature is made by it
  // (SignWithOwnCertificate), wherever the key is held.
  Certificate ownSigningCertificate;
  // A client certificate was received in this handshake.
  int32_t peerSentCertificate = 0;
  // The extensions of the last ClientHello: an answer may only carry these.
  TLSExtensionList offeredExtensions;
  // The suites of the last ClientHello, in their order.
  std::vector<uint16_t> offeredSuites;
  int32_t certificateRequested = 0;
  // Which optional server messages came in this handshake (bits of the handshake code).
  int32_t serverMessagesSeen = 0;
  TextString localSignatureScheme;
  TextString remoteSignatureScheme;
  // TLS 1.2 server: the SignatureAndHashAlgorithm of its ServerKeyExchange, chosen from the
  // client's signature_algorithms with the suite.
  uint16_t keyExchangeSignature = 0;
  // The text of the last completed handshake's negotiated parameters.
  TextString negotiatedText;
  NegotiatedParameters negotiated;
  // Trusted roots for the peer's chain (PEM text) and a server certificate accepted as it is
  // (PEM or DER).
  TextString serverCACerts;
  ByteString acceptedServerCert;
  // The own chain's further certificates (PEM text, SSLCACerts), CA sources loaded where
  // possible (";"-separated files or blobs, trusted for the peer's chain as well) and SHA-256
  // thumbprints of certificates the peer may not use in its chain.
  TextString caCerts, caFilePaths, excludedCACerts;
  // The own certificate (DER) whose key is ownRSAKey or ownECKey; empty without one.
  ByteString ownCertificate;
  // TLS 1.3 client: the HelloRetryRequest seen, its group, suite and cookie; the groups of
  // supported_groups and one key-exchange record per key share of the last ClientHello; the
  // suite of the ticket offered as PSK (0 when none); the CertificateRequest's context.
  int32_t helloRetryRequested = 0;
  int32_t helloRetryGroup = 0;
  uint32_t helloRetrySuite = 0;
  ByteString helloRetryCookie;
  std::vector<uint16_t> offeredGroups;
  std::vector<std::unique_ptr<KeyExchangeParams>> keyShares;
  uint32_t pskSuite = 0;
  ByteString certificateRequestContext;
  // The certificates sent after ownCertificate, each with its 3-byte length.
  ByteString ownIntermediates;
  // The TLS 1.2 schemes of the peer's CertificateRequest, in its order.
  std::vector<uint16_t> requestedSchemes;
  // The peer's certificates as PEM text, CRLF between them.
  TextString peerChainPem;
  // Server: the session cache, shared with the engines that copy this one's configuration;
  // the groups of the ClientHello the server accepts (client's order), the group chosen, and
  // the host name of the ClientHello's server_name.
  std::shared_ptr<SessionCache> sessionCache;
  // The lifetime of a session without a ticket, in seconds: the cache's, for both roles.
  uint32_t SessionLifetime() const {
    return sessionCache ? sessionCache->lifetime : SessionCache::kDefaultLifetime;
  }
  std::vector<uint16_t> acceptedGroups;
  int32_t selectedGroup = 0;
  TextString clientServerName;
  // Server: which of the client's messages came in this handshake (bits by type).
  int32_t clientMessagesSeen = 0;
  // Server, TLS 1.3: a HelloRetryRequest went out for the ClientHello that is awaited; the
  // whole last ClientHello message; the identity of its pre_shared_key taken (-1 none).
  int32_t helloRetrySent = 0;
  // Server, TLS 1.3: the early data a ticket of this server allows (0: no 0-RTT; data sent
  // early can be replayed by an attacker, so only idempotent requests belong there).
  uint32_t maxEarlyDataSize = 0;
  // The early-data limit of the ticket taken for this handshake.
  uint32_t ticketEarlyDataLimit = 0;
  uint32_t earlyDataReceived = 0;
  // Server, TLS 1.3: early data offered and not taken is passed over (RFC 8446 4.2.10): up to
  // this many bytes of records that the handshake keys cannot open, or after a
  // HelloRetryRequest of protected records before the second ClientHello. 0: nothing skipped.
  uint32_t earlyDataSkipLimit = 0;
  uint32_t earlyDataSkipped = 0;
  // Warning alerts received one after another, with nothing else between them.
  int32_t warningAlertsInARow = 0;
  static constexpr int32_t kMaxWarningAlertsInARow = 4;
  // TLS 1.3 could not be chosen for this ClientHello (no TLS 1.3 suite): no downgrade sentinel.
  int32_t tls13Unavailable = 0;
  ByteString clientHelloMessage;
  int32_t selectedIdentity = -1;

 private:
  TLSEnvironment& Environment() { return environment ? *environment : DefaultTLSEnvironment(); }
  RecordRules ReadRules() const;
  RecordRules WriteRules() const;
  uint16_t OutgoingVersion(uint16_t version) const;

  void TraceRecord(bool outgoing, const uint8_t* plain, int32_t plainLength, const uint8_t* wire,
                   int32_t wireLength);
  int ProcessOneHandshakeMessage(const uint8_t* message, int32_t length);
  // unexpected_message for a TLS 1.3 message that must end its record and does not.
  int RefuseUnalignedMessage();

  ByteString protectedCopy_;
};

}  // namespace tavrel
