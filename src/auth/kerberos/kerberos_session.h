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

namespace tavrel {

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
  // Nothing above LogLevel; else LogSink.
  int Log(int32_t level, const char* text, const char* tag);
  virtual int LogSink(int32_t /*level*/, const char* /*text*/, const char* /*tag*/) { return 0; }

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
};

}  // namespace tavrel
