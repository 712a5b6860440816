// The OCSP request writer and the response reader with its signature and signer checks.
#include "pki/revocation/ocsp_client.h"

#include <cstdio>
#include <cstring>

#include "core/codec/hex.h"
#include "crypto/hash/algorithm_oids.h"
#include "crypto/hash/hash_object.h"
#include "crypto/random_source.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_time.h"
#include "pki/asn1/der_buffer.h"
#include "pki/certificate/key_store_item.h"
#include "pki/x509/dn_normalize.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_encode.h"
#include "pki/x509/x509_verify.h"
#include "platform/text.h"

namespace tavrel {
namespace {

constexpr char kBasicResponseOid[] = "1.3.6.1.5.5.7.48.1.1";
constexpr char kOCSPSigningOid[] = "1.3.6.1.5.5.7.3.9";
constexpr int32_t kNonceLength = 16;

int Hash(const char* name, const void* data, int32_t length, ByteString& out) {
  HashObject hash;
  int result = hash.SetAlgorithmByName(name);
  return result ? result : hash.HashData(data, static_cast<uint32_t>(length), out);
}

// Cuts the decoded time to its first 14 characters, YYYYMMDDhhmmss, so a zone letter or fraction
// is dropped and the times can be compared as plain text. A shorter text is kept as it is, and
// PeriodIsCurrent then refuses it.
int TimeText(const Asn1Element& element, TextString& out) {
  ByteString content, text;
  uint8_t tag = 0;
  int result = element.GetElement(0, content, &tag);
  if (!result) result = DecodeASN1Time(tag, content.CStr(), content.Length(), text);
  if (!result) result = out.Assign(text.CStr(), text.Length() < 14 ? text.Length() : 14);
  return result;
}

// Returns 447 when the inner list is missing, as this file does for absent mandatory elements, and
// 200 when an extension cannot be added. An empty list is accepted. On failure the extensions
// decoded so far stay in out.
int DecodeExtensions(const Asn1Element& wrapper, ExtensionList& out) {
  // [n] EXPLICIT SEQUENCE OF Extension
  Asn1Element outer(wrapper.CStr(), wrapper.Length());
  int result = outer.Parse();
  if (result) return result;
  Asn1Element* list = outer.FirstChild();
  if (!list) return 447;
  if ((result = list->Parse()) != 0) return result;
  for (Asn1Element* e = list->FirstChild(); e; e = e->NextSibling()) {
    X509Extension* extension = AddExtension(out);
    if (!extension) return 200;
    if ((result = DecodeExtension(e->CStr(), e->Length(), *extension)) != 0) return result;
  }
  return 0;
}

// Returns the first match, as a pointer into the list: it must not be kept once the list changes.
const X509Extension* FindExtension(const ExtensionList& list, const char* oid) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list.GetAt(i) && !std::strcmp(list.GetAt(i)->oid.CStr(), oid)) return list.GetAt(i);
  }
  return nullptr;
}

bool SameName(const TextString& a, const TextString& b) {
  ByteString na, nb;
  NormalizeDNText(a.CStr(), na);
  NormalizeDNText(b.CStr(), nb);
  return na.Equals(nb);
}

}  // namespace

