#include "pki/x509/x509_verify.h"

#include <cstring>

#include "core/codec/date_time.h"
#include "crypto/hash/algorithm_oids.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/x509/oid_names.h"
#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_decode.h"
#include "platform/text.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

// DSA signature identifiers and their hashes.
const char* DSAHashName(const char* oid) {
  if (!std::strcmp(oid, "2.16.840.1.101.3.4.3.1")) return "SHA224";
  if (!std::strcmp(oid, "2.16.840.1.101.3.4.3.2")) return "SHA256";
  return "SHA1";
}

constexpr char kMGF1Oid[] = "1.2.840.113549.1.1.8";

bool IsPSS(const AlgorithmIdentifier& algorithm) {
  return std::strcmp(algorithm.oid.CStr(), "1.2.840.113549.1.1.10") == 0;
}

// Whether a signature algorithm fits the issuer's key type.
bool AlgorithmFitsKey(const char* oid, const KeyHolder& key) {
  switch (key.keyType) {
    case kKeyRSA:
      return std::strncmp(oid, "1.2.840.113549.1.1.", 19) == 0 ||
             !std::strcmp(oid, "1.3.14.3.2.29");
    case kKeyDSA:
      return !std::strcmp(oid, "1.2.840.10040.4.3") ||
             !std::strcmp(oid, "2.16.840.1.101.3.4.3.1") ||
             !std::strcmp(oid, "2.16.840.1.101.3.4.3.2");
    case kKeyEC:
      return std::strncmp(oid, "1.2.840.10045.4.", 16) == 0;
    case kKeyEdDSA:
      return !std::strcmp(oid, CurveOidFromId(key.edParts.curveId));
    default:
      return false;
  }
}

}  // namespace

int VerifySignatureWithKey(const KeyHolder& key, const uint8_t* signature, int32_t signatureLength,
                           const uint8_t* data, int32_t dataLength,
                           const AlgorithmIdentifier& algorithm) {
  const char* oid = algorithm.oid.CStr();
  switch (key.keyType) {
    case kKeyRSA: {
      const PSSParameters* pss = algorithm.pss;
      if (!pss)
        return VerifyWithKeyEngine(key, HashNameFromSignatureOID(oid), data, dataLength, signature,
                                   signatureLength, false, 0);
      // Only MGF1 and the trailer byte 0xBC exist (RFC 8017 A.2.3); a salt beyond any modulus
      // would only wrap in the engine's signed length.
      if (std::strcmp(pss->maskGenerationOid.CStr(), kMGF1Oid) != 0 || pss->trailerField != 1 ||
          pss->saltLength > 0xFFFF)
        return -1;
      // A missing MGF1 hash means SHA-1 (RFC 4055 section 3.1), whatever the message hash is.
      const char* mgfOid = pss->maskGenerationHash.oid.CStr();
      return VerifyWithKeyEngine(key, HashNameFromSignatureOID(pss->hash.oid.CStr()), data,
                                 dataLength, signature, signatureLength, true,
                                 static_cast<int32_t>(pss->saltLength),
                                 *mgfOid ? HashNameFromSignatureOID(mgfOid) : "SHA1");
    }
    case kKeyDSA:
      return VerifyWithKeyEngine(key, DSAHashName(oid), data, dataLength, signature,
                                 signatureLength, false, 0);
    case kKeyEC:
      return VerifyWithKeyEngine(key, HashNameFromSignatureOID(oid), data, dataLength, signature,
                                 signatureLength, false, 0);
    case kKeyEdDSA:
      if (!key.edParts.IsEdDSACurve()) return kResultUnsupportedIssuerKey;
      return VerifyWithKeyEngine(key, "", data, dataLength, signature, signatureLength, false, 0);
    default:
      return -1;
  }
}

int VerifyCertificateSignature(const X509Certificate& certificate, const X509Certificate& issuer) {
  const KeyHolder& key = issuer.tbs.keyInfo.key;
  bool supported = key.keyType == kKeyRSA || key.keyType == kKeyDSA || key.keyType == kKeyEC ||
                   (key.keyType == kKeyEdDSA && key.edParts.IsEdDSACurve());
  if (!supported) return kResultUnsupportedIssuerKey;
  const AlgorithmIdentifier& outer = certificate.signatureAlgorithm;
  const AlgorithmIdentifier& inner = certificate.tbs.signature;
  if (!outer.oid.Equals(inner.oid) || !outer.parameters.Equals(inner.parameters)) return -1;
  if (!AlgorithmFitsKey(outer.oid.CStr(), key)) return -1;
  if (IsPSS(outer) && !outer.pss) return -1;
  return VerifySignatureWithKey(key, certificate.signature.Bytes(), certificate.signature.Length(),
                                certificate.tbsEncoding.Bytes(), certificate.tbsEncoding.Length(),
                                outer);
}

int VerifyCertificateSignatureDER(const ByteString& certificate, const ByteString& issuer) {
  X509Certificate subject, signer;
  int result = subject.encoding.AssignString(certificate);
  if (!result) result = signer.encoding.AssignString(issuer);
  if (!result) result = subject.DecodeCertificateForVerify();
  if (!result) result = signer.DecodeCertificateForVerify();
  return result ? result : VerifyCertificateSignature(subject, signer);
}

int CheckValidityPeriodAt(const char* notBefore, const char* notAfter, const char* now) {
  if (std::strcmp(now, notBefore ? notBefore : "") < 0) return -1;
  if (std::strcmp(now, notAfter ? notAfter : "") > 0) return 1;
  return 0;
}

int CheckValidityPeriod(const char* notBefore, const char* notAfter) {
  int32_t year, month, day, hour, minute, second, ms, weekday;
  SplitUnixMs(NowUnixMs(), &year, &month, &day, &hour, &minute, &second, &ms, &weekday);
  char now[32];
  plat::wsprintfA(now, "%04i%02i%02i%02i%02i%02i", year, month, day, hour, minute, second);
  return CheckValidityPeriodAt(notBefore, notAfter, now);
}

}  // namespace tavrel
