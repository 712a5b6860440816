// The key readers: PKCS#1, both DSA shapes, SEC 1 ECPrivateKey, PKCS#8 PrivateKeyInfo and
// SubjectPublicKeyInfo, and the loaders over them.
#include <cstring>

#include "core/codec/base64.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "pki/x509/x509_decode.h"

namespace tavrel {

namespace {

// Turns DER, base64 or PEM key files into the number and byte fields of a KeyHolder. ParseSequence
// opens each structure, small readers pull out integers, octets, curves and attributes, and
// DecodePrivateKeyInfo picks the fields to fill from the algorithm's OID. Where a private key file
// also carries its public half, the EC, traditional DSA and raw-key readers derive the public half
// again from the private one and refuse a mismatch. The loaders at the end decode into a local
// record and copy it to the caller's holder only after the decoding has succeeded.
constexpr char kRSAOid[] = "1.2.840.113549.1.1.1";
constexpr char kRSAPSSOid[] = "1.2.840.113549.1.1.10";
constexpr char kDSAOid[] = "1.2.840.10040.4.1";
constexpr char kECOid[] = "1.2.840.10045.2.1";
// These are Ed25519, Ed448, X25519 and X448 in that order. DecodePrivateKeyInfo handles all four
// alike: edParts is filled and the key type is kKeyEdDSA, for the two X curves as well.
constexpr const char* kRawKeyOids[] = {"1.3.101.112", "1.3.101.113", "1.3.101.110", "1.3.101.111"};

// The outer SEQUENCE parsed into its children.
int ParseSequence(Asn1Element& e, const void* der, int32_t length) {
  if (!der || length < 2) return kAsn1NotFound;
  int result = e.Assign(der, length);
  if (!result) result = e.Parse();
  if (!result) result = e.DecodeChildren();
  if (result) return result;
  return e.Tag() == kTagSequence ? 0 : kAsn1Malformed;
}

// A missing child gives kAsn1NotFound here, so callers can pass the result of GetChild without
// testing it first.
int IntegerOf(const Asn1Element* element, ByteString& out) {
  return element ? element->GetIntegerBytesAt(0, out) : kAsn1NotFound;
}

// The content of an OCTET STRING element.
int OctetsOf(const Asn1Element* element, ByteString& out) {
  if (!element) return kAsn1NotFound;
  if (element->Tag() != kTagOctetString) return kAsn1Malformed;
  return element->GetContent(out);
}

// Each attribute's OID text and the content of its first value, appended in order.
int ReadAttributes(const Asn1Element& set, KeyHolder& key) {
  ByteString content;
  int result = set.GetContent(content);
  if (result) return result;
  if (content.IsEmpty()) return 0;
  DERBuffer list(content.CStr(), content.Length());
  int32_t count = list.CountElements();
  for (int32_t i = 0; i < count; ++i) {
    ByteString attribute;
    if ((result = list.GetElement(i, attribute)) != 0) return result;
    DERBuffer pair(attribute.CStr(), attribute.Length());
    ByteString oid, values, value;
    if ((result = pair.GetOidAt(0, oid)) != 0) return result;
    if ((result = pair.GetElement(1, values)) != 0) return result;
    DERBuffer valueList(values.CStr(), values.Length());
    if (valueList.CountElements() > 0 && (result = valueList.GetElement(0, value)) != 0)
      return result;
    // Names and values are parallel lists, so each attribute must add one entry to both. An
    // attribute with an empty value set therefore adds an empty value, and values after the first
    // are dropped.
    if ((result = key.attributeNames.Append(oid.CStr(), oid.Length())) != 0) return result;
    if ((result = key.attributeValues.Append(value.CStr(), value.Length())) != 0) return result;
  }
  return 0;
}

// Child 0 is the version, which is skipped unread, so n is child 1 and qi is child 8. All eight
// numbers must be present: a file that stops after d fails with kAsn1NotFound when p is looked
// for.
int ReadRSANumbers(const Asn1Element& sequence, RSAKeyParts& out) {
  ByteString* parts[] = {&out.n, &out.e, &out.d, &out.p, &out.q, &out.dp, &out.dq, &out.qi};
  for (int32_t i = 0; i < 8; ++i) {
    if (int result = IntegerOf(sequence.GetChild(i + 1), *parts[i])) return result;
  }
  return 0;
}

// The curve of an AlgorithmIdentifier's parameters, or of a [0] element's content.
int ReadCurve(const ByteString& parameters, ECKeyParts& out) {
  int result = DecodeECParameters(parameters.CStr(), parameters.Length(), out);
  // A parameter block that decodes but names no known curve leaves a negative curveId and counts
  // as malformed. Only kAsn1NotFound keeps its own code; other errors become kAsn1Malformed.
  if (!result && out.curveId < 0) return kAsn1Malformed;
  return result == 0 || result == kAsn1NotFound ? result : kAsn1Malformed;
}

// A key file that carries its public part beside the private one must carry the pair: a
// mismatch would sign with one key while the file names another.
int CheckECPublicMatches(ECKeyParts& key) {
  // With one of the three missing there is no pair to compare, so the key passes.
  if (key.x.IsEmpty() || key.y.IsEmpty() || key.d.IsEmpty()) return 0;
  ECKeyParts derived;
  int result = derived.Assign(key, true);
  // The stored point must be cleared before the derivation, or the comparison below could end up
  // testing the file's point against itself.
  if (!result) result = derived.x.Clear();
  if (!result) result = derived.y.Clear();
  if (!result) result = derived.DeriveWeierstrassPublic();
  // Code 200 goes up unchanged; every other failure to derive a point is reported as a bad point.
  if (result) return result == 200 ? 200 : kResultBadECPoint;
  ByteString stored, expected;
  if (key.EncodePublicPoint(false, stored) != 0 ||
      derived.EncodePublicPoint(false, expected) != 0 || !stored.Equals(expected))
    return kResultBadECPoint;
  return 0;
}

// The traditional DSA form carries y beside x: it must be g^x mod p.
int CheckDSAPublicMatches(const DSAKeyParts& key) {
  DSAKeyParts derived;
  int result = derived.Copy(key);
  if (!result) result = derived.y.Clear();
  if (!result) result = derived.ComputePublicKey();
  if (result) return result;
  ByteString stored, expected;
  // Both y values go through the same fitting call, so they are compared in one form and not as
  // the file happened to write them.
  if ((result = FitBytesToLength(key.y.Bytes(), key.y.Length(), 0, stored)) != 0 ||
      (result = FitBytesToLength(derived.y.Bytes(), derived.y.Length(), 0, expected)) != 0)
    return result;
  return stored.Equals(expected) ? 0 : kAsn1Malformed;
}

// The public key of an Ed25519, Ed448, X25519 or X448 PKCS#8 key: RFC 5958 writes it as a
// BIT STRING (a first byte of 0 unused bits); this library once wrote the bare key. Either
// must be the key the private part gives.
int ReadRawPublicKey(const Asn1Element& element, ECKeyParts& key) {
  ByteString content;
  int result = element.GetContent(content);
  if (result) return result;
  ECKeyParts derived;
  if ((result = derived.Assign(key, true)) != 0) return result;
  // The derivation starts from rawPrivate, so the caller must have read the private part and set
  // the curve before calling this.
  if ((result = derived.rawPublic.Clear()) != 0) return result;
  if ((result = derived.CompletePublicPart()) != 0) return result;
  const ByteString& raw = derived.rawPublic;
  // For Ed25519 the raw key has 32 bytes, so a BIT STRING's content has 33 and starts with 0. The
  // length test comes first and ensures that there is a byte 0 to read.
  bool bitString = content.Length() == raw.Length() + 1 && content.Bytes()[0] == 0 &&
                   raw.EqualsBytes(content.Bytes() + 1, raw.Length());
  if (!bitString && !content.Equals(raw)) return kResultBadECPoint;
  // The derived bytes are stored, not the content, so the byte that counts unused bits never gets
  // into rawPublic.
  return key.rawPublic.AssignString(raw);
}

// SEC 1 ECPrivateKey: d, then [0] curve (used when useCurve is set) and [1] public point.
int ReadECInner(const ByteString& der, ECKeyParts& out, bool useCurve) {
  Asn1Element inner;
  int result = ParseSequence(inner, der.CStr(), der.Length());
  if (result) return result;
  if ((result = OctetsOf(inner.GetChild(1), out.d)) != 0) return result;
  for (Asn1Element* child = inner.GetChild(2); child; child = child->NextSibling()) {
    ByteString content;
    if ((result = child->GetContent(content)) != 0) return result;
    // PKCS#8 names the curve in its algorithm, so DecodePrivateKeyInfo passes useCurve as false
    // and a [0] element here is ignored. The curve must then already be set in out.
    if (child->Tag() == 0xA0 && useCurve) {
      if ((result = ReadCurve(content, out)) != 0) return result;
    } else if (child->Tag() == 0xA1) {
      // The content of [1] is a complete BIT STRING with its own tag and length, so it needs a
      // second reading step to reach the point.
      DERBuffer bitString(content.CStr(), content.Length());
      ByteString point;
      if ((result = bitString.GetBitStringAt(0, point)) != 0) return result;
      if (out.SetPublicPoint(point.Bytes(), point.Length()) != 0) return kResultBadECPoint;
    }
  }
  return CheckECPublicMatches(out);
}

int ReadAlgorithm(const Asn1Element* element, AlgorithmIdentifier& out) {
  if (!element) return kAsn1NotFound;
  return DecodeAlgorithmIdentifier(element->CStr(), element->Length(), out);
}

}  // namespace

// Reads the bare PKCS#1 form. Unlike the PKCS#8 path it doesn't call RecomputeCRT, and after an
// error out may hold the numbers read so far.
int DecodeRSAPrivateKey(const void* der, int32_t length, RSAKeyParts& out) {
  Asn1Element e;
  int result = ParseSequence(e, der, length);
  return result ? result : ReadRSANumbers(e, out);
}

namespace {

// A SEQUENCE of exactly these INTEGERs.
int ReadIntegers(const void* der, int32_t length, ByteString* const* parts, int32_t count) {
  Asn1Element e;
  if (int result = ParseSequence(e, der, length)) return result;
  // Children count from 0, so with count 2 a child at index 2 is a third element and the sequence
  // is refused.
  if (e.GetChild(count)) return kAsn1Malformed;
  for (int32_t i = 0; i < count; ++i) {
    const Asn1Element* child = e.GetChild(i);
    if (!child) return kAsn1NotFound;
    if (child->Tag() != kTagInteger) return kAsn1Malformed;
    if (int result = IntegerOf(child, *parts[i])) return result;
    if (parts[i]->IsEmpty()) return kAsn1Malformed;
  }
  return 0;
}

}  // namespace

int DecodeRSAPublicKey(const void* der, int32_t length, RSAKeyParts& out) {
  ByteString* const parts[] = {&out.n, &out.e};
  return ReadIntegers(der, length, parts, 2);
}

// The four numbers stand alone, with no version in front, and y comes last. The traditional
// private form puts a version first and x after y.
int DecodeDSAPublicKey(const void* der, int32_t length, DSAKeyParts& out) {
  ByteString* const parts[] = {&out.p, &out.q, &out.g, &out.y};
  return ReadIntegers(der, length, parts, 4);
}

// The second child tells the two shapes apart: in PKCS#8 it is the algorithm SEQUENCE, in the
// traditional form it is the INTEGER p. The PKCS#8 shape holds no y, so it is computed; the
// traditional one holds both y and x, so they are checked against each other.
int DecodeDSAPrivateKey(const void* der, int32_t length, DSAKeyParts& out) {
  Asn1Element e;
  int result = ParseSequence(e, der, length);
  if (result) return result;
  Asn1Element* second = e.GetChild(1);
  if (!second) return kAsn1NotFound;
  if (second->Tag() == kTagSequence) {
    Asn1Element* params = second->GetChild(1);
    if (!params) return kAsn1NotFound;
    if (params->Tag() != kTagSequence) return kAsn1Malformed;
    if ((result = IntegerOf(params->GetChild(0), out.p)) != 0) return result;
    if ((result = IntegerOf(params->GetChild(1), out.q)) != 0) return result;
    if ((result = IntegerOf(params->GetChild(2), out.g)) != 0) return result;
    ByteString inner;
    if ((result = OctetsOf(e.GetChild(2), inner)) != 0) return result;
    // The octets are themselves an encoded INTEGER, so x is one level further down.
    DERBuffer x(inner.CStr(), inner.Length());
    if ((result = x.GetIntegerBytesAt(0, out.x)) != 0) return result;
    // Without this a y left in out from earlier use could stand beside the new x.
    out.y.Clear();
    return out.ComputePublicKey();
  }
  ByteString* parts[] = {&out.p, &out.q, &out.g, &out.y, &out.x};
  for (int32_t i = 0; i < 5; ++i) {
    if ((result = IntegerOf(e.GetChild(i + 1), *parts[i])) != 0) return result;
  }
  return CheckDSAPublicMatches(out);
}

// Takes both PKCS#8 and bare SEC 1, told apart by the second child: an algorithm SEQUENCE in the
// first, the OCTET STRING d in the second. The SEC 1 form is handed on whole because ReadECInner
// parses the outer SEQUENCE itself.
int DecodeECPrivateKey(const void* der, int32_t length, ECKeyParts& out) {
  Asn1Element e;
  int result = ParseSequence(e, der, length);
  if (result) return result;
  Asn1Element* second = e.GetChild(1);
  if (!second) return kAsn1NotFound;
  if (second->Tag() == kTagSequence) {
    AlgorithmIdentifier algorithm;
    if ((result = ReadAlgorithm(second, algorithm)) != 0) return result;
    if ((result = ReadCurve(algorithm.parameters, out)) != 0) return result;
    ByteString inner;
    if ((result = OctetsOf(e.GetChild(2), inner)) != 0) return result;
    // Here a [0] curve inside the key is read too and is applied after the algorithm's curve.
    return ReadECInner(inner, out, true);
  }
  ByteString whole(der, length);
  return ReadECInner(whole, out, true);
}

// Reads version, algorithm and private octets, then branches on the OID. The label is set before
// the branch, so it holds the OID even when the rest fails. Key types are set late, after the
// fields have been read, so callers should go by the return value and not by what out contains.
int DecodePrivateKeyInfo(const void* der, int32_t length, KeyEntry& out) {
  Asn1Element e;
  int result = ParseSequence(e, der, length);
  if (result) return result;
  if (e.ChildCount() < 2) return kAsn1NotFound;
  AlgorithmIdentifier algorithm;
  if ((result = ReadAlgorithm(e.GetChild(1), algorithm)) != 0) return result;
  if ((result = out.label.AssignString(algorithm.oid)) != 0) return result;
  const char* oid = algorithm.oid.CStr();
  KeyHolder& key = out.holder;
  ByteString inner;
  if ((result = OctetsOf(e.GetChild(2), inner)) != 0) return result;

  // PSS keys hold the same numbers and get the same key type; only the label keeps the difference,
  // and the loaders below don't copy the label.
  if (!std::strcmp(oid, kRSAOid) || !std::strcmp(oid, kRSAPSSOid)) {
    Asn1Element rsa;
    if ((result = ParseSequence(rsa, inner.CStr(), inner.Length())) != 0) return result;
    if ((result = ReadRSANumbers(rsa, key.rsaParts)) != 0) return result;
    if ((result = key.rsaParts.RecomputeCRT()) != 0) return result;
    if (Asn1Element* attributes = e.GetChild(3)) {
      if ((result = ReadAttributes(*attributes, key)) != 0) return result;
    }
    key.keyType = kKeyRSA;
    return 0;
  }
  if (!std::strcmp(oid, kDSAOid)) {
    DSAKeyParts& dsa = key.dsaParts;
    DERBuffer params(algorithm.parameters.CStr(), algorithm.parameters.Length());
    ByteString pqg;
    if ((result = params.GetElement(0, pqg)) != 0) return result;
    DERBuffer numbers(pqg.CStr(), pqg.Length());
    if ((result = numbers.GetIntegerBytesAt(0, dsa.p)) != 0) return result;
    if ((result = numbers.GetIntegerBytesAt(1, dsa.q)) != 0) return result;
    if ((result = numbers.GetIntegerBytesAt(2, dsa.g)) != 0) return result;
    DERBuffer x(inner.CStr(), inner.Length());
    if ((result = x.GetIntegerBytesAt(0, dsa.x)) != 0) return result;
    // PKCS#8 has no field for y, so it is computed from x unless the holder already had one.
    if (dsa.y.IsEmpty() && (result = dsa.ComputePublicKey()) != 0) return result;
    key.keyType = kKeyDSA;
    return 0;
  }
  if (!std::strcmp(oid, kECOid)) {
    // The curve has to come first: ReadECInner is told not to look for one and still has to set
    // and check the point.
    if ((result = ReadCurve(algorithm.parameters, key.ecParts)) != 0) return result;
    if ((result = ReadECInner(inner, key.ecParts, false)) != 0) return result;
    key.keyType = kKeyEC;
    return 0;
  }
  for (const char* rawOid : kRawKeyOids) {
    if (std::strcmp(oid, rawOid) != 0) continue;
    ECKeyParts& raw = key.edParts;
    if ((result = raw.SetCurveName(oid)) != 0) return kAsn1Malformed;
    // The private key is wrapped twice, an OCTET STRING inside the outer one. For Ed25519 inner
    // has 34 bytes, 04 20 and then the 32 key bytes that go to rawPrivate.
    DERBuffer octets(inner.CStr(), inner.Length());
    uint8_t tag = 0;
    if ((result = octets.GetElement(0, raw.rawPrivate, &tag)) != 0) return result;
    if (tag != kTagOctetString) return kAsn1Malformed;
    // Both trailing fields are optional: 0xA0 holds attributes and 0x81 the public key. Other tags
    // are passed over.
    for (Asn1Element* child = e.GetChild(3); child; child = child->NextSibling()) {
      if (child->Tag() == 0xA0) {
        if ((result = ReadAttributes(*child, key)) != 0) return result;
      } else if (child->Tag() == 0x81) {
        if ((result = ReadRawPublicKey(*child, raw)) != 0) return result;
      }
    }
    key.keyType = kKeyEdDSA;
    // Gives a file without a public key its public part.
    return raw.CompletePublicPart();
  }
  return kAsn1Malformed;
}

int LoadPublicKeyInfo(KeyHolder& out, const void* der, int32_t length) {
  SubjectPublicKeyInfo info;
  int result = DecodeSubjectPublicKeyInfo(der, length, info);
  if (result) return result;
  // The structure can decode although its algorithm gave no key; such a result must not reach out.
  if (info.key.keyType == kKeyNone) return kAsn1Malformed;
  return out.Copy(info.key);
}

// The private label is looked for first, so a text with both kinds of block gives the private key.
// A null text goes on to the public branch.
int ReadKeyPEM(KeyHolder& out, const char* text) {
  ByteString der;
  if (text && std::strstr(text, "PRIVATE KEY")) {
    int result = DecodePEM(text, "PRIVATE KEY", der, nullptr);
    if (result) return result;
    KeyEntry entry;
    if ((result = DecodePrivateKeyInfo(der.CStr(), der.Length(), entry)) != 0) return result;
    return out.Copy(entry.holder);
  }
  int result = DecodePEM(text, "PUBLIC KEY", der, nullptr);
  return result ? result : LoadPublicKeyInfo(out, der.CStr(), der.Length());
}

// The steps undo the wrapping from the outside in: base64 first, then decryption. The password is
// used only when encrypted is set. Both buffers that can hold the plain key are WipingString, and
// a new one added here should be too.
int LoadPKCS8Key(KeyHolder& out, const void* data, int32_t length, bool base64, bool encrypted,
                 const char* password) {
  WipingString der;
  int result = der.Assign(data, length);
  if (!result && base64) result = Base64Decode(der, false, false, true);
  if (result) return result;
  if (encrypted) {
    WipingString plain;
    if ((result = DecryptEncryptedPrivateKeyInfo(plain, der.CStr(), der.Length(), password)) != 0)
      return result;
    if ((result = der.AssignString(plain)) != 0) return result;
  }
  KeyEntry entry;
  if ((result = DecodePrivateKeyInfo(der.CStr(), der.Length(), entry)) != 0) return result;
  return out.Copy(entry.holder);
}

}  // namespace tavrel
