// The library's own NTLM client: the NEGOTIATE message, and the AUTHENTICATE message built from
// the server's CHALLENGE with NTLMv2 responses (or NTLMv1, with or without extended session
// security, when UseNTLMV2 is off). It has no session key, no MIC, no signing or sealing.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Flags of the NEGOTIATE message, and the client's flags from then on.
constexpr uint32_t kNtlmClientFlags = 0xA2088207;
constexpr uint32_t kNtlmNegotiateUnicode = 0x00000001;
constexpr uint32_t kNtlmNegotiateOEM = 0x00000002;
constexpr uint32_t kNtlmRequestTarget = 0x00000004;
constexpr uint32_t kNtlmNegotiateNTLM = 0x00000200;
constexpr uint32_t kNtlmLMKeyCopy = 0x00000400;
constexpr uint32_t kNtlmOEMDomainSupplied = 0x00001000;
constexpr uint32_t kNtlmExtendedSessionSecurity = 0x00080000;
constexpr uint32_t kNtlmNegotiateTargetInfo = 0x00800000;
constexpr uint32_t kNtlmNegotiateVersion = 0x02000000;

extern const char kNtlmMalformedText[];  // "...: malformed message."

// A user text "domain\name" split at its first backslash; without one the domain is empty.
void SplitDomainUser(const char* text, ShortString& domain, ShortString& user);

class NTLMClient {
 public:
  NTLMClient();
  virtual ~NTLMClient();
  NTLMClient(const NTLMClient&) = delete;
  NTLMClient& operator=(const NTLMClient&) = delete;

  // Stores package and password; a user text with a backslash gives the domain (before the first
  // one) and the user (after it). 0.
  int SetCredentials(const char* package, const char* user, const char* password);
  // Empty input: the NEGOTIATE message (a new exchange, the log emptied). Input: the
  // AUTHENTICATE message answering the CHALLENGE. 0, -1 for a CHALLENGE refused, or a code.
  int GenerateToken(ByteString& out, const char* package, const char* target, const uint8_t* input,
                    int32_t inputLength);

  int BuildNegotiate(ByteString& out);
  int BuildAuthenticate(const uint8_t* challenge, int32_t length, ByteString& out);

  const ShortString& ErrorText() const { return errorText_; }
  const TextString& LogText() const { return logText_; }
  uint32_t Flags() const { return flags_; }
  int32_t UseNTLMV2() const { return useNTLMV2_; }
  void SetUseNTLMV2(int32_t on) { useNTLMV2_ = on ? 1 : 0; }
  const ShortString& User() const { return user_; }
  const ShortString& Domain() const { return domain_; }
  const ShortString& Package() const { return package_; }
  const ShortString& Target() const { return target_; }
  // While on (the default), the log shows no response, key or raw bytes of the tokens produced.
  void SetMaskSensitiveData(bool on) { maskSensitive_ = on; }
  void ClearServerSide() { serverSide_ = 0; }
  // Records a failure of an operation this client does not offer (the wrap of SASL GSSAPI).
  int FailUnavailable(int code, const char* text) { return Fail(code, text); }

  // Test seam: a fixed client challenge (8 bytes) and clock (a file time) for the published
  // vectors; null restores the random source and the system clock.
  void SetFixedInputsForTest(const uint8_t* clientChallenge, const uint64_t* fileTime);

 private:
  int Fail(int code, const char* text);
  int ClientChallenge(uint8_t* out);
  uint64_t FileTime() const;

  int32_t serverSide_ = 0;
  uint32_t flags_ = 0;
  ShortString user_;
  ShortString domain_;
  WipingString password_;
  ShortString target_;
  ShortString errorText_;
  ShortString package_;
  int32_t useNTLMV2_ = 1;
  TextString logText_;
  bool maskSensitive_ = true;
  bool fixedInputs_ = false;
  uint8_t fixedChallenge_[8] = {};
  uint64_t fixedFileTime_ = 0;
};

}  // namespace tavrel
