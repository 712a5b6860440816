// The system's verdict on a peer certificate: its chain through the system's chain engine, the
// SSL policy of that chain, the names and chain text the host sees, and the revocation checks
// on the chain's own certificates.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultPlatformChain = 274;
constexpr int kResultPlatformPolicy = 275;
constexpr int kResultPlatformName = 285;
constexpr int kResultPlatformRevocation = 280;
constexpr uint32_t kPlatformNoNameCheck = 0x80000000u;

struct PlatformChainOptions {
  const char* host = nullptr;  // null or empty: no name check
  bool serverAuth = true;      // a server's certificate, else a client's
  uint32_t securityFlags = 0;  // the policy flags; bit 31: no name check
  bool includeChain = false;   // the chain text holds every chain element
  // 0x1 / 0x2 CRL lenient / strict, 0x4 / 0x8 OCSP lenient / strict.
  int32_t revocationFlags = 0;
  // The further certificates the peer sent (DER), offered to the chain engine.
  const ByteString* received = nullptr;
  int32_t receivedCount = 0;
};

struct PlatformChainReport {
  TextString statusText;  // "OK", "[0x%x] " and the policy status text, or the failure's text
  TextString subject;
  TextString issuer;
  TextString chainText;  // PEM, CRLF between certificates
  // The revocation check: its code and text when it found a problem; its reason when a lenient
  // check could not be carried out.
  int revocationCode = 0;
  TextString revocationText;
  TextString revocationNote;
};

// The policy status of the certificate's chain (0 when it passes), or 274 (no chain), 285 (a
// host name that cannot be converted), 275 (the policy call failed), 280 (revoked, or not
// checkable under a strict mode).
int VerifyChainWithPlatform(const ByteString& der, const PlatformChainOptions& options,
                            PlatformChainReport& report);

// The text of a chain policy status, as written after "[0x%x] "; "(unknown status code)" for
// one not listed.
const char* PlatformPolicyStatusText(uint32_t status);

}  // namespace tavrel
