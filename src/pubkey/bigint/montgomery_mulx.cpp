// The MULX/ADCX/ADOX rows of a Montgomery product: w += a * b[i], and w = (w + q m) / 2^64 with
// q = w[0] (-m^-1); in both the low half of each product rides the carry flag and the high half
// of the one before the overflow flag. No branch or address depends on the values.
#include "pubkey/bigint/montgomery_mulx.h"

#include <array>
#include <utility>

#include "platform/cpu_features.h"

namespace tavrel {

#if defined(__x86_64__) && defined(__SIZEOF_INT128__) && (defined(__GNUC__) || defined(__clang__))
#define TAVREL_MULX_ROWS 1
#endif

bool MulxRowsUsable() {
#ifdef TAVREL_MULX_ROWS
  const CpuFeatures f = ActiveCpuFeatures();
  return f.bmi2 && f.adx;
#else
  return false;
#endif
}

#ifdef TAVREL_MULX_ROWS

// One limb of a row: w[off] + the low half of x[off] k + the high half of the limb before,
// stored at off - shift (shift 8 for the reducing rows, which divide by 2^64 as they go).
#define TAVREL_ROW_STEP(x, w, off, prev, next) \
  "mulx " off "(" x "), %%rax, %%" next        \
  "\n\t"                                       \
  "mov " off "(" w                             \
  "), %%r10\n\t"                               \
  "adcx %%rax, %%r10\n\t"                      \
  "adox %%" prev                               \
  ", %%r10\n\t"                                \
  "mov %%r10, " off "-%c[shift](" w ")\n\t"

// The end of a row: both carries and the last high half (r8) into the two limbs from top on,
// stored shift lower; a reducing row then clears the limb above.
#define TAVREL_ROW_TAIL(w, top)       \
  "mov $0, %%eax\n\t"                 \
  "mov " top "(" w                    \
  "), %%r10\n\t"                      \
  "adcx %%rax, %%r10\n\t"             \
  "adox %%r8, %%r10\n\t"              \
  "mov %%r10, " top "-%c[shift](" w   \
  ")\n\t"                             \
  "mov " top "+8(" w                  \
  "), %%r10\n\t"                      \
  "adcx %%rax, %%r10\n\t"             \
  "adox %%rax, %%r10\n\t"             \
  "mov %%r10, " top "+8-%c[shift](" w \
  ")\n\t"                             \
  ".if %c[shift]\n\t"                 \
  "mov %%rax, " top "+8(" w           \
  ")\n\t"                             \
  ".endif\n\t"

// w += x k over N limbs (Shift 0), or w = (w + x k) / 2^64 (Shift 8), unrolled by the assembler
// (.rept) so that no branch interrupts the carry chains: two limbs a repetition, the high halves
// alternating in r8 and r9, and one more limb for an odd N (its high half then moved to r8; mov
// keeps the flags).
template <int32_t N, int32_t Shift>
void RowUnrolled(MontLimb* w, const MontLimb* x, MontLimb k) {
  __asm__ volatile(
      "xor %%r8d, %%r8d\n\t"
      ".set tavrel_mulx_k, 0\n\t"
      ".rept %c[half]\n\t" TAVREL_ROW_STEP("%[x]", "%[w]", "tavrel_mulx_k", "r8", "r9")
          TAVREL_ROW_STEP("%[x]", "%[w]", "tavrel_mulx_k+8", "r9", "r8")
      ".set tavrel_mulx_k, tavrel_mulx_k+16\n\t"
      ".endr\n\t"
      ".if %c[odd]\n\t" TAVREL_ROW_STEP("%[x]", "%[w]", "tavrel_mulx_k", "r8", "r9")
      "mov %%r9, %%r8\n\t"
      ".endif\n\t" TAVREL_ROW_TAIL("%[w]", "%c[top]")
      :
      : [x] "r"(x), [w] "r"(w), [k] "d"(k), [half] "i"(N / 2), [odd] "i"(N % 2),
        [top] "i"(8 * N), [shift] "i"(Shift)
      : "rax", "r8", "r9", "r10", "cc", "memory");
}

// The same row for any multiple of 4 limbs, four a turn of a loop that counts with lea and
// jrcxz (they leave both flags alone).
template <int32_t Shift>
void RowLoop(MontLimb* w, const MontLimb* x, MontLimb k, int32_t n) {
  const uint64_t quads = static_cast<uint64_t>(n) / 4;
  __asm__ volatile(
      "mov %[x], %%rsi\n\t"
      "mov %[w], %%rdi\n\t"
      "mov %[quads], %%rcx\n\t"
      "xor %%r8d, %%r8d\n\t"
      "1:\n\t" TAVREL_ROW_STEP("%%rsi", "%%rdi", "0", "r8", "r9")
          TAVREL_ROW_STEP("%%rsi", "%%rdi", "8", "r9", "r8")
              TAVREL_ROW_STEP("%%rsi", "%%rdi", "16", "r8", "r9")
                  TAVREL_ROW_STEP("%%rsi", "%%rdi", "24", "r9", "r8")
      "lea 32(%%rsi), %%rsi\n\t"
      "lea 32(%%rdi), %%rdi\n\t"
      "lea -1(%%rcx), %%rcx\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n\t"
      "2:\n\t" TAVREL_ROW_TAIL("%%rdi", "0")
      :
      : [x] "r"(x), [w] "r"(w), [quads] "r"(quads), [k] "d"(k), [shift] "i"(Shift)
      : "rax", "rcx", "rsi", "rdi", "r8", "r9", "r10", "cc", "memory");
}

// w (2N limbs, the cross products) = 2 w + the squares of the limbs of a at limb 2i: the
// doubling rides the overflow flag (adox of a limb with itself), the squares the carry flag.
template <int32_t N>
void DoubleAddSquaresUnrolled(MontLimb* w, const MontLimb* a) {
  __asm__ volatile(
      "xor %%eax, %%eax\n\t"
      ".set tavrel_mulx_k, 0\n\t"
      ".rept %c[count]\n\t"
      "mov tavrel_mulx_k(%[a]), %%rdx\n\t"
      "mulx %%rdx, %%rax, %%r9\n\t"
      "mov 2*tavrel_mulx_k(%[w]), %%r10\n\t"
      "adox %%r10, %%r10\n\t"
      "adcx %%rax, %%r10\n\t"
      "mov %%r10, 2*tavrel_mulx_k(%[w])\n\t"
      "mov 2*tavrel_mulx_k+8(%[w]), %%r10\n\t"
      "adox %%r10, %%r10\n\t"
      "adcx %%r9, %%r10\n\t"
      "mov %%r10, 2*tavrel_mulx_k+8(%[w])\n\t"
      ".set tavrel_mulx_k, tavrel_mulx_k+8\n\t"
      ".endr\n\t"
      :
      : [a] "r"(a), [w] "r"(w), [count] "i"(N)
      : "rax", "rdx", "r9", "r10", "cc", "memory");
}

// out = t - m for N limbs by one sbb chain; the borrow out (0 or 1).
template <int32_t N>
MontLimb SubtractUnrolled(MontLimb* out, const MontLimb* t, const MontLimb* m) {
  MontLimb borrow;
  __asm__ volatile(
      "xor %%eax, %%eax\n\t"
      ".set tavrel_mulx_k, 0\n\t"
      ".rept %c[n]\n\t"
      "mov tavrel_mulx_k(%[t]), %%rax\n\t"
      "sbb tavrel_mulx_k(%[m]), %%rax\n\t"
      "mov %%rax, tavrel_mulx_k(%[out])\n\t"
      ".set tavrel_mulx_k, tavrel_mulx_k+8\n\t"
      ".endr\n\t"
      "sbb %[b], %[b]\n\t"
      : [b] "=&r"(borrow)
      : [out] "r"(out), [t] "r"(t), [m] "r"(m), [n] "i"(N)
      : "rax", "cc", "memory");
  return borrow & 1;
}

// w += h for N limbs by one adc chain; the carry out (0 or 1).
template <int32_t N>
MontLimb AddUnrolled(MontLimb* w, const MontLimb* h) {
  MontLimb carry;
  __asm__ volatile(
      "xor %%eax, %%eax\n\t"
      ".set tavrel_mulx_k, 0\n\t"
      ".rept %c[n]\n\t"
      "mov tavrel_mulx_k(%[w]), %%rax\n\t"
      "adc tavrel_mulx_k(%[h]), %%rax\n\t"
      "mov %%rax, tavrel_mulx_k(%[w])\n\t"
      ".set tavrel_mulx_k, tavrel_mulx_k+8\n\t"
      ".endr\n\t"
      "sbb %[c], %[c]\n\t"
      : [c] "=&r"(carry)
      : [w] "r"(w), [h] "r"(h), [n] "i"(N)
      : "rax", "cc", "memory");
  return carry & 1;
}

// The unrolled lengths: multiples of 4 limbs up to 32 (moduli up to 2048 bits, the CRT halves of
// RSA-4096); longer rows loop.
#define TAVREL_MULX_UNROLLED(call) \
  switch (n) {                     \
    case 4:                        \
      call(4);                     \
      return;                      \
    case 8:                        \
      call(8);                     \
      return;                      \
    case 12:                       \
      call(12);                    \
      return;                      \
    case 16:                       \
      call(16);                    \
      return;                      \
    case 20:                       \
      call(20);                    \
      return;                      \
    case 24:                       \
      call(24);                    \
      return;                      \
    case 28:                       \
      call(28);                    \
      return;                      \
    case 32:                       \
      call(32);                    \
      return;                      \
    default:                       \
      break;                       \
  }

void MulxAddRow(MontLimb* w, const MontLimb* a, MontLimb bi, int32_t n) {
#define TAVREL_ADD_ROW(N) RowUnrolled<N, 0>(w, a, bi)
  TAVREL_MULX_UNROLLED(TAVREL_ADD_ROW)
#undef TAVREL_ADD_ROW
  RowLoop<0>(w, a, bi, n);
}

namespace {

using AddRowFn = void (*)(MontLimb*, const MontLimb*, MontLimb);

template <int32_t... I>
constexpr std::array<AddRowFn, sizeof...(I)> AddRowTable(std::integer_sequence<int32_t, I...>) {
  return {&RowUnrolled<I + 1, 0>...};
}

// The adding rows of 1 to 32 limbs.
constexpr std::array<AddRowFn, 32> kAddRows =
    AddRowTable(std::make_integer_sequence<int32_t, 32>{});

}  // namespace

void MulxAddRowExact(MontLimb* w, const MontLimb* a, MontLimb bi, int32_t length) {
  kAddRows[static_cast<size_t>(length - 1)](w, a, bi);
}

bool MulxSubtract(MontLimb* out, const MontLimb* t, const MontLimb* m, int32_t n,
                  MontLimb& borrow) {
#define TAVREL_SUBTRACT(N) borrow = SubtractUnrolled<N>(out, t, m)
  switch (n) {
    case 16:
      TAVREL_SUBTRACT(16);
      return true;
    case 24:
      TAVREL_SUBTRACT(24);
      return true;
    case 32:
      TAVREL_SUBTRACT(32);
      return true;
    default:
      return false;
  }
#undef TAVREL_SUBTRACT
}

bool MulxAdd(MontLimb* w, const MontLimb* h, int32_t n, MontLimb& carry) {
#define TAVREL_ADD(N) carry = AddUnrolled<N>(w, h)
  switch (n) {
    case 16:
      TAVREL_ADD(16);
      return true;
    case 24:
      TAVREL_ADD(24);
      return true;
    case 32:
      TAVREL_ADD(32);
      return true;
    default:
      return false;
  }
#undef TAVREL_ADD
}

bool MulxDoubleAddSquares(MontLimb* w, const MontLimb* a, int32_t n) {
#define TAVREL_DOUBLE_ADD(N) DoubleAddSquaresUnrolled<N>(w, a)
  switch (n) {
    case 16:
      TAVREL_DOUBLE_ADD(16);
      return true;
    case 24:
      TAVREL_DOUBLE_ADD(24);
      return true;
    case 32:
      TAVREL_DOUBLE_ADD(32);
      return true;
    default:
      return false;
  }
#undef TAVREL_DOUBLE_ADD
}

void MulxReduceRow(MontLimb* w, const MontLimb* m, MontLimb mInv, int32_t n) {
  const MontLimb q = w[0] * mInv;
#define TAVREL_REDUCE_ROW(N) RowUnrolled<N, 8>(w, m, q)
  TAVREL_MULX_UNROLLED(TAVREL_REDUCE_ROW)
#undef TAVREL_REDUCE_ROW
  RowLoop<8>(w, m, q, n);
}

#undef TAVREL_ROW_STEP
#undef TAVREL_ROW_TAIL
#undef TAVREL_MULX_UNROLLED

#else

void MulxAddRow(MontLimb*, const MontLimb*, MontLimb, int32_t) {}
void MulxReduceRow(MontLimb*, const MontLimb*, MontLimb, int32_t) {}
bool MulxDoubleAddSquares(MontLimb*, const MontLimb*, int32_t) {
  return false;
}
void MulxAddRowExact(MontLimb*, const MontLimb*, MontLimb, int32_t) {}
bool MulxSubtract(MontLimb*, const MontLimb*, const MontLimb*, int32_t, MontLimb&) {
  return false;
}
bool MulxAdd(MontLimb*, const MontLimb*, int32_t, MontLimb&) {
  return false;
}

#endif

}  // namespace tavrel
