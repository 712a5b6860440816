// The key writers: PKCS#1 inside PKCS#8 and SubjectPublicKeyInfo, DSA, EC and the raw-key curves.
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

// Writes key fields as DER or PEM, the private half as PKCS#8 and the public half as
// SubjectPublicKeyInfo. Each encoder builds an algorithm block and an inner key, joins them,
// mostly through WriteKeyInfo, and lets Finish choose the output form. ExportPrivateKey and
// ExportPublicKey sit on top: they complete the public part, which can change the caller's key,
// and then pick the encoder by key type. Errors run through one result variable, so after the
// first failure no further write takes place.
constexpr char kRSAOid[] = "1.2.840.113549.1.1.1";
constexpr char kDSAOid[] = "1.2.840.10040.4.1";
constexpr char kECOid[] = "1.2.840.10045.2.1";

// Writes an INTEGER only for a non-empty part.
int WritePart(DERBuffer& der, const ByteString& part) {
  // An empty part is left out, not written as zero. A private RSA key thus needs all eight parts
  // filled for ReadRSANumbers to be able to read it back.
  return part.IsEmpty() ? 0 : der.WriteIntegerBytes(part.CStr(), part.Length());
}

int Finish(const DERBuffer& der, bool asPEM, bool isPrivate, ByteString& out) {
  if (!asPEM) return out.AssignString(der);
  return PEMEncode(der.CStr(), der.Length(), isPrivate ? "PRIVATE KEY" : "PUBLIC KEY", out);
}

// SEQUENCE { INTEGER version, algorithm, OCTET STRING inner } or SEQUENCE { algorithm,
// BIT STRING inner }, the algorithm already encoded.
int WriteKeyInfo(DERBuffer& der, bool isPrivate, int32_t version, const DERBuffer& algorithm,
                 const ByteString& inner) {
  int result = der.BeginConstructed(kTagSequence);
  if (!result && isPrivate) result = der.WriteInteger(version);
  if (!result) result = der.WriteEncoded(algorithm);
  if (!result) {
    result = isPrivate ? der.WriteString(inner.CStr(), inner.Length(), kTagOctetString)
                       : der.WriteBitString(inner.CStr(), inner.Length());
  }
  return result ? result : der.EndConstructed();
}

// Builds the uncompressed point: 0x04, then x and y, each at the full field size. On P-256 that is
// 1 + 32 + 32 = 65 bytes, even if a stored coordinate is shorter. The bytes are appended, so out
// must be empty on entry.
int WritePublicPoint(const ECKeyParts& key, ByteString& out) {
  int32_t size = CurveFieldSize(key.curveId);
  if (size <= 0) return kAsn1WriteFailed;
  ByteString x, y;
  int result = FitBytesToLength(key.x.Bytes(), key.x.Length(), size, x);
  if (!result) result = FitBytesToLength(key.y.Bytes(), key.y.Length(), size, y);
  if (!result) result = out.AppendByte(0x04);
  if (!result) result = out.AppendString(x);
  return result ? result : out.AppendString(y);
}

// The holder's completion, then the derivations the part records carry themselves.
int CompletePublic(KeyHolder& key) {
  int result = key.CompletePublicPart();
  if (result) return result;
  switch (key.keyType) {
    case kKeyDSA:
      return key.dsaParts.ComputePublicKey();
    case kKeyEC:
      return key.ecParts.CompletePublicPart();
    case kKeyEdDSA:
      return key.edParts.CompletePublicPart();
    // RSA has no derivation of its own here and relies on the holder's step alone.
    default:
      return 0;
  }
}

}  // namespace

// Writes the bare PKCS#1 form under its own "RSA ..." PEM labels, which is why it doesn't use
// Finish. A private key starts with version 0 and has up to eight numbers; a public key is n and e
// alone.
int EncodeRSAKey(const RSAKeyParts& key, bool asPEM, ByteString& out) {
  bool isPrivate = key.HasPrivateKey();
  DERBuffer der;
  int result = der.BeginConstructed(kTagSequence);
  if (!result && isPrivate) result = der.WriteInteger(0);
  const ByteString* parts[] = {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dp, &key.dq, &key.qi};
  for (const ByteString* part : parts) {
    if (result) break;
    // The test compares addresses, not values: the loop stops at d, the third entry, when the key
    // is public.
    if (!isPrivate && part != &key.n && part != &key.e) break;
    result = WritePart(der, *part);
  }
  if (!result) result = der.EndConstructed();
  if (result) return result;
  if (!asPEM) return out.AssignString(der);
  return PEMEncode(der.CStr(), der.Length(), isPrivate ? "RSA PRIVATE KEY" : "RSA PUBLIC KEY", out);
}

