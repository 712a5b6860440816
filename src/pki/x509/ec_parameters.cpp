// EC domain parameters of a SubjectPublicKeyInfo: a named-curve OID, or explicit parameters
// that must equal one of the curves the key code knows by id.
#include <cstring>

#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/x509/x509_decode.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

// The key curve ids that explicit parameters may name.
constexpr int32_t kExplicitCurveIds[] = {0, 1, 2, 7, 8, 9, 10};

// Rebuilds the curve from its explicit numbers, then looks for a known curve id with the same
// named id. key is written only on a match, so a failure leaves it unchanged.
int ReadExplicit(Asn1Element& params, ECKeyParts& key) {
  int result = params.DecodeChildren();
  if (result) return result;
  // version, fieldID, curve, base, order [, cofactor [, hash]]
  Asn1Element* field = params.GetChild(1);
  Asn1Element* curveElement = params.GetChild(2);
  Asn1Element* base = params.GetChild(3);
  Asn1Element* order = params.GetChild(4);
  if (!field || !curveElement || !base || !order) return kAsn1NotFound;
  Asn1Element* prime = field->GetChild(1);
  Asn1Element* a = curveElement->GetChild(0);
  Asn1Element* b = curveElement->GetChild(1);
  if (!prime || !a || !b) return kAsn1NotFound;
  ByteString p, av, bv, seed, point, n;
  if ((result = prime->GetIntegerBytesAt(0, p)) != 0) return result;
  if ((result = a->GetContent(av)) != 0) return result;
  if ((result = b->GetContent(bv)) != 0) return result;
  // The seed is optional and stays empty when absent.
  if (Asn1Element* s = curveElement->GetChild(2)) {
    if (s->Tag() == kTagBitString && (result = s->GetBitStringAt(0, seed)) != 0) return result;
  }
  if ((result = base->GetContent(point)) != 0) return result;
  if ((result = order->GetIntegerBytesAt(0, n)) != 0) return result;
  // The cofactor is optional. The sixth element may be the hash instead, so it is read only when
  // it is an INTEGER; otherwise 1 stands.
  uint32_t cofactor = 1;
  if (Asn1Element* h = params.GetChild(5)) {
    if (h->Tag() == kTagInteger && (result = h->GetIntegerAt(0, cofactor)) != 0) return result;
  }
  // Only the uncompressed form 04 || x || y is accepted, with halves of equal length: 65 bytes
  // give 32 for each coordinate. The minimum of 3 leaves one byte for each.
  if (point.Length() < 3 || point.Bytes()[0] != 0x04 || (point.Length() - 1) % 2 != 0)
    return kAsn1Malformed;
  int32_t half = (point.Length() - 1) / 2;
  ByteString gx(point.CStr() + 1, half), gy(point.CStr() + 1 + half, half);
  ECCurve curve;
  if ((result = curve.SetParameters(p, av, bv, gx, gy, seed, n, static_cast<int32_t>(cofactor))) !=
      0)
    return kAsn1Malformed;
  int32_t namedId = curve.GetNamedId();
  for (int32_t id : kExplicitCurveIds) {
    if (NamedIdFromCurveId(id) == namedId) {
      // The key keeps just the id; the curve built from the input is local and is dropped.
      key.curveId = id;
      key.curve = nullptr;
      return 0;
    }
  }
  return kAsn1Malformed;
}

}  // namespace

int DecodeECParameters(const void* der, int32_t length, ECKeyParts& key) {
  if (!der || length < 1) return kAsn1NotFound;
  // The first byte is the DER tag and selects the form. Any other tag, NULL included, is
  // malformed.
  uint8_t tag = *static_cast<const uint8_t*>(der);
  if (tag == kTagOid) {
    DERBuffer oidElement(der, length);
    ByteString oid;
    int result = oidElement.GetOidAt(0, oid);
    return result ? result : key.SetCurveName(oid.CStr());
  }
  if (tag == kTagSequence) {
    Asn1Element params(der, length);
    return ReadExplicit(params, key);
  }
  return kAsn1Malformed;
}

}  // namespace tavrel
