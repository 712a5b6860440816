// ECCurve: parameters, identification against the named-curve table, and loading a named set.
#include "pubkey/ec/ec_curve.h"

#include <cstring>

#include "pubkey/ec/named_curve_params.h"
#include "pubkey/ec/prime_field.h"

namespace tavrel {

namespace {

// Turns hex parameter sets into byte-string curves and recognises a curve given by its raw
// numbers. LoadNamed fills one curve from a set, and the shared table is built from such curves on
// first use. Identify compares a curve with the table entries and, on a match, replaces its
// contents with the entry's, so that the reduction id and field type come along with the numbers.
// In namedId, -1 means not yet identified and 80 means looked up without a match. Loading must
// never consult the table, because the table's own construction runs through it.
constexpr int kResultBadArgument = 9998;

const char kPrimeP256[] = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char kPrimeP384[] =
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000"
    "ffffffff";
const char kPrimeP521[] =
    "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";

// Byte strings equal as unsigned numbers.
bool SameNumber(const ByteString& x, const ByteString& y) {
  int32_t i = 0, j = 0;
  while (i < x.Length() && x.Bytes()[i] == 0) ++i;
  while (j < y.Length() && y.Bytes()[j] == 0) ++j;
  // Once leading zeros are skipped, equal length and equal bytes mean equal numbers: 00 05 matches
  // 05, and an empty string matches one of zeros only.
  return x.Length() - i == y.Length() - j &&
         std::memcmp(x.Bytes() + i, y.Bytes() + j, static_cast<size_t>(x.Length() - i)) == 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedCurveTable {
  ECCurve curves[kNamedCurveCount];
  NamedCurveTable() {
    const CurveParameterSet* sets = CurveParameterSets();
    // Entries follow the order of the parameter sets, so a position in curves is not a named id;
    // FindNamedCurve searches for that reason.
    for (int32_t i = 0; i < kNamedCurveCount; ++i) curves[i].LoadNamed(sets[i].namedId);
  }
};

const NamedCurveTable& Table() {
  // A function-local static is built once, on the first call, even when several threads arrive
  // together.
  static const NamedCurveTable table;
  return table;
}

}  // namespace

int HexToCurveBytes(const char* hex, int32_t minWidth, ByteString& out) {
  const int32_t digits = hex ? static_cast<int32_t>(std::strlen(hex)) : 0;
  const int32_t bytes = (digits + 1) / 2;
  // minWidth only ever widens: longer hex keeps all its bytes. Null or empty hex gives minWidth
  // zero bytes.
  const int32_t width = bytes > minWidth ? bytes : minWidth;
  ByteString decoded;
  if (int e = decoded.SetLength(width)) return e;
  uint8_t* d = decoded.Bytes();
  std::memset(d, 0, static_cast<size_t>(width));
  // From the last digit backwards, so an odd length reads as if a "0" preceded it.
  for (int32_t k = 0; k < digits; ++k) {
    const int v = HexDigit(hex[digits - 1 - k]);
    if (v < 0) return kResultBadArgument;
    // Even k is the low half of a byte and odd k the high half. "1ff" with minWidth 4 fills d[3]
    // with 0f, then ff, then d[2] with 01, giving 00 00 01 ff.
    d[width - 1 - k / 2] |= static_cast<uint8_t>(k % 2 ? v << 4 : v);
  }
  return out.AssignString(decoded);
}

ECCurve::ECCurve(int32_t namedCurveId) {
  LoadNamed(namedCurveId);
}

ECCurve::~ECCurve() {
  p.Clear();
  a.Clear();
  b.Clear();
  gx.Clear();
  gy.Clear();
  seed.Clear();
  n.Clear();
}

int ECCurve::SetParameters(const ByteString& p0, const ByteString& a0, const ByteString& b0,
                           const ByteString& gx0, const ByteString& gy0, const ByteString& seed0,
                           const ByteString& n0, int32_t cofactor0) {
  if (int e = p.AssignString(p0)) return e;
  if (int e = a.AssignString(a0)) return e;
  if (int e = b.AssignString(b0)) return e;
  if (int e = gx.AssignString(gx0)) return e;
  if (int e = gy.AssignString(gy0)) return e;
  if (int e = seed.AssignString(seed0)) return e;
  if (int e = n.AssignString(n0)) return e;
  cofactor = cofactor0;
  // The old id must go before the look-up, or a failure there would leave the new numbers under
  // the previous curve's name.
  namedId = -1;
  return Identify();
}

int32_t ECCurve::GetNamedId() {
  if (namedId != -1) return namedId;
  // Only -1 leads to a search, so a miss stored as 80 is not repeated, while a failed copy is
  // tried again on the next call.
  return Identify() ? -1 : namedId;
}

int ECCurve::Identify() {
  for (int32_t i = 0; i < kNamedCurveCount; ++i) {
    const ECCurve& known = Table().curves[i];
    // Seed and cofactor take no part in the comparison, so on a match the table's values replace
    // the ones the caller supplied.
    if (Equals(known)) {
      // A half-made copy is no named curve: the id stays unknown, and the caller learns why.
      if (int e = CopyFrom(known)) {
        namedId = -1;
        return e;
      }
      return 0;
    }
  }
  namedId = kNamedIdNone;
  return 0;
}

bool ECCurve::Equals(const ECCurve& o) const {
  return SameNumber(p, o.p) && SameNumber(a, o.a) && SameNumber(b, o.b) && SameNumber(gx, o.gx) &&
         SameNumber(gy, o.gy) && SameNumber(n, o.n);
}

int ECCurve::CopyFrom(const ECCurve& o) {
  if (this == &o) return 0;
  if (int e = p.AssignString(o.p)) return e;
  if (int e = a.AssignString(o.a)) return e;
  if (int e = b.AssignString(o.b)) return e;
  if (int e = gx.AssignString(o.gx)) return e;
  if (int e = gy.AssignString(o.gy)) return e;
  if (int e = seed.AssignString(o.seed)) return e;
  if (int e = n.AssignString(o.n)) return e;
  // These fields change only after all seven strings are copied. A failure above leaves some new
  // strings beside the old ids, which is why Identify resets namedId then.
  cofactor = o.cofactor;
  reductionId = o.reductionId;
  fieldType = o.fieldType;
  namedId = o.namedId;
  return 0;
}

int32_t ECCurve::BitSize() const {
  for (int32_t i = 0; i < p.Length(); ++i) {
    uint8_t v = p.Bytes()[i];
    if (!v) continue;
    int32_t bits = 0;
    while (v) {
      ++bits;
      v >>= 1;
    }
    // Whole bytes after the first non-zero one, plus that byte's own bits: 66 bytes starting with
    // 01 give 65 * 8 + 1 = 521. An empty or all-zero p gives 0.
    return (p.Length() - i - 1) * 8 + bits;
  }
  return 0;
}

bool ECCurve::IsValid() const {
  const bool knownReduction = reductionId == kReductionGeneric || reductionId == kReductionP256 ||
                              reductionId == kReductionP384 || reductionId == kReductionP521;
  // This tests that the record is complete, not that the numbers form a curve. 80 passes as an id,
  // but -1 does not, so the curve must have been loaded or identified first.
  return namedId >= 0 && namedId <= kNamedIdNone && fieldType == kFieldTypePrime &&
         knownReduction && !p.IsEmpty() && !a.IsEmpty() && !b.IsEmpty() && !gx.IsEmpty() &&
         !gy.IsEmpty() && !n.IsEmpty();
}

int ECCurve::SetReductionId(uint32_t id) {
  const char* prime = nullptr;
  if (id == kReductionP256) prime = kPrimeP256;
  if (id == kReductionP384) prime = kPrimeP384;
  if (id == kReductionP521) prime = kPrimeP521;
  if (id == kReductionGeneric) {
    // The generic reduction implies no prime, so p and the field type are left for the caller to
    // set, as LoadNamed does.
    reductionId = id;
    return 0;
  }
  if (!prime) return kResultECUnknownCurve;
  fieldType = kFieldTypePrime;
  ByteString bytes;
  if (int e = HexToCurveBytes(prime, 0, bytes)) return e;
  if (int e = SetP(bytes.Bytes(), bytes.Length())) return e;
  // Set last, so the id never names a special reduction whose prime could not be stored.
  reductionId = id;
  return 0;
}

int ECCurve::LoadNamed(int32_t namedCurveId) {
  const CurveParameterSet* set = nullptr;
  for (int32_t i = 0; i < kNamedCurveCount; ++i)
    if (CurveParameterSets()[i].namedId == namedCurveId) set = &CurveParameterSets()[i];
  // This must stay ahead of the array access below, which uses the id as an index without a check
  // of its own.
  if (!set) return kResultECUnknownCurve;
  ByteString bytes;
  if (namedCurveId <= 2) {
    const uint32_t ids[] = {kReductionP256, kReductionP384, kReductionP521};
    if (int e = SetReductionId(ids[namedCurveId])) return e;
  } else {
    fieldType = kFieldTypePrime;
    if (int e = SetReductionId(kReductionGeneric)) return e;
    if (int e = HexToCurveBytes(set->p, 0, bytes)) return e;
    if (int e = SetP(bytes.Bytes(), bytes.Length())) return e;
  }
  // p has to be in place by now, since its length is the width of the coordinates and
  // coefficients. A coefficient of zero is thus stored as width zero bytes and still counts as
  // present in IsValid.
  const int32_t width = p.Length();
  if (int e = HexToCurveBytes(set->a, width, a)) return e;
  if (int e = HexToCurveBytes(set->b, width, b)) return e;
  // n keeps its own width, because a group order can be longer than p: that of secp160k1 has 161
  // bits.
  if (int e = HexToCurveBytes(set->n, 0, n)) return e;
  cofactor = set->cofactor;
  if (int e = HexToCurveBytes(set->gx, width, gx)) return e;
  if (int e = HexToCurveBytes(set->gy, width, gy)) return e;
  if (namedCurveId <= 2) {
    if (int e = HexToCurveBytes(set->seed, 0, seed)) return e;
  }
  namedId = namedCurveId;
  return 0;
}

const ECCurve* FindNamedCurve(int32_t id) {
  for (const ECCurve& c : Table().curves)
    if (c.namedId == id) return &c;
  return nullptr;
}

const ECCurve& NamedCurveTableEntry(int32_t index) {
  // The index is not checked; the caller must keep it within 0 to 22.
  return Table().curves[index];
}

}  // namespace tavrel
