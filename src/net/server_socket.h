// ServerSocket: a listening TCP server over SocketBase. It binds LocalHost and LocalPort,
// accepts up to MaxConnections clients and keeps each as a ServerConnection addressed by a
// 1-based ConnectionId. Accepted connections share the server's hidden window, so every
// notification reaches the server's OnWindowMessage (1128 for the listening socket, 1125 for
// connections), which finds the connection through the ConnectionTable. The event operations
// do nothing here; a server with a purpose derives and replaces them.
#pragma once

#include <cstdint>

#include "net/portable/connection_slots.h"
#include "net/portable/connection_table.h"
#include "net/portable/host_list.h"
#include "net/server_connection.h"
#include "net/server_connection_owner.h"
#include "net/socket_base.h"
#include "pki/certificate/certificate.h"
#include "tls/tls_engine.h"

namespace tavrel {

constexpr uint32_t kMsgListenerNotify = 1128;
constexpr int kResultInvalidConnectionId = 126;
constexpr int kResultAlreadyListening = 104;
constexpr int kResultLocalPortListening = 106;
constexpr int kResultLocalHostListening = 107;
constexpr int kResultMaxConnections = 108;
constexpr int kResultCertificateRequired = 282;
constexpr int kResultComponentBusy = 703;
constexpr const char kTextInvalidConnectionId[] = "Invalid ConnectionId";

// TLS start modes of the server.
constexpr uint8_t kTLSStartAtAccept = 0;
constexpr uint8_t kTLSStartAtAcceptToo = 1;
constexpr uint8_t kTLSStartLater = 2;
constexpr uint8_t kTLSNone = 3;

class IOCPEngine;

// Statuses of the platform security layer that the decryption step tells apart.
constexpr int kSecEIncompleteMessage = static_cast<int>(0x80090318u);
constexpr int kSecEInvalidHandle = static_cast<int>(0x80090301u);
constexpr int kSecIContextExpired = 0x00090317;
constexpr int kSecIRenegotiate = 0x00090321;

class ServerSocket : public SocketBase, public ServerConnectionOwner {
 public:
  ServerSocket();
  ~ServerSocket() override;

  // ---- replaced SocketBase operations
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int SetLocalHost(const char* text) override;
  int Config(ConfigSetting& setting, const char** answer) override;
  bool GetMaskSensitiveData() const override { return MaskSensitiveData != 0; }
  // The key of SSLCert's current certificate; null without one.
  virtual void* GetSSLCertKey();
  // SSLCert from a store (StoreType, store bytes or file name, password, subject); with its
  // private key the certificate is also what the own engine presents. 0 or the load's error.
  int SetSSLCert(int32_t storeType, const void* store, int32_t length, const char* password,
                 const char* subject);
  // TLS runs on the own engine: chosen by UseInternalSecurityAPI or needed for TLS 1.3.
  bool UsesOwnEngine() const { return UseInternalSecurityAPI != 0 || NeedsInternalTLS != 0; }

  // ---- the server's own overridable operations
  virtual int OnConnectionRemoved(int32_t id);
  virtual ServerConnection* CreateConnection();
  virtual int SetListening(bool on);
  virtual int OnConnectionAccepted(int32_t id, int code, const char* description);
  virtual int FireConnectionRequestThunk(const char* address, int32_t port, int* accept);
  int OnConnectionData(int32_t id, const char* data, uint32_t length, int endOfLine) override;
  int ProcessConnectionData(int32_t id, const char* data, uint32_t length, bool flush) override;
  int OnConnectionClosed(int32_t id, int code, const char* description) override;
  int OnConnectionWritable(int32_t id) override;
  int FireConnectedThunk(int32_t id, int code, const char* description) override;
  virtual int DeliverConnectionData(int32_t id, const char* data, uint32_t length, int endOfLine);
  virtual int FireDisconnectedThunk(int32_t id, int code, const char* description);
  int CheckReadyToSend(int32_t id) override;
  int RemoveConnection(int32_t id) override;

