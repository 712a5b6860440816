// What a Kerberos client holds besides its sockets: the user's identity and secret, the offered
// encryption types, the ticket and session key of the running exchange, and the keytab,
// credential cache and krb5 configuration it reads. The client object of the Windows build
// derives from it and supplies the error text, code page and log sink.
#pragma once

#include <cstdint>

#include "auth/kerberos/credentials_cache.h"
#include "auth/kerberos/keytab.h"
#include "auth/kerberos/krb5_config.h"
#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// An AP-REQ's ticket as the acceptor opened it.
struct KerberosTicketRecord {
  TextString Realm;
  StringList ServiceName;
  int32_t EncryptionType = -1;
  int32_t KeyVersion = -1;
  ByteString Flags;
  int32_t KeyType = -1;
  WipingString Key;
  TextString ClientRealm;
  StringList ClientName;
  TextString AuthTime, StartTime, EndTime;
  ByteString AuthorizationData;
};

// Its authenticator.
struct KerberosAuthenticatorRecord {
  TextString ClientRealm;
  StringList ClientName;
  ByteString Checksum;
  int32_t MicroSeconds = 0;
  TextString Time;
  int32_t SubkeyType = -1;
  WipingString Subkey;
  uint32_t SequenceNumber = 0;
  ByteString AuthorizationData;
};

// The state of one token made or checked in blocks: the type, usage and key of the token, its
// header and the input collected so far.
struct KerberosMICKey {
  virtual ~KerberosMICKey() = default;
  virtual void Set(int32_t type, int32_t usage, const ByteString& key) {
    Valid = 1;
    Type = type;
    Usage = usage;
    BaseKey.AssignString(key);
    Header.Clear();
    Pending.Clear();
  }
  void Invalidate() {
    Valid = 0;
    BaseKey.Clear();
    Pending.Clear();
  }
  int32_t Valid = 0;
  int32_t Type = 0;
  int32_t Usage = -1;
  WipingString BaseKey;
  ByteString Header;
  WipingString Pending;
};

struct KerberosWrapKey : KerberosMICKey {
  void Set(int32_t type, int32_t usage, const ByteString& key) override {
    KerberosMICKey::Set(type, usage, key);
    Stage = 0;
  }
  int32_t Stage = 0;  // 1 once the header was read
};

class KerberosSession {
 public:
  KerberosSession();
  virtual ~KerberosSession() = default;
  KerberosSession(const KerberosSession&) = delete;
  KerberosSession& operator=(const KerberosSession&) = delete;

  // "user@REALM", "REALM/user" or "user" (the realm then empty).
  int SetUserPrincipal(const char* text);
  // "*" or names joined by ","; an unknown piece gives 954 "Invalid encryption type: <piece>".
  int SetEncryptionTypes(const char* text);
  // The names of EncryptionTypes joined by ",".
  int GetEncryptionTypes(TextString& out) const;

  // Resets the keytab, stores the name and reads the file when the name is not empty.
  int LoadKeytab(const char* fileName);
  // Takes the user, realm, ticket, session key and encryption type of a cached credential.
  int LoadCredentialsCacheFile(const char* fileName);
  // A file name, or "DIR:" and a directory of caches.
  int LoadCredentialsCache(const char* name);

  // The failure text of the last operation and the code page of file names; the client
  // object answers with its own.
  virtual void SetErrorText(const char* text) { ErrorText.AssignCStr(text); }
  virtual uint32_t FileCodePage() const { return 0; }
  // Nothing above LogLevel; else LogSink. A client that hands its lines to another log replaces
  // it.
  virtual int Log(int32_t level, const char* text, const char* tag);
  virtual int LogSink(int32_t /*level*/, const char* /*text*/, const char* /*tag*/) { return 0; }
  // The code page of the password (the rc4-hmac input is its UTF-16LE form).
  virtual uint32_t TextCodePage() const { return 65001; }
  // A KDC message sent (direction 0) or received (1): the trace of the client object.
  virtual int TracePacket(int32_t /*direction*/, const char* /*line*/) { return 0; }
  int LogPacket(int32_t direction, const char* description, const ByteString& packet);

  // ---- the run (kerberos_authenticate.cpp): the transport is the client object's
  // 0 or the first code; up to 1 + MaxAuthRetryCount runs of Authenticate.
  int AuthenticateWithRetries();
  // One run: AS exchange (or the credential cache), TGS exchange, GSSToken. 0 or a code.
  int Authenticate();
  // Realm and KDC from the krb5 configuration when one is set.
  int ApplyRealmKDC();
  // A KDC message of the running exchange (dropped outside states 1 and 3).
  int ReceiveKDCReply(const ByteString& bytes);
  virtual int AuthenticateWithPlatform();
  // The KDC's address; the setter resolves it.
  virtual const char* KDCHost() const { return ""; }
  virtual int32_t KDCPort() const { return 88; }
  virtual int SetKDCAddress(const char* /*host*/, int32_t /*port*/) { return 0; }
  // Binds or closes the transport of a run.
  virtual int SetKDCActive(bool /*active*/) { return 0; }
  virtual int SendToKDC(const ByteString& /*bytes*/) { return 0; }
  // Starts the deadline of the run, and one pass of socket events: 0 when the wait must stop
  // (deadline or interruption, with the error text set), else 1.
  virtual int ArmKDCTimeout() { return 0; }
  virtual int WaitForKDC() { return 0; }
  virtual void ClearKDCInterrupt() {}