// The OID written is the plain RSA one, so a key that was read under the PSS OID comes out as an
// ordinary RSA key.
int EncodeRSAKeyInfo(const RSAKeyParts& key, bool asPEM, ByteString& out) {
  bool isPrivate = key.HasPrivateKey();
  ByteString inner;
  // The inner key must be DER whatever asPEM says, since it is wrapped again; only the finished
  // outer structure may become PEM.
  int result = EncodeRSAKey(key, false, inner);
  if (result) return result;
  DERBuffer algorithm, der;
  result = algorithm.BeginConstructed(kTagSequence);
  if (!result) result = algorithm.WriteOid(kRSAOid);
  if (!result) result = algorithm.WriteEmpty(kTagNull);
  if (!result) result = algorithm.EndConstructed();
  if (!result) result = WriteKeyInfo(der, isPrivate, 0, algorithm, inner);
  return result ? result : Finish(der, asPEM, isPrivate, out);
}

// Whether x is present decides the form, as there is no flag for it. A caller who wants the public
// form must clear x first, as ExportPublicKey does.
int EncodeDSAKeyInfo(const DSAKeyParts& key, bool asPEM, ByteString& out) {
  bool isPrivate = !key.x.IsEmpty();
  DERBuffer algorithm, inner, der;
  int result = algorithm.BeginConstructed(kTagSequence);
  if (!result) result = algorithm.WriteOid(kDSAOid);
  if (!result) result = algorithm.BeginConstructed(kTagSequence);
  if (!result) result = WritePart(algorithm, key.p);
  if (!result) result = WritePart(algorithm, key.q);
  if (!result) result = WritePart(algorithm, key.g);
  if (!result) result = algorithm.EndConstructed();
  if (!result) result = algorithm.EndConstructed();
  // One INTEGER is the whole inner key, x or y; p, q and g are in the algorithm block.
  if (!result) result = WritePart(inner, isPrivate ? key.x : key.y);
  if (!result) result = WriteKeyInfo(der, isPrivate, 0, algorithm, inner);
  return result ? result : Finish(der, asPEM, isPrivate, out);
}

int EncodeECKeyInfo(const ECKeyParts& key, bool asPEM, ByteString& out, bool publicOnly) {
  bool isPrivate = !publicOnly && !key.d.IsEmpty();
  const char* curveOid = CurveOidFromId(key.curveId);
  // Without an OID the curve can't be named in the output, so the key is refused before a byte is
  // written.
  if (!*curveOid) return kAsn1WriteFailed;
  DERBuffer algorithm, inner, der;
  int result = algorithm.BeginConstructed(kTagSequence);
  if (!result) result = algorithm.WriteOid(kECOid);
  if (!result) result = algorithm.WriteOid(curveOid);
  if (!result) result = algorithm.EndConstructed();
  if (result) return result;
  if (isPrivate) {
    result = inner.BeginConstructed(kTagSequence);
    // This is the version of the SEC 1 structure, which is 1; the PKCS#8 wrapper around it gets 0.
    // No [0] curve is written because the algorithm already names it.
    if (!result) result = inner.WriteInteger(1);
    if (!result) result = inner.WriteString(key.d.CStr(), key.d.Length(), kTagOctetString);
    if (!result && !key.x.IsEmpty() && !key.y.IsEmpty()) {
      ByteString point;
      result = WritePublicPoint(key, point);
      if (!result) result = inner.BeginConstructed(0xA1);
      if (!result) result = inner.WriteBitString(point.CStr(), point.Length());
      if (!result) result = inner.EndConstructed();
    }
    if (!result) result = inner.EndConstructed();
  } else {
    // The bare point is enough here, as WriteKeyInfo adds the BIT STRING around it.
    result = WritePublicPoint(key, inner);
  }
  if (!result) result = WriteKeyInfo(der, isPrivate, 0, algorithm, inner);
  return result ? result : Finish(der, asPEM, isPrivate, out);
}

