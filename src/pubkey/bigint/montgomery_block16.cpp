// The 16-limb Montgomery product by 8x8-limb blocks. A block adds x[0..7] * k[0..7] into the
// product at a limb offset: row i holds the 8 limbs from offset + i in r8..r15 (renamed by one
// register a row, so no limb moves), adds x * k[i] with the low halves on the carry flag and
// the high halves on the overflow flag, writes the lowest limb out and starts a new top limb
// from zero. The limbs of memory above the window, and a carry word left by an earlier block,
// join the window once after the last row; the carries out go to the carry word of the limb
// above, for the block that next reaches it. The reducing blocks make their quotients
// q = t[i] (-m^-1) as they go: the rows of the first modulus block see every earlier
// contribution to their lowest limb. No branch or address depends on the values.
#include "pubkey/bigint/montgomery_block16.h"

#include <cstring>

namespace tavrel {

#if defined(__x86_64__) && defined(__SIZEOF_INT128__) && (defined(__GNUC__) || defined(__clang__))

namespace {

// The work area, in limbs: the operands, the modulus, the quotients, -m^-1, the carry words of
// limbs 8, 16, 24 and 32, the doubled low half of a square's operand, and the 32-limb product.
constexpr int32_t kA = 0;
constexpr int32_t kB = 16;
constexpr int32_t kM = 32;
constexpr int32_t kQ = 48;
constexpr int32_t kMInv = 64;
constexpr int32_t kCarry = 65;
constexpr int32_t kDoubled = 72;
constexpr int32_t kT = 80;
static_assert(kT + 32 <= kBlock16ScratchLimbs);

// One limb product of a row: x[j] k, low half into wj on the carry chain, high half into wj1
// on the overflow chain.
#define TAVREL_B16_STEP(j, wj, wj1) \
  "mulx %c[x]+8*" #j                \
  "(%[p]), %%rax, %%rbx\n\t"        \
  "adcx %%rax, %%" wj               \
  "\n\t"                            \
  "adox %%rbx, %%" wj1 "\n\t"

// The multiplier of row i: k[i] read, or made from the lowest limb and stored as k[i].
#define TAVREL_B16_LOAD_K(i, w0) "mov %c[k]+8*" #i "(%[p]), %%rdx\n\t"
#define TAVREL_B16_MAKE_Q(i, w0)   \
  "mov %%" w0                      \
  ", %%rdx\n\t"                    \
  "imul %c[minv](%[p]), %%rdx\n\t" \
  "mov %%rdx, %c[k]+8*" #i "(%[p])\n\t"

// Row i over the window w0..w7 (w0 the lowest limb, at t + i): w0 leaves for memory and comes
// back as the top limb, from zero: the window plus x k stays below 2^576, so both final carries
// fit into it.
#define TAVREL_B16_ROW(multiplier, i, w0, w1, w2, w3, w4, w5, w6, w7) \
  multiplier(i, w0)                                                    \
  "xor %%eax, %%eax\n\t"                                               \
  TAVREL_B16_STEP(0, w0, w1)                                           \
  "mov %%" w0 ", %c[t]+8*" #i "(%[p])\n\t"                             \
  TAVREL_B16_STEP(1, w1, w2)                                           \
  TAVREL_B16_STEP(2, w2, w3)                                           \
  TAVREL_B16_STEP(3, w3, w4)                                           \
  TAVREL_B16_STEP(4, w4, w5)                                           \
  TAVREL_B16_STEP(5, w5, w6)                                           \
  TAVREL_B16_STEP(6, w6, w7)                                           \
  "mov $0, %%" w0 "\n\t"                                               \
  TAVREL_B16_STEP(7, w7, w0)                                           \
  "mov $0, %%eax\n\t"                                                  \
  "adcx %%rax, %%" w0 "\n\t"                                           \
  "adox %%rax, %%" w0 "\n\t"

#define TAVREL_B16_ROWS(multiplier)                                                   \
  TAVREL_B16_ROW(multiplier, 0, "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15") \
  TAVREL_B16_ROW(multiplier, 1, "r9", "r10", "r11", "r12", "r13", "r14", "r15", "r8") \
  TAVREL_B16_ROW(multiplier, 2, "r10", "r11", "r12", "r13", "r14", "r15", "r8", "r9") \
  TAVREL_B16_ROW(multiplier, 3, "r11", "r12", "r13", "r14", "r15", "r8", "r9", "r10") \
  TAVREL_B16_ROW(multiplier, 4, "r12", "r13", "r14", "r15", "r8", "r9", "r10", "r11") \
  TAVREL_B16_ROW(multiplier, 5, "r13", "r14", "r15", "r8", "r9", "r10", "r11", "r12") \
  TAVREL_B16_ROW(multiplier, 6, "r14", "r15", "r8", "r9", "r10", "r11", "r12", "r13") \
  TAVREL_B16_ROW(multiplier, 7, "r15", "r8", "r9", "r10", "r11", "r12", "r13", "r14")

// The window in from t[0..7], and out to t[8..15] (after eight renamings r8..r15 are in order
// again).
#define TAVREL_B16_OPEN           \
  "mov %c[t]+0(%[p]), %%r8\n\t"   \
  "mov %c[t]+8(%[p]), %%r9\n\t"   \
  "mov %c[t]+16(%[p]), %%r10\n\t" \
  "mov %c[t]+24(%[p]), %%r11\n\t" \
  "mov %c[t]+32(%[p]), %%r12\n\t" \
  "mov %c[t]+40(%[p]), %%r13\n\t" \
  "mov %c[t]+48(%[p]), %%r14\n\t" \
  "mov %c[t]+56(%[p]), %%r15\n\t"
#define TAVREL_B16_CLOSE           \
  "mov %%r8, %c[t]+64(%[p])\n\t"   \
  "mov %%r9, %c[t]+72(%[p])\n\t"   \
  "mov %%r10, %c[t]+80(%[p])\n\t"  \
  "mov %%r11, %c[t]+88(%[p])\n\t"  \
  "mov %%r12, %c[t]+96(%[p])\n\t"  \
  "mov %%r13, %c[t]+104(%[p])\n\t" \
  "mov %%r14, %c[t]+112(%[p])\n\t" \
  "mov %%r15, %c[t]+120(%[p])\n\t"

// The limbs above the window that the rows left alone join the closing window at once: the old
// t[8..15] on the carry chain, the carry word of limb 8 on the overflow chain; both carries out
// (0 to 2) are added to the word of limb 16.
#define TAVREL_B16_JOIN_START    \
  "xor %%eax, %%eax\n\t"         \
  "mov %c[cin](%[p]), %%rcx\n\t" \
  "mov %%rax, %c[cin](%[p])\n\t"
#define TAVREL_B16_JOIN_MEMORY      \
  "adcx %c[t]+64(%[p]), %%r8\n\t"   \
  "adcx %c[t]+72(%[p]), %%r9\n\t"   \
  "adcx %c[t]+80(%[p]), %%r10\n\t"  \
  "adcx %c[t]+88(%[p]), %%r11\n\t"  \
  "adcx %c[t]+96(%[p]), %%r12\n\t"  \
  "adcx %c[t]+104(%[p]), %%r13\n\t" \
  "adcx %c[t]+112(%[p]), %%r14\n\t" \
  "adcx %c[t]+120(%[p]), %%r15\n\t"
#define TAVREL_B16_JOIN_CARRY \
  "adox %%rcx, %%r8\n\t"      \
  "adox %%rax, %%r9\n\t"      \
  "adox %%rax, %%r10\n\t"     \
  "adox %%rax, %%r11\n\t"     \
  "adox %%rax, %%r12\n\t"     \
  "adox %%rax, %%r13\n\t"     \
  "adox %%rax, %%r14\n\t"     \
  "adox %%rax, %%r15\n\t"
#define TAVREL_B16_JOIN_END \
  "mov $0, %%ecx\n\t"       \
  "adcx %%rax, %%rcx\n\t"   \
  "adox %%rax, %%rcx\n\t"   \
  "add %%rcx, %c[cout](%[p])\n\t"

// t[Offset ..] += x * k for the 8 limbs at X and K of the work area (Offset 0, 8 or 16). With
// MakeQ the multipliers are the reduction's quotients, made and stored at K. Memory where the
// limbs t[Offset + 8 .. 15] may be other than zero, CarryIn where the carry word of limb
// Offset + 8 may; the lowest limbs of the rows (and so the quotients) never depend on either.
template <int32_t X, int32_t K, int32_t Offset, bool MakeQ, bool Memory, bool CarryIn>
void Block(MontLimb* p) {
#define TAVREL_B16_OPERANDS                                                                 \
  :                                                                                       \
  : [p] "r"(p), [x] "i"(8 * X), [k] "i"(8 * K), [t] "i"(8 * (kT + Offset)),                \
    [minv] "i"(8 * kMInv), [cin] "i"(8 * (kCarry + Offset / 8)),                            \
    [cout] "i"(8 * (kCarry + Offset / 8 + 1))                                              \
  : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", \
    "memory"
  // One statement from the first row to the closing window: the window lives in registers.
#define TAVREL_B16_JOINED(multiplier)                                                       \
  if constexpr (Memory && CarryIn) {                                                        \
    __asm__ volatile(TAVREL_B16_OPEN TAVREL_B16_ROWS(multiplier)                            \
                         TAVREL_B16_JOIN_START TAVREL_B16_JOIN_MEMORY TAVREL_B16_JOIN_CARRY \
                             TAVREL_B16_CLOSE TAVREL_B16_JOIN_END TAVREL_B16_OPERANDS);     \
  } else if constexpr (Memory) {                                                            \
    __asm__ volatile(TAVREL_B16_OPEN TAVREL_B16_ROWS(multiplier)                            \
                         TAVREL_B16_JOIN_START TAVREL_B16_JOIN_MEMORY TAVREL_B16_CLOSE      \
                             TAVREL_B16_JOIN_END TAVREL_B16_OPERANDS);                      \
  } else if constexpr (CarryIn) {                                                           \
    __asm__ volatile(TAVREL_B16_OPEN TAVREL_B16_ROWS(multiplier)                            \
                         TAVREL_B16_JOIN_START TAVREL_B16_JOIN_CARRY TAVREL_B16_CLOSE       \
                             TAVREL_B16_JOIN_END TAVREL_B16_OPERANDS);                      \
  } else {                                                                                  \
    __asm__ volatile(TAVREL_B16_OPEN TAVREL_B16_ROWS(multiplier)                            \
                         TAVREL_B16_CLOSE TAVREL_B16_OPERANDS);                             \
  }
  if constexpr (MakeQ) {
    TAVREL_B16_JOINED(TAVREL_B16_MAKE_Q)
  } else {
    TAVREL_B16_JOINED(TAVREL_B16_LOAD_K)
  }
#undef TAVREL_B16_JOINED
#undef TAVREL_B16_OPERANDS
}

#undef TAVREL_B16_STEP
#undef TAVREL_B16_LOAD_K
#undef TAVREL_B16_MAKE_Q
#undef TAVREL_B16_ROW
#undef TAVREL_B16_ROWS
#undef TAVREL_B16_OPEN
#undef TAVREL_B16_CLOSE
#undef TAVREL_B16_JOIN_START
#undef TAVREL_B16_JOIN_MEMORY
#undef TAVREL_B16_JOIN_CARRY
#undef TAVREL_B16_JOIN_END

void Clear(MontLimb* p) {
  std::memset(p + kCarry, 0, 4 * sizeof(MontLimb));
  std::memset(p + kT, 0, 32 * sizeof(MontLimb));
}

// (t + q m) / R: the quotients of limbs 0-7 against both modulus halves, then those of 8-15.
// The result is t[16..31] with the carry word of limb 32 above it.
const MontLimb* Reduce(MontLimb* p, MontLimb& top) {
  Block<kM, kQ, 0, true, true, false>(p);
  Block<kM + 8, kQ, 8, false, true, true>(p);
  Block<kM, kQ + 8, 8, true, true, false>(p);
  Block<kM + 8, kQ + 8, 16, false, true, true>(p);
  top = p[kCarry + 3];
  return p + kT + 16;
}

}  // namespace

void Block16Prepare(MontLimb* scratch, const MontLimb* m, MontLimb mInv) {
  std::memcpy(scratch + kM, m, 16 * sizeof(MontLimb));
  scratch[kMInv] = mInv;
}

const MontLimb* Block16Mul(MontLimb* scratch, const MontLimb* a, const MontLimb* b, MontLimb& top) {
  MontLimb* p = scratch;
  std::memcpy(p + kA, a, 16 * sizeof(MontLimb));
  std::memcpy(p + kB, b, 16 * sizeof(MontLimb));
  Clear(p);
  // The blocks in an order in which each carry word is taken up by a later block. The first two
  // find nothing above their windows: lo(a) lo(b) fills 16 limbs, and t[8..15] + hi(a) lo(b)
  // is below 2^1024.
  Block<kA, kB, 0, false, false, false>(p);
  Block<kA + 8, kB, 8, false, false, false>(p);
  Block<kA, kB + 8, 8, false, true, false>(p);
  Block<kA + 8, kB + 8, 16, false, false, true>(p);
  return Reduce(p, top);
}

const MontLimb* Block16Sqr(MontLimb* scratch, const MontLimb* a, MontLimb& top) {
  // a^2 = lo^2 + 2 lo hi 2^512 + hi^2 2^1024 for the halves lo and hi of a: the cross term once,
  // as (2 lo mod 2^512) hi plus hi at limb 16 where the top bit of lo is set.
  MontLimb* p = scratch;
  std::memcpy(p + kA, a, 16 * sizeof(MontLimb));
  Clear(p);
  for (int32_t j = 0; j < 8; ++j) p[kDoubled + j] = (a[j] << 1) | (j > 0 ? a[j - 1] >> 63 : 0);
  Block<kA, kA, 0, false, false, false>(p);
  Block<kDoubled, kA + 8, 8, false, false, false>(p);
  const MontLimb mask = static_cast<MontLimb>(0) - (a[7] >> 63);
  MontLimb carry = 0;
  MontLimb* t = p + kT + 16;
  for (int32_t j = 0; j < 8; ++j) {
    const MontWide sum = static_cast<MontWide>(t[j]) + (a[8 + j] & mask) + carry;
    t[j] = static_cast<MontLimb>(sum);
    carry = static_cast<MontLimb>(sum >> 64);
  }
  p[kCarry + 2] += carry;
  Block<kA + 8, kA + 8, 16, false, false, true>(p);
  return Reduce(p, top);
}

#else

void Block16Prepare(MontLimb*, const MontLimb*, MontLimb) {}
const MontLimb* Block16Mul(MontLimb* scratch, const MontLimb*, const MontLimb*, MontLimb& top) {
  top = 0;
  return scratch;
}
const MontLimb* Block16Sqr(MontLimb* scratch, const MontLimb*, MontLimb& top) {
  top = 0;
  return scratch;
}

#endif

}  // namespace tavrel
