// Runs the secret paths with their secrets marked undefined for valgrind's memcheck: any branch
// or memory address that depends on a secret is reported, and valgrind's exit status fails the
// test. Results are declassified before they are compared with the public computation.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/montgomery.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/prime_field.h"

namespace tavrel {
namespace {

// Wrong results only add to this count, so one run can report several of them; main turns a
// nonzero count into exit status 1.
int g_failures = 0;

// Branches on ok, so whatever ok was computed from must be declassified first, or memcheck reports
// this test itself.
void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "ct check failed: %s\n", what);
    ++g_failures;
  }
}

template <class T>
void Secret(T& value) {
  VALGRIND_MAKE_MEM_UNDEFINED(&value, sizeof(value));
}

// Changes only memcheck's record of the bytes, not their value. It serves scalar outcomes such as
// return codes, which would otherwise carry undefinedness into the branch in Expect.
template <class T>
void Declassify(T& value) {
  VALGRIND_MAKE_MEM_DEFINED(&value, sizeof(value));
}

// Marks just the words in use. The count stays defined, because the length of a field element is
// public and may bound loops.
void SecretWords(FixedBigInteger& x, int32_t n) {
  VALGRIND_MAKE_MEM_UNDEFINED(x.words, static_cast<size_t>(n) * 4);
}

// Covers the whole array rather than the first n words, so a reused result holds no undefined word
// from an earlier call.
void DeclassifyWords(FixedBigInteger& x) {
  VALGRIND_MAKE_MEM_DEFINED(x.words, sizeof(x.words));
}

// Compares the low n words and ignores both counts. memcmp branches on the data, so both sides
// must be defined by now.
bool SameWords(const FixedBigInteger& a, const FixedBigInteger& b, int32_t n) {
  return std::memcmp(a.words, b.words, static_cast<size_t>(n) * 4) == 0;
}

// A deterministic number below m of m's words.
void Pseudo(uint32_t seed, const FixedBigInteger& p, FixedBigInteger& out) {
  FieldZero(p, out);
  uint32_t s = seed * 2654435761u + 1;
  for (int32_t i = 0; i < p.count; ++i) {
    s = s * 1103515245u + 12345u;
    out.words[i] = s ^ (s << 13);
  }
  // A top word below p's top word puts the whole number below p, whatever the lower words are.
  // With a top word of 0x1FF in p, 0x400 becomes 1024 mod 511 = 2. The top word of p must not be
  // zero.
  out.words[p.count - 1] %= p.words[p.count - 1];
}

void CheckSecretExponent() {
  // A 1024-bit odd modulus and exponent (one half of an RSA-2048 CRT key).
  uint8_t modulusBytes[128], exponentBytes[128], baseBytes[128];
  for (int i = 0; i < 128; ++i) {
    modulusBytes[i] = static_cast<uint8_t>(0xC3 ^ (i * 37));
    exponentBytes[i] = static_cast<uint8_t>(0x5A ^ (i * 101));
    baseBytes[i] = static_cast<uint8_t>(0x17 ^ (i * 13));
  }
  // Byte 0 is the most significant. The top bit fixes the length at 1024 bits, and the low bit
  // makes the modulus odd, as Montgomery reduction requires: the last byte comes out as 0x98 and
  // becomes 0x99.
  modulusBytes[0] |= 0x80;
  modulusBytes[127] |= 1;
  // Keeps the base below the modulus: its first byte is 0x17 against 0xC3.
  baseBytes[0] &= 0x3F;
  BigInteger m, e, b, expected;
  m.FromBytes(modulusBytes, 128);
  e.FromBytes(exponentBytes, 128);
  b.FromBytes(baseBytes, 128);
  Expect(b.ModPow(e, m, expected) == 0, "public exponentiation");

  Montgomery mont;
  Expect(mont.Init(m) == 0, "Montgomery setup");
  HeapWords<MontLimb> base, acc, plain;
  base.Allocate(mont.Limbs());
  acc.Allocate(mont.Limbs());
  plain.Allocate(mont.Limbs());
  mont.ToMont(b, base.Data());
  uint32_t exp[32];
  WordsLittleEndian(e, exp, 32);
  // Marked only after the conversion, so just the exponentiation sees a secret. The length of 32
  // words (1024 bits) stays public.
  VALGRIND_MAKE_MEM_UNDEFINED(exp, sizeof(exp));
  Expect(mont.PowSecret(base.Data(), exp, 32, acc.Data()) == 0, "secret exponentiation");
  mont.Reduce(plain.Data(), acc.Data());
  // Comes after Reduce, so the step out of Montgomery form is checked on secret data too.
  VALGRIND_MAKE_MEM_DEFINED(plain.Data(), static_cast<size_t>(mont.Limbs()) * sizeof(MontLimb));
  uint32_t expectedWords[32];
  WordsLittleEndian(expected, expectedWords, 32);
  Expect(std::memcmp(plain.Data(), expectedWords, sizeof(expectedWords)) == 0,
         "secret exponentiation result");
}

