/*
 * Writes the records back to DER and builds new signed certificates. Where a record still holds
 * the bytes it was decoded from, these are preferred to its fields, so a decoded certificate comes
 * out as it was signed, while a new one is built from texts and key parts. The first failing step
 * skips those after it and leaves the output buffer unfinished, so the buffer is of use only after
 * a return of 0. CreateCertificate fills a record, encodes its TBS part with these same functions
 * and signs the result.
 */
#include "pki/x509/x509_encode.h"

#include <cstring>

#include "core/codec/hex.h"
#include "crypto/hash/algorithm_oids.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/asn1_time.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/ip_text.h"
#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_decode.h"
#include "platform/text.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

// ECDSA, DSA-with-SHA2 and EdDSA identifiers carry no parameters at all (RFC 5758, RFC 8410):
// a NULL there would change the signed bytes.
bool ParametersAbsentByRule(const char* oid) {
  return std::strncmp(oid, "1.2.840.10045.4.", 16) == 0 || std::strncmp(oid, "1.3.101.", 8) == 0 ||
         std::strncmp(oid, "2.16.840.1.101.3.4.3.", 21) == 0 ||
         !std::strcmp(oid, "1.2.840.10040.4.3");
}

}  // namespace

// Stored parameters are written as they are, and empty ones become NULL (05 00) unless the OID
// forbids it. With withParameters false nothing is written; callers pass that for a decoded record
// without parameters, as an added NULL would alter signed bytes.
int EncodeAlgorithmIdentifier(const AlgorithmIdentifier& algorithm, DERBuffer& out,
                              bool withParameters) {
  int result = out.BeginConstructed(kTagSequence);
  if (!result) result = out.WriteOid(algorithm.oid.CStr());
  if (!result && withParameters &&
      !(algorithm.parameters.IsEmpty() && ParametersAbsentByRule(algorithm.oid.CStr()))) {
    result = algorithm.parameters.IsEmpty() ? out.WriteEmpty(kTagNull)
                                            : out.WriteEncoded(algorithm.parameters);
  }
  return result ? result : out.EndConstructed();
}

// FALSE is the default for critical and DER leaves defaults out, so only TRUE is written. The
// value is already a complete OCTET STRING element and must not be wrapped again.
int EncodeExtension(const X509Extension& extension, DERBuffer& out) {
  int result = out.BeginConstructed(kTagSequence);
  if (!result) result = out.WriteOid(extension.oid.CStr());
  if (!result && extension.critical) result = out.WriteBoolean(true);
  if (!result) result = out.WriteEncoded(extension.value);
  return result ? result : out.EndConstructed();
}

// An empty list writes nothing, since an Extensions SEQUENCE must have at least one entry.
int EncodeExtensionList(const ExtensionList& extensions, DERBuffer& out) {
  if (extensions.Count() == 0) return 0;
  int result = out.BeginConstructed(kTagSequence);
  for (int32_t i = 0; i < extensions.Count() && !result; ++i) {
    if (const X509Extension* e = extensions.GetAt(i)) result = EncodeExtension(*e, out);
  }
  return result ? result : out.EndConstructed();
}

