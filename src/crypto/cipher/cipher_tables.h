// Constant tables of the published block ciphers, shared by their key schedules and rounds.
#pragma once

#include <cstdint>

namespace tavrel::cipher_tables {

extern const uint32_t kCast128S[8][256];  // CAST-128 S1-S8
extern const uint32_t kBlowfishS[4][256];  // Blowfish S-boxes (hex digits of pi)
extern const uint32_t kBlowfishP[18];      // Blowfish P-array (hex digits of pi)
extern const uint8_t kTwofishQ[2][256];    // Twofish q0 and q1
extern const uint8_t kRc2PiTable[256];     // RC2 PITABLE
extern const uint8_t kDesS[8][64];         // DES S1-S8, four rows of 16 each

}  // namespace tavrel::cipher_tables
