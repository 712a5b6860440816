// SSPIContext: the tokens of the Windows security packages ("NTLM", "Negotiate", "Kerberos")
// through SSPI, for the client side: credentials for the package, the first token and the tokens
// that answer the server's, TLS channel bindings, and the wrap and unwrap of SASL GSSAPI. Without
// the SSPI table every operation answers 270.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "platform/sspi_calls.h"

namespace tavrel {

constexpr int kResultNoSecurityLibrary = 270;
constexpr int kResultAcquireCredentialsFailed = 880;
constexpr int kResultConsumeTokenFailed = 881;
constexpr int kResultInitContextFailed = 882;
constexpr int kResultTokenTooLong = 883;
constexpr int kResultEncryptFailed = 884;
constexpr int kResultDecryptFailed = 885;
constexpr int32_t kSSPITokenBufferSize = 4096;

extern const char kNoSecurityLibraryText[];  // "The security library could not be loaded"

class SSPIContext {
 public:
  SSPIContext();
  virtual ~SSPIContext();
  SSPIContext(const SSPIContext&) = delete;
  SSPIContext& operator=(const SSPIContext&) = delete;

  // Stores the texts (a user "domain\name" split at the first backslash), ends the held context
  // and credentials and acquires new credentials for the package.
  int SetCredentials(const char* package, const char* user, const char* password);
  // The trace, then the first token (empty input) or the token answering the server's.
  int GenerateToken(ByteString& out, const char* package, const char* target, const uint8_t* input,
                    int32_t inputLength, const plat::SecHandle* tlsContext,
                    int32_t extendedProtection);

  int AcquireCredentials();
  int InitFirstToken(const char* target, ByteString& out);
  int ConsumeToken(const char* target, const uint8_t* input, int32_t inputLength,
                   const plat::SecHandle* tlsContext, int32_t extendedProtection, ByteString& out);
  // EncryptMessage; the token, data and padding buffers joined.
  int Wrap(const uint8_t* data, int32_t length, bool noEncryption, uint32_t sequence,
           ByteString& out);
  // DecryptMessage over the stream; noEncryption reports a message wrapped without encryption.
  int Unwrap(const uint8_t* data, int32_t length, uint32_t sequence, ByteString& out,
             bool& noEncryption);

  void ReleaseContext();
  void ReleaseCredentials();

  const ShortString& ErrorText() const { return errorText_; }
  const TextString& LogText() const { return logText_; }
  const ShortString& Package() const { return package_; }
  const ShortString& User() const { return user_; }
  const ShortString& Domain() const { return domain_; }
  const plat::SecHandle& Credentials() const { return credentials_; }
  const plat::SecHandle& Context() const { return context_; }
  void ClearServerSide() { serverSide_ = 0; }
  // While on (the default), the trace leaves out the bytes of the tokens this side produced.
  void SetMaskSensitiveData(bool on) { maskSensitive_ = on; }

 private:
  int Fail(int code, const char* text);
  // text, the status as "0x%x", "): " and the system's message for it.
  int FailWithStatus(int code, const char* text, int32_t status);
  int TakeOutput(int32_t status, const plat::SecBuffer& buffer, ByteString& out);
  void WipeIdentity();

  uint8_t tokenBuffer_[kSSPITokenBufferSize] = {};
  ShortString errorText_;
  ShortString package_;
  ShortString user_;
  ShortString domain_;
  WipingString password_;
  TextString logText_;
  plat::SecAuthIdentity identity_;
  // The UTF-16 forms of the identity, held with the credentials and wiped with them.
  WipingString identityUser_;
  WipingString identityDomain_;
  WipingString identityPassword_;
  plat::SecHandle credentials_;
  plat::SecHandle context_;
  uint8_t serverSide_ = 0;
  bool maskSensitive_ = true;
};

}  // namespace tavrel