// The algorithm goes straight to out while the key is gathered in bits, which is wrapped as a BIT
// STRING once the switch is done. A key type outside the four cases gives an empty SEQUENCE and no
// error. The early error returns leave the outer SEQUENCE open.
int EncodeSubjectPublicKeyInfo(const KeyHolder& key, DERBuffer& out) {
  DERBuffer bits;
  int result = out.BeginConstructed(kTagSequence);
  if (result) return result;
  switch (key.keyType) {
    case kKeyRSA: {
      const RSAKeyParts& rsa = key.rsaParts;
      result = out.BeginConstructed(kTagSequence);
      if (!result) result = out.WriteOid("1.2.840.113549.1.1.1");
      if (!result) result = out.WriteEmpty(kTagNull);
      if (!result) result = out.EndConstructed();
      if (!result) result = bits.BeginConstructed(kTagSequence);
      if (!result) result = bits.WriteIntegerBytes(rsa.n.CStr(), rsa.n.Length());
      if (!result) result = bits.WriteIntegerBytes(rsa.e.CStr(), rsa.e.Length());
      if (!result) result = bits.EndConstructed();
      break;
    }
    case kKeyDSA: {
      const DSAKeyParts& dsa = key.dsaParts;
      result = out.BeginConstructed(kTagSequence);
      if (!result) result = out.WriteOid("1.2.840.10040.4.1");
      // The domain parameters p, q and g belong to the algorithm identifier, where
      // DecodeSubjectPublicKeyInfo looks for them. Only y goes into the BIT STRING.
      if (!result) result = out.BeginConstructed(kTagSequence);
      if (!result) result = out.WriteIntegerBytes(dsa.p.CStr(), dsa.p.Length());
      if (!result) result = out.WriteIntegerBytes(dsa.q.CStr(), dsa.q.Length());
      if (!result) result = out.WriteIntegerBytes(dsa.g.CStr(), dsa.g.Length());
      if (!result) result = out.EndConstructed();
      if (!result) result = out.EndConstructed();
      if (!result) result = bits.WriteIntegerBytes(dsa.y.CStr(), dsa.y.Length());
      break;
    }
    case kKeyEC: {
      const ECKeyParts& ec = key.ecParts;
      int32_t size = CurveFieldSize(ec.curveId);
      if (size <= 0) return kAsn1WriteFailed;
      result = out.BeginConstructed(kTagSequence);
      if (!result) result = out.WriteOid("1.2.840.10045.2.1");
      if (!result) result = out.WriteOid(CurveOidFromId(ec.curveId));
      if (!result) result = out.EndConstructed();
      ByteString x, y;
      // A coordinate may be stored shorter than the field, yet the point is split by length alone,
      // so both must have the full size. With a 32-octet field the point is 04, x and y: 65
      // octets.
      if (!result) result = FitBytesToLength(ec.x.Bytes(), ec.x.Length(), size, x);
      if (!result) result = FitBytesToLength(ec.y.Bytes(), ec.y.Length(), size, y);
      if (!result) result = bits.AppendByte(0x04);
      if (!result) result = bits.AppendString(x);
      if (!result) result = bits.AppendString(y);
      break;
    }
    case kKeyEdDSA: {
      const ECKeyParts& ed = key.edParts;
      if (!ed.IsEdDSACurve()) return -1;
      result = out.BeginConstructed(kTagSequence);
      if (!result) result = out.WriteOid(CurveOidFromId(ed.curveId));
      if (!result) result = out.EndConstructed();
      if (!result) result = bits.AppendString(ed.rawPublic);
      break;
    }
    default:
      return out.EndConstructed();
  }
  if (!result) result = out.WriteBitString(bits.CStr(), bits.Length());
  return result ? result : out.EndConstructed();
}

namespace {

int EncodeValidity(const TBSCertificate& tbs, DERBuffer& out) {
  int result = out.BeginConstructed(kTagSequence);
  if (!result) result = EncodeASN1Time(tbs.notBefore.CStr(), out);
  if (!result) result = EncodeASN1Time(tbs.notAfter.CStr(), out);
  return result ? result : out.EndConstructed();
}

// The decoded Validity element still says what the two texts say.
bool ValidityStillCurrent(const TBSCertificate& tbs) {
  // A newly built record has no kept element, so its texts are the only source.
  if (tbs.validityEncoding.IsEmpty()) return false;
  Asn1Element validity(tbs.validityEncoding.CStr(), tbs.validityEncoding.Length());
  if (validity.Parse() != 0 || validity.ChildCount() != 2) return false;
  // The pattern and the last false match ReadTime, so an untouched record compares equal. An
  // element that cannot be read counts as changed, and EncodeValidity then writes the texts.
  TextString texts[2];
  for (int32_t i = 0; i < 2; ++i) {
    ByteString content, text;
    uint8_t tag = 0;
    if (validity.GetChild(i)->GetElement(0, content, &tag) != 0 ||
        DecodeASN1Time(tag, content.CStr(), content.Length(), text) != 0 ||
        FormatASN1TimeText(text.CStr(), "yyyyMMddHHmmss", texts[i], false) != 0)
      return false;
  }
  return texts[0].Equals(tbs.notBefore) && texts[1].Equals(tbs.notAfter);
}

}  // namespace

