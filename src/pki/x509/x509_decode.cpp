/*
 * Turns DER into certificate, CRL, key and algorithm records, and PEM text into DER. The decoders
 * nest: DecodeCertificate splits the signed SEQUENCE and hands its first part to
 * DecodeTBSCertificate, which calls the key and extension decoders in turn. Beside the decoded
 * fields the certificate records keep raw elements as received, because a signature covers exact
 * bytes and the encoder writes those bytes back. Records are filled field by field, so one is
 * complete only after a return of 0.
 */
#include "pki/x509/x509_decode.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/asn1_time.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/oid_names.h"

namespace tavrel {

namespace {

// Refuses null and empty input with kAsn1NotFound, so the decoders that begin with this call need
// no such check of their own.
int ParseTree(Asn1Element& e, const void* der, int32_t length) {
  if (!der || length < 1) return kAsn1NotFound;
  int result = e.Assign(der, length);
  return result ? result : e.Parse();
}

// The false asks for lower-case digits. DecodeCRL makes the same choice for revoked serials, so
// the texts of the two do not differ in case.
int LowerHex(const void* data, int32_t length, TextString& out) {
  out.Clear();
  return HexEncodeCase(data, length, false, out);
}

// The tag travels with the content because UTCTime has a two-digit year and GeneralizedTime a
// four-digit one. The result is 14 digits, and the last false keeps the time as written instead of
// turning it to local time. ValidityStillCurrent formats in the same way, so the two must change
// together.
int ReadTime(const Asn1Element& element, TextString& out) {
  ByteString content, text;
  uint8_t tag = 0;
  int result = element.GetElement(0, content, &tag);
  if (!result) result = DecodeASN1Time(tag, content.CStr(), content.Length(), text);
  if (!result) result = FormatASN1TimeText(text.CStr(), "yyyyMMddHHmmss", out, false);
  return result;
}

}  // namespace

// The parameters element is kept whole, tag and length included. An absent one leaves an empty
// string, which stays distinct from an explicit NULL (05 00); the encoder depends on that
// difference.
int DecodeAlgorithmIdentifier(const void* der, int32_t length, AlgorithmIdentifier& out) {
  Asn1Element e;
  int result = ParseTree(e, der, length);
  if (result) return result;
  Asn1Element* oid = e.GetChild(0);
  if (!oid) return kAsn1NotFound;
  if ((result = oid->GetOidAt(0, out.oid)) != 0) return result;
  out.parameters.Clear();
  if (Asn1Element* params = e.GetChild(1)) {
    if ((result = out.parameters.AssignString(*params)) != 0) return result;
  }
  // For RSASSA-PSS the OID alone does not name the hash, mask function or salt length, so the
  // parameters are decoded further. Without parameters the PSS record stays as ResetPSS left it.
  if (std::strcmp(out.oid.CStr(), "1.2.840.113549.1.1.10") == 0) {
    PSSParameters* pss = out.ResetPSS();
    if (!pss) return 200;
    if (!out.parameters.IsEmpty())
      return DecodePSSParameters(out.parameters.CStr(), out.parameters.Length(), *pss);
  }
  return 0;
}

// Every field of the PSS parameters is optional, and a missing one leaves its member of out
// untouched, so defaults must be in place before the call. A break inside the switch leaves only
// the switch; the !result in the loop condition is what stops the walk after an error.
int DecodePSSParameters(const void* der, int32_t length, PSSParameters& out) {
  Asn1Element e;
  int result = ParseTree(e, der, length);
  if (result) return result;
  for (Asn1Element* child = e.FirstChild(); child && !result; child = child->NextSibling()) {
    ByteString content;
    switch (child->Tag()) {
      case 0xA0:
        result = child->GetContent(content);
        if (!result) result = DecodeAlgorithmIdentifier(content.CStr(), content.Length(), out.hash);
        break;
      case 0xA1: {
        result = child->GetContent(content);
        if (result) break;
        // The tag is explicit, so its content is a complete AlgorithmIdentifier: the OID of the
        // mask function, with the identifier of the hash it uses as parameters.
        Asn1Element mgf(content.CStr(), content.Length());
        if ((result = mgf.Parse()) != 0) break;
        if (Asn1Element* mgfOid = mgf.GetChild(0))
          result = mgfOid->GetOidAt(0, out.maskGenerationOid);
        if (!result && mgf.GetChild(1)) {
          Asn1Element& inner = *mgf.GetChild(1);
          result = DecodeAlgorithmIdentifier(inner.CStr(), inner.Length(), out.maskGenerationHash);
        }
        break;
      }
      case 0xA2:
      case 0xA3: {
        result = child->GetContent(content);
        if (result) break;
        // The content is again a full INTEGER element: A2 03 02 01 20 leaves 02 01 20, a salt
        // length of 32.
        DERBuffer value(content.CStr(), content.Length());
        result = value.GetIntegerAt(0, child->Tag() == 0xA2 ? out.saltLength : out.trailerField);
        break;
      }
      default:
        break;
    }
  }
  return result;
}

// As with PSS, an absent field leaves its member of out as it was. Tag [0] holds the hash
// identifier directly, while for [1] and [2] the wanted value sits in the parameters of the
// identifier inside.
int DecodeOAEPParameters(const void* der, int32_t length, OAEPParameters& out) {
  Asn1Element e;
  int result = ParseTree(e, der, length);
  if (result) return result;
  for (Asn1Element* child = e.FirstChild(); child && !result; child = child->NextSibling()) {
    ByteString content;
    if (child->Tag() < 0xA0 || child->Tag() > 0xA2) continue;
    if ((result = child->GetContent(content)) != 0) break;
    if (child->Tag() == 0xA0) {
      result = DecodeAlgorithmIdentifier(content.CStr(), content.Length(), out.hash);
      continue;
    }
    Asn1Element algorithm(content.CStr(), content.Length());
    if ((result = algorithm.Parse()) != 0) break;
    Asn1Element* params = algorithm.GetChild(1);
    if (!params) continue;
    if (child->Tag() == 0xA1) {
      result = DecodeAlgorithmIdentifier(params->CStr(), params->Length(), out.maskGenerationHash);
    } else {
      // The parameters are an OCTET STRING, and the label is its content without tag and length.
      result = params->GetContent(out.label);
    }
  }
  return result;
}

// The critical flag is optional, so the second child is either the flag or the value and its tag
// decides which. The value keeps the whole OCTET STRING element, which EncodeExtension writes back
// unwrapped.
int DecodeExtension(const void* der, int32_t length, X509Extension& out) {
  Asn1Element e;
  int result = ParseTree(e, der, length);
  if (result) return result;
  Asn1Element* oid = e.GetChild(0);
  Asn1Element* next = e.GetChild(1);
  if (!oid || !next) return kAsn1NotFound;
  if ((result = oid->GetOidAt(0, out.oid)) != 0) return result;
  out.critical = 0;
  if (next->Tag() == kTagBoolean) {
    ByteString flag;
    if ((result = next->GetContent(flag)) != 0) return result;
    // An empty BOOLEAN counts as false and a nonzero first octet as true, not just FF.
    out.critical = !flag.IsEmpty() && flag.Bytes()[0] != 0 ? 1 : 0;
    next = e.GetChild(2);
    if (!next) return kAsn1NotFound;
  }
  return out.value.AssignString(*next);
}

// Fetches the key bits without decoding the key. The outer SEQUENCE is peeled first, then its
// content must count exactly two elements before the BIT STRING is read. Whatever fails, the
// caller gets the same code and text.
int GetSubjectPublicKeyBits(const void* der, int32_t length, ByteString& bits,
                            ByteString* errorText) {
  DERBuffer spki(der, length);
  ByteString content;
  uint8_t tag = 0;
  int result = spki.GetElement(0, content, &tag);
  DERBuffer inner(content.CStr(), content.Length());
  if (result || inner.CountElements() != 2 || inner.GetBitStringAt(1, bits) != 0) {
    if (errorText) errorText->AssignCStr("Invalid SubjectPublicKeyInfo ASN.1 structure");
    return kAsn1Malformed;
  }
  return 0;
}

// The algorithm OID picks the branch, and each reads the BIT STRING in its own form: a SEQUENCE
// for RSA, an INTEGER for DSA, a point for EC, raw bytes for EdDSA. Each branch sets keyType last,
// so a failed read leaves it unchanged. EncodeSubjectPublicKeyInfo is the reverse and must keep to
// the same forms.
int DecodeSubjectPublicKeyInfo(const void* der, int32_t length, SubjectPublicKeyInfo& out) {
  Asn1Element e;
  int result = ParseTree(e, der, length);
  if (result) return result;
  if (e.ChildCount() != 2) return kAsn1NotFound;
  Asn1Element& algorithm = *e.GetChild(0);
  if ((result = DecodeAlgorithmIdentifier(algorithm.CStr(), algorithm.Length(), out.algorithm)) !=
      0)
    return result;
  ByteString bits;
  if ((result = e.GetChild(1)->GetBitStringAt(0, bits)) != 0) return result;
  const char* type = KeyTypeFromAlgorithmOid(out.algorithm.oid.CStr());
  KeyHolder& key = out.key;
  if (!std::strcmp(type, "RSA")) {
    DERBuffer rsa(bits.CStr(), bits.Length());
    ByteString sequence;
    if ((result = rsa.GetElement(0, sequence)) != 0) return result;
    DERBuffer numbers(sequence.CStr(), sequence.Length());
    if (numbers.CountElements() >= 2) {
      // GetElement gives the INTEGER content as encoded, so a modulus with its top bit set keeps
      // the zero octet DER puts in front.
      if ((result = numbers.GetElement(0, key.rsaParts.n)) != 0) return result;
      if ((result = numbers.GetElement(1, key.rsaParts.e)) != 0) return result;
    }
    key.keyType = kKeyRSA;
    return 0;
  }
  if (!std::strcmp(type, "DSA")) {
    // The DSA domain parameters sit in the algorithm identifier, not in the BIT STRING. They were
    // stored as a whole SEQUENCE element, so one layer is peeled off before p, q and g can be
    // counted.
    DERBuffer params;
    if ((result = params.AssignString(out.algorithm.parameters)) != 0) return result;
    ByteString inner;
    if (params.GetElement(0, inner) != 0) return kAsn1NotFound;
    DERBuffer pqg(inner.CStr(), inner.Length());
    if (pqg.CountElements() < 3) return kAsn1NotFound;
    if ((result = pqg.GetIntegerBytesAt(0, key.dsaParts.p)) != 0) return result;
    if ((result = pqg.GetIntegerBytesAt(1, key.dsaParts.q)) != 0) return result;
    if ((result = pqg.GetIntegerBytesAt(2, key.dsaParts.g)) != 0) return result;
    DERBuffer y(bits.CStr(), bits.Length());
    if ((result = y.GetIntegerBytesAt(0, key.dsaParts.y)) != 0) return result;
    key.keyType = kKeyDSA;
    return 0;
  }
  if (!std::strcmp(type, "IdEcPublicKey")) {
    // The curve is set before the point, as the octets have no meaning without the curve they lie
    // on.
    const TextString& params = out.algorithm.parameters;
    if ((result = DecodeECParameters(params.CStr(), params.Length(), key.ecParts)) != 0)
      return result;
    if ((result = key.ecParts.SetPublicPoint(bits.Bytes(), bits.Length())) != 0) return result;
    key.keyType = kKeyEC;
    return 0;
  }
  if (!std::strcmp(type, "EdDSA")) {
    // The algorithm OID itself names the curve, and the bits are the raw public key with no ASN.1
    // inside.
    if ((result = key.edParts.SetCurveName(out.algorithm.oid.CStr())) != 0) return result;
    if ((result = key.edParts.rawPublic.AssignString(bits)) != 0) return result;
    key.keyType = kKeyEdDSA;
    return 0;
  }
  return 0;
}

// Octets are joined from the left, so the position of a flag depends on how many there are: 06
// gives 0x06, but 06 80 gives 0x0680. MayIssue allows for this. Reading stops after four octets,
// which is all that the 32-bit result can hold, and an unreadable value gives 0.
uint32_t DecodeKeyUsageValue(const void* der, int32_t length) {
  DERBuffer value(der, length);
  ByteString bits;
  if (value.GetBitStringAt(0, bits) != 0) return 0;
  uint32_t flags = 0;
  for (int32_t i = 0; i < bits.Length() && i < 4; ++i) flags = (flags << 8) | bits.Bytes()[i];
  return flags;
}

// The fields are taken by position, since the order in a TBSCertificate is fixed. Raw elements of
// the serial, names, validity and key are stored beside the decoded forms so that
// EncodeTBSCertificate can return the same bytes.
int DecodeTBSCertificate(const void* der, int32_t length, TBSCertificate& out) {
  Asn1Element e;
  int result = ParseTree(e, der, length);
  if (result) return result;
  if (e.ChildCount() == 0) return kAsn1NotFound;
  int32_t index = 0;
  Asn1Element* first = e.GetChild(0);
  out.version = 0;
  // The version is wrapped in a constructed [0], whereas the serial is a primitive INTEGER, so
  // this bit shows whether a version is there. Without one the value is 0, meaning v1; v3 is
  // stored as 2. The later fields shift with it: the key is child 6 with a version and child 5
  // without.
  if (first->IsConstructed()) {
    ByteString content;
    if ((result = first->GetContent(content)) != 0) return result;
    DERBuffer version(content.CStr(), content.Length());
    if ((result = version.GetIntegerAt(0, out.version)) != 0) return result;
    index = 1;
  }
  Asn1Element* serial = e.GetChild(index);
  Asn1Element* signature = e.GetChild(index + 1);
  Asn1Element* issuer = e.GetChild(index + 2);
  Asn1Element* validity = e.GetChild(index + 3);
  Asn1Element* subject = e.GetChild(index + 4);
  Asn1Element* keyInfo = e.GetChild(index + 5);
  if (!serial || !signature || !issuer || !validity || !subject || !keyInfo) return kAsn1NotFound;

  // A non-empty serialElement is also how the encoder knows that a record was decoded rather than
  // newly built, so it must be set here.
  if ((result = out.serialElement.AssignString(*serial)) != 0) return result;
  ByteString magnitude;
  if ((result = serial->GetIntegerBytesAt(0, magnitude)) != 0) return result;
  if ((result = LowerHex(magnitude.CStr(), magnitude.Length(), out.serialText)) != 0) return result;

  if ((result = signature->Parse()) != 0) return result;
  if (!signature->GetChild(0)) return kAsn1NotFound;
  if ((result = signature->GetChild(0)->GetOidAt(0, out.signature.oid)) != 0) return result;
  out.signature.parameters.Clear();
  if (Asn1Element* params = signature->GetChild(1)) out.signature.parameters.AssignString(*params);

  if ((result = out.issuerEncoding.AssignString(*issuer)) != 0) return result;
  if ((result = NameToText(issuer->CStr(), issuer->Length(), out.issuerText)) != 0) return result;

  // The raw element is written back only as long as the two texts still agree with it; see
  // ValidityStillCurrent.
  if ((result = out.validityEncoding.AssignString(*validity)) != 0) return result;
  if ((result = validity->Parse()) != 0) return result;
  if (validity->ChildCount() < 2) return kAsn1NotFound;
  if ((result = ReadTime(*validity->GetChild(0), out.notBefore)) != 0) return result;
  if ((result = ReadTime(*validity->GetChild(1), out.notAfter)) != 0) return result;

  if ((result = out.subjectEncoding.AssignString(*subject)) != 0) return result;
  if ((result = NameToText(subject->CStr(), subject->Length(), out.subjectText)) != 0)
    return result;

  if ((result = out.keyInfoEncoding.AssignString(*keyInfo)) != 0) return result;
  if ((result = DecodeSubjectPublicKeyInfo(keyInfo->CStr(), keyInfo->Length(), out.keyInfo)) != 0)
    return result;

  // Both extension lists start empty and grow in step below, because the encoder compares their
  // counts before it writes the raw bytes back.
  out.rawExtensions.Clear();
  out.extensions.Clear();
  out.uniqueIdentifiers.Clear();
  // Everything after the key is optional: the unique identifiers [1] and [2], primitive or
  // constructed, then the extensions [3]. Another tag ends the walk without an error.
  for (Asn1Element* child = keyInfo->NextSibling(); child; child = child->NextSibling()) {
    uint8_t tag = child->Tag();
    if (tag == 0x81 || tag == 0x82 || tag == 0xA1 || tag == 0xA2) {
      if ((result = out.uniqueIdentifiers.AppendString(*child)) != 0) return result;
      continue;
    }
    if (child->Tag() != 0xA3) break;
    ByteString content;
    if ((result = child->GetContent(content)) != 0) return result;
    // Tag [3] is explicit, so its content is the Extensions SEQUENCE, and the children of that are
    // the single extensions.
    Asn1Element list(content.CStr(), content.Length());
    if ((result = list.Parse()) != 0) return result;
    for (Asn1Element* ext = list.FirstChild(); ext; ext = ext->NextSibling()) {
      if ((result = out.rawExtensions.Append(ext->CStr(), ext->Length())) != 0) return result;
      X509Extension* decoded = AddExtension(out.extensions);
      if (!decoded) return 200;
      if ((result = DecodeExtension(ext->CStr(), ext->Length(), *decoded)) != 0) return result;
    }
    break;
  }
  return 0;
}

namespace {

// The three parts of a signed structure: SEQUENCE { tbs, algorithm, BIT STRING }.
int SplitSigned(Asn1Element& e, const void* der, int32_t length, int32_t* total) {
  if (!der || length < 1) return kAsn1NotFound;
  int result = e.Assign(der, length);
  if (!result) result = e.Parse(false, total);
  if (result) return result;
  // Callers use children 0 to 2 without a null check and rely on this count.
  return e.ChildCount() < 3 ? kAsn1NotFound : 0;
}

}  // namespace

int DecodeCertificate(const void* der, int32_t length, X509Certificate& out) {
  Asn1Element e;
  int32_t total = 0;
  int result = SplitSigned(e, der, length, &total);
  if (result) return result;
  // The size stored is that of the outer element as parsed, not length, so octets after the
  // certificate stay out of encoding.
  if ((result = out.encoding.Assign(der, total)) != 0) return result;
  Asn1Element& tbs = *e.GetChild(0);
  // The signature covers exactly these octets, so they are kept as received and not rebuilt from
  // the fields.
  if ((result = out.tbsEncoding.AssignString(tbs)) != 0) return result;
  if ((result = DecodeTBSCertificate(tbs.CStr(), tbs.Length(), out.tbs)) != 0) return result;
  // The outer identifier whole, as the TBS one: re-encoding from the fields must give the
  // signed bytes back, NULL and PSS parameters included (RFC 5280 4.1.1.2).
  Asn1Element& algorithm = *e.GetChild(1);
  out.signatureAlgorithm.Clear();
  if ((result = DecodeAlgorithmIdentifier(algorithm.CStr(), algorithm.Length(),
                                          out.signatureAlgorithm)) != 0)
    return result;
  return e.GetChild(2)->GetBitStringAt(0, out.signature);
}

int DecodeCertificateBytes(const ByteString& der, X509Certificate& out) {
  return DecodeCertificate(der.CStr(), der.Length(), out);
}

int DecodeCertificateForVerify(X509Certificate& certificate) {
  return certificate.DecodeCertificateForVerify();
}

// Refills the decoded fields from the record's own encoding, which is only read. It must be set
// beforehand: an empty one gives kAsn1NotFound from SplitSigned.
int X509Certificate::DecodeCertificateForVerify() {
  Asn1Element e;
  int32_t total = 0;
  int result = SplitSigned(e, encoding.CStr(), encoding.Length(), &total);
  if (result) return result;
  Asn1Element& tbsElement = *e.GetChild(0);
  if ((result = tbsEncoding.AssignString(tbsElement)) != 0) return result;
  if ((result = DecodeTBSCertificate(tbsElement.CStr(), tbsElement.Length(), tbs)) != 0)
    return result;
  Asn1Element& algorithm = *e.GetChild(1);
  if ((result = DecodeAlgorithmIdentifier(algorithm.CStr(), algorithm.Length(),
                                          signatureAlgorithm)) != 0)
    return result;
  return e.GetChild(2)->GetBitStringAt(0, signature);
}

int DecodeExtendedCertificate(const void* der, int32_t length, ExtendedCertificate& out) {
  Asn1Element outer;
  int result = ParseTree(outer, der, length);
  if (result) return result;
  // [0] { ExtendedCertificateInfo, AlgorithmIdentifier, BIT STRING }
  if (outer.ChildCount() < 3) return kAsn1NotFound;
  Asn1Element& info = *outer.GetChild(0);
  if ((result = info.Parse()) != 0) return result;
  if (info.ChildCount() < 3) return kAsn1NotFound;
  if ((result = info.GetChild(0)->GetIntegerAt(0, out.version)) != 0) return result;
  Asn1Element& certificate = *info.GetChild(1);
  if ((result = DecodeCertificate(certificate.CStr(), certificate.Length(), out.certificate)) != 0)
    return result;
  Asn1Element& attributes = *info.GetChild(2);
  if ((result = attributes.Parse()) != 0) return result;
  out.attributes.Clear();
  // An attribute is a SEQUENCE of an OID and a SET, which DecodeExtension reads as an extension
  // without a critical flag. The value then holds the whole SET.
  for (Asn1Element* a = attributes.FirstChild(); a; a = a->NextSibling()) {
    X509Extension* attribute = AddExtension(out.attributes);
    if (!attribute) return 200;
    if ((result = DecodeExtension(a->CStr(), a->Length(), *attribute)) != 0) return result;
  }
  Asn1Element& algorithm = *outer.GetChild(1);
  if ((result = algorithm.Parse()) != 0) return result;
  if (!algorithm.GetChild(0)) return kAsn1NotFound;
  if ((result = algorithm.GetChild(0)->GetOidAt(0, out.signatureAlgorithm.oid)) != 0) return result;
  if (Asn1Element* params = algorithm.GetChild(1))
    out.signatureAlgorithm.parameters.AssignString(*params);
  return outer.GetChild(2)->GetBitStringAt(0, out.signature);
}

// The first octet alone decides. Empty input and other tags return 0 as well, so success does not
// prove that a record was filled.
int DecodeCertificateChoice(const void* der, int32_t length, CertificateChoice& out) {
  if (!der || length < 1) return 0;
  uint8_t first = *static_cast<const uint8_t*>(der);
  if (first == 0x30) return DecodeCertificate(der, length, out.certificate);
  if (first == 0xA0) return DecodeExtendedCertificate(der, length, out.extended);
  return 0;
}

// One pointer, field, moves through the TBS part. An optional part is recognised by its tag, and
// when it is absent the pointer stays where it is for the next test, so the order of these blocks
// must follow the order in the CRL.
int DecodeCRL(const void* der, int32_t length, X509CRL& out) {
  Asn1Element e;
  int result = SplitSigned(e, der, length, nullptr);
  if (result) return result;
  Asn1Element& tbs = *e.GetChild(0);
  if ((result = out.tbsEncoding.AssignString(tbs)) != 0) return result;
  if ((result = tbs.Parse()) != 0) return result;
  Asn1Element* field = tbs.FirstChild();
  // Unlike a certificate's, a CRL's version is a bare INTEGER with no [0] around it. A v1 list
  // starts with the algorithm SEQUENCE instead.
  if (field && field->Tag() == kTagInteger) {
    if ((result = field->GetIntegerAt(0, out.version)) != 0) return result;
    field = field->NextSibling();
  }
  if (!field) return kAsn1NotFound;
  // The inner identifier is read to check its form and then dropped; the record keeps the outer
  // one.
  AlgorithmIdentifier signature;
  if ((result = DecodeAlgorithmIdentifier(field->CStr(), field->Length(), signature)) != 0)
    return result;
  field = field->NextSibling();
  if (!field) return kAsn1NotFound;
  if ((result = NameToText(field->CStr(), field->Length(), out.issuerText)) != 0) return result;
  field = field->NextSibling();
  if (!field) return kAsn1NotFound;
  ByteString content;
  uint8_t tag = 0;
  if ((result = field->GetElement(0, content, &tag)) != 0) return result;
  if ((result = DecodeASN1Time(tag, content.CStr(), content.Length(), out.thisUpdate)) != 0)
    return result;
  field = field->NextSibling();
  out.nextUpdate.Clear();
  // The revoked list that may come next is a SEQUENCE, so a time tag here can only be nextUpdate.
  // When absent, its text stays empty.
  if (field && (field->Tag() == kTagUTCTime || field->Tag() == kTagGeneralizedTime)) {
    if ((result = field->GetElement(0, content, &tag)) != 0) return result;
    if ((result = DecodeASN1Time(tag, content.CStr(), content.Length(), out.nextUpdate)) != 0)
      return result;
    field = field->NextSibling();
  }
  out.revokedSerials.SetCount(0);
  out.revocationDates.SetCount(0);
  out.criticalEntryExtensions.SetCount(0);
  // The serials and dates are parallel lists, where one index means one entry. Both texts are
  // decoded before either is appended, so an unreadable entry adds to neither. A CRL with no
  // revoked list leaves them empty.
  if (field && field->Tag() == kTagSequence) {
    if ((result = field->Parse(true)) != 0) return result;
    for (Asn1Element* entry = field->FirstChild(); entry; entry = entry->NextSibling()) {
      if ((result = entry->Parse()) != 0) return result;
      Asn1Element* serial = entry->GetChild(0);
      Asn1Element* date = entry->GetChild(1);
      if (!serial || !date) return kAsn1NotFound;
      ByteString hex, dateText;
      if ((result = serial->GetContent(content)) != 0) return result;
      if ((result = HexEncodeCase(content.CStr(), content.Length(), false, hex)) != 0)
        return result;
      if ((result = date->GetElement(0, content, &tag)) != 0) return result;
      if ((result = DecodeASN1Time(tag, content.CStr(), content.Length(), dateText)) != 0)
        return result;
      if ((result = out.revokedSerials.AppendBytes(hex.CStr(), hex.Length())) != 0) return result;
      if ((result = out.revocationDates.AppendBytes(dateText.CStr(), dateText.Length())) != 0)
        return result;
      Asn1Element* entryExtensions = entry->GetChild(2);
      if (!entryExtensions) continue;
      if ((result = entryExtensions->Parse()) != 0) return result;
      for (Asn1Element* ext = entryExtensions->FirstChild(); ext; ext = ext->NextSibling()) {
        X509Extension decoded;
        if ((result = DecodeExtension(ext->CStr(), ext->Length(), decoded)) != 0) return result;
        // Critical OIDs of all entries go into one list without repeats and are not tied to the
        // entry they came from.
        if (decoded.critical && out.criticalEntryExtensions.Find(decoded.oid.CStr()) < 0 &&
            (result = out.criticalEntryExtensions.AppendCStr(decoded.oid.CStr())) != 0)
          return result;
      }
    }
    field = field->NextSibling();
  }
  out.extensions.Clear();
  if (field && field->Tag() == 0xA0) {
    // crlExtensions [0] EXPLICIT Extensions
    ByteString list;
    if ((result = field->GetContent(list)) != 0) return result;
    Asn1Element extensions(list.CStr(), list.Length());
    if ((result = extensions.Parse()) != 0) return result;
    for (Asn1Element* ext = extensions.FirstChild(); ext; ext = ext->NextSibling()) {
      X509Extension* decoded = AddExtension(out.extensions);
      if (!decoded) return 200;
      if ((result = DecodeExtension(ext->CStr(), ext->Length(), *decoded)) != 0) return result;
    }
  }
  Asn1Element& algorithm = *e.GetChild(1);
  if ((result = DecodeAlgorithmIdentifier(algorithm.CStr(), algorithm.Length(),
                                          out.signatureAlgorithm)) != 0)
    return result;
  return e.GetChild(2)->GetBitStringAt(0, out.signature);
}

// An octet of 0x80 or more marks the data as DER: Base64 text has none, while a DER certificate,
// being longer than 127 octets, has one in its second octet, as in 30 82.
int CertificateBytesFromText(const char* label, const ByteString& data, ByteString& der) {
  for (int32_t i = 0; i < data.Length(); ++i) {
    if (data.Bytes()[i] >= 0x80) return der.AssignString(data);
  }
  ByteString text;
  int result = text.AssignString(data);
  if (result) return result;
  // In -----BEGIN CERTIFICATE----- the label is at 11 and a newline right after the line at 27, so
  // 28 characters are removed and the body runs to the next dashes. Without the label the whole
  // text is taken as Base64. A label with no newline after it leaves an empty body.
  int32_t at = label && *label ? text.Find(label, 0) : -1;
  if (at >= 0) {
    int32_t lineEnd = text.FindChar('\n', at);
    if (lineEnd < 0) lineEnd = text.Length() - 1;
    if ((result = text.DeleteLeft(lineEnd + 1)) != 0) return result;
    int32_t dashes = text.Find("---", 0);
    if (dashes >= 0) text.SetLength(dashes);
  }
  if ((result = Base64Decode(text, false, false, true)) != 0) return result;
  return der.AssignString(text);
}

}  // namespace tavrel
