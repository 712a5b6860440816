// AuthContext: the authentication context every socket object carries. Its two parts make the
// NTLM, Negotiate and Kerberos tokens: the SSPI context (the system's packages, the default) and
// the own NTLM client, chosen by UseSystemSSPI.
#pragma once

#include <cstdint>

#include "auth/ntlm/ntlm_client.h"
#include "auth/sspi/sspi_context.h"
#include "core/text/byte_string.h"
#include "platform/sspi_calls.h"

namespace tavrel {

constexpr int kResultAuthNotAvailable = 306;
extern const char kAuthNotAvailableText[];  // "This functionality is not currently available."

class AuthContext {
 public:
  AuthContext();

  int SetCredentials(const char* package, const char* user, const char* password);
  // The next token of the exchange (input empty: the first); the TLS context serves the SSPI
  // path's channel bindings.
  int GenerateToken(ByteString& out, const char* package, const char* target, const uint8_t* input,
                    int32_t inputLength, const plat::SecHandle* tlsContext);
  const char* GetErrorText() const;
  const char* GetLogText() const;
  // Both need the SSPI path: 306 otherwise.
  int Wrap(const uint8_t* data, int32_t length, bool noEncryption, uint32_t sequence,
           ByteString& out);
  int Unwrap(const uint8_t* data, int32_t length, uint32_t sequence, ByteString& out,
             bool& noEncryption);
  void ClearServerSide();
  void SetMaskSensitiveData(bool on);

  SSPIContext SSPI;
  NTLMClient NTLM;
  int32_t UseSystemSSPI = 1;
  int32_t ExtendedProtection = 0;
};

}  // namespace tavrel