// Raw elements win over decoded fields here, so a change to issuerText, subjectText or the key
// shows only after the matching encoding is cleared. Validity is the exception: its texts are
// compared with the raw element first.
int EncodeTBSCertificate(const TBSCertificate& tbs, DERBuffer& out) {
  int result = out.BeginConstructed(kTagSequence);
  // Version 0 is the default and is left out, as DER requires. Version 2 is written as A0 03 02 01
  // 02.
  if (!result && tbs.version != 0) {
    result = out.BeginConstructed(0xA0);
    if (!result) result = out.WriteInteger(static_cast<int32_t>(tbs.version));
    if (!result) result = out.EndConstructed();
  }
  if (!result) {
    if (!tbs.serialElement.IsEmpty()) {
      result = out.WriteEncoded(tbs.serialElement);
    } else {
      // The text must hold whole octets, which is why CreateCertificate pads an odd number of
      // digits.
      ByteString serial;
      result = HexDecode(serial, tbs.serialText.CStr());
      if (!result) result = out.WriteIntegerBytes(serial.CStr(), serial.Length());
    }
  }
  // A decoded record (it keeps its serial element) writes its identifier as it was signed: an
  // absent parameters element stays absent.
  bool decoded = !tbs.serialElement.IsEmpty();
  if (!result)
    result = EncodeAlgorithmIdentifier(tbs.signature, out,
                                       !decoded || !tbs.signature.parameters.IsEmpty());
  if (!result) {
    result = tbs.issuerEncoding.IsEmpty() ? TextToName(tbs.issuerText.CStr(), out)
                                          : out.WriteEncoded(tbs.issuerEncoding);
  }
  if (!result) {
    result = ValidityStillCurrent(tbs) ? out.WriteEncoded(tbs.validityEncoding)
                                       : EncodeValidity(tbs, out);
  }
  if (!result) {
    result = tbs.subjectEncoding.IsEmpty() ? TextToName(tbs.subjectText.CStr(), out)
                                           : out.WriteEncoded(tbs.subjectEncoding);
  }
  if (!result) {
    result = tbs.keyInfoEncoding.IsEmpty() ? EncodeSubjectPublicKeyInfo(tbs.keyInfo.key, out)
                                           : out.WriteEncoded(tbs.keyInfoEncoding);
  }
  // These are complete elements, stored one after another by the decoder, and their place is
  // between the key and the extensions.
  if (!result && !tbs.uniqueIdentifiers.IsEmpty()) result = out.WriteEncoded(tbs.uniqueIdentifiers);
  if (!result && tbs.extensions.Count() > 0) {
    result = out.BeginConstructed(0xA3);
    // Equal counts mean that no extension was added or removed since decoding. Otherwise the list
    // is encoded from its fields.
    if (!result && decoded && tbs.rawExtensions.Count() == tbs.extensions.Count()) {
      // The extensions as they were signed (an explicit FALSE stays, for one).
      result = out.BeginConstructed(kTagSequence);
      for (int32_t i = 0; i < tbs.rawExtensions.Count() && !result; ++i)
        result = out.Append(tbs.rawExtensions.Item(i), tbs.rawExtensions.ItemLength(i));
      if (!result) result = out.EndConstructed();
    } else if (!result) {
      result = EncodeExtensionList(tbs.extensions, out);
    }
    if (!result) result = out.EndConstructed();
  }
  return result ? result : out.EndConstructed();
}

// Takes the whole encoding if there is one, else the TBS bytes, else the fields. Changed fields of
// a decoded certificate therefore appear only once both encodings are cleared.
int EncodeCertificate(const X509Certificate& certificate, DERBuffer& out) {
  if (!certificate.encoding.IsEmpty()) return out.WriteEncoded(certificate.encoding);
  int result = out.BeginConstructed(kTagSequence);
  if (!result) {
    result = certificate.tbsEncoding.IsEmpty() ? EncodeTBSCertificate(certificate.tbs, out)
                                               : out.WriteEncoded(certificate.tbsEncoding);
  }
  // The same test as in EncodeTBSCertificate, so the inner and outer identifiers treat absent
  // parameters alike.
  bool decoded = !certificate.tbs.serialElement.IsEmpty();
  const AlgorithmIdentifier& algorithm = certificate.signatureAlgorithm;
  if (!result)
    result = EncodeAlgorithmIdentifier(algorithm, out, !decoded || !algorithm.parameters.IsEmpty());
  if (!result)
    result = out.WriteBitString(certificate.signature.CStr(), certificate.signature.Length());
  return result ? result : out.EndConstructed();
}

