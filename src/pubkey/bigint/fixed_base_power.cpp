// The Lim-Lee comb of FixedBasePower.
#include "pubkey/bigint/fixed_base_power.h"

#include <cstring>
#include <new>

#include "platform/heap.h"

namespace tavrel {
namespace {

constexpr int32_t kEntries = 1 << FixedBasePower::kTeeth;

size_t Bytes(int32_t limbs) {
  return static_cast<size_t>(limbs) * sizeof(MontLimb);
}

// Bit position of tooth k, table j, column c: rows of kTables * columns bits, each table
// taking columns bits of a row.
int32_t BitPosition(int32_t k, int32_t j, int32_t c, int32_t columns) {
  return (k * FixedBasePower::kTables + j) * columns + c;
}

}  // namespace

FixedBasePower::~FixedBasePower() {
  Release();
}

void FixedBasePower::Release() {
  if (limbs_) {
    const int32_t total = n_ * (1 + kTables * kEntries);
    plat::WipeBytes(limbs_, Bytes(total));
    delete[] limbs_;
  }
  limbs_ = nullptr;
  n_ = columns_ = exponentBits_ = 0;
}

int FixedBasePower::Init(const BigInteger& base, const BigInteger& m, int32_t exponentBits) {
  Release();
  if (m.Sign() <= 0 || !m.IsOdd() || m.Equals(BigInteger::One())) return kResultBigBadModulus;
  if (exponentBits < 1) return kResultBigNegativeExponent;
  Montgomery mont;
  if (int e = mont.Init(m)) return e;
  BigInteger b;
  if (int e = base.Mod(m, b)) return e;
  const int32_t n = mont.Limbs();
  // The comb covers whole 32-bit words, so that an exponent is taken or refused by its word
  // count alone, which is public.
  const int32_t coveredBits = (exponentBits + 31) / 32 * 32;
  const int32_t columns = (coveredBits + kTeeth * kTables - 1) / (kTeeth * kTables);
  const int32_t total = n * (1 + kTables * kEntries);
  MontLimb* limbs = new (std::nothrow) MontLimb[static_cast<size_t>(total)];
  if (!limbs) return 200;
  std::memset(limbs, 0, Bytes(total));
  // The modulus, as Montgomery holds it.
  mont.ToLimbsPlain(m, limbs);
  MontLimb* tables = limbs + n;
  HeapWords<MontLimb> x;
  int rc = x.Allocate(n);
  if (!rc) rc = mont.ToMont(b, x.Data());
  if (rc) {
    delete[] limbs;
    return rc;
  }
  // Entry 2^k of table j is base^(2^BitPosition(k, j, 0)); one chain of squarings passes all.
  for (int32_t k = 0; k < kTeeth; ++k) {
    for (int32_t j = 0; j < kTables; ++j) {
      std::memcpy(tables + (j * kEntries + (1 << k)) * n, x.Data(), Bytes(n));
      for (int32_t c = 0; c < columns; ++c) mont.Sqr(x.Data(), x.Data());
    }
  }
  // Entry i of table j is the product of the entries of i's bits.
  for (int32_t j = 0; j < kTables; ++j) {
    MontLimb* table = tables + j * kEntries * n;
    std::memcpy(table, mont.One(), Bytes(n));
    for (int32_t i = 3; i < kEntries; ++i) {
      const int32_t low = i & -i;
      if (low == i) continue;
      mont.Mul(table + i * n, table + (i - low) * n, table + low * n);
    }
  }
  limbs_ = limbs;
  n_ = n;
  columns_ = columns;
  exponentBits_ = exponentBits;
  return 0;
}

int FixedBasePower::Power(const BigInteger& exponent, BigInteger& result) const {
  if (!limbs_) return kResultBigBadModulus;
  if (exponent.Sign() < 0 || exponent.WordCount() > (exponentBits_ + 31) / 32) {
    return kResultBigNegativeExponent;
  }
  const int32_t n = n_;
  // The modulus back as a number, for a Montgomery context of this call's own.
  BigInteger m;
  {
    ByteString big;
    if (int e = big.SetLength(static_cast<int32_t>(Bytes(n)))) return e;
    const int32_t length = big.Length();
    for (int32_t i = 0; i < length; ++i) {
      const MontLimb limb = limbs_[i / static_cast<int32_t>(sizeof(MontLimb))];
      big.Bytes()[length - 1 - i] =
          static_cast<uint8_t>(limb >> (8 * (i % static_cast<int32_t>(sizeof(MontLimb)))));
    }
    if (int e = m.FromBytes(big.Bytes(), length)) return e;
  }
  Montgomery mont;
  if (int e = mont.Init(m)) return e;
  const int32_t columns = columns_;
  const int32_t bits = kTeeth * kTables * columns;
  WordArray exp;
  HeapWords<MontLimb> acc, pick;
  if (int e = exp.Allocate((bits + 31) / 32)) return e;
  if (int e = acc.Allocate(n)) return e;
  if (int e = pick.Allocate(n)) return e;
  WordsLittleEndian(exponent, exp.Data(), exp.Size());
  const MontLimb* tables = limbs_ + n;
  std::memcpy(acc.Data(), mont.One(), Bytes(n));
  for (int32_t c = columns - 1; c >= 0; --c) {
    if (c != columns - 1) mont.Sqr(acc.Data(), acc.Data());
    for (int32_t j = 0; j < kTables; ++j) {
      // The positions are public, the bits not.
      uint32_t index = 0;
      for (int32_t k = 0; k < kTeeth; ++k) {
        const int32_t bit = BitPosition(k, j, c, columns);
        index |= ((exp[bit / 32] >> (bit % 32)) & 1) << k;
      }
      Montgomery::SelectEntry(pick.Data(), tables + j * kEntries * n, kEntries, n, index);
      mont.Mul(acc.Data(), acc.Data(), pick.Data());
    }
  }
  return mont.FromMont(acc.Data(), result);
}

}  // namespace tavrel
