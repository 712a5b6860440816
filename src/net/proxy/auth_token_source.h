// AuthTokenSource: where a connection gets its NTLM and Negotiate tokens. SetCredentials starts
// a handshake for a package ("NTLM" or "Negotiate"); GetAuthToken makes the next token for the
// target, answering the server's token (empty for the first). Tokens are the base64 texts that
// go into headers. Until a security package is attached, UnavailableAuthTokens refuses both.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Code and text of a handshake that no token source serves.
constexpr int kResultNoAuthPackage = 151;
extern const char kNoAuthPackageText[];

class AuthTokenSource {
 public:
  // A user of the form domain\user is split at the backslash by the source.
  virtual int SetCredentials(const char* package, const char* user, const char* password) = 0;
  virtual int GetAuthToken(ByteString& out, const char* package, const char* target,
                           const char* serverToken) = 0;
  // What the last step did, for the log (never a secret).
  virtual const char* LogText() const = 0;
  // The text of the last failure.
  virtual const char* ErrorText() const = 0;
  // Whether the last token made is an NTLM token (a Negotiate handshake that fell back).
  virtual bool TokenIsNTLM() const { return false; }

 protected:
  // Sources are owned by their concrete type, never deleted through this interface.
  ~AuthTokenSource() = default;
};

class UnavailableAuthTokens : public AuthTokenSource {
 public:
  int SetCredentials(const char*, const char*, const char*) override {
    return kResultNoAuthPackage;
  }
  int GetAuthToken(ByteString&, const char*, const char*, const char*) override {
    return kResultNoAuthPackage;
  }
  const char* LogText() const override { return ""; }
  const char* ErrorText() const override { return kNoAuthPackageText; }
};

// The shared instance used while a connection has no source of its own.
AuthTokenSource& NoAuthTokens();

}  // namespace tavrel

namespace tavrel {

// The internal Kerberos client as Negotiate uses it (the Kerberos module implements it).
class KerberosEngine {
 public:
  virtual int SetPassword(const char* password) = 0;
  virtual int SetServicePrincipalName(const char* spn) = 0;
  // user@REALM or REALM/user.
  virtual int SetUserPrincipal(const char* user) = 0;
  virtual int SetKDCHost(const char* host) = 0;
  // The keytab whose key stands for the password; an empty name drops it.
  virtual int SetKeytabFile(const char* /*fileName*/) { return 0; }
  // The KDC over TCP in place of UDP.
  virtual int SetUseTCP(bool /*on*/) { return 0; }
  // Whether the first AS-REQ asks for the PAC (and so carries PA-DATA).
  virtual int SetIncludePAC(bool /*on*/) { return 0; }
  virtual int AuthenticateWithRetries(int32_t maxRetries) = 0;
  virtual int GetAuthToken(ByteString& out) = 0;
  virtual const char* ErrorText() const = 0;
  virtual bool TokenIsNTLM() const { return false; }

 protected:
  ~KerberosEngine() = default;
};

extern const char kNoKerberosText[];

}  // namespace tavrel