// Runs each field operation on defined inputs for a reference, then on undefined copies of the
// same inputs, and compares the two.
void CheckField(const ECCurve& curve) {
  FixedBigInteger p;
  FixedBigInteger::FromByteString(curve.p, nullptr, p);
  const int32_t n = p.count;
  FixedBigInteger a, b, s1, s2;
  Pseudo(curve.namedId + 1, p, a);
  Pseudo(curve.namedId + 100, p, b);
  // The public results first.
  FixedBigInteger sum, diff, half, product, generic, square, inverse, root;
  int32_t found = 0;
  FpAdd(a, b, p, sum);
  FpSub(a, b, p, diff);
  FpHalve(a, p, half);
  FpMul(a, b, p, s1, s2, curve.reductionId, product);
  // The generic reduction has its own reference; it is not compared with the curve's own
  // reduction.
  FpMul(a, b, p, s1, s2, kReductionGeneric, generic);
  FpSqr(a, p, s1, s2, curve.reductionId, square);
  FpInverse(b, p, inverse);
  FpSqrt(a, p, curve.reductionId, found, root);
  const int publicCompare = FieldCompare(a, b, p);

  FixedBigInteger sa, sb, r;
  // The copies take the marks, so a and b stay defined for the public side.
  a.Copy(sa);
  b.Copy(sb);
  SecretWords(sa, n);
  SecretWords(sb, n);
  FpAdd(sa, sb, p, r);
  DeclassifyWords(r);
  Expect(SameWords(r, sum, n), "FpAdd");
  FpSub(sa, sb, p, r);
  DeclassifyWords(r);
  Expect(SameWords(r, diff, n), "FpSub");
  FpHalve(sa, p, r);
  DeclassifyWords(r);
  Expect(SameWords(r, half, n), "FpHalve");
  FpMul(sa, sb, p, s1, s2, curve.reductionId, r);
  DeclassifyWords(r);
  Expect(SameWords(r, product, n), "FpMul");
  FpMul(sa, sb, p, s1, s2, kReductionGeneric, r);
  DeclassifyWords(r);
  Expect(SameWords(r, generic, n), "FpMul generic");
  FpSqr(sa, p, s1, s2, curve.reductionId, r);
  DeclassifyWords(r);
  Expect(SameWords(r, square, n), "FpSqr");
  int code = FpInverse(sb, p, r);
  Declassify(code);
  DeclassifyWords(r);
  Expect(code == 0 && SameWords(r, inverse, n), "FpInverse");
  int32_t secretFound = 0;
  FpSqrt(sa, p, curve.reductionId, secretFound, r);
  Declassify(secretFound);
  DeclassifyWords(r);
  // The input may have no square root, so the two runs must agree on found, and the roots are
  // compared only when one exists.
  Expect(secretFound == found && (!found || SameWords(r, root, n)), "FpSqrt");
  int compare = FieldCompare(sa, sb, p);
  Declassify(compare);
  Expect(compare == publicCompare, "FieldCompare");
}

}  // namespace
}  // namespace tavrel

int main() {
  tavrel::CheckSecretExponent();
  for (int32_t i = 0; i < tavrel::kNamedCurveCount; ++i)
    tavrel::CheckField(tavrel::NamedCurveTableEntry(i));
  if (tavrel::g_failures) return 1;
  std::puts("constant-time checks done");
  return 0;
}
