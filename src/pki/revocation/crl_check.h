// Revocation lists: a certificate's serial looked up in the CRLs its distribution points name,
// each list used only when its issuer in the chain signed it and it is current.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int kResultRevocationFailed = 280;

// distributionPoints: URLs separated by ", "; serialHex: the certificate's serial; chain: each
// certificate as PEM or DER. 0, 280 (status set to 280, message the reason) or a decoding code.
// A list that cannot be had (no usable point, a failed download, a list that no chain
// certificate verifies, an out-of-date list) fails only when strict; otherwise 0 with the reason
// in the message and the status untouched.
int CheckCRL(const char* distributionPoints, const char* serialHex, const StringList& chain,
             int32_t& status, ByteString& message, bool strict);
// The leaf with the strictness given, every further certificate of the chain leniently.
int CheckCRLChain(const char* distributionPoints, const char* serialHex, const StringList& chain,
                  const StringList& chainDistributionPoints, const StringList& chainSerials,
                  int32_t& status, ByteString& message, bool strict);
// Both absent or empty, or the same unsigned number (leading zeros aside).
bool SerialNumbersEqual(const char* a, const char* b);

}  // namespace tavrel
