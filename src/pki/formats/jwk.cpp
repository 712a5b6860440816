// ParseJWK: the members of the top object read in order into the key and its attributes.
#include "pki/formats/jwk.h"

#include <cstring>

#include "core/codec/base64.h"
#include "docs/json/json_document.h"
#include "pki/x509/x509_decode.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

// Reads a JSON Web Key into a KeyHolder and a certificate list. ParseJWK takes the key type from
// "kty", then walks the top object's members by index, sending the known ones through DecodeURL
// into the parts of that key type and storing every member's text as an attribute. Checks that
// need the whole key, and the padding of EC coordinates, wait until the walk is over because
// members may come in any order. The certificates come last, read by ReadCertificates from the
// attribute the walk left behind.
struct CurveName {
  const char* name;
  int32_t curveId;
  bool raw;  // an OKP curve
};

constexpr CurveName kCurves[] = {
    {"P-256", 0, false},   {"P-384", 1, false},   {"P-521", 2, false},   {"secp256k1", 10, false},
    {"BP-256", 14, false}, {"BP-384", 16, false}, {"BP-512", 17, false}, {"Ed25519", 3, true},
    {"Ed448", 4, true},    {"X25519", 5, true},   {"X448", 6, true}};

int DecodeURL(const char* text, ByteString& out) {
  int result = out.AssignCStr(text);
  return result ? result : (Base64Decode(out, true, false, true) < 0 ? 446 : 0);
}

// The x5c array text: each base64 item decoded into a new certificate of the list.
int ReadCertificates(const char* arrayText, X509CertificateList& out) {
  // The outer trim takes the brackets and the end quotes, and each item is trimmed again after the
  // split. With ["AA","BB"] the list becomes AA","BB, which splits at the comma into AA" and "BB,
  // and the item trims leave AA and BB. Base64 has no comma, so the split can't cut an item.
  ByteString list(arrayText);
  int result = list.TrimChars("[]\"\r\n \t");
  int32_t start = 0;
  while (!result && start < list.Length()) {
    int32_t comma = list.FindChar(',', start);
    int32_t end = comma < 0 ? list.Length() : comma;
    ByteString item(list.CStr() + start, end - start);
    start = end + 1;
    if ((result = item.TrimChars(" \"\r\n\t")) != 0) break;
    if (item.IsEmpty()) continue;
    if (Base64Decode(item, false, false, true) < 0) return 446;
    int32_t index = out.Count();
    if ((result = out.SetCount(index + 1)) != 0) break;
    X509Certificate* certificate = out.GetOrCreate(index);
    if (!certificate) return 200;
    result = DecodeCertificateBytes(item, *certificate);
  }
  return result;
}

}  // namespace

