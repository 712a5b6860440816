// Revocation lists: a certificate's serial looked up in the CRLs its distribution points name,
// each list used only when it is a complete list of the certificate's own issuer, signed by it,
// and current.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int kResultRevocationFailed = 280;

// distributionPoints: URLs separated by ", "; serialHex: the certificate's serial; chain: each
// certificate as PEM or DER, the certificate checked first and its issuer among the rest. 0, 280
// (status set to 280, message the reason) or a decoding code. A list that cannot be had or
// tells nothing of the certificate (no usable point, a failed download, a list not of the
// certificate's issuer, a delta list, one with an unknown critical extension or whose issuing
// distribution point leaves the certificate out, an out-of-date list) fails only when strict;
// otherwise 0 with the reason in the message and the status untouched.
int CheckCRL(const char* distributionPoints, const char* serialHex, const StringList& chain,
             int32_t& status, ByteString& message, bool strict);
// The leaf with the strictness given, every further certificate of the chain leniently, each
// with the part of the chain from it upward.
int CheckCRLChain(const char* distributionPoints, const char* serialHex, const StringList& chain,
                  const StringList& chainDistributionPoints, const StringList& chainSerials,
                  int32_t& status, ByteString& message, bool strict);
// Both absent or empty, or the same unsigned number (leading zeros aside).
bool SerialNumbersEqual(const char* a, const char* b);

}  // namespace tavrel
