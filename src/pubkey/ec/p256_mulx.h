// Montgomery multiplication modulo P-256's p on MULX/ADCX/ADOX: the whole product in registers,
// the limb products added on two independent carry chains, and the reduction by p's shape
// (p0 + p1 2^64 = 2^96 - 1, p2 = 0), so each reducing step costs one product instead of four.
#pragma once

#include <cstdint>

namespace tavrel::compact {

// Whether this build carries the kernel (x86-64 with GCC or clang inline assembly).
bool P256MulxBuilt();

// out = a b / 2^256 mod p for a, b below p (4 limbs each, least significant first); out may
// alias a or b. Only on a processor with BMI2 and ADX.
void P256MulxMul(const uint64_t* a, const uint64_t* b, uint64_t* out);
// out = a^2 / 2^256 mod p by the cross products, doubled, and the squares (ten limb products in
// place of sixteen); out may alias a.
void P256MulxSqr(const uint64_t* a, uint64_t* out);
// The product modulo the group order n (for a, b below n).
void N256MulxMul(const uint64_t* a, const uint64_t* b, uint64_t* out);
void N256MulxSqr(const uint64_t* a, uint64_t* out);

}  // namespace tavrel::compact
