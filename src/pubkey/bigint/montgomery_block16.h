// Montgomery products of 16 limbs (1024-bit moduli, the halves of RSA-2048's private key) on
// x86-64 with MULX/ADCX/ADOX, built from 8x8-limb blocks whose accumulator window of 8 limbs
// stays in registers across the 8 rows of a block: memory sees one load and one store per row
// instead of one per limb product.
#pragma once

#include <cstdint>

#include "pubkey/bigint/montgomery.h"

namespace tavrel {

// Limbs of the work area the blocks run in (operands, modulus, quotients, carries, product).
constexpr int32_t kBlock16ScratchLimbs = 112;

// Writes the modulus (16 limbs) and -m^-1 mod 2^64 into the work area once per modulus.
void Block16Prepare(MontLimb* scratch, const MontLimb* m, MontLimb mInv);

// a * b / R (or a * a / R), not yet reduced below m: the 16 limbs returned point into the work
// area and top takes the limb above them (0 or 1; the value is below 2m).
const MontLimb* Block16Mul(MontLimb* scratch, const MontLimb* a, const MontLimb* b, MontLimb& top);
const MontLimb* Block16Sqr(MontLimb* scratch, const MontLimb* a, MontLimb& top);

}  // namespace tavrel