// Reads one SingleResponse: certID, certStatus and thisUpdate by position, then the optional
// fields by tag. Fields are assigned as they are read, so after an error the object is partly
// filled.
int OCSPSingleResponse::Parse(const void* der, int32_t length, ByteString& error) {
  Asn1Element e(der, length);
  int result = e.Parse();
  if (result) return result;
  Asn1Element* id = e.GetChild(0);
  Asn1Element* statusElement = e.GetChild(1);
  Asn1Element* thisUpdateElement = e.GetChild(2);
  if (!id || !statusElement || !thisUpdateElement) return 447;
  // Kept as the complete encoding because ParseResponse compares it byte for byte with the CertID
  // that was sent.
  if ((result = certID.AssignString(*id)) != 0) return result;
  revocationTime.Clear();
  revocationReason = 0;
  // The status is an implicitly tagged choice. Good and unknown are NULLs and keep the primitive
  // tags 0x80 and 0x82; revoked is a SEQUENCE, so the constructed bit is added: 0x80 + 0x20 + 1 =
  // 0xA1.
  switch (statusElement->Tag()) {
    case 0x80:
      status = 0;
      break;
    case 0xA1: {
      status = 1;
      if ((result = statusElement->Parse()) != 0) return result;
      Asn1Element* time = statusElement->GetChild(0);
      if (!time || (result = TimeText(*time, revocationTime)) != 0) return time ? result : 447;
      // The reason is optional and wrapped in its own explicit tag. When it is absent or not one
      // byte long, revocationReason stays 0.
      if (Asn1Element* reason = statusElement->GetChild(1)) {
        if ((result = reason->Parse()) != 0) return result;
        ByteString value;
        if (reason->FirstChild() && reason->FirstChild()->GetContent(value) == 0 &&
            value.Length() == 1) {
          revocationReason = value.Bytes()[0];
        }
      }
      break;
    }
    case 0x82:
      status = 2;
      break;
    default:
      error.AssignCStr("Unknown CertStatus");
      return kResultOCSPFailed;
  }
  if ((result = TimeText(*thisUpdateElement, thisUpdate)) != 0) return result;
  // Cleared before the optional fields are read, since an empty nextUpdate means that the
  // responder gave none, and CheckOCSP then asks for a confirmed nonce.
  nextUpdate.Clear();
  extensions.Clear();
  // 0xA0 is nextUpdate and 0xA1 the extensions; an element with another tag is passed over.
  for (Asn1Element* rest = thisUpdateElement->NextSibling(); rest; rest = rest->NextSibling()) {
    if (rest->Tag() == 0xA0) {
      if ((result = rest->Parse()) != 0) return result;
      if (!rest->FirstChild()) return 447;
      if ((result = TimeText(*rest->FirstChild(), nextUpdate)) != 0) return result;
    } else if (rest->Tag() == 0xA1) {
      if ((result = DecodeExtensions(*rest, extensions)) != 0) return result;
    }
  }
  return 0;
}

// Returns both halves of the client, request and response, to their starting state; ParseResponse
// clears just the response half. The signing key and its certificates are borrowed, so their
// pointers are dropped without deleting anything.
void OCSPClient::Reset() {
  issuerCertificate.Clear();
  certificates.Clear();
  requestExtensions.Clear();
  hashAlgorithm.AssignCStr("SHA1");
  requestorName.Clear();
  signingKey = nullptr;
  signerCertificates = nullptr;
  requestCertIDs.Clear();
  responder.Clear();
  producedAt.Clear();
  singleResponses.Clear();
  responseExtensions.Clear();
  errorText.Clear();
  nonceConfirmed = false;
}

// Sets the text and returns the code together, so that a check can end with a single return
// statement.
int OCSPClient::Fail(const char* text) {
  errorText.AssignCStr(text);
  return kResultOCSPFailed;
}

// Must run before BuildRequest, which writes the extensions it finds. Each call appends another
// extension while the check of the response looks at the first one, so call it once per request.
int OCSPClient::AddNonce() {
  ByteString nonce;
  int result = GetRandomBytes(kNonceLength, nonce);
  if (result) return result;
  X509Extension* extension = AddExtension(requestExtensions);
  if (!extension) return 200;
  // The nonce is wrapped twice: an OCTET STRING of its own inside the OCTET STRING that holds an
  // extension's value. The 16 random bytes become 18 and then 20 bytes, and the response is
  // compared over that whole value.
  DERBuffer inner, value;
  result = extension->oid.AssignCStr(kOCSPNonceOid);
  if (!result) result = inner.WriteString(nonce.CStr(), nonce.Length(), 0x04);
  if (!result) result = value.WriteString(inner.CStr(), inner.Length(), 0x04);
  if (!result) result = extension->value.AssignString(value);
  return result;
}

