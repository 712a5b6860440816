// The SChannel credentials handle of a socket: acquired for a direction with the socket's
// protocol mask, cipher list and strength, kept while equal values ask again (ReuseSSLSession).
#include "core/text/format_string.h"
#include "net/portable/schannel_text.h"
#include "net/socket_base.h"

namespace tavrel {

namespace {
constexpr int kResultSecurityLibrary = 270;
constexpr int kResultCredentials = 273;
constexpr char kSecurityLibraryText[] = "The security library could not be loaded";
}  // namespace

// Collects the values that determine the credentials and compares them with those of the last
// successful call. On a match the held handle stays and reused becomes true; otherwise the old
// handle is freed and a new one acquired. Returns 0, 270 without the security library, 273 when it
// refuses, or 200 when the values cannot be kept.
int SocketBase::SChannelAcquireCredentials(uint32_t direction, const void* certificateContext,
                                           bool& reused) {
  reused = false;
  SChannelCredentialValues values;
  values.firstText = SSLEnabledCipherSuites.CStr();
  values.values[0] = direction;
  values.values[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(certificateContext));
  values.values[2] = SSLEnabledProtocols;
  values.values[3] = SSLCipherStrength;
  values.secondText = SSLProvider.CStr();
  values.flag = UseDefaultCredentials;
  // The handle is part of the comparison too, so kept values count only for the handle they were
  // stored with.
  values.lastValues[0] = static_cast<uint32_t>(SChannelCredentials.lower);
  values.lastValues[1] = static_cast<uint32_t>(SChannelCredentials.upper);
  if (ReuseSSLSession && SChannelCredentials.IsHeld() &&
      SChannelCredentialValuesKept.Matches(values)) {
    reused = SChannelCredentialsReused = true;
    return 0;
  }
  SChannelCredentialsReused = false;
  // The new handle is written into the same member, so the old one has to be released first or it
  // would be lost.
  FreeSChannelCredentials();
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = plat::SSPI(storage);
  if (!sspi || !sspi->AcquireCredentialsHandleA)
    return SetLastErrorText(kSecurityLibraryText), kResultSecurityLibrary;
  SChannelCredentialInput input;
  input.certificateContext = certificateContext;
  input.protocols = SSLEnabledProtocols;
  input.minimumStrength = SSLCipherStrength;
  input.cipherList = SSLEnabledCipherSuites.CStr();
  input.useDefaultCredentials = UseDefaultCredentials != 0;
  input.outbound = (direction & plat::kSecCredentialsOutbound) != 0;
  SChannelCredentialRecords records;
  BuildSChannelCredentials(input, records);
  int64_t expiry = 0;
  const int32_t status = sspi->AcquireCredentialsHandleA(nullptr, SSLProvider.CStr(), direction,
                                                         nullptr, records.Record(), nullptr,
                                                         nullptr, &SChannelCredentials, &expiry);
  if (status < 0) {
    // Reset so that a later free does not hand the library a handle from a failed call.
    SChannelCredentials = plat::SecHandle();
    TextString text;
    FormatString(text, "Could not acquire security credentials: error 0x%x.",
                 static_cast<uint32_t>(status));
    return SetLastErrorText(text.CStr()), kResultCredentials;
  }
  // Up to here the values hold the handle from before the call. Without this update the next
  // comparison would look for a handle that is gone, and the credentials would not be reused.
  values.lastValues[0] = static_cast<uint32_t>(SChannelCredentials.lower);
  values.lastValues[1] = static_cast<uint32_t>(SChannelCredentials.upper);
  if (SChannelCredentialValuesKept.Fill(values)) {
    FreeSChannelCredentials();
    return SetLastErrorText(kTextOutOfMemory), 200;
  }
  return 0;
}

// The member is cleared even when the library table cannot be had, so a second call finds nothing
// held and returns at once.
void SocketBase::FreeSChannelCredentials() {
  if (!SChannelCredentials.IsHeld()) return;
  plat::SSPICalls storage;
  const plat::SSPICalls* sspi = plat::SSPI(storage);
  if (sspi && sspi->FreeCredentialsHandle) sspi->FreeCredentialsHandle(&SChannelCredentials);
  SChannelCredentials = plat::SecHandle();
}

}  // namespace tavrel