  // ---- the messages (kerberos_request.cpp, kerberos_reply.cpp)
  // messageType 10 (AS-REQ) or 12 (TGS-REQ); firstRequest: the first AS-REQ of a run.
  int BuildKDCRequest(int32_t messageType, ByteString& out, bool firstRequest);
  int BuildKDCRequestBody(ByteString& out, int32_t messageType);
  int BuildPADataList(ByteString& out, const ByteString& requestBody, int32_t messageType);
  int BuildPAData(int32_t type, const ByteString& requestBody, ByteString& out);
  int BuildEncTimestamp(ByteString& out);
  // insideTGSRequest: the AP-REQ of PA-TGS-REQ (1) or of the service (0).
  int BuildAPRequest(ByteString& out, const ByteString& requestBody, bool insideTGSRequest);
  int BuildAuthenticator(ByteString& out, const ByteString& requestBody, bool insideTGSRequest);
  // 0, 1 ("Error response": not an answer for this state) or a code.
  int ParseKDCReply(const ByteString& reply);
  // 0 when pre-authentication is asked for (State 5), else a code (952 with the composed text).
  int ParseKRBError(const ByteString& error);
  int ProcessPAData(const ByteString& paData, ByteString& parameters, bool wrapped);
  int DecryptEncPart(const ByteString& encryptedData, const ByteString& salt,
                     const ByteString& parameters, int32_t usage, ByteString& plaintext);
  int ParseEncKDCRepPart(const ByteString& plaintext);
  int ParseAPReply(const ByteString& token);
  // ---- the acceptor and the per-message tokens (kerberos_acceptor.cpp, kerberos_gss_tokens.cpp)
  // An AP-REQ token opened with the keytab; with mutual authentication asked, output is the
  // AP-REP (framed as a GSS token when framed is set), else empty.
  int AcceptAPRequest(const ByteString& token, bool framed, ByteString& output);
  int DecryptTicket(const ByteString& ticket, KerberosTicketRecord& out);
  int DecryptAuthenticator(const ByteString& encrypted, const KerberosTicketRecord& ticket,
                           KerberosAuthenticatorRecord& out);
  int GSSGetMIC(const ByteString& data, ByteString& token);
  // 0 when the token is the MIC of data, else 953 with the reason.
  int GSSVerifyMIC(const ByteString& token, const ByteString& data);
  int GSSWrap(const ByteString& data, ByteString& token);
  int GSSUnwrap(const ByteString& token, ByteString& data);

  // The same tokens in blocks (AES types only, else 702 "Not supported"): the outputs of the calls
  // of one token, the last with final set, joined are the one-piece output.
  int GSSGetMICBlock(const ByteString& block, bool final, ByteString& out);
  int GSSVerifyMICBlock(const ByteString& token, const ByteString& block, bool final);
  int GSSWrapBlock(const ByteString& block, bool final, ByteString& out);
  int GSSUnwrapBlock(const ByteString& block, bool final, ByteString& out);
  // The TestGSS* settings: items of value split at "\r\n" (hex, decimal, "True"); the answer
  // text. 1 when name is no such setting.
  int RunGSSTestSetting(const char* name, const char* value, TextString& answer);

  // The password input of string-to-key for type.
  int PasswordInput(int32_t type, WipingString& out) const;
  // The long-term key of the client for type: the selected keytab entry's, else the password's.
  int LongTermKey(int32_t type, const ByteString& parameters, WipingString& key);

  WipingString Password;
  TextString UserName;
  ByteString EncryptionTypes;  // one byte per type, in order of preference
  int32_t CurrentEncryptionType = -1;
  TextString Realm;
  ByteString Ticket;
  WipingString SessionKey;
  TextString Salt;
  TextString CredentialsCacheFile;
  Keytab KeytabFile;
  Krb5Config Config;
  int32_t LogLevel = 1;
  TextString ErrorText;

  TextString SPN;
  int32_t UsePlatformKerberosAPI = 0;
  int32_t UseTCP = 0;
  int32_t MaxAuthRetryCount = 0;
  int32_t PendingResult = 0;
  TextString PendingResultText;
  ByteString ReplyBuffer;
  ByteString GSSToken;
  TextString EncodedToken;
  int32_t KDCOptions = 0;
  int32_t IncludePAC = 0;
  int32_t LogKerberosPackets = 0;
  int32_t State = 0;
  uint32_t RequestNonce = 0;
  // KRB-ERROR 25 answers of the run: a KDC that keeps asking ends the run at the third.
  int32_t PreauthRequiredCount = 0;
  // The GSS numbers: the acceptor subkey's type, the two sequence numbers, the subkey and the
  // checksum text of the service authenticator (hex; nothing sets it).
  int32_t GSSSubkeyType = 0;
  int32_t GSSSequenceNumber = 0;
  int32_t GSSAcceptorSequenceNumber = 0;
  WipingString GSSKey;
  int32_t IsInitiator = 1;
  TextString GSSChecksum;
  // The key an accepted AP-REQ established, and whether the acceptor holds clients to the
  // five-minute window (and so to the replay check within it).
  WipingString ContextKey;
  int32_t CheckClockSkew = 1;
  KerberosMICKey MICProducer, MICChecker;
  KerberosWrapKey WrapProducer, WrapOpener;
  // Authenticators accepted within the window: "ms\tclient\tcusec\tdigest" items.
  StringList AcceptedAuthenticators;
};

}  // namespace tavrel