// The CertID names a certificate by hashes of its issuer's name and key plus its serial number.
// The name hash is taken over the issuer field exactly as encoded in the certificate; the key hash
// covers the public key bits without their algorithm.
int OCSPClient::BuildCertID(const char* hashName, const ByteString& issuerDER,
                            const ByteString& certificateDER, ByteString& out) {
  X509Certificate issuer, certificate;
  int result = DecodeCertificate(issuerDER.CStr(), issuerDER.Length(), issuer);
  if (!result)
    result = DecodeCertificate(certificateDER.CStr(), certificateDER.Length(), certificate);
  if (result) return result;
  ByteString keyBits, nameHash, keyHash;
  result = GetSubjectPublicKeyBits(issuer.tbs.keyInfoEncoding.CStr(),
                                   issuer.tbs.keyInfoEncoding.Length(), keyBits);
  if (!result)
    result = Hash(hashName, certificate.tbs.issuerEncoding.CStr(),
                  certificate.tbs.issuerEncoding.Length(), nameHash);
  if (!result) result = Hash(hashName, keyBits.CStr(), keyBits.Length(), keyHash);
  if (result) return result;
  const char* oid = HashOIDFromName(hashName);
  DERBuffer der;
  result = der.BeginConstructed(0x30);
  // The inner SEQUENCE is the hash algorithm with NULL parameters. With SHA-1 it takes 11 bytes
  // and each hash 22 with its header, so the contents come to 55 bytes plus the serial number.
  if (!result) result = der.BeginConstructed(0x30);
  if (!result) result = der.WriteOid(*oid ? oid : "1.3.14.3.2.26");
  if (!result) result = der.WriteEmpty(0x05);
  if (!result) result = der.EndConstructed();
  if (!result) result = der.WriteString(nameHash.CStr(), nameHash.Length(), 0x04);
  if (!result) result = der.WriteString(keyHash.CStr(), keyHash.Length(), 0x04);
  if (!result) result = der.WriteEncoded(certificate.tbs.serialElement);
  if (!result) result = der.EndConstructed();
  return result ? result : out.AssignString(der);
}

// The first failing step leaves its code in result and the later steps are skipped; out is
// assigned only when all of them succeeded.
int OCSPClient::BuildRequest(ByteString& out) {
  // Rebuilt with each request so that the entries run parallel to certificates; ParseResponse
  // matches the answers against them by position.
  requestCertIDs.Clear();
  // The tbsRequest gets a buffer of its own because the optional signature is computed over
  // exactly these bytes, which are then copied unchanged into the outer SEQUENCE.
  DERBuffer tbs;
  int result = tbs.BeginConstructed(0x30);  // tbsRequest
  if (!result && !requestorName.IsEmpty()) {
    result = tbs.BeginConstructed(0xA1);  // [1] EXPLICIT GeneralName
    if (!result) result = EncodeGeneralName(requestorName.CStr(), tbs);
    if (!result) result = tbs.EndConstructed();
  }
  if (!result) result = tbs.BeginConstructed(0x30);  // requestList
  for (int32_t i = 0; i < certificates.Count() && !result; ++i) {
    ByteString certificate(certificates.Item(i), certificates.ItemLength(i)), id;
    result = BuildCertID(hashAlgorithm.CStr(), issuerCertificate, certificate, id);
    if (!result) result = requestCertIDs.Append(id.CStr(), id.Length());
    // Each Request is a SEQUENCE around its CertID; the optional extensions of a single request
    // are not written.
    if (!result) result = tbs.BeginConstructed(0x30);
    if (!result) result = tbs.WriteEncoded(id);
    if (!result) result = tbs.EndConstructed();
  }
  if (!result) result = tbs.EndConstructed();
  // The [2] wrapper is left out altogether when there are no extensions.
  if (!result && requestExtensions.Count() > 0) {
    result = tbs.BeginConstructed(0xA2);
    if (!result) result = EncodeExtensionList(requestExtensions, tbs);
    if (!result) result = tbs.EndConstructed();
  }
  if (!result) result = tbs.EndConstructed();
  DERBuffer der;
  if (!result) result = der.BeginConstructed(0x30);  // OCSPRequest
  if (!result) result = der.WriteEncoded(tbs);
  if (!result && signingKey) result = SignRequest(der, tbs, *signingKey, signerCertificates);
  if (!result) result = der.EndConstructed();
  return result ? result : out.AssignString(der);
}

