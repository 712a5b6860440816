#include "auth/ntlm/ntlm_client.h"

#include "auth/ntlm/ntlm_message.h"
#include "auth/ntlm/ntlm_responses.h"
#include "auth/ntlm/ntlm_token_dump.h"
#include "core/codec/utf_convert.h"
#include "core/text/format_string.h"
#include "crypto/crypto_provider.h"
#include "crypto/random_source.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/text.h"

namespace tavrel {

const char kNtlmMalformedText[] =
    "Could not process server's NTLM authentication token: malformed message.";

namespace {

constexpr int kRefused = -1;
constexpr int32_t kChallengeFixedPart = 48;
constexpr int32_t kProviderMD5 = 24;

constexpr char kBadSignatureText[] =
    "Could not process server's NTLM authentication token: invalid signature.";
constexpr char kBadTypeText[] =
    "Could not process server's NTLM authentication token: invalid message type.";
constexpr char kNoCharsetText[] =
    "Could not process server's NTLM authentication token: no charset negotiated.";
constexpr char kNoVersionText[] =
    "Could not process server's NTLM authentication token: no NTLM version negotiated.";
constexpr char kNoMemoryText[] = "out of memory.";

// A text as UTF-16LE bytes (no terminator). Texts are UTF-8, as the system SSPI path reads them,
// so both roads send the same names.
template <class S>
int ToUtf16LE(const S& text, ByteString& out) {
  int result = out.Assign(text.Data(), text.Length());
  if (!result) result = UTF8ToUTF16LEInPlace(out);
  return result;
}

// The user name as NTLMv2 keys it: upper-cased by the Unicode rules, as the servers do.
template <class S>
int ToUpperUtf16LE(const S& text, ByteString& out) {
  const int result = ToUtf16LE(text, out);
  if (result || out.IsEmpty()) return result;
  plat::CharUpperBuffW(reinterpret_cast<char16_t*>(out.Data()),
                       static_cast<uint32_t>(out.Length() / 2));
  return 0;
}

// A security buffer of the CHALLENGE: its bytes when it lies inside the message.
bool ReadField(NtlmMessage& message, int32_t fieldOffset, ByteString& out, int& result) {
  message.SetCursor(fieldOffset);
  const uint32_t length = message.ReadUIntLE(2);
  message.ReadUIntLE(2);
  const uint32_t offset = message.ReadUIntLE(4);
  if (length == 0) return true;
  if (offset > static_cast<uint32_t>(message.Size()) ||
      length > static_cast<uint32_t>(message.Size()) - offset) {
    return false;
  }
  result = out.Assign(message.Data().Bytes() + offset, static_cast<int32_t>(length));
  return true;
}

// The attribute-value pairs up to the end pair; a pair cut by the end of its buffer is refused.
bool ReadPairs(const ByteString& buffer, NtlmTargetInfo& info, int& result) {
  int32_t at = 0;
  const uint8_t* p = buffer.Bytes();
  while (at < buffer.Length()) {
    if (buffer.Length() - at < 4) return false;
    const int32_t id = p[at] | (p[at + 1] << 8);
    const int32_t length = p[at + 2] | (p[at + 3] << 8);
    at += 4;
    if (id == 0) return true;
    if (length > buffer.Length() - at) return false;
    ByteString value(p + at, length);
    result = info.ids.Add(id);
    if (!result) result = info.values.Add(&value);
    if (!result) result = info.lengths.Add(length);
    if (result) return true;
    at += length;
  }
  return true;
}

const char* TrueFalse(int32_t on) {
  return on ? "True" : "False";
}

}  // namespace

void SplitDomainUser(const char* text, ShortString& domain, ShortString& user) {
  domain.Clear();
  user.AssignCStr(text ? text : "");
  const int32_t slash = user.FindChar('\\', 0);
  if (slash >= 0) {
    domain.Assign(user.Data(), slash);
    user.DeleteLeft(slash + 1);
  }
}

NTLMClient::NTLMClient() {
  package_.AssignCStr("NTLM");
}

NTLMClient::~NTLMClient() = default;

int NTLMClient::Fail(int code, const char* text) {
  errorText_.AssignCStr(text);
  return code;
}

void NTLMClient::SetFixedInputsForTest(const uint8_t* clientChallenge, const uint64_t* fileTime) {
  fixedInputs_ = clientChallenge && fileTime;
  if (!fixedInputs_) return;
  for (int i = 0; i < 8; ++i) fixedChallenge_[i] = clientChallenge[i];
  fixedFileTime_ = *fileTime;
}

int NTLMClient::ClientChallenge(uint8_t* out) {
  if (fixedInputs_) {
    for (int i = 0; i < 8; ++i) out[i] = fixedChallenge_[i];
    return 0;
  }
  // Every byte is drawn until it is not zero: the challenge never holds a zero byte.
  for (int i = 0; i < 8; ++i) {
    do {
      const int result = FillRandom(out, i, 1);
      if (result) return result;
    } while (out[i] == 0);
  }
  return 0;
}

uint64_t NTLMClient::FileTime() const {
  if (fixedInputs_) return fixedFileTime_;
  uint64_t now = 0;
  plat::GetSystemFileTime(&now);
  return now;
}

int NTLMClient::SetCredentials(const char* package, const char* user, const char* password) {
  package_.AssignCStr(package ? package : "");
  password_.AssignCStr(password ? password : "");
  SplitDomainUser(user, domain_, user_);
  return 0;
}

int NTLMClient::BuildNegotiate(ByteString& out) {
  NtlmMessage message;
  int result = message.AppendSignature();
  if (!result) result = message.AppendInt(1, 4);
  if (!result) result = message.AppendInt(0, 4);
  if (!result) result = message.AppendInt(0, 8);
  if (!result) result = message.AppendInt(0, 8);
  if (!result) result = message.AppendVersion();
  if (result) return Fail(result, message.ErrorText() ? message.ErrorText() : kNoMemoryText);
  flags_ = kNtlmClientFlags;
  uint32_t messageFlags = flags_;
  result = message.AppendSecurityBuffer(16, domain_.Data(), domain_.Length());
  if (!domain_.IsEmpty()) messageFlags |= kNtlmOEMDomainSupplied;
  if (!result) result = message.WriteIntAt(12, messageFlags, 4);
  if (result) return Fail(result, message.ErrorText() ? message.ErrorText() : kNoMemoryText);
  return out.AssignString(message.Data());
}

int NTLMClient::BuildAuthenticate(const uint8_t* challenge, int32_t length, ByteString& out) {
  NtlmMessage in;
  int result = in.Init(challenge, length);
  if (result) return Fail(result, kNoMemoryText);
  ByteString signature;
  result = in.ReadCString(signature);
  if (result) return Fail(result, kNoMemoryText);
  if (!signature.EqualsBytes("NTLMSSP", 7) || in.Cursor() != 8) {
    return Fail(kRefused, kBadSignatureText);
  }
  if (in.Size() < 12) return Fail(kRefused, kNtlmMalformedText);
  if (in.ReadUIntLE(4) != 2) return Fail(kRefused, kBadTypeText);
  if (in.Size() < kChallengeFixedPart) return Fail(kRefused, kNtlmMalformedText);

  in.SetCursor(20);
  const uint32_t serverFlags = in.ReadUIntLE(4);
  if (serverFlags & kNtlmNegotiateUnicode) flags_ &= ~kNtlmNegotiateOEM;
  // Extended session security holds only when both sides offer it: a server without it checks
  // the plain NTLMv1 responses.
  if (!(serverFlags & kNtlmExtendedSessionSecurity)) flags_ &= ~kNtlmExtendedSessionSecurity;
  if (!(serverFlags & (kNtlmNegotiateUnicode | kNtlmNegotiateOEM))) {
    return Fail(kRefused, kNoCharsetText);
  }
  if (!(serverFlags & (kNtlmNegotiateNTLM | kNtlmExtendedSessionSecurity))) {
    return Fail(kRefused, kNoVersionText);
  }
  ByteString targetName;
  if (serverFlags & kNtlmRequestTarget) {
    if (!ReadField(in, 12, targetName, result)) return Fail(kRefused, kNtlmMalformedText);
    if (result) return Fail(result, kNoMemoryText);
    flags_ |= kNtlmNegotiateTargetInfo;
  }
  uint8_t serverChallenge[8];
  in.SetCursor(24);
  for (int i = 0; i < 8; ++i) serverChallenge[i] = static_cast<uint8_t>(in.ReadUIntLE(1));
  NtlmTargetInfo info;
  if (serverFlags & kNtlmNegotiateTargetInfo) {
    ByteString pairs;
    if (!ReadField(in, 40, pairs, result)) return Fail(kRefused, kNtlmMalformedText);
    if (result) return Fail(result, kNoMemoryText);
    if (!ReadPairs(pairs, info, result)) return Fail(kRefused, kNtlmMalformedText);
    if (result) return Fail(result, kNoMemoryText);
  }

  NtlmMessage message;
  result = message.AppendSignature();
  if (!result) result = message.AppendInt(3, 4);
  for (int i = 0; i < 6 && !result; ++i) result = message.AppendInt(0, 8);
  if (!result) result = message.AppendInt(flags_, 4);
  if (!result) result = message.AppendVersion();
  if (result) return Fail(result, message.ErrorText() ? message.ErrorText() : kNoMemoryText);

  WipingString passwordUtf16;
  WipingString ntHash;
  ByteString domainUtf16;
  ByteString userUtf16;
  result = ToUtf16LE(password_, passwordUtf16);
  if (!result) result = ToUtf16LE(domain_, domainUtf16);
  if (!result) result = ToUtf16LE(user_, userUtf16);
  if (result) return Fail(result, kNoMemoryText);
  result = NTLMHash(passwordUtf16, ntHash);
  if (result) return result;

  ByteString lmResponse;
  ByteString ntResponse;
  uint8_t clientChallenge[8];
  if (useNTLMV2_) {
    result = ClientChallenge(clientChallenge);
    if (result) return result;
    ByteString userUpper;
    WipingString key;
    result = ToUpperUtf16LE(user_, userUpper);
    if (result) return Fail(result, kNoMemoryText);
    result = NTLMv2Key(ntHash, userUpper, domainUtf16, key);
    if (result) return Fail(result, "HmacMd5 error.");
    if (!(flags_ & kNtlmNegotiateTargetInfo)) {
      result = NTLMv2Response(key, serverChallenge, ByteString(clientChallenge, 8), lmResponse);
      if (result) return Fail(result, "error creating LM response.");
    }
    // The channel-bindings pair needs the TLS server certificate, which no caller hands to this
    // client, so the blob carries only the server's pairs.
    ByteString blob;
    result = NTLMv2Blob(info, FileTime(), clientChallenge, blob);
    if (result) return Fail(result, "error creating blob.");
    result = NTLMv2Response(key, serverChallenge, blob, ntResponse);
    if (result) return Fail(result, "error creating NT challenge response.");
  } else if (flags_ & kNtlmExtendedSessionSecurity) {
    result = ClientChallenge(clientChallenge);
    if (result) return result;
    result = lmResponse.Assign(clientChallenge, 8);
    if (!result) result = lmResponse.AppendRepeated(0, 16);
    if (result) return Fail(result, kNoMemoryText);
    uint8_t both[16];
    for (int i = 0; i < 8; ++i) {
      both[i] = serverChallenge[i];
      both[8 + i] = clientChallenge[i];
    }
    ByteString digest;
    result = ComputeHash(kProviderMD5, both, 16, digest);
    if (!result) result = DESL(ntHash.Bytes(), digest.Bytes(), ntResponse);
    if (result) return result;
  } else {
    result = DESL(ntHash.Bytes(), serverChallenge, ntResponse);
    if (result) return result;
    if (flags_ & kNtlmLMKeyCopy) {
      result = lmResponse.AssignString(ntResponse);
    } else {
      WipingString lmHash;
      result = LMHash(password_, lmHash);
      if (!result) result = DESL(lmHash.Bytes(), serverChallenge, lmResponse);
    }
    if (result) return result;
  }

  result = message.AppendSecurityBuffer(28, domainUtf16.Data(), domainUtf16.Length());
  if (!result) result = message.AppendSecurityBuffer(36, userUtf16.Data(), userUtf16.Length());
  if (!result) result = message.AppendSecurityBuffer(12, lmResponse.Data(), lmResponse.Length());
  if (!result) result = message.AppendSecurityBuffer(20, ntResponse.Data(), ntResponse.Length());
  if (result) return Fail(result, message.ErrorText() ? message.ErrorText() : kNoMemoryText);
  return out.AssignString(message.Data());
}

int NTLMClient::GenerateToken(ByteString& out, const char* package, const char* target,
                              const uint8_t* input, int32_t inputLength) {
  const bool first = !input || inputLength <= 0;
  if (first) logText_.Clear();
  serverSide_ = 0;
  AppendFormat(logText_,
               "Getting authentication token.\r\nParameters:\r\n\tprotocol=\"%s\", user=\"%s\", "
               "domain=\"%s\", password(len)=\"%d\", server=\"%s\", server side=\"%s\"\r\n",
               package ? package : "", user_.CStr(), domain_.CStr(), password_.Length(),
               target ? target : "", TrueFalse(serverSide_));
  target_.AssignCStr(target ? target : "");
  package_.AssignCStr(package ? package : "");
  ByteString token;
  int result = 0;
  if (!first) {
    logText_.AppendCStr("Input token - ");
    NTLMTokenDump(logText_, input, inputLength, false);
    logText_.AppendCStr("Generating authentication data.\r\n");
    result = BuildAuthenticate(input, inputLength, token);
  } else {
    logText_.AppendCStr("Generating negotiate data.\r\n");
    result = BuildNegotiate(token);
  }
  if (result) return result;
  logText_.AppendCStr("Generated token - ");
  NTLMTokenDump(logText_, token.Bytes(), token.Length(), maskSensitive_);
  logText_.AppendCStr("Finished getting authentication token.\r\n");
  return out.TakeString(token);
}

}  // namespace tavrel
