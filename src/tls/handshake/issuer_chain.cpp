// The issuers of a peer chain that ends below any trusted certificate, fetched by their
// CA-issuers URLs through the owner's download hook.
#include "core/text/string_list.h"
#include "pki/formats/pem.h"
#include "pki/x509/x509_decode.h"
#include "tls/tls_engine.h"

namespace tavrel {
namespace {

// Each fetched certificate names the next URL; a walk never takes more steps than this, nor
// a URL it took before.
constexpr int kMaxIssuerDownloads = 8;

}  // namespace

int TLSEngine::DownloadIssuerCertificate(const char* url, ByteString& out) {
  out.Clear();
  return owner ? owner->DownloadIssuerCertificate(url, out) : 0;
}

int TLSEngine::FetchIssuerChain(const char* url, ByteString& text) {
  TextString next(url ? url : "");
  StringList visited;
  for (int step = 0; step < kMaxIssuerDownloads && !next.IsEmpty(); ++step) {
    if (visited.Find(next.CStr()) >= 0) break;
    if (int rc = visited.Append(next.CStr(), next.Length())) return rc;
    ByteString answer;
    if (int rc = DownloadIssuerCertificate(next.CStr(), answer)) return rc;
    if (answer.IsEmpty()) break;
    // PEM when it looks like armour (its first certificate), else DER.
    ByteString der;
    if (answer.Find("----", 0) >= 0) {
      if (DecodePEM(answer.CStr(), "CERTIFICATE", der, nullptr) != 0) break;
    } else if (int rc = der.AssignString(answer)) {
      return rc;
    }
    X509Certificate certificate;
    if (DecodeCertificateBytes(der, certificate) != 0) break;
    ByteString pem;
    if (int rc = PEMEncode(der.Bytes(), der.Length(), "CERTIFICATE", pem)) return rc;
    if (!text.IsEmpty() && text.AppendCStr("\r\n") != 0) return 200;
    if (int rc = text.AppendString(pem)) return rc;
    if (int rc = next.AssignCStr(certificate.GetCAIssuersURL())) return rc;
  }
  return 0;
}

}  // namespace tavrel