int EncodeEdKeyInfo(const ECKeyParts& key, bool asPEM, ByteString& out, bool publicOnly) {
  if (!key.IsRawKeyCurve()) return -1;
  bool isPrivate = !publicOnly && !key.rawPrivate.IsEmpty();
  bool withPublic = isPrivate && !key.rawPublic.IsEmpty();
  DERBuffer algorithm, inner, der;
  int result = algorithm.BeginConstructed(kTagSequence);
  if (!result) result = algorithm.WriteOid(CurveOidFromId(key.curveId));
  // The algorithm holds the OID alone, without the NULL that RSA has after it.
  if (!result) result = algorithm.EndConstructed();
  if (result) return result;
  if (!isPrivate) {
    result = WriteKeyInfo(der, false, 0, algorithm, key.rawPublic);
    return result ? result : Finish(der, asPEM, false, out);
  }
  // This is the inner of two OCTET STRINGs, the nesting that DecodePrivateKeyInfo expects for
  // these curves.
  result = inner.WriteString(key.rawPrivate.CStr(), key.rawPrivate.Length(), kTagOctetString);
  if (!result) result = der.BeginConstructed(kTagSequence);
  // The version follows the content: 1 when the public key is appended, 0 when it isn't. The two
  // uses of withPublic must stay in step.
  if (!result) result = der.WriteInteger(withPublic ? 1 : 0);
  if (!result) result = der.WriteEncoded(algorithm);
  if (!result) result = der.WriteString(inner.CStr(), inner.Length(), kTagOctetString);
  // Tag 0x81 takes the place of the BIT STRING tag, and the content keeps its leading count of
  // unused bits. A 32-byte key becomes 33 content bytes, the first form ReadRawPublicKey accepts.
  if (!result && withPublic)
    result = der.WriteBitString(key.rawPublic.CStr(), key.rawPublic.Length(), 0x81);
  if (!result) result = der.EndConstructed();
  return result ? result : Finish(der, asPEM, true, out);
}

int ExportPrivateKey(KeyHolder& key, ByteString& out, bool asPEM) {
  // A failed completion is reported as kResultNoPrivatePart too, so that code doesn't prove that
  // the key has no private part.
  if (!key.HasPrivateKey() || CompletePublic(key) != 0) return kResultNoPrivatePart;
  switch (key.keyType) {
    case kKeyRSA:
      return EncodeRSAKeyInfo(key.rsaParts, asPEM, out);
    case kKeyDSA:
      return EncodeDSAKeyInfo(key.dsaParts, asPEM, out);
    case kKeyEC:
      return EncodeECKeyInfo(key.ecParts, asPEM, out, false);
    case kKeyEdDSA:
      return EncodeEdKeyInfo(key.edParts, asPEM, out, false);
    default:
      return kResultKeyDecryption;
  }
}

int ExportPublicKey(KeyHolder& key, ByteString& out, bool asPEM) {
  int result = CompletePublic(key);
  if (result) return result;
  switch (key.keyType) {
    case kKeyRSA: {
      // The RSA and DSA encoders choose the private form from the fields themselves, so they are
      // given a copy without the private numbers. The EC and raw-key encoders take a publicOnly
      // flag and can use the key as it is.
      RSAKeyParts publicPart;
      result = publicPart.n.AssignString(key.rsaParts.n);
      if (!result) result = publicPart.e.AssignString(key.rsaParts.e);
      return result ? result : EncodeRSAKeyInfo(publicPart, asPEM, out);
    }
    case kKeyDSA: {
      DSAKeyParts publicPart;
      result = publicPart.Copy(key.dsaParts);
      if (!result) result = publicPart.x.Clear();
      return result ? result : EncodeDSAKeyInfo(publicPart, asPEM, out);
    }
    case kKeyEC:
      return EncodeECKeyInfo(key.ecParts, asPEM, out, true);
    case kKeyEdDSA:
      return EncodeEdKeyInfo(key.edParts, asPEM, out, true);
    default:
      return kResultKeyDecryption;
  }
}

}  // namespace tavrel
