#include "auth/sspi/auth_context.h"

#include "platform/platform_version.h"

namespace tavrel {

const char kAuthNotAvailableText[] = "This functionality is not currently available.";

AuthContext::AuthContext() : ExtendedProtection(plat::PlatformExtendedProtection()) {}

int AuthContext::SetCredentials(const char* package, const char* user, const char* password) {
  return UseSystemSSPI ? SSPI.SetCredentials(package, user, password)
                       : NTLM.SetCredentials(package, user, password);
}

int AuthContext::GenerateToken(ByteString& out, const char* package, const char* target,
                               const uint8_t* input, int32_t inputLength,
                               const plat::SecHandle* tlsContext) {
  if (UseSystemSSPI) {
    return SSPI.GenerateToken(out, package, target, input, inputLength, tlsContext,
                              ExtendedProtection);
  }
  return NTLM.GenerateToken(out, package, target, input, inputLength);
}

const char* AuthContext::GetErrorText() const {
  return UseSystemSSPI ? SSPI.ErrorText().CStr() : NTLM.ErrorText().CStr();
}

const char* AuthContext::GetLogText() const {
  return UseSystemSSPI ? SSPI.LogText().CStr() : NTLM.LogText().CStr();
}

int AuthContext::Wrap(const uint8_t* data, int32_t length, bool noEncryption, uint32_t sequence,
                      ByteString& out) {
  if (!UseSystemSSPI) return NTLM.FailUnavailable(kResultAuthNotAvailable, kAuthNotAvailableText);
  return SSPI.Wrap(data, length, noEncryption, sequence, out);
}

int AuthContext::Unwrap(const uint8_t* data, int32_t length, uint32_t sequence, ByteString& out,
                        bool& noEncryption) {
  noEncryption = false;
  if (!UseSystemSSPI) return NTLM.FailUnavailable(kResultAuthNotAvailable, kAuthNotAvailableText);
  return SSPI.Unwrap(data, length, sequence, out, noEncryption);
}

void AuthContext::ClearServerSide() {
  SSPI.ClearServerSide();
  NTLM.ClearServerSide();
}

void AuthContext::SetMaskSensitiveData(bool on) {
  SSPI.SetMaskSensitiveData(on);
  NTLM.SetMaskSensitiveData(on);
}

}  // namespace tavrel
