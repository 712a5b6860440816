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

}  // namespace

// One row over accumulators A0..A5 (A5 starts at zero): A += a b[off], then the reduction of
// A0 into A1..A5. r14 holds zero for the carry tails.
#define TAVREL_P256_ROW(off, A0, A1, A2, A3, A4, A5) \
  "xor %%" A5 ", %%" A5                              \
  "\n\t"                                             \
  "mov " off                                         \
  "(%[b]), %%rdx\n\t"                                \
  "mulx 0(%[a]), %%rax, %%rbx\n\t"                   \
  "adcx %%rax, %%" A0                                \
  "\n\t"                                             \
  "adox %%rbx, %%" A1                                \
  "\n\t"                                             \
  "mulx 8(%[a]), %%rax, %%rbx\n\t"                   \
  "adcx %%rax, %%" A1                                \
  "\n\t"                                             \
  "adox %%rbx, %%" A2                                \
  "\n\t"                                             \
  "mulx 16(%[a]), %%rax, %%rbx\n\t"                  \
  "adcx %%rax, %%" A2                                \
  "\n\t"                                             \
  "adox %%rbx, %%" A3                                \
  "\n\t"                                             \
  "mulx 24(%[a]), %%rax, %%rbx\n\t"                  \
  "adcx %%rax, %%" A3                                \
  "\n\t"                                             \
  "adox %%rbx, %%" A4                                \
  "\n\t"                                             \
  "adcx %%r14, %%" A4                                \
  "\n\t"                                             \
  "adox %%r14, %%" A5                                \
  "\n\t"                                             \
  "adcx %%r14, %%" A5                                \
  "\n\t"                                             \
  "mov %%" A0                                        \
  ", %%rdx\n\t"                                      \
  "mulx 24+%[p], %%rax, %%rbx\n\t"                   \
  "mov %%" A0                                        \
  ", %%rcx\n\t"                                      \
  "shl $32, %%rcx\n\t"                               \
  "shr $32, %%rdx\n\t"                               \
  "add %%rcx, %%" A1                                 \
  "\n\t"                                             \
  "adc %%rdx, %%" A2                                 \
  "\n\t"                                             \
  "adc %%rax, %%" A3                                 \
  "\n\t"                                             \
  "adc %%rbx, %%" A4                                 \
  "\n\t"                                             \
  "adc $0, %%" A5 "\n\t"

void P256MulxMul(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  __asm__ volatile(
      "xor %%r14d, %%r14d\n\t"
      "xor %%r8d, %%r8d\n\t"
      "xor %%r9d, %%r9d\n\t"
      "xor %%r10d, %%r10d\n\t"
      "xor %%r11d, %%r11d\n\t"
      "xor %%r12d, %%r12d\n\t"
      // The first row's A5 (r13) is cleared inside the row.
      TAVREL_P256_ROW("0", "r8", "r9", "r10", "r11", "r12", "r13")
          TAVREL_P256_ROW("8", "r9", "r10", "r11", "r12", "r13", "r8")
              TAVREL_P256_ROW("16", "r10", "r11", "r12", "r13", "r8", "r9")
                  TAVREL_P256_ROW("24", "r11", "r12", "r13", "r8", "r9", "r10")
      // The value (r12, r13, r8, r9, top r10) minus p; the borrow says the value was below p.
      "mov %%r12, %%rax\n\t"
      "mov %%r13, %%rbx\n\t"
      "mov %%r8, %%rcx\n\t"
      "mov %%r9, %%rdx\n\t"
      "sub 0+%[p], %%rax\n\t"
      "sbb 8+%[p], %%rbx\n\t"
      "sbb 16+%[p], %%rcx\n\t"
      "sbb 24+%[p], %%rdx\n\t"
      "sbb $0, %%r10\n\t"
      "cmovc %%r12, %%rax\n\t"
      "cmovc %%r13, %%rbx\n\t"
      "cmovc %%r8, %%rcx\n\t"
      "cmovc %%r9, %%rdx\n\t"
      "mov %%rax, 0(%[out])\n\t"
      "mov %%rbx, 8(%[out])\n\t"
      "mov %%rcx, 16(%[out])\n\t"
      "mov %%rdx, 24(%[out])\n\t"
      :
      : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p] "m"(kP256Limbs)
      : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc", "memory");
}

#undef TAVREL_P256_ROW

#else

bool P256MulxBuilt() {
  return false;
}

void P256MulxMul(const uint64_t*, const uint64_t*, uint64_t*) {}

#endif

}  // namespace tavrel::compact
