// OCSP (RFC 6960): the request for certificates of one issuer, the signed response checked
// against the issuer (or a delegate it certified for OCSP signing), and the status of each
// certificate.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"
#include "pki/asn1/der_buffer.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

constexpr int kResultOCSPFailed = 275;
constexpr char kOCSPNonceOid[] = "1.3.6.1.5.5.7.48.1.2";

class OCSPSingleResponse {
 public:
  // 0, or 275 with "Unknown CertStatus" in errorText.
  int Parse(const void* der, int32_t length, ByteString& errorText);

  ByteString certID;   // complete DER
  int32_t status = 2;  // 0 good, 1 revoked, 2 unknown
  TextString revocationTime;
  int32_t revocationReason = 0;
  TextString thisUpdate;
  TextString nextUpdate;  // empty when absent
  ExtensionList extensions;
};

class OCSPClient {
 public:
  OCSPClient() { Reset(); }

  void Reset();
  // Adds the request extension of a fresh nonce of 16 random bytes.
  int AddNonce();
  // The OCSPRequest DER: the requestor name when set, one Request per certificate, the
  // request extensions when there are any, and the signature when a signing key is set.
  int BuildRequest(ByteString& out);
  // Appends the optionalSignature ([0] EXPLICIT Signature) over the tbsRequest bytes: the key's
  // algorithm with SHA-256 (ECDSA by the curve's size, EdDSA pure) and, when certificates holds
  // any, those DER certificates. 272 for a key that cannot sign.
  static int SignRequest(DERBuffer& out, const ByteString& toBeSigned, KeyHolder& key,
                         const StringList* certificates);
  static int BuildCertID(const char* hashName, const ByteString& issuerDER,
                         const ByteString& certificateDER, ByteString& out);
  int ParseResponse(const void* der, int32_t length);
  int VerifyBasicResponse(const void* der, int32_t length);
  int CheckResponderAuthority(const ByteString& responderDER, const ByteString& caDER);
  // Whether the response carried the nonce of the request.
  bool NonceConfirmed() const { return nonceConfirmed; }

  ByteString issuerCertificate;
  StringList certificates;
  ExtensionList requestExtensions;
  ShortString hashAlgorithm;
  // A GeneralName text as EncodeGeneralName takes it ("dirname:CN=...", "email:...", ...),
  // written as the requestorName when not empty.
  TextString requestorName;
  // Sign the request when set (DER certificates); neither is owned.
  KeyHolder* signingKey = nullptr;
  const StringList* signerCertificates = nullptr;
  StringList requestCertIDs;
  TextString responder;
  TextString producedAt;
  PtrArray<OCSPSingleResponse, Deletion::kDelete> singleResponses;
  ExtensionList responseExtensions;
  TextString errorText;

 private:
  int Fail(const char* text);
  bool nonceConfirmed = false;
};

// The certificate (PEM or DER) checked with its OCSP responder; the issuer comes from the chain
// (PEM or DER each) or, verified, from the CA-issuers URL. 0 good (or not checkable when
// lenient: the reason then stays in the message), 275 revoked, unknown or an invalid response,
// 280 not checkable in strict mode, or a decoding code.
int CheckOCSP(const ByteString& certificate, const StringList& chain, ByteString& message,
              bool strict);

}  // namespace tavrel
