// Result codes of the Curve25519 and Curve448 code and of the EdDSA operations over them.
#pragma once

namespace tavrel {

constexpr int kEdwardsBadLength = 0x90001;   // a buffer or scalar of the wrong size
constexpr int kEdwardsZeroSecret = 0x90002;  // an all-zero X25519 or X448 result
constexpr int kEdwardsRange = 0x90003;       // an internal range failure of the 448-bit code
constexpr int kEdDSABadKey = 0x81000;        // a key of the wrong length, or not the signer's own
constexpr int kEdDSABadPrehash = 0x81004;    // a prehashed input that is not 64 bytes
constexpr int kEdDSABadContext = 0x81005;    // a context outside the allowed lengths
constexpr int kEdwardsBadKeySize = 1401;     // a private key of the wrong size for a derivation
constexpr int kEdwardsNoMemory = 200;        // a table or output that could not be allocated
constexpr int kEdwardsBadArgument = 9998;    // a negative length

}  // namespace tavrel
