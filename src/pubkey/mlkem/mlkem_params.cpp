/*
 * Fills in a set's module rank, compression widths, noise widths and byte sizes, and maps a key
 * length back to its set so that the key alone can choose it.
 */
#include "pubkey/mlkem/mlkem_params.h"

namespace tavrel {

int MLKEMParams::Init(int32_t parameterSet) {
  int32_t kValue;
  switch (parameterSet) {
    case 512:
      kValue = 2;
      break;
    case 768:
      kValue = 3;
      break;
    case 1024:
      kValue = 4;
      break;
    default:
      return kResultMLKEMBadParameterSet;
  }
  set = parameterSet;
  k = kValue;
  du = k == 4 ? 11 : 10;
  dv = k == 4 ? 5 : 4;
  eta1 = k == 2 ? 3 : 2;
  eta2 = 2;
  // For k = 3 this gives 1184, 2400 and 32 * (10 * 3 + 4) = 1088; the two length switches below
  // repeat the key sizes by hand.
  ekSize = 384 * k + 32;
  dkSize = 768 * k + 96;
  ctSize = 32 * (du * k + dv);
  return 0;
}

int32_t MLKEMParams::SetOfEncapsulationKey(int32_t length) {
  switch (length) {
    case 800:
      return 512;
    case 1184:
      return 768;
    case 1568:
      return 1024;
    default:
      return 0;
  }
}

int32_t MLKEMParams::SetOfDecapsulationKey(int32_t length) {
  switch (length) {
    case 1632:
      return 512;
    case 2400:
      return 768;
    case 3168:
      return 1024;
    default:
      return 0;
  }
}

}  // namespace tavrel