// Writes one prefixed name: dns:a becomes 82 01 61. Blank text writes nothing and returns 0, while
// an unknown prefix or an unreadable address gives -1.
int EncodeGeneralName(const char* text, DERBuffer& out) {
  ByteString name(text ? text : "");
  int result = name.TrimChar(' ');
  if (result || name.IsEmpty()) return result;
  static constexpr struct {
    const char* prefix;
    uint8_t tag;
  } kPrefixes[] = {{"email:", 1}, {"dns:", 2}, {"dirname:", 4},
                   {"uri:", 6},   {"rid:", 8}, {"ip:", 7}};
  for (const auto& p : kPrefixes) {
    int32_t n = static_cast<int32_t>(std::strlen(p.prefix));
    if (!name.StartsWith(p.prefix)) continue;
    const char* rest = name.CStr() + n;
    // A directory name is a CHOICE, so its tag [4] must be explicit: A4 goes around the complete
    // Name.
    if (p.tag == 4) {
      int result = out.BeginConstructed(0xA4);
      if (!result) result = TextToName(rest, out);
      return result ? result : out.EndConstructed();
    }
    if (p.tag == 7) {
      uint8_t bytes[16];
      if (ParseIPv4Text(rest, bytes)) return out.WriteString(bytes, 4, 0x87);
      if (std::strchr(rest, ':') && ParseIPv6Text(rest, bytes))
        return out.WriteString(bytes, 16, 0x87);
      return -1;
    }
    return out.WriteString(rest, name.Length() - n, static_cast<uint8_t>(0x80 | p.tag));
  }
  return -1;
}

// The SET of attributes is written even when there are none, because DecodeExtendedCertificate
// expects three children.
int EncodeExtendedCertificateInfo(const ExtendedCertificate& certificate, DERBuffer& out) {
  int result = out.BeginConstructed(kTagSequence);
  if (!result) result = out.WriteInteger(static_cast<int32_t>(certificate.version));
  if (!result) result = EncodeCertificate(certificate.certificate, out);
  if (!result) result = out.BeginConstructed(kTagSet);
  for (int32_t i = 0; i < certificate.attributes.Count() && !result; ++i) {
    if (const X509Extension* a = certificate.attributes.GetAt(i)) result = EncodeExtension(*a, out);
  }
  if (!result) result = out.EndConstructed();
  return result ? result : out.EndConstructed();
}

// A0 takes the place of the SEQUENCE tag, so the info, algorithm and signature are its direct
// children. DecodeCertificateChoice recognises the form by this octet.
int EncodeExtendedCertificate(const ExtendedCertificate& certificate, DERBuffer& out) {
  int result = out.BeginConstructed(0xA0);
  if (!result) result = EncodeExtendedCertificateInfo(certificate, out);
  if (!result) result = EncodeAlgorithmIdentifier(certificate.signatureAlgorithm, out, true);
  if (!result)
    result = out.WriteBitString(certificate.signature.CStr(), certificate.signature.Length());
  return result ? result : out.EndConstructed();
}

// A non-empty signature marks the alternative in use, and the plain certificate is tried first. If
// both are empty, nothing is written and the result is 0.
int EncodeCertificateChoice(const CertificateChoice& choice, DERBuffer& out) {
  if (!choice.certificate.signature.IsEmpty()) return EncodeCertificate(choice.certificate, out);
  if (!choice.extended.signature.IsEmpty()) return EncodeExtendedCertificate(choice.extended, out);
  return 0;
}

namespace {

bool ContainsNoCase(const char* text, const char* part) {
  ByteString t(text ? text : "");
  return t.FindNoCase(part, 0) >= 0;
}

// A missing name means SHA-256. Rows match anywhere in the name without regard to case, so
// RSA-sha384 finds SHA384. A name that fits no row is returned itself, which lets a caller pass a
// signature OID; hashName must then outlive the result.
const char* RSASignatureOid(const char* hashName) {
  if (!hashName || !*hashName) return "1.2.840.113549.1.1.11";
  static constexpr const char* kRows[][2] = {
      {"MD2", "1.2.840.113549.1.1.2"},     {"MD5", "1.2.840.113549.1.1.4"},
      {"SHA1", "1.2.840.113549.1.1.5"},    {"SHA-1", "1.2.840.113549.1.1.5"},
      {"SHA256", "1.2.840.113549.1.1.11"}, {"SHA-256", "1.2.840.113549.1.1.11"},
      {"SHA384", "1.2.840.113549.1.1.12"}, {"SHA-384", "1.2.840.113549.1.1.12"},
      {"SHA512", "1.2.840.113549.1.1.13"}, {"SHA-512", "1.2.840.113549.1.1.13"},
      {"SHA224", "1.2.840.113549.1.1.14"}, {"SHA-224", "1.2.840.113549.1.1.14"}};
  for (const auto& row : kRows) {
    if (ContainsNoCase(hashName, row[0])) return row[1];
  }
  return hashName;
}

// The hash follows from the curve: SHA-384 or SHA-512 for the listed ids and SHA-256 for the rest.
const char* ECSignatureOid(int32_t curveId) {
  if (curveId == 1 || curveId == 15 || curveId == 16 || curveId == 22 || curveId == 23)
    return "1.2.840.10045.4.3.3";
  if (curveId == 2 || curveId == 17 || curveId == 24) return "1.2.840.10045.4.3.4";
  return "1.2.840.10045.4.3.2";
}

}  // namespace