int OCSPClient::SignRequest(DERBuffer& out, const ByteString& toBeSigned, KeyHolder& key,
                            const StringList* certificates) {
  // SHA-256 throughout: a SHA-1 signature would let a collision stand for the requestor.
  const char* oid = SignatureOidFor(key, "SHA256");
  if (!*oid) return kResultNoSigningKey;
  ByteString signature;
  // The signature is made before anything is appended, so a key that fails to sign leaves out as
  // it was.
  int result = SignWithKeyEngine(key, HashNameFromSignatureOID(oid), toBeSigned.Bytes(),
                                 toBeSigned.Length(), signature);
  if (!result) result = out.BeginConstructed(0xA0);  // [0] EXPLICIT Signature
  if (!result) result = out.BeginConstructed(0x30);
  if (!result) result = EncodeAlgorithmIdentifier(AlgorithmIdentifier(oid), out, true);
  if (!result) result = out.WriteBitString(signature.CStr(), signature.Length());
  if (!result && certificates && certificates->Count() > 0) {
    result = out.BeginConstructed(0xA0);  // certs [0] EXPLICIT SEQUENCE OF Certificate
    if (!result) result = out.BeginConstructed(0x30);
    // The certificates are DER already and are appended as they stand, without another header.
    for (int32_t i = 0; i < certificates->Count() && !result; ++i)
      result = out.Append(certificates->Item(i), certificates->ItemLength(i));
    if (!result) result = out.EndConstructed();
    if (!result) result = out.EndConstructed();
  }
  // Two constructed elements are still open here, the Signature SEQUENCE and its [0] wrapper; the
  // last line closes the second.
  if (!result) result = out.EndConstructed();
  return result ? result : out.EndConstructed();
}

// Peels the layers of the response: the status, the response type, then the signed body, which
// VerifyBasicResponse reads and checks. It belongs after BuildRequest on the same client, because
// the answers are compared with requestCertIDs at the end.
int OCSPClient::ParseResponse(const void* der, int32_t length) {
  // Only the results of an earlier response are cleared. The request's nonce and CertIDs must
  // survive, as they are what this response is measured against.
  responder.Clear();
  producedAt.Clear();
  singleResponses.Clear();
  responseExtensions.Clear();
  errorText.Clear();
  nonceConfirmed = false;
  Asn1Element e(der, length);
  int result = e.Parse();
  if (result) return result;
  Asn1Element* statusElement = e.GetChild(0);
  if (!statusElement) return 447;
  ByteString statusBytes;
  if ((result = statusElement->GetContent(statusBytes)) != 0) return result;
  // A status that is not exactly one byte long becomes -1 and is reported as unknown, as is the
  // value 4, which has no text below.
  const int32_t status = statusBytes.Length() == 1 ? statusBytes.Bytes()[0] : -1;
  if (status != 0) {
    const char* text = status == 1   ? "Illegal confirmation request"
                       : status == 2 ? "Internal error in issuer"
                       : status == 3 ? "Try again later"
                       : status == 5 ? "Must sign the request"
                       : status == 6 ? "Request unauthorized"
                                     : nullptr;
    if (text) return Fail(text);
    char line[64];
    std::snprintf(line, sizeof line, "Unknown response status: %d", static_cast<int>(status));
    return Fail(line);
  }
  // The response bytes are optional in the format and expected only with status 0, which is why
  // the status is judged first.
  Asn1Element* bytes = e.GetChild(1);
  if (!bytes || bytes->Tag() != 0xA0) return Fail("ResponseTypes field is missed");
  if ((result = bytes->Parse()) != 0) return result;
  Asn1Element* responseBytes = bytes->FirstChild();
  if (!responseBytes || (result = responseBytes->Parse()) != 0) return responseBytes ? result : 447;
  Asn1Element* type = responseBytes->GetChild(0);
  Asn1Element* octets = responseBytes->GetChild(1);
  if (!type || !octets) return 447;
  ByteString oid, basic;
  if ((result = type->GetOidAt(0, oid)) != 0) return result;
  if (std::strcmp(oid.CStr(), kBasicResponseOid) != 0) {
    ByteString line("Unknown ResponseType: ");
    line.AppendString(oid);
    return Fail(line.CStr());
  }
  if ((result = octets->GetContent(basic)) != 0) return result;
  if ((result = VerifyBasicResponse(basic.CStr(), basic.Length())) != 0) return result;
  // Count and order must both agree with the request: for certificates A and B, an answer listing
  // B before A is refused, even if both entries are correctly signed.
  if (singleResponses.Count() != requestCertIDs.Count()) return Fail("Invalid response");
  for (int32_t i = 0; i < singleResponses.Count(); ++i) {
    if (!singleResponses[i]->certID.EqualsBytes(requestCertIDs.Item(i),
                                                requestCertIDs.ItemLength(i)))
      return Fail("Invalid response");
  }
  return 0;
}