int ParseJWK(const char* text, int32_t length, JWKRecord& out) {
  JSONDocument doc;
  doc.BuildDOM = true;
  doc.ShowXTextForComplexElement = true;
  doc.CodePage = 65001;
  doc.StringProcessingOptions = 3;
  int result = doc.Parse(text ? text : "", text ? length : 0);
  if (!result) result = doc.CheckEndState();
  if (result) return result;
  if (!doc.TrySetXPath("/json/kty")) return kResultUnusableJWK;
  const char* kty = doc.GetXText();
  KeyHolder& key = out.key;
  if (!std::strcmp(kty, "RSA")) {
    key.keyType = kKeyRSA;
  } else if (!std::strcmp(kty, "EC")) {
    key.keyType = kKeyEC;
  } else if (!std::strcmp(kty, "OKP")) {
    key.keyType = kKeyEdDSA;
  } else {
    return kResultUnusableJWK;
  }
  // OKP keys use edParts, the same record type as EC but with rawPublic and rawPrivate in place of
  // x, y and d. An RSA key never touches ec.
  ECKeyParts& ec = key.keyType == kKeyEC ? key.ecParts : key.edParts;
  RSAKeyParts& rsa = key.rsaParts;
  const std::pair<const char*, ByteString*> rsaMembers[] = {
      {"n", &rsa.n}, {"e", &rsa.e},   {"d", &rsa.d},   {"p", &rsa.p},
      {"q", &rsa.q}, {"dp", &rsa.dp}, {"dq", &rsa.dq}, {"qi", &rsa.qi}};
  ByteString path, attribute;
  for (int32_t i = 1;; ++i) {
    path.AssignCStr("/json/[");
    path.AppendInt(i);
    path.AppendByte(']');
    if (!doc.TrySetXPath(path.CStr())) break;
    ByteString name(doc.GetXElement());
    int32_t type = doc.GetXType();
    ByteString value(doc.GetXText());
    const char* member = name.CStr();
    if (key.keyType == kKeyRSA) {
      for (const auto& [rsaName, part] : rsaMembers) {
        if (!std::strcmp(member, rsaName) && (result = DecodeURL(value.CStr(), *part)) != 0)
          return result;
      }
    } else if (!std::strcmp(member, "crv")) {
      const CurveName* curve = nullptr;
      for (const CurveName& c : kCurves) {
        // Both the name and the kind must fit: "Ed25519" under kty "EC" finds no entry and gives
        // 271.
        if (!std::strcmp(c.name, value.CStr()) && c.raw == (key.keyType == kKeyEdDSA)) curve = &c;
      }
      if (!curve) return kResultUnusableJWK;
      ec.curveId = curve->curveId;
      ec.curve = nullptr;
    } else if (!std::strcmp(member, "x")) {
      if ((result = DecodeURL(value.CStr(), key.keyType == kKeyEC ? ec.x : ec.rawPublic)) != 0)
        return result;
    } else if (!std::strcmp(member, "y") && key.keyType == kKeyEC) {
      if ((result = DecodeURL(value.CStr(), ec.y)) != 0) return result;
    } else if (!std::strcmp(member, "d")) {
      if ((result = DecodeURL(value.CStr(), key.keyType == kKeyEC ? ec.d : ec.rawPrivate)) != 0)
        return result;
    }
    // An x5c member whose type code is 1 is stored as "JWK_1_x5c", the exact name looked up at the
    // end, so a change to this format must be made there too.
    attribute.AssignCStr("JWK_");
    attribute.AppendInt(type);
    attribute.AppendByte('_');
    attribute.AppendString(name);
    if ((result = key.SetAttribute(attribute.CStr(), value.CStr())) != 0) return result;
  }
  if (key.keyType == kKeyRSA && (rsa.n.IsEmpty() || rsa.e.IsEmpty())) return kResultUnusableJWK;
  if (key.keyType == kKeyEC && (ec.x.IsEmpty() || ec.y.IsEmpty())) return kResultUnusableJWK;
  if (key.keyType == kKeyEC && CurveFieldSize(ec.curveId) > 0) {
    // Writers that drop leading zero bytes of a coordinate are read at the curve's size.
    const int32_t size = CurveFieldSize(ec.curveId);
    for (ByteString* part : {&ec.x, &ec.y, &ec.d}) {
      // An empty d stays empty, so a public key isn't given an all-zero private part.
      if (part->IsEmpty() || part->Length() >= size) continue;
      // The copy is needed because FitBytesToLength reads the old bytes while writing to the same
      // part.
      ByteString value(*part);
      if ((result = FitBytesToLength(value.Bytes(), value.Length(), size, *part)) != 0)
        return result;
    }
  }
  // The OKP entries of kCurves have ids 3 to 6.
  if (key.keyType == kKeyEdDSA && ec.curveId < 3) return kResultUnusableJWK;
  const char* x5c = key.GetAttribute("JWK_1_x5c");
  if (*x5c) return ReadCertificates(x5c, out.certificates);
  return 0;
}

}  // namespace tavrel