  // ---- events: nothing happens in the server itself
  virtual int FireConnected(int32_t id, int code, const char* description);
  virtual int FireConnectionRequest(const char* address, int32_t port, int* accept);
  virtual int FireDataIn(int32_t id, const char* data, uint32_t length, int endOfLine);
  virtual int FireDisconnected(int32_t id, int code, const char* description);
  int FireError(int32_t id, int code, const char* description) override;
  virtual int FireServerError(int code, const char* description);
  virtual int FireReadyToSend(int32_t id);
  int FireSSLClientAuthentication(int32_t id, const void* certificate, int32_t length,
                                  const char* subject, const char* issuer, const char* status,
                                  int* accept) override;
  int FireSSLStatus(int32_t id, const char* message) override;
  // The certificate hook: the event starts from SSLCert's values and may change them; a
  // changed certificate is loaded for this connection alone.
  int RequestServerCertificate(int32_t id, const char* offeredSuites, const char* offeredAlgorithms,
                               int& storeType, ByteString& store, ByteString& password,
                               ByteString& subject) override;
  virtual int FireSSLConnectionRequest(int32_t id, const char* offeredSuites,
                                       const char* offeredAlgorithms, int& storeType,
                                       ByteString& store, ByteString& password,
                                       ByteString& subject);
  // The TLS close (a close_notify alert, or an alert of the level and description) on the
  // platform path of a connection; the platform security layer provides it.
  virtual int SendCloseNotify(int32_t id, int level = 1, int description = 0);
  // The platform TLS path of a connection: the provider check, the handshake over the
  // received bytes, and one decryption (the plain bytes and the bytes of the next record) or
  // encryption of a record; each answers the platform status.
  virtual int CheckTLSProvider(ServerConnection* connection);
  virtual int RunPlatformHandshake(ServerConnection* connection);
  virtual int PlatformDecrypt(ServerConnection* connection, TextString* plain, TextString* extra);
  virtual int PlatformEncrypt(ServerConnection* connection, const char* data, uint32_t n,
                              TextString* record);
  int CopyTLSSettings(ServerConnection* connection);
  // One decryption step of the platform path: 1 when there is another record to decrypt.
  int DecryptPlatformData(int32_t id);

  // ---- listening
  int Reset();
  int Listen(bool on);
  bool IsListening() const { return Socket != plat::kInvalidSocket; }
  int SetLocalPort(int32_t port);
  int32_t GetLocalPort();
  int SetMaxConnections(int32_t n);
  int SetCertStoreType(int32_t type);
  int Shutdown();
  // Starts the completion-port engine when one is attached: -1 without one, else the start's
  // result; a failed start releases the engine, and the server goes on with window messages.
  int StartIOCP();
  // Creates (on) or releases (off) the completion-port engine of the UseIOCP setting.
  int SetUseIOCP(bool on);
  tavrel::IOCPEngine* Engine() const { return static_cast<tavrel::IOCPEngine*>(IOCPEngine); }

  // ---- per-connection operations
  ServerConnection* GetConnection(int32_t id) const { return Connections.Get(id); }
  int CheckConnectionId(int32_t id);
  bool IsConnected(int32_t id);
  bool IsConnectionReady(int32_t id);
  int SetConnectionConnected(int32_t id, bool on);
  int Disconnect(int32_t id);
  int GetEOL(int32_t id, const char** bytes, uint32_t* length);
  int SetEOL(int32_t id, const void* bytes, uint32_t length);
  uint32_t GetConnectionTimeout(int32_t id);
  bool IsRemoteHostDenied(const char* address) const {
    return IsHostDenied(DeniedClients, address);
  }
  bool IsRemoteHostAllowed(const char* address) const {
    return IsHostAllowed(AllowedClients, address);
  }
  int SetAllowedClients(const char* text);
  int SetDeniedClients(const char* text);
  int32_t ConnectionCount() const { return Connections.Count(); }
  // Deletes every connection object and frees the array.
  void ClearConnections() { Connections.Clear(); }

  // ---- sending
  int Send(int32_t id, const void* data, uint32_t n);
  int SendQueued(int32_t id, const void* data, uint32_t n);
  int SendPlain(int32_t id, const void* data, uint32_t n);
  int SendOnce(int32_t id, const void* data, uint32_t n);
  int SendAll(int32_t id, const void* data, uint32_t n);
  int SendTLS(int32_t id, const void* data, uint32_t n);
  int SendTLSWait(int32_t id, const void* data, uint32_t n, bool keepReady, bool queue);
  int SendData(int32_t id, const void* data, uint32_t n);
  int FlushConnection(ServerConnection* connection, const void* data, uint32_t n);
  // Opens a file to be sent on the connection by the upkeep's file pump; 0 or the file error.
  int SendFile(int32_t id, const char* fileName);

