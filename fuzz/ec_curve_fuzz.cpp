// ECCurve::SetParameters on arbitrary parameters followed by GetNamedId: never a fault, a named
// id only for a table curve (whose values the curve then carries), and 80 otherwise; and
// CurveIdFromOid on arbitrary texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pubkey/ec/ec_curve.h"

using tavrel::ByteString;
using tavrel::ECCurve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    const std::string oid(reinterpret_cast<const char*>(data + 1), size - 1);
    const int32_t id = tavrel::CurveIdFromOid(oid.c_str());
    if (id != -1 && (id < 0 || id > 24 || std::strcmp(tavrel::CurveOidFromId(id), oid.c_str())))
      std::abort();
    return 0;
  }
  // Seven pieces, or a table curve with one piece replaced by the input.
  ByteString parts[7];
  const ECCurve& base = tavrel::NamedCurveTableEntry(data[0] / 2 % tavrel::kNamedCurveCount);
  const ByteString* fields[7] = {&base.p,  &base.a,    &base.b, &base.gx,
                                 &base.gy, &base.seed, &base.n};
  for (int i = 0; i < 7; ++i) parts[i].AssignString(*fields[i]);
  if (size > 1)
    parts[data[1] % 7].Assign(data + 2 < data + size ? data + 2 : data,
                              static_cast<int32_t>(size > 2 ? size - 2 : 0));
  ECCurve curve;
  if (curve.SetParameters(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6],
                          base.cofactor))
    return 0;
  const int32_t id = curve.GetNamedId();
  if (id == tavrel::kNamedIdNone) {
    if (curve.IsValid()) std::abort();
    return 0;
  }
  const ECCurve* named = tavrel::FindNamedCurve(id);
  if (!named || !named->Equals(curve) || !curve.IsValid() ||
      curve.reductionId != named->reductionId)
    std::abort();
  return 0;
}
