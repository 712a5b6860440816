// The OCSP check of one certificate: its issuer found (or downloaded and verified), the
// request posted to its responder, and the answer judged for status and freshness.
#include <cstdio>
#include <cstring>

#include "core/text/text_utils.h"
#include "pki/certificate/key_store.h"
#include "pki/formats/pem.h"
#include "pki/revocation/crl_check.h"
#include "pki/revocation/ocsp_client.h"
#include "pki/revocation/revocation_fetch.h"
#include "pki/x509/dn_normalize.h"
#include "pki/x509/x509_verify.h"
#include "platform/text.h"

namespace tavrel {
namespace {

// Accepts either form of a certificate. Text goes to the PEM decoder when it contains the word
// CERTIFICATE and has no byte of 0x80 or above; anything else is passed on as DER. The word alone
// would not settle it, since a name inside a DER certificate can contain it, but a header such as
// 30 82 already has the high bit set.
int ToDER(const char* data, int32_t length, ByteString& der) {
  ByteString text(data, length);
  if (std::strstr(text.CStr(), "CERTIFICATE") && !HasHighBit(text.CStr(), text.Length()))
    return DecodePEM(text.CStr(), "CERTIFICATE", der, nullptr);
  return der.AssignString(text);
}

bool SameName(const TextString& a, const TextString& b) {
  ByteString na, nb;
  NormalizeDNText(a.CStr(), na);
  NormalizeDNText(b.CStr(), nb);
  return na.Equals(nb);
}

// The outcome of a check that could not be made, as opposed to one that was made and failed. The
// message is filled in both modes, so a lenient caller gets 0 together with the reason.
int NotCheckable(ByteString& message, bool strict, const char* text, const char* detail) {
  message.AssignCStr(text);
  message.AppendCStr(detail);
  return strict ? kResultRevocationFailed : 0;
}

// A downloaded issuer counts only when it has the issuer's name and verifies the certificate.
bool FindDownloadedIssuer(const ByteString& download, const X509Certificate& certificate,
                          ByteString& issuerDER, bool& loaded) {
  // The return value and loaded answer different questions: loaded is false when the data could
  // not be read, while false with loaded set means that no certificate in it fitted. CheckOCSP
  // uses loaded and then tests whether issuerDER is still empty.
  KeyStore store;
  ByteString ignored;
  loaded = store.Load(download.CStr(), download.Length(), false, "", &ignored, nullptr) == 0;
  if (!loaded) return false;
  CertificatePool all;
  store.CollectCertificates(all);
  for (int32_t i = 0; i < all.Count(); ++i) {
    const X509Certificate* candidate = all.GetAt(i);
    // The name is compared first because it is the cheaper test. It proves nothing by itself, as a
    // certificate can carry whatever name it likes; the signature ties the candidate to the
    // certificate.
    if (SameName(candidate->tbs.subjectText, certificate.tbs.issuerText) &&
        VerifyCertificateSignature(certificate, *candidate) == 0) {
      return issuerDER.AssignString(candidate->encoding) == 0;
    }
  }
  return false;
}

}  // namespace

// Works in stages: decode the certificate, find its issuer, send the request, judge the answer. A
// certificate that cannot be decoded returns its decoding code with the message untouched.
int CheckOCSP(const ByteString& certificateText, const StringList& chain, ByteString& message,
              bool strict) {
  ByteString der;
  X509Certificate certificate;
  int result = ToDER(certificateText.CStr(), certificateText.Length(), der);
  if (!result) result = DecodeCertificateFull(der.CStr(), der.Length(), certificate);
  if (result) return result;
  TextString ocspURL, issuersURL;
  ocspURL.AssignCStr(certificate.GetOCSPResponderURL());
  issuersURL.AssignCStr(certificate.GetCAIssuersURL());
  if (ocspURL.IsEmpty()) {
    message.AssignCStr("OCSP check failed: OCSP is not supported by the certificate.");
    return strict ? kResultRevocationFailed : 0;
  }
  ByteString issuerDER;
  // The first entry whose subject equals the issuer name ends the search. Entries that cannot be
  // decoded are skipped, so one bad entry does not spoil the rest of the chain.
  for (int32_t i = 0; i < chain.Count() && issuerDER.IsEmpty(); ++i) {
    ByteString candidateDER;
    X509Certificate candidate;
    if (ToDER(chain.Item(i), chain.ItemLength(i), candidateDER) != 0 ||
        DecodeCertificateFull(candidateDER.CStr(), candidateDER.Length(), candidate) != 0)
      continue;
    if (SameName(candidate.tbs.subjectText, certificate.tbs.issuerText))
      issuerDER.AssignString(candidateDER);
  }
  // The network is used for the issuer only when the chain did not supply it.
  if (issuerDER.IsEmpty() && !issuersURL.IsEmpty()) {
    ByteString download;
    if (RevocationFetch(issuersURL.CStr(), nullptr, nullptr, 0, download) != 0) {
      return NotCheckable(message, strict,
                          "Failed to get the Issuer from the url: ", issuersURL.CStr());
    }
    bool loaded = false;
    FindDownloadedIssuer(download, certificate, issuerDER, loaded);
    if (!loaded) {
      message.AssignCStr("Failed to decode the Issuer certificate");
      return kResultRevocationFailed;
    }
  }
  // Without the issuer no request can be built, since the CertID holds a hash of the issuer's key,
  // and the response could not be checked either. This fails in lenient mode too.
  if (issuerDER.IsEmpty()) {
    message.AssignCStr("Failed to find the Issuer of the certificate: ");
    message.AppendString(certificate.tbs.subjectText);
    return kResultOCSPFailed;
  }
  // One client serves both directions: ParseResponse compares the answer with the CertIDs and the
  // nonce this client sent. The issuer, the certificate and the nonce must all be set before
  // BuildRequest.
  OCSPClient client;
  ByteString request, response;
  result = client.issuerCertificate.AssignString(issuerDER);
  if (!result) result = client.certificates.Append(der.CStr(), der.Length());
  if (!result) result = client.AddNonce();
  if (!result) result = client.BuildRequest(request);
  if (result) return result;
  StringList headers;
  headers.AppendCStr("Content-Type");
  headers.AppendCStr("application/ocsp-request");
  if (RevocationFetch(ocspURL.CStr(), &headers, request.CStr(), request.Length(), response) != 0) {
    return NotCheckable(message, strict,
                        "Failed to get a valid response from the OCSP server: ", ocspURL.CStr());
  }
  // For a decoding code errorText can be empty, and then so is the message.
  if ((result = client.ParseResponse(response.CStr(), response.Length())) != 0) {
    message.AssignString(client.errorText);
    return result;
  }
  // A single certificate was asked about, and the access to element 0 below relies on this count.
  if (client.singleResponses.Count() != 1) {
    message.AssignCStr("OCSP response doesn't match request");
    return kResultOCSPFailed;
  }
  const OCSPSingleResponse& single = *client.singleResponses[0];
  if (single.status == 1) {
    // The longest text is 40 characters, 14 of time, 16 more and 3 digits of reason: 73, well
    // within the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "Certificate is revoked, RevocationTime: %s, RevokeReason: %d",
                  single.revocationTime.CStr(), static_cast<int>(single.revocationReason));
    message.AssignCStr(text);
    return kResultOCSPFailed;
  }
  if (single.status == 2) {
    message.AssignCStr("Unknown certificate");
    return kResultOCSPFailed;
  }
  // Good, but only while the answer is current: without nextUpdate only our own nonce shows it.
  char now[16];
  // With now as the end of the period, the end test holds and just the start counts: thisUpdate
  // may lie at most 300 seconds ahead. At 12:00:00 an answer stamped 12:04:00 passes and one
  // stamped 12:06:00 does not. With nextUpdate present, the nonce is not needed.
  RevocationTimeText(0, now);
  const bool fresh = single.nextUpdate.IsEmpty()
                         ? client.NonceConfirmed() && PeriodIsCurrent(single.thisUpdate.CStr(), now)
                         : PeriodIsCurrent(single.thisUpdate.CStr(), single.nextUpdate.CStr());
  if (!fresh) {
    return NotCheckable(message, strict,
                        "OCSP check failed: the response is not current: ", ocspURL.CStr());
  }
  // An empty message with 0 means a good status, which a lenient caller can tell from a check that
  // was not possible.
  message.Clear();
  return 0;
}

}  // namespace tavrel