// Reads the signed data, checks the nonce, finds the signer and verifies the signature last. The
// public fields are filled on the way, before the signature has been checked, so they may be
// relied on only after a return of 0.
int OCSPClient::VerifyBasicResponse(const void* der, int32_t length) {
  Asn1Element e(der, length);
  int result = e.Parse();
  if (result) return result;
  Asn1Element* tbs = e.GetChild(0);
  Asn1Element* algorithmElement = e.GetChild(1);
  Asn1Element* signatureElement = e.GetChild(2);
  if (!tbs || !algorithmElement || !signatureElement) return 447;
  if ((result = tbs->Parse()) != 0) return result;
  Asn1Element* field = tbs->FirstChild();
  // The explicit version is normally absent because it has a default; when present it comes first
  // and is stepped over.
  if (field && field->Tag() == 0xA0) field = field->NextSibling();
  if (!field) return 447;
  bool byKey = false;
  if (field->Tag() == 0xA1) {
    if ((result = field->Parse()) != 0) return result;
    if (!field->FirstChild()) return 447;
    if ((result = NameToText(field->FirstChild()->CStr(), field->FirstChild()->Length(),
                             responder)) != 0)
      return result;
  } else if (field->Tag() == 0xA2) {
    byKey = true;
    if ((result = field->Parse()) != 0) return result;
    // The responder is named by a hash of its key; its hex form goes into responder and is
    // compared with the included certificates further down.
    ByteString key;
    if (!field->FirstChild() || field->FirstChild()->GetContent(key) != 0) return 447;
    if ((result = HexEncode(responder, key.CStr(), key.Length())) != 0) return result;
  } else {
    return Fail("Unknown ResponderID");
  }
  field = field->NextSibling();
  if (!field || (result = TimeText(*field, producedAt)) != 0) return field ? result : 447;
  field = field->NextSibling();
  if (!field || (result = field->Parse()) != 0) return field ? result : 447;
  for (Asn1Element* single = field->FirstChild(); single; single = single->NextSibling()) {
    // The new object belongs to this function until it is stored. The array is grown first, so
    // that a failure in parsing or growing can still delete it; after Store the array owns it.
    OCSPSingleResponse* parsed = new (std::nothrow) OCSPSingleResponse();
    if (!parsed) return 200;
    ByteString text;
    result = parsed->Parse(single->CStr(), single->Length(), text);
    const int32_t n = singleResponses.Count();
    if (!result) result = singleResponses.SetCount(n + 1);
    if (result) {
      delete parsed;
      if (!text.IsEmpty()) errorText.AssignString(text);
      return result;
    }
    singleResponses.Store(n, parsed);
  }
  field = field->NextSibling();
  // The response extensions are optional, and the received nonce is looked for among them, so they
  // have to be decoded before the comparison below.
  if (field && field->Tag() == 0xA1) {
    if ((result = DecodeExtensions(*field, responseExtensions)) != 0) return result;
  }
  // A nonce we sent must come back unchanged; a response without it proves no freshness.
  if (const X509Extension* sent = FindExtension(requestExtensions, kOCSPNonceOid)) {
    const X509Extension* received = FindExtension(responseExtensions, kOCSPNonceOid);
    // A different nonce is an error, but a missing one is not: it leaves nonceConfirmed false, and
    // the caller has to find another proof of freshness, such as nextUpdate.
    if (received && !received->value.Equals(sent->value)) return Fail("Invalid Nonce response");
    nonceConfirmed = received != nullptr;
  }
  // The signer: a certificate of the response named by the responder ID, else the issuer.
  CertificateRecords included;
  // The certificates are an optional fourth element, a SEQUENCE inside an explicit tag. An empty
  // wrapper counts as none, while one certificate that cannot be decoded fails the whole response.
  if (Asn1Element* certs = signatureElement->NextSibling()) {
    if ((result = certs->Parse()) != 0) return result;
    Asn1Element* list = certs->FirstChild();
    if (list && (result = list->Parse()) == 0) {
      for (Asn1Element* c = list->FirstChild(); c; c = c->NextSibling()) {
        const int32_t n = included.Count();
        if ((result = included.SetCount(n + 1)) != 0) return result;
        X509Certificate* record = included.GetOrCreate(n);
        if (!record) return 200;
        if ((result = DecodeCertificateFull(c->CStr(), c->Length(), *record)) != 0) return result;
      }
    } else if (result) {
      return result;
    }
  }
  // The first certificate that fits the responder ID is taken. Its place in the response gives it
  // no authority yet; that is decided below.
  const X509Certificate* signer = nullptr;
  for (int32_t i = 0; i < included.Count() && !signer; ++i) {
    X509Certificate* candidate = included[i];
    if (byKey) {
      // The key hash of a responder ID is defined as SHA-1 of the key bits, whatever hashAlgorithm
      // the CertIDs use. A candidate whose key cannot be hashed is passed over, and the hex texts
      // are compared without regard to case.
      ByteString bits, digest, hex;
      if (GetSubjectPublicKeyBits(candidate->tbs.keyInfoEncoding.CStr(),
                                  candidate->tbs.keyInfoEncoding.Length(), bits) == 0 &&
          Hash("SHA1", bits.CStr(), bits.Length(), digest) == 0 &&
          HexEncode(hex, digest.CStr(), digest.Length()) == 0 &&
          plat::lstrcmpiA(hex.CStr(), responder.CStr()) == 0) {
        signer = candidate;
      }
    } else if (SameName(candidate->tbs.subjectText, responder)) {
      signer = candidate;
    }
  }
  // Declared at this level because signer may point to it until the signature is verified. An
  // issuer that cannot be decoded is treated like one that was not given.
  X509Certificate issuer;
  const bool haveIssuer =
      !issuerCertificate.IsEmpty() &&
      DecodeCertificateFull(issuerCertificate.CStr(), issuerCertificate.Length(), issuer) == 0;
  if (signer) {
    // A signer that came with the response must be the CA or its delegate. The issuer set by the
    // caller needs no such check; if it did not sign, the signature test fails.
    if ((result = CheckResponderAuthority(signer->encoding, issuerCertificate)) != 0) return result;
  } else if (haveIssuer) {
    signer = &issuer;
  } else {
    return Fail("No certificate founded to verify the signature of the response");
  }
  AlgorithmIdentifier algorithm;
  ByteString signature;
  if ((result = DecodeAlgorithmIdentifier(algorithmElement->CStr(), algorithmElement->Length(),
                                          algorithm)) != 0)
    return result;
  if ((result = signatureElement->GetBitStringAt(0, signature)) != 0) return result;
  // The signature covers the complete encoding of the signed data, its tag and length included, so
  // the received bytes are used rather than a new encoding.
  if (VerifySignatureWithKey(signer->tbs.keyInfo.key, signature.Bytes(), signature.Length(),
                             tbs->Bytes(), tbs->Length(), algorithm) != 0) {
    return Fail("Invalid signature value");
  }
  return 0;
}

