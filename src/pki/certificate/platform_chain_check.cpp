// The platform's chain verdict on a peer certificate. The system builds the chain and applies
// its SSL policy; the revocation checks are this library's own, run on the certificates of the
// chain the system built.
#include <new>
#include <vector>

#include "core/codec/utf_convert.h"
#include "core/text/format_string.h"
#include "core/text/string_list.h"
#include "pki/certificate/platform_chain.h"
#include "pki/formats/pem.h"
#include "pki/revocation/crl_check.h"
#include "pki/revocation/ocsp_client.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_records.h"
#include "platform/certificate_chain.h"

namespace tavrel {
namespace {

// Asks the platform for a verdict on one certificate and turns the answer into texts and a result
// code. VerifyChainWithPlatform fills a request, and CheckChainPolicy passes the chain elements
// back through CollectElement into a string list. That list then supplies the chain text and the
// certificates for CheckRevocation. The request only points to its data, so the buffers behind it
// must live until the call returns.
constexpr uint32_t kNameCapacity = 2000;
// Either bit of a mask turns its check on, and the higher one, 0x2 or 0x8, makes it strict.
constexpr int32_t kCRLModes = 0x1 | 0x2;
constexpr int32_t kOCSPModes = 0x4 | 0x8;

// The context must be the StringList set as sinkContext. A failed append is handed back to the
// platform code as a non-zero result.
int CollectElement(void* context, const uint8_t* der, int32_t length) {
  return static_cast<StringList*>(context)->Append(reinterpret_cast<const char*>(der), length);
}

void AppendPEM(TextString& text, const char* der, int32_t length) {
  ByteString pem;
  // A certificate that cannot be encoded is left out, and the text built so far stays as it is.
  if (PEMEncode(der, length, "CERTIFICATE", pem) != 0) return;
  if (!text.IsEmpty()) text.AppendCStr("\r\n");
  text.AppendString(pem);
}

// The system's names, or the certificate's own reading of them where the system has none.
void NameTexts(const ByteString& der, PlatformChainReport& report) {
  // The extra byte leaves room for the terminating zero after kNameCapacity characters.
  std::vector<char> subject(kNameCapacity + 1), issuer(kNameCapacity + 1);
  if (plat::CertificateNameTexts(der.Bytes(), der.Length(), subject.data(), issuer.data(),
                                 kNameCapacity + 1) == 0) {
    report.subject.AssignCStr(subject.data());
    report.issuer.AssignCStr(issuer.data());
    return;
  }
  X509Certificate decoded;
  // If this reading fails too, the names stay empty and the chain check still goes on.
  if (DecodeCertificateBytes(der, decoded) != 0) return;
  report.subject.AssignString(decoded.tbs.subjectText);
  report.issuer.AssignString(decoded.tbs.issuerText);
}

// OCSP first; CRL when OCSP is off or found nothing. 0, or 280 with the check's code and text.
int CheckRevocation(const StringList& chain, int32_t flags, PlatformChainReport& report) {
  // Both lists run parallel to the chain: entry i belongs to certificate i, so every element must
  // add to each of them.
  StringList points, serials;
  for (int32_t i = 0; i < chain.Count(); ++i) {
    X509Certificate element;
    const ByteString der(chain.Item(i), chain.ItemLength(i));
    int rc = DecodeCertificateBytes(der, element);
    if (!rc) rc = points.AppendCStr(element.GetCRLDistributionPoints());
    if (!rc) rc = serials.AppendCStr(element.GetSerialHex());
    // One unreadable element ends the check with 280, in the lenient modes as well.
    if (rc) {
      report.revocationCode = rc;
      report.revocationText.AssignCStr("The certificate could not be read.");
      return kResultPlatformRevocation;
    }
  }
  if (flags & kOCSPModes) {
    ByteString message;
    // Element 0 is taken as the peer's certificate, so the chain must not be empty. The caller
    // sees to that.
    const ByteString leaf(chain.Item(0), chain.ItemLength(0));
    if (int rc = CheckOCSP(leaf, chain, message, (flags & 0x8) != 0)) {
      report.revocationCode = rc;
      report.revocationText.AssignString(message);
      return kResultPlatformRevocation;
    }
    report.revocationNote.AssignString(message);
  }
  if (flags & kCRLModes) {
    ByteString message;
    int32_t status = 0;
    if (int rc = CheckCRLChain(points.Item(0), serials.Item(0), chain, points, serials, status,
                               message, (flags & 0x2) != 0)) {
      report.revocationCode = rc;
      report.revocationText.AssignString(message);
      return kResultPlatformRevocation;
    }
    // The OCSP note takes precedence, and the CRL note is kept only when OCSP left none.
    if (report.revocationNote.IsEmpty()) report.revocationNote.AssignString(message);
  }
  return 0;
}

}  // namespace

const char* PlatformPolicyStatusText(uint32_t status) {
  struct Row {
    uint32_t status;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {0x800B0101, "A required certificate is not within its validity period."},
      {0x800B0102, "The validity periods of the certification chain do not nest correctly."},
      {0x800B0103,
       "A certificate that can only be used as an end-entity is being used as a CA or visa "
       "versa."},
      {0x800B0106, "A certificate is being used for a non permitted purpose."},
      {0x800B0109,
       "A certification chain processed correctly but terminated in a root certificate not "
       "trusted by the trust provider."},
      {0x800B010A, "A chain of certificates was not correctly created."},
      {0x800B010C, "A certificate in the chain has been explicitly revoked by its issuer."},
      {0x800B010D,
       "The root certificate is a testing certificate and policy settings disallow test "
       "certificates."},
      {0x800B010E,
       "The revocation process could not continue. The certificates could not be "
       "checked."},
      {0x800B010F, "The certificate's CN name does not match the passed value."},
      {0x800B0110, "The certificate is not valid for the requested usage."},
      {0x80096019, "The certificate's basic constraints are invalid or missing."},
      {0x80092010, "The certificate or signature has been revoked."},
      {0x80092013,
       "Since the revocation server was offline, the called function was not able to complete "
       "the revocation check."},
      {0x80096004, "The signature of the certificate cannot be verified."},
  };
  for (const Row& row : kRows) {
    if (row.status == status) return row.text;
  }
  return "(unknown status code)";
}

int VerifyChainWithPlatform(const ByteString& der, const PlatformChainOptions& options,
                            PlatformChainReport& report) {
  // Clears what an earlier call left in the report, so a caller may reuse one.
  report = PlatformChainReport();
  // Runs before anything that can return early, so subject and issuer are available on failure
  // too.
  NameTexts(der, report);
  std::vector<const uint8_t*> extra;
  std::vector<int32_t> extraLengths;
  for (int32_t i = 0; i < options.receivedCount; ++i) {
    // Only pointers are stored, so the received certificates must stay unchanged until the
    // platform call is done.
    extra.push_back(options.received[i].Bytes());
    extraLengths.push_back(options.received[i].Length());
  }
  StringList chain;
  plat::ChainPolicyRequest request;
  request.der = der.Bytes();
  request.length = der.Length();
  request.extra = extra.data();
  request.extraLengths = extraLengths.data();
  request.extraCount = options.receivedCount;
  request.serverAuth = options.serverAuth;
  request.policyFlags = options.securityFlags;
  request.sink = CollectElement;
  request.sinkContext = &chain;
  ByteString wide;
  const char* host = options.host ? options.host : "";
  // With no host, or with bit 31 set, serverName is not assigned and no conversion takes place.
  if (*host && !(options.securityFlags & kPlatformNoNameCheck)) {
    int32_t length = 0;
    const auto* in = reinterpret_cast<const uint8_t*>(host);
    int32_t count = 0;
    while (host[count]) ++count;
    // The first call only measures the result in bytes, and the second writes it. "a.de" needs 8
    // bytes, so 10 are reserved and bytes 8 and 9 become the UTF-16 terminator.
    bool converted = UTF8ToUTF16(nullptr, &length, in, count);
    if (converted && wide.SetLength(length + 2) == 0) {
      converted = UTF8ToUTF16(reinterpret_cast<uint8_t*>(wide.Data()), &length, in, count);
      wide.Data()[length] = wide.Data()[length + 1] = 0;
    } else {
      converted = false;
    }
    if (!converted) {
      report.statusText.AssignCStr("Server name does not match server certificate.");
      // Returns before the platform is asked, so the chain text stays empty.
      return kResultPlatformName;
    }
    request.serverName = reinterpret_cast<const char16_t*>(wide.Data());
  }
  plat::ChainPolicyAnswer answer;
  plat::CheckChainPolicy(request, answer);
  // A chain error is reported ahead of a policy error. Both return before the chain text and the
  // revocation checks.
  if (answer.chainError) {
    FormatString(report.statusText, "can't get certificate chain (error 0x%x).", answer.chainError);
    return kResultPlatformChain;
  }
  if (answer.policyError) {
    FormatString(report.statusText, "Can't verify certificate chain (error 0x%x).",
                 answer.policyError);
    return kResultPlatformPolicy;
  }
  if (answer.policyStatus == 0)
    report.statusText.AssignCStr("OK");
  else
    FormatString(report.statusText, "[0x%x] %s", answer.policyStatus,
                 PlatformPolicyStatusText(answer.policyStatus));
  if (options.includeChain && chain.Count() > 0) {
    for (int32_t i = 0; i < chain.Count(); ++i)
      AppendPEM(report.chainText, chain.Item(i), chain.ItemLength(i));
  } else {
    // The peer's certificate alone, either because the caller did not ask for the chain or because
    // the platform delivered no elements.
    AppendPEM(report.chainText, der.CStr(), der.Length());
  }
  // These checks run even when the policy status is not 0. If they fail, their result is returned
  // instead of the status, while statusText still shows the policy's verdict.
  if (options.revocationFlags & (kCRLModes | kOCSPModes)) {
    // Gives CheckRevocation at least the peer's certificate, since it reads element 0 without a
    // test.
    if (chain.Count() == 0 && chain.Append(der.CStr(), der.Length()) != 0) return 200;
    if (int rc = CheckRevocation(chain, options.revocationFlags, report)) return rc;
  }
  // Statuses with the top bit set come out negative: 0x800B0109 becomes -2146762487. Callers must
  // test for non-zero, not for greater than 0.
  return static_cast<int>(answer.policyStatus);
}

}  // namespace tavrel