// Only RSA takes hashName into account; for the other key types the key alone decides. An unset
// key type gives an empty string.
const char* SignatureOidFor(const KeyHolder& key, const char* hashName) {
  switch (key.keyType) {
    case kKeyRSA:
      return RSASignatureOid(hashName);
    case kKeyDSA:
      return "1.2.840.10040.4.3";
    case kKeyEC:
      return ECSignatureOid(key.ecParts.curveId);
    case kKeyEdDSA:
      return CurveOidFromId(key.edParts.curveId);
    default:
      return "";
  }
}

// The record is cleared before the texts are copied, so no argument may point into out. The signed
// TBS bytes are not stored: EncodeCertificate builds them again from the fields, and a field
// changed afterwards no longer fits the signature.
int CreateCertificate(const KeyHolder& subjectKey, const char* subjectText, const char* serialHex,
                      int32_t notBeforeDays, int32_t notAfterDays, const char* issuerText,
                      const KeyHolder* issuerKey, const ExtensionList* extensions,
                      const char* hashName, X509Certificate& out) {
  if (!subjectText) subjectText = "";
  // Without an issuer name the certificate is self-signed, and the subject's key replaces even an
  // issuerKey that was passed in.
  if (!issuerText || !*issuerText) {
    issuerText = subjectText;
    issuerKey = &subjectKey;
  }
  if (!issuerKey || issuerKey->keyType == kKeyNone) return kResultNoSigningKey;
  const char* oid = SignatureOidFor(*issuerKey, hashName);
  out.Clear();
  TBSCertificate& tbs = out.tbs;
  tbs.version = 2;
  int result = 0;
  // An odd number of digits gets a leading zero to make whole octets: abc becomes 0abc.
  if (serialHex && std::strlen(serialHex) % 2) result = tbs.serialText.AppendByte('0');
  if (!result) result = tbs.serialText.AppendCStr(serialHex ? serialHex : "");
  if (!result) result = tbs.issuerText.AssignCStr(issuerText);
  if (!result) result = FormatDaysFromNow(notBeforeDays, "yyyyMMddHHmmss", tbs.notBefore);
  if (!result) result = FormatDaysFromNow(notAfterDays, "yyyyMMddHHmmss", tbs.notAfter);
  if (!result) result = tbs.subjectText.AssignCStr(subjectText);
  DERBuffer keyInfo;
  // Encoding the key and decoding it again fills in its algorithm identifier along with the key
  // parts, as in a decoded certificate.
  if (!result) result = EncodeSubjectPublicKeyInfo(subjectKey, keyInfo);
  if (!result) result = DecodeSubjectPublicKeyInfo(keyInfo.CStr(), keyInfo.Length(), tbs.keyInfo);
  if (!result) result = tbs.signature.oid.AssignCStr(oid);
  if (!result && extensions && extensions->Count() > 0)
    result = CopyExtensionList(*extensions, tbs.extensions);
  DERBuffer tbsDer;
  if (!result) result = EncodeTBSCertificate(tbs, tbsDer);
  // The inner and outer identifiers must name the same algorithm. Both leave their parameters
  // empty, so EncodeAlgorithmIdentifier settles on NULL or nothing by the OID.
  if (!result) result = out.signatureAlgorithm.oid.AssignCStr(oid);
  if (result) return result;
  // The hash is derived from the OID and not from hashName, so the data is signed with the hash
  // that the certificate declares.
  const char* signHash = HashNameFromSignatureOID(oid);
  return SignWithKeyEngine(*issuerKey, signHash, tbsDer.Bytes(), tbsDer.Length(), out.signature);
}

}  // namespace tavrel
