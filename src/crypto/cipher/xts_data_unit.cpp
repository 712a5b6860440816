// One XTS data unit per call, on the keys of XTSContext::Init.
#include "crypto/cipher/xts.h"

namespace tavrel {

// Init must have run. SetTweak restarts at block 0 of the unit, and Process, told the data is
// final, accepts a partial last block.
int XTSContext::CryptDataUnit(uint8_t* data, int32_t length, uint64_t unit, bool encrypting) {
  encrypting_ = encrypting;
  if (int rc = SetTweak(unit)) return rc;
  return Process(data, length, data, true);
}

// The high half is widened before the shift: unitHigh 1 and unitLow 5 give 0x100000005.
int XTSContext::EncryptDataUnit(uint8_t* data, int32_t length, uint32_t unitLow,
                                uint32_t unitHigh) {
  return CryptDataUnit(data, length, (uint64_t{unitHigh} << 32) | unitLow, true);
}

int XTSContext::DecryptDataUnit(uint8_t* data, int32_t length, uint32_t unitLow,
                                uint32_t unitHigh) {
  return CryptDataUnit(data, length, (uint64_t{unitHigh} << 32) | unitLow, false);
}

}  // namespace tavrel
