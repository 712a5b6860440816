// The MULX/ADCX/ADOX kernel of P-256's Montgomery product. Row i adds a b[i] into the six
// accumulators (the low halves of the products ride the carry flag, the high halves the
// overflow flag); the reducing step then adds m p for m = the lowest accumulator (-1 / p is 1
// modulo 2^64), which clears that limb, so the accumulators rotate by one register a row. The
// result stays below 2p and one masked subtraction (cmov, no branch) brings it below p.
#include "pubkey/ec/p256_mulx.h"

namespace tavrel::compact {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

bool P256MulxBuilt() {
  return true;
}

namespace {

// The limbs of p the kernel reads from memory (mulx and sbb take them as memory operands).
alignas(32) const uint64_t kP256Limbs[4] = {0xffffffffffffffffu, 0x00000000ffffffffu, 0,
                                            0xffffffff00000001u};
// n, the order of the group, and -1 / n modulo 2^64.
alignas(32) const uint64_t kN256Limbs[4] = {0xf3b9cac2fc632551u, 0xbce6faada7179e84u,
                                            0xffffffffffffffffu, 0xffffffff00000000u};
const uint64_t kN256Inverse = 0xccd1c8aaee00bc4fu;

}  // namespace

// A0..A5 += rdx times the four limbs at s0..s3, the low halves of the products on the carry flag
// and the high halves on the overflow flag (both clear on entry); r14 holds zero for the tails.
#define TAVREL_MULX_ADD4(s0, s1, s2, s3, A0, A1, A2, A3, A4, A5) \
  "mulx " s0                                                     \
  ", %%rax, %%rbx\n\t"                                           \
  "adcx %%rax, %%" A0                                            \
  "\n\t"                                                         \
  "adox %%rbx, %%" A1                                            \
  "\n\t"                                                         \
  "mulx " s1                                                     \
  ", %%rax, %%rbx\n\t"                                           \
  "adcx %%rax, %%" A1                                            \
  "\n\t"                                                         \
  "adox %%rbx, %%" A2                                            \
  "\n\t"                                                         \
  "mulx " s2                                                     \
  ", %%rax, %%rbx\n\t"                                           \
  "adcx %%rax, %%" A2                                            \
  "\n\t"                                                         \
  "adox %%rbx, %%" A3                                            \
  "\n\t"                                                         \
  "mulx " s3                                                     \
  ", %%rax, %%rbx\n\t"                                           \
  "adcx %%rax, %%" A3                                            \
  "\n\t"                                                         \
  "adox %%rbx, %%" A4                                            \
  "\n\t"                                                         \
  "adcx %%r14, %%" A4                                            \
  "\n\t"                                                         \
  "adox %%r14, %%" A5                                            \
  "\n\t"                                                         \
  "adcx %%r14, %%" A5 "\n\t"

// The product part of a row over accumulators A0..A5: A5 cleared (which clears both flags too),
// then A += a b[off].
#define TAVREL_ROW_PRODUCT(off, A0, A1, A2, A3, A4, A5)                                         \
  "xor %%" A5 ", %%" A5                                                                         \
  "\n\t"                                                                                        \
  "mov " off "(%[b]), %%rdx\n\t" TAVREL_MULX_ADD4("0(%[a])", "8(%[a])", "16(%[a])", "24(%[a])", \
                                                  A0, A1, A2, A3, A4, A5)

// The start of a reducing step modulo p for m = A0: m p = m (2^96 - 1) + m p3 2^192 (p0 + p1 2^64
// is 2^96 - 1, p2 is 0), so A0 + m p clears A0 and adds m 2^32 and m >> 32 to A1 and A2, the low
// half of m p3 to A3; the carry and the high half (rbx) are left for the limb above.
#define TAVREL_P256_REDUCE_HEAD(A0, A1, A2, A3) \
  "mov %%" A0                                   \
  ", %%rdx\n\t"                                 \
  "mulx 24+%[p], %%rax, %%rbx\n\t"              \
  "mov %%" A0                                   \
  ", %%rcx\n\t"                                 \
  "shl $32, %%rcx\n\t"                          \
  "shr $32, %%rdx\n\t"                          \
  "add %%rcx, %%" A1                            \
  "\n\t"                                        \
  "adc %%rdx, %%" A2                            \
  "\n\t"                                        \
  "adc %%rax, %%" A3 "\n\t"

// One row modulo p: the product part, then the reduction of A0 into A1..A5.
#define TAVREL_P256_ROW(off, A0, A1, A2, A3, A4, A5) \
  TAVREL_ROW_PRODUCT(off, A0, A1, A2, A3, A4, A5)    \
  TAVREL_P256_REDUCE_HEAD(A0, A1, A2, A3)            \
  "adc %%rbx, %%" A4                                 \
  "\n\t"                                             \
  "adc $0, %%" A5 "\n\t"

// The row of a modulus of no special shape (the group order n): the product part as above, then
// m = A0 (-1 / n) and A += m n on the same two chains, which clears A0.
#define TAVREL_N256_ROW(off, A0, A1, A2, A3, A4, A5)                                            \
  TAVREL_ROW_PRODUCT(off, A0, A1, A2, A3, A4, A5)                                               \
  "mov %%" A0                                                                                   \
  ", %%rdx\n\t"                                                                                 \
  "imul %[inv], %%rdx\n\t"                                                                      \
  "xor %%ecx, %%ecx\n\t" TAVREL_MULX_ADD4("0+%[p]", "8+%[p]", "16+%[p]", "24+%[p]", A0, A1, A2, \
                                          A3, A4, A5)

// The value (r12, r13, r8, r9, top r10) minus the modulus; the borrow says the value was below.
#define TAVREL_P256_FINAL     \
  "mov %%r12, %%rax\n\t"      \
  "mov %%r13, %%rbx\n\t"      \
  "mov %%r8, %%rcx\n\t"       \
  "mov %%r9, %%rdx\n\t"       \
  "sub 0+%[p], %%rax\n\t"     \
  "sbb 8+%[p], %%rbx\n\t"     \
  "sbb 16+%[p], %%rcx\n\t"    \
  "sbb 24+%[p], %%rdx\n\t"    \
  "sbb $0, %%r10\n\t"         \
  "cmovc %%r12, %%rax\n\t"    \
  "cmovc %%r13, %%rbx\n\t"    \
  "cmovc %%r8, %%rcx\n\t"     \
  "cmovc %%r9, %%rdx\n\t"     \
  "mov %%rax, 0(%[out])\n\t"  \
  "mov %%rbx, 8(%[out])\n\t"  \
  "mov %%rcx, 16(%[out])\n\t" \
  "mov %%rdx, 24(%[out])\n\t"

#define TAVREL_P256_START  \
  "xor %%r14d, %%r14d\n\t" \
  "xor %%r8d, %%r8d\n\t"   \
  "xor %%r9d, %%r9d\n\t"   \
  "xor %%r10d, %%r10d\n\t" \
  "xor %%r11d, %%r11d\n\t" \
  "xor %%r12d, %%r12d\n\t"

void N256MulxMul(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  __asm__ volatile(
      TAVREL_P256_START TAVREL_N256_ROW("0", "r8", "r9", "r10", "r11", "r12", "r13")
          TAVREL_N256_ROW("8", "r9", "r10", "r11", "r12", "r13", "r8")
              TAVREL_N256_ROW("16", "r10", "r11", "r12", "r13", "r8", "r9")
                  TAVREL_N256_ROW("24", "r11", "r12", "r13", "r8", "r9", "r10") TAVREL_P256_FINAL
      :
      : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p] "m"(kN256Limbs), [inv] "m"(kN256Inverse)
      : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc", "memory");
}

void P256MulxMul(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  __asm__ volatile(
      TAVREL_P256_START TAVREL_P256_ROW("0", "r8", "r9", "r10", "r11", "r12", "r13")
          TAVREL_P256_ROW("8", "r9", "r10", "r11", "r12", "r13", "r8")
              TAVREL_P256_ROW("16", "r10", "r11", "r12", "r13", "r8", "r9")
                  TAVREL_P256_ROW("24", "r11", "r12", "r13", "r8", "r9", "r10") TAVREL_P256_FINAL
      :
      : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p] "m"(kP256Limbs)
      : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc", "memory");
}

// One reducing step of the square's low half: m = A0, A1..A3 += the low limbs of m p, and the
// register of A0 (whose value is now zero) takes the limb above, the high half of m p3 with the
// carry (it cannot overflow: the reduced low half stays at most p).
#define TAVREL_P256_SQR_REDUCE(A0, A1, A2, A3) \
  TAVREL_P256_REDUCE_HEAD(A0, A1, A2, A3)      \
  "adc $0, %%rbx\n\t"                          \
  "mov %%rbx, %%" A0 "\n\t"

// The 512-bit square of a into r8..r15: the cross products a_i a_j (i < j) at limbs 1 to 6,
// doubled with the carry into limb 7, plus the squares a_i^2 at limb 2i (mov and mulx leave the
// carry alone).
#define TAVREL_P256_SQUARE_PRODUCT  \
  "mov 0(%[a]), %%rdx\n\t"          \
  "mulx 8(%[a]), %%r9, %%r10\n\t"   \
  "mulx 16(%[a]), %%rax, %%r11\n\t" \
  "mulx 24(%[a]), %%rbx, %%r12\n\t" \
  "add %%rax, %%r10\n\t"            \
  "adc %%rbx, %%r11\n\t"            \
  "adc $0, %%r12\n\t"               \
  "mov 8(%[a]), %%rdx\n\t"          \
  "mulx 16(%[a]), %%rax, %%rbx\n\t" \
  "mulx 24(%[a]), %%rcx, %%r13\n\t" \
  "add %%rax, %%r11\n\t"            \
  "adc %%rbx, %%r12\n\t"            \
  "adc $0, %%r13\n\t"               \
  "add %%rcx, %%r12\n\t"            \
  "adc $0, %%r13\n\t"               \
  "mov 16(%[a]), %%rdx\n\t"         \
  "mulx 24(%[a]), %%rax, %%r14\n\t" \
  "add %%rax, %%r13\n\t"            \
  "adc $0, %%r14\n\t"               \
  "xor %%r15d, %%r15d\n\t"          \
  "add %%r9, %%r9\n\t"              \
  "adc %%r10, %%r10\n\t"            \
  "adc %%r11, %%r11\n\t"            \
  "adc %%r12, %%r12\n\t"            \
  "adc %%r13, %%r13\n\t"            \
  "adc %%r14, %%r14\n\t"            \
  "adc $0, %%r15\n\t"               \
  "mov 0(%[a]), %%rdx\n\t"          \
  "mulx %%rdx, %%r8, %%rax\n\t"     \
  "add %%rax, %%r9\n\t"             \
  "mov 8(%[a]), %%rdx\n\t"          \
  "mulx %%rdx, %%rax, %%rbx\n\t"    \
  "adc %%rax, %%r10\n\t"            \
  "adc %%rbx, %%r11\n\t"            \
  "mov 16(%[a]), %%rdx\n\t"         \
  "mulx %%rdx, %%rax, %%rbx\n\t"    \
  "adc %%rax, %%r12\n\t"            \
  "adc %%rbx, %%r13\n\t"            \
  "mov 24(%[a]), %%rdx\n\t"         \
  "mulx %%rdx, %%rax, %%rbx\n\t"    \
  "adc %%rax, %%r14\n\t"            \
  "adc %%rbx, %%r15\n\t"

// The reduced low half (r8..r11) plus the high half (r12..r15), below twice the modulus, minus
// the modulus unless that borrows.
#define TAVREL_P256_SQR_TAIL  \
  "mov $0, %%eax\n\t"         \
  "add %%r12, %%r8\n\t"       \
  "adc %%r13, %%r9\n\t"       \
  "adc %%r14, %%r10\n\t"      \
  "adc %%r15, %%r11\n\t"      \
  "adc $0, %%rax\n\t"         \
  "mov %%r8, %%r12\n\t"       \
  "mov %%r9, %%r13\n\t"       \
  "mov %%r10, %%r14\n\t"      \
  "mov %%r11, %%r15\n\t"      \
  "sub 0+%[p], %%r12\n\t"     \
  "sbb 8+%[p], %%r13\n\t"     \
  "sbb 16+%[p], %%r14\n\t"    \
  "sbb 24+%[p], %%r15\n\t"    \
  "sbb $0, %%rax\n\t"         \
  "cmovc %%r8, %%r12\n\t"     \
  "cmovc %%r9, %%r13\n\t"     \
  "cmovc %%r10, %%r14\n\t"    \
  "cmovc %%r11, %%r15\n\t"    \
  "mov %%r12, 0(%[out])\n\t"  \
  "mov %%r13, 8(%[out])\n\t"  \
  "mov %%r14, 16(%[out])\n\t" \
  "mov %%r15, 24(%[out])\n\t"

void P256MulxSqr(const uint64_t* a, uint64_t* out) {
  __asm__ volatile(
      TAVREL_P256_SQUARE_PRODUCT
          // The low half (r8..r11) divided by 2^256 modulo p, then the high half added.
          TAVREL_P256_SQR_REDUCE("r8", "r9", "r10", "r11") TAVREL_P256_SQR_REDUCE(
              "r9", "r10", "r11", "r8") TAVREL_P256_SQR_REDUCE("r10", "r11", "r8", "r9")
              TAVREL_P256_SQR_REDUCE("r11", "r8", "r9", "r10") TAVREL_P256_SQR_TAIL
      :
      : [a] "r"(a), [out] "r"(out), [p] "m"(kP256Limbs)
      : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc",
        "memory");
}

// One reducing step of a square's low half modulo n: m = A0 (-1 / n), A0..A3 += m n on the two
// carry chains, and the register of A0 (now zero) takes the limb above (the high half of m n3 with
// both carries; it cannot overflow, as the reduced low half stays at most n). rcx is zero.
#define TAVREL_N256_SQR_REDUCE(A0, A1, A2, A3) \
  "mov %%" A0                                  \
  ", %%rdx\n\t"                                \
  "imul %[inv], %%rdx\n\t"                     \
  "xor %%ecx, %%ecx\n\t"                       \
  "mulx 0+%[p], %%rax, %%rbx\n\t"              \
  "adcx %%rax, %%" A0                          \
  "\n\t"                                       \
  "adox %%rbx, %%" A1                          \
  "\n\t"                                       \
  "mulx 8+%[p], %%rax, %%rbx\n\t"              \
  "adcx %%rax, %%" A1                          \
  "\n\t"                                       \
  "adox %%rbx, %%" A2                          \
  "\n\t"                                       \
  "mulx 16+%[p], %%rax, %%rbx\n\t"             \
  "adcx %%rax, %%" A2                          \
  "\n\t"                                       \
  "adox %%rbx, %%" A3                          \
  "\n\t"                                       \
  "mulx 24+%[p], %%rax, %%rbx\n\t"             \
  "adcx %%rax, %%" A3                          \
  "\n\t"                                       \
  "adox %%rcx, %%rbx\n\t"                      \
  "adcx %%rcx, %%rbx\n\t"                      \
  "mov %%rbx, %%" A0 "\n\t"

void N256MulxSqr(const uint64_t* a, uint64_t* out) {
  __asm__ volatile(TAVREL_P256_SQUARE_PRODUCT TAVREL_N256_SQR_REDUCE("r8", "r9", "r10", "r11")
                       TAVREL_N256_SQR_REDUCE("r9", "r10", "r11", "r8")
                           TAVREL_N256_SQR_REDUCE("r10", "r11", "r8", "r9")
                               TAVREL_N256_SQR_REDUCE("r11", "r8", "r9", "r10") TAVREL_P256_SQR_TAIL
                   :
                   : [a] "r"(a), [out] "r"(out), [p] "m"(kN256Limbs), [inv] "m"(kN256Inverse)
                   : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14",
                     "r15", "cc", "memory");
}

#undef TAVREL_N256_SQR_REDUCE
#undef TAVREL_P256_SQR_TAIL
#undef TAVREL_P256_SQUARE_PRODUCT
#undef TAVREL_P256_SQR_REDUCE
#undef TAVREL_P256_REDUCE_HEAD
#undef TAVREL_P256_ROW
#undef TAVREL_N256_ROW
#undef TAVREL_ROW_PRODUCT
#undef TAVREL_MULX_ADD4
#undef TAVREL_P256_FINAL
#undef TAVREL_P256_START

#else

bool P256MulxBuilt() {
  return false;
}

void P256MulxMul(const uint64_t*, const uint64_t*, uint64_t*) {}
void N256MulxMul(const uint64_t*, const uint64_t*, uint64_t*) {}
void P256MulxSqr(const uint64_t*, uint64_t*) {}
void N256MulxSqr(const uint64_t*, uint64_t*) {}

#endif

}  // namespace tavrel::compact
