// ECCurve: the domain parameters of a short Weierstrass curve over a prime field, and the
// process-wide table of the named curves (built once, read-only afterwards).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

constexpr uint32_t kFieldTypeUnset = 0x6000;
constexpr uint32_t kFieldTypePrime = 0x6001;
constexpr uint32_t kReductionUnset = 0x6000;
constexpr int32_t kNamedIdNone = 80;
constexpr int32_t kNamedCurveCount = 23;

class ECCurve {
 public:
  ECCurve() = default;
  // Loads the named parameter set (LoadNamed); an unknown id leaves the empty curve.
  explicit ECCurve(int32_t namedCurveId);
  ~ECCurve();
  ECCurve(const ECCurve&) = delete;
  ECCurve& operator=(const ECCurve&) = delete;

  // Copies the parameters, then identifies the curve (GetNamedId). The first failing copy's
  // code, else 0.
  int SetParameters(const ByteString& p, const ByteString& a, const ByteString& b,
                    const ByteString& gx, const ByteString& gy, const ByteString& seed,
                    const ByteString& n, int32_t cofactor);
  // The named id, looked up once: a matching table curve is copied whole into this one; no
  // match gives 80.
  int32_t GetNamedId();
  // p, a, b, Gx, Gy and n equal as numbers (leading zero bytes aside).
  bool Equals(const ECCurve& other) const;
  int CopyFrom(const ECCurve& other);
  // The look-up of GetNamedId: 0, or the code of a failed copy (the id then stays -1).
  int Identify();
  // Bytes of a coordinate (the length of p) and the bit length of p.
  int32_t FieldSize() const { return p.Length(); }
  int32_t BitSize() const;
  bool IsValid() const;
  int SetP(const uint8_t* bytes, int32_t length) { return p.Assign(bytes, length); }
  // 0x6100, or a NIST id (which also sets the field type and p); 1410 for another id.
  int SetReductionId(uint32_t id);
  // One of the 23 parameter sets; 1410 for another id.
  int LoadNamed(int32_t namedCurveId);

  ByteString p, a, b, gx, gy, seed, n;
  int32_t cofactor = 1;
  uint32_t reductionId = kReductionUnset;
  uint32_t fieldType = kFieldTypeUnset;
  int32_t namedId = -1;
};

// The table curve with this named id, or null.
const ECCurve* FindNamedCurve(int32_t namedId);
// Table entry i (0 to 22) in table order.
const ECCurve& NamedCurveTableEntry(int32_t index);

// Decodes hex (an odd length as if a "0" preceded it), left-padded with zero bytes to at least
// minWidth bytes. 9998 for a character that is not a hex digit.
int HexToCurveBytes(const char* hex, int32_t minWidth, ByteString& out);

// The key curve ids 0 to 24 (any other id is unknown).
int32_t CurveFieldSize(int32_t curveId);       // -1 when unknown
int32_t CurveBitSize(int32_t curveId);         // -8 when unknown
int32_t NamedIdFromCurveId(int32_t curveId);   // -1 when unknown
int32_t CurveIdFromOid(const char* oid);       // -1 when no OID equals it
int32_t CurveIdFromName(const char* name);     // -1 when no name equals it
const char* CurveOidFromId(int32_t curveId);   // "" when unknown
const char* CurveNameFromId(int32_t curveId);  // "" when unknown

}  // namespace tavrel
