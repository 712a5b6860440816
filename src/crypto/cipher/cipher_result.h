// Result codes of the cipher engines, modes and AEAD contexts (0 is success).
#pragma once

namespace tavrel {

enum CipherResult : int {
  kCipherOk = 0,
  kCipherWrongPhase = -1,           // an AEAD context used out of order
  kCipherNoContext = 200,           // a context's key schedule is missing
  kCipherTagMismatch = 1000,        // inside the AEAD contexts
  kCipherCounterBudget = 1001,      // GCM counter budget exhausted (decrypting)
  kCipherUnknownAlgorithm = 2001,
  kCipherModeNotSupported = 2002,
  kCipherNotWholeBlocks = 2003,
  kCipherBadPadding = 2004,
  kCipherBadKeySize = 2005,
  kCipherBadBlockSize = 2006,
  kCipherCtsTooShort = 2007,
  kCipherMissingTag = 2008,
  kCipherBadTagLength = 2009,
  kCipherAuthFailed = 2010,
  kCipherEncryptBudget = 2011,      // GCM counter budget exhausted (encrypting)
  kCipherBadNonce = 3000,
  kCipherBadStreamKey = 3001,
  kCipherBadRounds = 3002,
  kCipherStreamExhausted = 3003,    // the stream's block counter would wrap
};

// Block-mode codes.
enum CipherMode : int {
  kModeCBC = 1,
  kModeECB = 2,
  kModeOFB = 3,
  kModeCFB = 4,
  kModeCTS = 5,
  kModeGCM = 6,
  kModeCTR = 7,
  kModeXTS = 8,
  kModeOCB = 9,
};

// Padding codes.
enum CipherPadding : int {
  kPaddingNone = 1,
  kPaddingPKCS7 = 2,
  kPaddingZeros = 3,
  kPaddingANSIX923 = 4,
  kPaddingISO10126 = 5,
};

// CFB, OFB and CTR run the encrypting primitive in both directions, so only the other modes need
// a decrypting key schedule.
inline bool NeedsDecryptSchedule(bool encrypting, int mode) {
  return !encrypting && mode != kModeCFB && mode != kModeOFB && mode != kModeCTR;
}

}  // namespace tavrel
