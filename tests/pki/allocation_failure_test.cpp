// Every allocation of a decode failing in turn: the operation reports a code or succeeds, and
// nothing it took from the heap stays behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pki/asn1/asn1_element.h"
#include "pki/formats/pem.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_encode.h"
#include "platform/heap.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// Runs op with the n-th allocation failing for n = 0, 1, ... until it runs without a failure.
void EachAllocationFails(const std::function<int()>& op) {
  long baseline = plat::HeapLiveBlocks();
  for (long n = 0; n < 100000; ++n) {
    plat::SetHeapFailureAfter(n);
    int result = op();
    plat::SetHeapFailureAfter(-1);
    ASSERT_EQ(plat::HeapLiveBlocks(), baseline) << "after failure " << n;
    if (result == 0) return;  // the operations check that what they report is complete
  }
  FAIL() << "never succeeded";
}

TEST(PkiAllocationFailure, DecodersGiveCodesAndLeakNothing) {
  std::string pem;
  ASSERT_TRUE(test::ReadFile(
      test::VectorPath("pyca-vectors/x509/custom/san_email_dns_ip_dirname_uri.pem"), pem));
  ByteString der;
  ASSERT_EQ(DecodePEM(pem.c_str(), "CERTIFICATE", der, nullptr), 0);
  std::string bytes(der.CStr(), der.Length());

  EachAllocationFails([&] {
    X509Certificate cert;
    int rc = DecodeCertificate(bytes.data(), static_cast<int32_t>(bytes.size()), cert);
    if (!rc) rc = cert.DecodeCertificateForVerify();
    if (!rc && !*cert.GetSubjectAltNames(true)) rc = 1;
    DERBuffer again;
    if (!rc) {
      cert.encoding.Clear();
      rc = EncodeCertificate(cert, again);
    }
    // A success is the whole certificate.
    if (!rc) {
      EXPECT_EQ(std::string(again.CStr(), again.Length()), bytes);
    }
    return rc;
  });
  EachAllocationFails([&] {
    Asn1Element tree(bytes.data(), static_cast<int32_t>(bytes.size()));
    return tree.DecodeChildren();
  });
  EachAllocationFails([&] {
    StringList labels, headers, bodies;
    ByteString error;
    return PEMReader::ReadBlocks(pem.c_str(), -1, labels, headers, bodies, error) == 0 &&
                   labels.Count() == 1
               ? 0
               : 1;
  });
  EachAllocationFails([&] {
    DERBuffer name;
    ByteString text;
    int rc = TextToName("CN=\"a, b\", O=Org, E=x@y", name);
    if (!rc) rc = NameToText(name.CStr(), name.Length(), text);
    return rc;
  });
}

}  // namespace
}  // namespace tavrel