  // ---- removal and upkeep
  void SweepDeferredRemovals();
  int CompleteDisconnect(int32_t id);
  int ShutdownTLS(int32_t id);
  // The platform path (server_socket_schannel.cpp): one AcceptSecurityContext step of a
  // connection; the bytes still buffered.
  int SChannelServerHandshake(ServerConnection* connection);
  void DeletePlatformContext(ServerConnection* connection);
  int PollConnections();
  int PumpConnections();
  int SendFileChunk(ServerConnection* connection);
  int PumpFileSend(ServerConnection* connection);
  int PumpFileSends();
  // The end of a file send, or its failure, reported on the connection (event Error with the
  // code and text for a failure; nothing for "OK.").
  virtual int OnFileSendDone(int32_t id, int code, const char* text);

  // Resolves a host name of AllowedClients or DeniedClients into address texts; tests replace it.
  static HostNameResolver NameResolver;
  // The default of NameResolver: the name's IPv4 addresses and its first IPv6 address, looked
  // up by a resolver object before it returns; 0 when the name resolved.
  static int ResolveListedHost(void* context, const char* name, StringList* out);

  // ---- settings
  int32_t LocalPort = 0;
  int32_t ListenBacklog = 2147483647;
  int32_t MaxLineLength = 2048;
  ConnectionSlots<ServerConnection> Connections;
  ConnectionTable SocketTable;
  uint8_t KeepAlive = 0;
  uint8_t ListeningRequested = 0;
  uint8_t Linger = 1;
  uint8_t BindExclusively = 1;
  uint32_t KeepAliveInterval = 0, KeepAliveTime = 0, KeepAliveProbes = 0;
  uint32_t MaxReadTime = 50;
  TextString DefaultTerminator;
  uint32_t ConnectionTimeout = 0;
  uint32_t DefaultIdleTimeout = 0;
  TextString TLS12SupportedGroups, TLS13SupportedGroups, TLS13KeyShareGroups;
  TextString TLS13SignatureAlgorithms, TLS12SignatureAlgorithms;
  TextString CACerts, CACertFilePaths, SSLServerCACerts;
  uint32_t LogSSLPackets = 0;
  TextString SSLKeyLogFile;
  uint32_t ProviderChoice = 0;
  uint32_t PreferredDHGroupBits = 1024;
  uint32_t TLSOptions[5] = {0, 0, 1, 0, 0};  // the third: SSLUseExtendedMasterSecret, the fifth:
                                             // MaxEarlyDataSize
  uint8_t RequestClientCertificate = 0;      // SSLAuthenticateClients
  uint8_t TLSStartMode = kTLSNone;
  uint8_t TLSAtAccept = 0;
  uint8_t TcpNoDelay = 0;
  int64_t MaxTransferRate = 0;
  HostList AllowedClients, DeniedClients;
  uint8_t MaskSensitiveData = 0;
  uint8_t FilePumpRunning = 0;
  TextString ConnectionListText;
  int32_t DeferredRemovals = 0;
  int32_t CertStoreType = 0;
  uint32_t NextConnectionUID = 0;
  // The server certificate, and the engine that holds it loaded with the session cache that
  // every accepted connection's engine shares.
  Certificate SSLCert;
  TLSEngine ListeningEngine;

 protected:
  int Accept();
  int CloseListener();
  // SSLCert empty, and the listening engine without a certificate.
  void ClearSSLCert();
  // Accepts the waiting client and closes it at once, so that it is not left waiting.
  void RefusePending();
  // The waiting client's socket: from the engine's accept, else accept; invalid with the
  // Winsock error set when none.
  plat::SocketHandle AcceptSocket();
  bool IsStaleClose(plat::SocketHandle socket);
  void PostFdRead(plat::SocketHandle socket);
  void RemoveRefused(int32_t id);
  int InitConnection(ServerConnection* connection);
  void CopyOptions(ServerConnection* connection);
  int ConnectionError(ServerConnection* connection, int result);
  void ReleaseEngine();
};

}  // namespace tavrel