// Decides whether a certificate may sign for the CA: it is either the CA itself or a delegate the
// CA issued directly. If either certificate cannot be decoded, the answer is no.
int OCSPClient::CheckResponderAuthority(const ByteString& responderDER, const ByteString& caDER) {
  X509Certificate responderCertificate, ca;
  if (DecodeCertificateFull(responderDER.CStr(), responderDER.Length(), responderCertificate) !=
          0 ||
      DecodeCertificateFull(caDER.CStr(), caDER.Length(), ca) != 0) {
    return Fail("Untrusted certificate is used to sign the response");
  }
  // The CA itself: its name and its key.
  if (SameName(responderCertificate.tbs.subjectText, ca.tbs.subjectText) &&
      responderCertificate.tbs.keyInfo.key.Equals(ca.tbs.keyInfo.key)) {
    return 0;
  }
  // A delegate: issued by the CA for OCSP signing and within its validity period.
  ByteString usage;
  // The usage extension must be present and name OCSP signing. Its presence is tested separately,
  // so that a certificate which states no usages at all cannot count as a delegate.
  const bool listsOCSPSigning =
      FindExtensionValue(responderCertificate.tbs.extensions, "2.5.29.37", usage) == 0 &&
      !usage.IsEmpty() && CertificateAllowsUsage(responderCertificate, kOCSPSigningOid);
  // All the conditions must hold, with the signature checked directly against the CA's key. A
  // certificate issued by an intermediate below the CA therefore does not qualify.
  if (listsOCSPSigning && SameName(responderCertificate.tbs.issuerText, ca.tbs.subjectText) &&
      VerifyCertificateSignature(responderCertificate, ca) == 0 &&
      CheckValidityPeriod(responderCertificate.tbs.notBefore.CStr(),
                          responderCertificate.tbs.notAfter.CStr()) == 0) {
    return 0;
  }
  return Fail("Untrusted certificate is used to sign the response");
}

}  // namespace tavrel
