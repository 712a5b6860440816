#include "auth/sspi/sspi_context.h"

#include <cstring>

#include "auth/ntlm/ntlm_client.h"
#include "auth/ntlm/ntlm_token_dump.h"
#include "core/codec/utf_convert.h"
#include "core/text/format_string.h"
#include "platform/heap.h"
#include "platform/system_error.h"

namespace tavrel {

const char kNoSecurityLibraryText[] = "The security library could not be loaded";

namespace {

constexpr int32_t kSystemTextLimit = 1024;

const char* TrueFalse(int32_t on) {
  return on ? "True" : "False";
}

// A text for the identity block: null for an empty text.
void* TextOrNull(InlineBuffer<20>& text) {
  return text.IsEmpty() ? nullptr : text.Data();
}
void* TextOrNull(InlineBuffer<99>& text) {
  return text.IsEmpty() ? nullptr : text.Data();
}

}  // namespace

SSPIContext::SSPIContext() {
  package_.AssignCStr("NTLM");
}

SSPIContext::~SSPIContext() {
  ReleaseContext();
  ReleaseCredentials();
  plat::WipeBytes(tokenBuffer_, sizeof(tokenBuffer_));
}

int SSPIContext::Fail(int code, const char* text) {
  errorText_.AssignCStr(text);
  return code;
}

int SSPIContext::FailWithStatus(int code, const char* text, int32_t status) {
  char system[kSystemTextLimit + 1] = {};
  plat::FormatSystemMessage(static_cast<uint32_t>(status), system, kSystemTextLimit);
  ByteString message;
  message.AssignCStr(system);
  message.TrimWhitespace();
  ByteString full;
  full.AssignCStr(text);
  AppendFormat(full, "0x%x): ", static_cast<uint32_t>(status));
  full.AppendCStr(message.IsEmpty() ? "Unknown error." : message.CStr());
  errorText_.AssignString(full);
  return code;
}

void SSPIContext::ReleaseContext() {
  if (!context_.IsHeld()) return;
  plat::SSPICalls calls;
  const plat::SSPICalls* sspi = plat::SSPI(calls);
  if (sspi && sspi->DeleteSecurityContext) sspi->DeleteSecurityContext(&context_);
  context_ = plat::SecHandle();
}

void SSPIContext::ReleaseCredentials() {
  if (credentials_.IsHeld()) {
    plat::SSPICalls calls;
    const plat::SSPICalls* sspi = plat::SSPI(calls);
    if (sspi && sspi->FreeCredentialsHandle) sspi->FreeCredentialsHandle(&credentials_);
    credentials_ = plat::SecHandle();
  }
  WipeIdentity();
}

void SSPIContext::WipeIdentity() {
  identity_ = plat::SecAuthIdentity();
  identityUser_.Clear();
  identityDomain_.Clear();
  identityPassword_.Clear();
}

int SSPIContext::SetCredentials(const char* package, const char* user, const char* password) {
  package_.AssignCStr(package ? package : "");
  password_.AssignCStr(password ? password : "");
  SplitDomainUser(user, domain_, user_);
  ReleaseContext();
  ReleaseCredentials();
  return AcquireCredentials();
}

int SSPIContext::AcquireCredentials() {
  ReleaseCredentials();
  errorText_.Clear();
  plat::SSPICalls calls;
  const plat::SSPICalls* sspi = plat::SSPI(calls);
  if (!sspi || !sspi->AcquireCredentialsHandleA) {
    return Fail(kResultNoSecurityLibrary, kNoSecurityLibraryText);
  }
  void* identity = nullptr;
  if (!user_.IsEmpty() || !password_.IsEmpty()) {
    const bool narrow = IsSevenBit(user_.Data(), user_.Length()) &&
                        IsSevenBit(domain_.Data(), domain_.Length()) &&
                        IsSevenBit(password_.Data(), password_.Length());
    if (narrow) {
      identity_.user = TextOrNull(user_);
      identity_.userLength = static_cast<uint32_t>(user_.Length());
      identity_.domain = TextOrNull(domain_);
      identity_.domainLength = static_cast<uint32_t>(domain_.Length());
      identity_.password = TextOrNull(password_);
      identity_.passwordLength = static_cast<uint32_t>(password_.Length());
      identity_.flags = 1;
    } else {
      // The converted forms are buffers of their own: the texts stay as set for the traces and
      // the next acquire.
      int result = identityUser_.AssignString(user_);
      if (!result) result = UTF8ToUTF16LEInPlace(identityUser_);
      if (!result) result = identityDomain_.AssignString(domain_);
      if (!result) result = UTF8ToUTF16LEInPlace(identityDomain_);
      if (!result) result = identityPassword_.AssignString(password_);
      if (!result) result = UTF8ToUTF16LEInPlace(identityPassword_);
      // Each UTF-16 form ends in a zero unit, as the package reads the texts.
      if (!result) result = identityUser_.Append("\0\0", 2);
      if (!result) result = identityDomain_.Append("\0\0", 2);
      if (!result) result = identityPassword_.Append("\0\0", 2);
      if (result) {
        WipeIdentity();
        return result;
      }
      identity_.user = user_.IsEmpty() ? nullptr : identityUser_.Data();
      identity_.userLength = static_cast<uint32_t>(identityUser_.Length() / 2 - 1);
      identity_.domain = domain_.IsEmpty() ? nullptr : identityDomain_.Data();
      identity_.domainLength = static_cast<uint32_t>(identityDomain_.Length() / 2 - 1);
      identity_.password = password_.IsEmpty() ? nullptr : identityPassword_.Data();
      identity_.passwordLength = static_cast<uint32_t>(identityPassword_.Length() / 2 - 1);
      identity_.flags = 2;
    }
    identity = &identity_;
  }
  int64_t expiry = 0;
  const int32_t status = sspi->AcquireCredentialsHandleA(
      nullptr, package_.CStr(),
      serverSide_ ? plat::kSecCredentialsInbound : plat::kSecCredentialsOutbound, nullptr, identity,
      nullptr, nullptr, &credentials_, &expiry);
  if (status != 0) {
    credentials_ = plat::SecHandle();
    WipeIdentity();
    return FailWithStatus(kResultAcquireCredentialsFailed,
                          "Could not acquire security credentials (", status);
  }
  return 0;
}

int SSPIContext::TakeOutput(int32_t status, const plat::SecBuffer& buffer, ByteString& out) {
  out.Clear();
  if ((status == 0 || status == plat::kSecContinueNeeded) && buffer.size > 0) {
    if (buffer.size > static_cast<uint32_t>(kSSPITokenBufferSize) || buffer.data != tokenBuffer_) {
      return Fail(kResultTokenTooLong,
                  "Error computing Authentication Token: buffer boundary exceeded.");
    }
    return out.Assign(tokenBuffer_, static_cast<int32_t>(buffer.size));
  }
  return 0;
}

int SSPIContext::InitFirstToken(const char* target, ByteString& out) {
  plat::SSPICalls calls;
  const plat::SSPICalls* sspi = plat::SSPI(calls);
  if (!sspi || !sspi->InitializeSecurityContextA) {
    return Fail(kResultNoSecurityLibrary, kNoSecurityLibraryText);
  }
  ReleaseContext();
  plat::SecBuffer buffer{kSSPITokenBufferSize, plat::kSecBufferToken, tokenBuffer_};
  plat::SecBufferDesc output{0, 1, &buffer};
  uint32_t attributes = 0;
  int64_t expiry = 0;
  const int32_t status = sspi->InitializeSecurityContextA(
      &credentials_, nullptr, target, 0, 0, plat::kSecNativeDataRepresentation, nullptr, 0,
      &context_, &output, &attributes, &expiry);
  if (status < 0) {
    return FailWithStatus(kResultInitContextFailed, "Could not initialize security context (",
                          status);
  }
  return TakeOutput(status, buffer, out);
}

int SSPIContext::ConsumeToken(const char* target, const uint8_t* input, int32_t inputLength,
                              const plat::SecHandle* tlsContext, int32_t extendedProtection,
                              ByteString& out) {
  plat::SSPICalls calls;
  const plat::SSPICalls* sspi = plat::SSPI(calls);
  if (!sspi || !sspi->InitializeSecurityContextA) {
    return Fail(kResultNoSecurityLibrary, kNoSecurityLibraryText);
  }
  plat::SecBuffer inputs[2];
  inputs[0] = plat::SecBuffer{static_cast<uint32_t>(inputLength), plat::kSecBufferToken,
                              const_cast<uint8_t*>(input)};
  plat::SecBufferDesc inputDesc{0, 1, inputs};
  plat::SecContextBindings bindings;
  if (extendedProtection && tlsContext && tlsContext->lower && tlsContext->upper) {
    if (!sspi->QueryContextAttributesA)
      return Fail(kResultNoSecurityLibrary, kNoSecurityLibraryText);
    plat::SecHandle tls = *tlsContext;
    const int32_t status =
        sspi->QueryContextAttributesA(&tls, plat::kSecAttributeEndpointBindings, &bindings);
    if (status < 0) {
      return FailWithStatus(kResultConsumeTokenFailed,
                            "Error querying Channel Bindings token for TLS (", status);
    }
    inputs[1] =
        plat::SecBuffer{bindings.length, plat::kSecBufferChannelBindings, bindings.bindings};
    inputDesc.count = 2;
  }
  plat::SecBuffer buffer{kSSPITokenBufferSize, plat::kSecBufferToken, tokenBuffer_};
  plat::SecBufferDesc output{0, 1, &buffer};
  uint32_t attributes = 0;
  int64_t expiry = 0;
  plat::SecHandle held = context_;
  const int32_t status = sspi->InitializeSecurityContextA(
      &credentials_, held.IsHeld() ? &held : nullptr, target, 0, 0,
      plat::kSecNativeDataRepresentation, &inputDesc, 0, &context_, &output, &attributes, &expiry);
  // The bindings block is the package's allocation.
  if (bindings.bindings && sspi->FreeContextBuffer) sspi->FreeContextBuffer(bindings.bindings);
  if (status < 0) {
    return FailWithStatus(kResultConsumeTokenFailed, "Error consuming security token (", status);
  }
  return TakeOutput(status, buffer, out);
}

int SSPIContext::Wrap(const uint8_t* data, int32_t length, bool noEncryption, uint32_t sequence,
                      ByteString& out) {
  errorText_.Clear();
  plat::SSPICalls calls;
  const plat::SSPICalls* sspi = plat::SSPI(calls);
  if (!sspi || !sspi->EncryptMessage) return Fail(kResultNoSecurityLibrary, kNoSecurityLibraryText);
  if (length < 0) length = 0;
  ByteString padding;
  ByteString body;
  if (padding.SetLength(length) || body.Assign(data, length)) return kResultOutOfMemory;
  std::memset(tokenBuffer_, 0, sizeof(tokenBuffer_));
  plat::SecBuffer buffers[3] = {
      {kSSPITokenBufferSize, plat::kSecBufferToken, tokenBuffer_},
      {static_cast<uint32_t>(length), plat::kSecBufferData, body.Data()},
      {static_cast<uint32_t>(length), plat::kSecBufferPadding, padding.Data()}};
  plat::SecBufferDesc message{0, 3, buffers};
  const int32_t status = sspi->EncryptMessage(
      &context_, noEncryption ? plat::kSecQOPWrapNoEncrypt : 0, &message, sequence);
  if (status != 0) return FailWithStatus(kResultEncryptFailed, "Could not encrypt data (", status);
  // The package reports what it wrote; nothing beyond the buffers handed to it is read.
  const uint32_t sizes[3] = {static_cast<uint32_t>(kSSPITokenBufferSize),
                             static_cast<uint32_t>(length), static_cast<uint32_t>(length)};
  const uint8_t* starts[3] = {tokenBuffer_, body.Bytes(), padding.Bytes()};
  ByteString joined;
  for (int i = 0; i < 3; ++i) {
    const uint32_t n = buffers[i].size < sizes[i] ? buffers[i].size : sizes[i];
    const int result = joined.Append(starts[i], n);
    if (result) return result;
  }
  return out.TakeString(joined);
}

int SSPIContext::Unwrap(const uint8_t* data, int32_t length, uint32_t sequence, ByteString& out,
                        bool& noEncryption) {
  noEncryption = false;
  plat::SSPICalls calls;
  const plat::SSPICalls* sspi = plat::SSPI(calls);
  if (!sspi || !sspi->DecryptMessage) return Fail(kResultNoSecurityLibrary, kNoSecurityLibraryText);
  ByteString stream;
  if (stream.Assign(data, length < 0 ? 0 : length)) return kResultOutOfMemory;
  plat::SecBuffer buffers[2] = {
      {static_cast<uint32_t>(stream.Length()), plat::kSecBufferStream, stream.Data()},
      {0, plat::kSecBufferData, nullptr}};
  plat::SecBufferDesc message{0, 2, buffers};
  uint32_t qop = 0;
  const int32_t status = sspi->DecryptMessage(&context_, &message, sequence, &qop);
  if (status != 0) {
    return FailWithStatus(kResultDecryptFailed, "Could not decrypt message data (", status);
  }
  noEncryption = (qop & plat::kSecQOPWrapNoEncrypt) == plat::kSecQOPWrapNoEncrypt;
  // The data buffer points into the stream the package decrypted in place.
  const uint8_t* start = static_cast<const uint8_t*>(buffers[1].data);
  const uint8_t* begin = stream.Bytes();
  if (!start || start < begin || start > begin + stream.Length() ||
      buffers[1].size > static_cast<uint32_t>(begin + stream.Length() - start)) {
    return out.Assign(nullptr, 0);
  }
  return out.Assign(start, static_cast<int32_t>(buffers[1].size));
}

int SSPIContext::GenerateToken(ByteString& out, const char* package, const char* target,
                               const uint8_t* input, int32_t inputLength,
                               const plat::SecHandle* tlsContext, int32_t extendedProtection) {
  const bool first = !input || inputLength <= 0;
  serverSide_ = 0;
  TextString line;
  AppendFormat(line,
               "Getting authentication token (System SSPI).\r\nParameters:\r\n\tauth=\"%s\", "
               "remote host=\"%s\", user=\"%s\", domain=\"%s\", password(len)=\"%d\", server "
               "side=\"%s\", extended protection=\"%s\"\r\n",
               package ? package : "", target ? target : "", user_.CStr(), domain_.CStr(),
               password_.Length(), TrueFalse(serverSide_), TrueFalse(extendedProtection));
  if (first) logText_.Clear();
  logText_.AppendString(line);
  // Credentials are acquired by SetCredentials; a first token without them uses the texts held
  // (the logged-on user when they are empty).
  int result = 0;
  if (!credentials_.IsHeld()) result = AcquireCredentials();
  ByteString token;
  if (!result && !first) {
    logText_.AppendCStr("Input token - ");
    NTLMTokenDump(logText_, input, inputLength, false);
    logText_.AppendCStr("Generating authentication data.\r\n");
    result = ConsumeToken(target, input, inputLength, tlsContext, extendedProtection, token);
  } else if (!result) {
    logText_.AppendCStr("Generating negotiate data.\r\n");
    result = InitFirstToken(target, token);
  }
  if (result) return result;
  if (!token.IsEmpty()) {
    logText_.AppendCStr("Generated token - ");
    NTLMTokenDump(logText_, token.Bytes(), token.Length(), maskSensitive_);
  }
  logText_.AppendCStr("\r\nFinished getting authentication token (System SSPI).\r\n");
  return out.TakeString(token);
}

}  // namespace tavrel
