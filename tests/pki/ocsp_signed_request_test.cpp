// Signed OCSP requests checked by the OpenSSL command line: byte for byte against the request
// `openssl ocsp -signer` makes for the same certificate, the signature checked by `openssl
// dgst -verify`, and each request answered by `openssl ocsp` as the responder, which prints it
// (-req_text).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/text/string_list.h"
#include "pki/asn1/asn1_element.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/revocation/ocsp_client.h"
#include "pki/x509/x509_decode.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::PeerLines;
using test::RunPeerCommand;

// string_mask default: the requestors' names are PrintableStrings, as the library writes a name
// from its text, so openssl's request and ours can be compared whole.
const char kScript[] = R"(set -e
printf '[req]\ndistinguished_name = dn\nstring_mask = default\n[dn]\n' > r.cnf
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj "/CN=OCSP Test CA" -days 5 -config r.cnf 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=leaf.example" -config r.cnf 2>/dev/null
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x1234 -out leaf.pem -days 5 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj "/CN=Requestor/O=Example Org" -days 5 -config r.cnf 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -keyout ec.key -out ec.pem -subj "/CN=EC Requestor" -days 5 -config r.cnf 2>/dev/null
openssl ocsp -issuer ca.pem -cert leaf.pem -signer rsa.pem -signkey rsa.key -no_nonce -reqout theirs.der >/dev/null
for f in ca leaf rsa ec; do openssl x509 -in $f.pem -outform DER -out $f.der; openssl x509 -in $f.pem -pubkey -noout > $f.pub; done
printf 'V\t301231000000Z\t\t1234\tunknown\t/CN=leaf.example\n' > index.txt
)";

std::string Bytes(const ByteString& b) {
  return std::string(b.CStr(), b.Length());
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(OCSPSignedRequest, OpenSSLReadsAndAnswersWhatWeSign) {
  PeerDir dir(test::CurrentTestName());
  std::ofstream(dir.Host("gen.sh"), std::ios::binary) << kScript;
  ASSERT_EQ(RunPeerCommand("cd " + dir.unix + " && sh gen.sh"), 0);
  auto der = [&](const char* name) {
    std::string bytes = test::ReadWholeFile(dir.Host(std::string(name) + ".der"));
    return ByteString(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  struct Case {
    const char* name;
    const char* signer;  // certificate and key file stem, or null for an unsigned request
    const char* requestor;
    const char* printedName;
    const char* digest;  // the hash openssl dgst checks the signature with
    const char* printedAlgorithm;
    const char* printedSubject;  // of the certificate sent with the signature
  } const cases[] = {
      {"rsa", "rsa", nullptr, "DirName:CN = Requestor, O = Example Org", "sha256",
       "sha256WithRSAEncryption", "CN=Requestor, O=Example Org"},
      {"ecdsa p-384", "ec", nullptr, "DirName:CN = EC Requestor", "sha384", "ecdsa-with-SHA384",
       "CN=EC Requestor"},
      {"unsigned, named", nullptr, "email:ops@example.com", "email:ops@example.com", nullptr,
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OCSPClient client;
    ASSERT_EQ(client.issuerCertificate.AssignString(der("ca")), 0);
    ByteString leaf = der("leaf");
    ASSERT_EQ(client.certificates.Append(leaf.CStr(), leaf.Length()), 0);
    KeyHolder key;
    StringList signers;
    if (c.signer) {
      const std::string stem = c.signer;
      ByteString signerDER = der(c.signer);
      X509Certificate signer;
      ASSERT_EQ(DecodeCertificateBytes(signerDER, signer), 0);
      ASSERT_EQ(client.requestorName.AssignCStr("dirname:"), 0);
      ASSERT_EQ(client.requestorName.AppendString(signer.tbs.subjectText), 0);
      ASSERT_EQ(ReadKeyPEM(key, test::ReadWholeFile(dir.Host(stem + ".key")).c_str()), 0);
      ASSERT_EQ(signers.Append(signerDER.CStr(), signerDER.Length()), 0);
      client.signingKey = &key;
      client.signerCertificates = &signers;
    } else {
      ASSERT_EQ(client.requestorName.AssignCStr(c.requestor), 0);
    }
    ByteString request;
    ASSERT_EQ(client.BuildRequest(request), 0);
    ASSERT_EQ(client.requestCertIDs.Count(), 1);
    // RSA PKCS#1 v1.5 signs deterministically: openssl's own request is the same bytes.
    if (c.signer && std::string(c.signer) == "rsa") {
      EXPECT_EQ(Bytes(request), test::ReadWholeFile(dir.Host("theirs.der")));
    }
    std::ofstream(dir.Host("ours.der"), std::ios::binary) << Bytes(request);

    // OCSPRequest { tbsRequest, [0] { Signature { algorithm, signature, [0] { certificates } } } }
    Asn1Element outer(request.CStr(), request.Length());
    ASSERT_EQ(outer.Parse(), 0);
    ASSERT_NE(outer.GetChild(0), nullptr);
    EXPECT_EQ(outer.GetChild(1) != nullptr, c.signer != nullptr);
    if (c.signer) {
      Asn1Element wrapper(outer.GetChild(1)->CStr(), outer.GetChild(1)->Length());
      ASSERT_EQ(wrapper.Parse(), 0);
      ASSERT_NE(wrapper.FirstChild(), nullptr);
      Asn1Element signature(wrapper.FirstChild()->CStr(), wrapper.FirstChild()->Length());
      ASSERT_EQ(signature.Parse(), 0);
      ASSERT_EQ(signature.ChildCount(), 3);
      ByteString bits;
      ASSERT_EQ(signature.GetChild(1)->GetBitStringAt(0, bits), 0);
      std::ofstream(dir.Host("tbs.der"), std::ios::binary)
          << std::string(outer.GetChild(0)->CStr(), outer.GetChild(0)->Length());
      std::ofstream(dir.Host("sig.bin"), std::ios::binary) << Bytes(bits);
      EXPECT_EQ(RunPeerCommand("cd " + dir.unix + " && openssl dgst -" + c.digest + " -verify " +
                               c.signer + ".pub -signature sig.bin tbs.der >/dev/null"),
                0);
    }

    std::vector<std::string> printed =
        PeerLines(dir, "cd " + dir.unix +
                           " && openssl ocsp -index index.txt -CA ca.pem -rsigner ca.pem -rkey "
                           "ca.key -reqin ours.der -req_text -respout resp.der -ndays 1");
    ASSERT_FALSE(printed.empty());
    EXPECT_TRUE(HasLine(printed, std::string("Requestor Name: ") + c.printedName));
    EXPECT_TRUE(HasLine(printed, "Serial Number: 1234"));
    if (c.signer) {
      EXPECT_TRUE(HasLine(printed, std::string("Signature Algorithm: ") + c.printedAlgorithm));
      EXPECT_TRUE(HasLine(printed, std::string("Subject: ") + c.printedSubject));
    } else {
      EXPECT_FALSE(HasLine(printed, "Signature Algorithm"));
    }
    const std::string response = test::ReadWholeFile(dir.Host("resp.der"));
    ASSERT_EQ(client.ParseResponse(response.data(), static_cast<int32_t>(response.size())), 0)
        << client.errorText.CStr();
    ASSERT_EQ(client.singleResponses.Count(), 1);
    EXPECT_EQ(client.singleResponses[0]->status, 0);
  }
}

}  // namespace
}  // namespace tavrel
