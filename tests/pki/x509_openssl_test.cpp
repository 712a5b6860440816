// Certificates made by the OpenSSL command line at test time: every field, the structure, the
// re-encoding, the signatures and the chains compared with what OpenSSL reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pki/asn1/asn1_element.h"
#include "pki/asn1/der_tlv.h"
#include "pki/formats/pem.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/ip_text.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_encode.h"
#include "pki/x509/x509_verify.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::PeerLines;
using test::RunPeerCommand;

// Section full goes into rsa.pem, ca into root.pem and mid.pem, and leaf into leaf.pem; dirName
// takes its Name from section dirsect. EveryKindOfExtensionReads expects the entries of full in
// this order, so a change here needs the same change there.
const char kConfig[] = R"([req]
distinguished_name = dn
[dn]
[full]
subjectAltName = DNS:a.example, DNS:*.wild.example, IP:10.0.0.1, IP:2001:db8::1, email:a@b.example, URI:http://x.example/y, RID:1.2.3.4, dirName:dirsect, otherName:1.2.3.4;UTF8:other
extendedKeyUsage = serverAuth, clientAuth
keyUsage = critical, digitalSignature, keyEncipherment
crlDistributionPoints = URI:http://crl.example/a.crl, URI:http://crl.example/b.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example, caIssuers;URI:http://ca.example/ca.crt
basicConstraints = critical, CA:FALSE
[dirsect]
CN = Dir Name
O = Dir Org
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[leaf]
basicConstraints = CA:FALSE
subjectAltName = DNS:leaf.example
)";

const char kScript[] = R"(set -e
S="/CN=srv.example/O=Org, Inc/OU=Unit/C=US/L=Town/ST=State/emailAddress=me@example.com"
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj "$S" -days 30 -config x.cnf -extensions full 2>/dev/null
openssl req -x509 -key rsa.key -out pss.pem -subj "/CN=pss" -days 30 -config x.cnf -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 2>/dev/null
openssl req -x509 -key rsa.key -out pssmgf512.pem -subj "/CN=pss mgf512" -days 30 -config x.cnf -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20 -sigopt rsa_mgf1_md:sha512 2>/dev/null
openssl req -x509 -key rsa.key -out pss384mgf1.pem -subj "/CN=pss384 mgf1" -days 30 -config x.cnf -sha384 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:0 -sigopt rsa_mgf1_md:sha1 2>/dev/null
for c in P-256 P-384 P-521; do openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:$c -nodes -keyout ec$c.key -out ec$c.pem -subj "/CN=$c" -days 30 -config x.cnf 2>/dev/null; done
openssl ecparam -name prime256v1 -param_enc explicit -genkey -noout -out ecx.key
openssl req -x509 -key ecx.key -out ecx.pem -subj "/CN=explicit" -days 30 -config x.cnf 2>/dev/null
openssl ecparam -name brainpoolP256r1 -param_enc explicit -genkey -noout -out bpx.key
openssl req -x509 -key bpx.key -out bpx.pem -subj "/CN=brainpool" -days 30 -config x.cnf 2>/dev/null
for c in ed25519 ed448; do openssl req -x509 -newkey $c -nodes -keyout $c.key -out $c.pem -subj "/CN=$c" -days 30 -config x.cnf 2>/dev/null; done
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsap.pem 2>/dev/null
openssl genpkey -paramfile dsap.pem -out dsa.key 2>/dev/null
openssl req -x509 -key dsa.key -out dsa.pem -subj "/CN=dsa" -days 30 -config x.cnf -sha256 2>/dev/null
openssl req -new -key rsa.key -subj "/CN=v1/DC=example/DC=com" -out v1.csr -config x.cnf
openssl x509 -req -in v1.csr -signkey rsa.key -out v1.pem -days 30 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Root" -days 30 -config x.cnf -extensions ca 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout mid.key -out mid.csr -subj "/CN=Mid" -config x.cnf 2>/dev/null
openssl x509 -req -in mid.csr -CA root.pem -CAkey root.key -set_serial 0x00c39a -out mid.pem -days 30 -extfile x.cnf -extensions ca 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=leaf.example" -config x.cnf 2>/dev/null
openssl x509 -req -in leaf.csr -CA mid.pem -CAkey mid.key -set_serial 7 -out leaf.pem -days 30 -extfile x.cnf -extensions leaf 2>/dev/null
for f in *.pem; do openssl x509 -in $f -outform DER -out ${f%.pem}.der 2>/dev/null || true; done
openssl rsa -in rsa.key -traditional -outform DER -out rsakey.der 2>/dev/null
openssl rsa -in rsa.key -traditional -aes128 -passout pass:secret -out enc-aes128.key 2>/dev/null
openssl rsa -in rsa.key -traditional -aes256 -passout pass:secret -out enc-aes256.key 2>/dev/null
openssl rsa -in rsa.key -traditional -des3 -passout pass:secret -out enc-des3.key 2>/dev/null
openssl rsa -in rsa.key -traditional -des -passout pass:secret -provider legacy -provider default -out enc-des.key 2>/dev/null
)";

// Each name stands for a .pem and a .der file. bpx is left out because DecodeCertificate refuses
// its curve, which EveryKindOfExtensionReads tests by itself.
const std::vector<std::string> kCertificates = {
    "rsa",     "pss",   "pssmgf512", "pss384mgf1", "ecP-256", "ecP-384", "ecP-521", "ecx",
    "ed25519", "ed448", "dsa",       "v1",         "root",    "mid",     "leaf"};

// The corpus is made once for the whole suite, so the slow key generation is not repeated, and the
// tests share it through the static members. If it could not be made, the ASSERT in SetUp keeps
// the test bodies from running.
class X509OpenSSL : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new PeerDir("x509-openssl");
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // sh starts. Binary mode keeps plain line feeds, which sh needs, where text mode on Windows
    // would add carriage returns.
    std::ofstream(dir_->Host("x.cnf"), std::ios::binary) << kConfig;
    std::ofstream(dir_->Host("gen.sh"), std::ios::binary) << kScript;
    generated_ = RunPeerCommand("cd " + dir_->unix + " && sh gen.sh") == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(generated_) << "openssl could not make the corpus"; }

  static std::string Der(const std::string& name) {
    return test::ReadWholeFile(dir_->Host(name + ".der"));
  }
  static std::vector<std::string> OpenSSL(const std::string& args) {
    return PeerLines(*dir_, "openssl " + args);
  }
  // Checks the PEM reader against OpenSSL's own DER, then fills the certificate in two steps,
  // DecodeCertificate followed by DecodeCertificateForVerify. The ASSERT macros need a void
  // function, hence the reference parameter; a failed one leaves Load but not the test that called
  // it.
  static void Load(const std::string& name, X509Certificate& cert) {
    std::string pem = test::ReadWholeFile(dir_->Host(name + ".pem"));
    ByteString der;
    ASSERT_EQ(DecodePEM(pem.c_str(), "CERTIFICATE", der, nullptr), 0) << name;
    ASSERT_EQ(std::string(der.CStr(), der.Length()), Der(name)) << name;
    ASSERT_EQ(DecodeCertificate(der.CStr(), der.Length(), cert), 0) << name;
    ASSERT_EQ(cert.DecodeCertificateForVerify(), 0) << name;
  }

  static PeerDir* dir_;
  static bool generated_;
};

PeerDir* X509OpenSSL::dir_ = nullptr;
bool X509OpenSSL::generated_ = false;

// "C=US,O=Org\, Inc,CN=x" as a set of NAME=value with our attribute names.
std::set<std::string> OpenSSLNameSet(const std::string& line) {
  std::set<std::string> out;
  std::string item;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backslash makes the next character part of the value, so O=Org\, Inc stays one item
    // instead of splitting at its comma. The bound keeps a backslash at the end of the line from
    // reading past it.
    if (line[i] == '\\' && i + 1 < line.size()) {
      item += line[++i];
    } else if (line[i] == ',' || line[i] == '+') {
      out.insert(item);
      item.clear();
    } else {
      item += line[i];
    }
  }
  if (!item.empty()) out.insert(item);
  std::set<std::string> renamed;
  for (std::string s : out) {
    // OpenSSL writes ST and emailAddress where our texts have S and E; 3 and 13 are the lengths of
    // the prefixes cut off.
    if (s.rfind("ST=", 0) == 0) s = "S=" + s.substr(3);
    if (s.rfind("emailAddress=", 0) == 0) s = "E=" + s.substr(13);
    renamed.insert(s);
  }
  return renamed;
}

// Returns a set because RFC 2253 output lists a name backwards, so the order cannot be compared
// with OpenSSLNameSet.
std::set<std::string> OurNameSet(const TextString& text) {
  StringList items;
  SplitQuotedList(text.CStr(), items);
  std::set<std::string> out;
  for (int32_t i = 0; i < items.Count(); ++i) {
    // Attributes of one multi-valued RDN are separated by a space.
    out.insert(items.Item(i));
  }
  return out;
}

// A line without the prefix comes back in angle brackets, so the comparison fails and shows the
// whole line.
std::string After(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : "<" + line + ">";
}

// Turns a time such as 2024-01-31 12:00:00Z into 20240131120000, the form of notBefore and
// notAfter.
std::string DigitsOnly(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string Upper(std::string s) {
  // toupper takes the range of unsigned char; a negative char passed straight in would be
  // undefined behaviour.
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Offset, depth, header length and length of every element, descending into constructed ones.
void Walk(const uint8_t* data, int32_t begin, int32_t end, int depth,
          std::vector<std::string>& out) {
  // For the bytes 30 03 02 01 05 the list is 0:0:2:3 and 2:1:2:1. Offsets count from the start of
  // data at every depth, as asn1parse counts them, so the recursion passes data itself and not a
  // moved pointer.
  int32_t offset = begin;
  while (offset < end) {
    BERElement e;
    ASSERT_TRUE(ScanBERElement(data, end, offset, e));
    out.push_back(std::to_string(offset) + ":" + std::to_string(depth) + ":" +
                  std::to_string(e.contentStart - e.start) + ":" +
                  std::to_string(e.contentEnd - e.contentStart));
    // Bit 0x20 marks a constructed element. DER packed in an OCTET STRING, as in extensions, is
    // not entered, which agrees with asn1parse.
    if (e.tag & 0x20) Walk(data, e.contentStart, e.contentEnd, depth + 1, out);
    offset = e.end;
  }
}

std::vector<std::string> AsnParseShape(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    int offset = 0, depth = 0, hl = 0, l = 0;
    // A blank in the format matches any run of spaces, which covers the padding of asn1parse.
    // Lines without all four numbers are passed over.
    if (sscanf(line.c_str(), " %d:d=%d hl=%d l=%d", &offset, &depth, &hl, &l) == 4) {
      out.push_back(std::to_string(offset) + ":" + std::to_string(depth) + ":" +
                    std::to_string(hl) + ":" + std::to_string(l));
    }
  }
  return out;
}

TEST_F(X509OpenSSL, FieldsEqualWhatOpenSSLPrints) {
  for (const std::string& name : kCertificates) {
    SCOPED_TRACE(name);
    X509Certificate cert;
    Load(name, cert);
    // The indexes below rely on five lines in this order, with -dates giving two. RFC2253 and
    // iso_8601 fix the forms that OpenSSLNameSet and DigitsOnly expect.
    std::vector<std::string> lines =
        OpenSSL("x509 -in " + dir_->Unix(name + ".pem") +
                " -noout -subject -issuer -nameopt RFC2253 -serial -dates -dateopt iso_8601");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(OurNameSet(cert.tbs.subjectText), OpenSSLNameSet(After(lines[0], "subject=")));
    EXPECT_EQ(OurNameSet(cert.tbs.issuerText), OpenSSLNameSet(After(lines[1], "issuer=")));
    std::string serial = Upper(cert.tbs.serialText.CStr());
    EXPECT_EQ(serial, After(lines[2], "serial="));
    EXPECT_EQ(cert.tbs.notBefore.CStr(), DigitsOnly(After(lines[3], "notBefore=")));
    EXPECT_EQ(cert.tbs.notAfter.CStr(), DigitsOnly(After(lines[4], "notAfter=")));
    std::vector<std::string> text =
        OpenSSL("x509 -in " + dir_->Unix(name + ".pem") + " -noout -text");
    // OpenSSL prints the usual number next to the stored one, so a stored 2 reads Version: 3
    // (0x2).
    std::string version = "Version: " + std::to_string(cert.tbs.version + 1) + " (0x" +
                          std::to_string(cert.tbs.version) + ")";
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [&](const std::string& line) {
      return line.find(version) != std::string::npos;
    })) << version;
    if (name == "v1") {
      EXPECT_EQ(cert.tbs.version, 0u);
    }

    std::string der = Der(name);
    std::vector<std::string> ours;
    Walk(reinterpret_cast<const uint8_t*>(der.data()), 0, static_cast<int32_t>(der.size()), 0,
         ours);
    EXPECT_EQ(ours,
              AsnParseShape(OpenSSL("asn1parse -inform DER -in " + dir_->Unix(name + ".der"))));
  }
}

TEST_F(X509OpenSSL, EveryKindOfExtensionReads) {
  X509Certificate cert;
  Load("rsa", cert);
  // Entries are joined by a bare comma, so the comma and blank after Dir Name belong to the
  // directory name. The otherName is given by its text alone, without prefix or OID.
  EXPECT_STREQ(cert.GetSubjectAltNames(true),
               "dns:a.example,dns:*.wild.example,ip:10.0.0.1,ip:2001:db8::1,email:a@b.example,"
               "uri:http://x.example/y,rid:1.2.3.4,dirname:CN=Dir Name, O=Dir Org,other");
  EXPECT_STREQ(cert.GetSubjectAltNames(false),
               "a.example, *.wild.example, 10.0.0.1, 2001:db8::1, a@b.example, http://x.example/y, "
               "1.2.3.4, CN=Dir Name, O=Dir Org, other");
  EXPECT_STREQ(cert.GetExtendedKeyUsage(), "1.3.6.1.5.5.7.3.1, 1.3.6.1.5.5.7.3.2");
  EXPECT_STREQ(cert.GetCRLDistributionPoints(),
               "http://crl.example/a.crl, http://crl.example/b.crl");
  EXPECT_STREQ(cert.GetOCSPResponderURL(), "http://ocsp.example");
  EXPECT_STREQ(cert.GetCAIssuersURL(), "http://ca.example/ca.crt");
  // 0xA0 is digitalSignature, 0x80, plus keyEncipherment, 0x20.
  EXPECT_EQ(cert.GetKeyUsageFlags(), 0xA0u);
  EXPECT_STREQ(cert.GetKeyUsageText(), "Digital Signature, Key Encipherment");
  EXPECT_STREQ(cert.GetExtensionValue("2.5.29.19"), "\x30\x00");
  EXPECT_STREQ(cert.GetExtensionValue("2.5.29.99"), "");
  // Section full names six extensions; OpenSSL may add key identifiers by itself, so the count is
  // a lower bound.
  EXPECT_GE(cert.tbs.extensions.Count(), 6);
  EXPECT_EQ(cert.tbs.rawExtensions.Count(), cert.tbs.extensions.Count());
  std::vector<std::string> san =
      OpenSSL("x509 -in " + dir_->Unix("rsa.pem") + " -noout -ext subjectAltName");
  ASSERT_EQ(san.size(), 2u);
  EXPECT_NE(san[1].find("DNS:a.example, DNS:*.wild.example, IP Address:10.0.0.1"),
            std::string::npos);
  EXPECT_TRUE(
      MatchCertHostName(cert.tbs.subjectText.CStr(), cert.GetSubjectAltNames(true), "A.EXAMPLE"));
  EXPECT_TRUE(MatchCertHostName(cert.tbs.subjectText.CStr(), cert.GetSubjectAltNames(true),
                                "q.wild.example"));
  EXPECT_TRUE(MatchCertHostName(cert.tbs.subjectText.CStr(), cert.GetSubjectAltNames(true),
                                "2001:DB8:0::1"));
  // srv.example is the CN of the subject, which does not count here because the certificate has
  // dns: names.
  EXPECT_FALSE(
      MatchCertHostName(cert.tbs.subjectText.CStr(), cert.GetSubjectAltNames(true), "srv.example"));
  EXPECT_FALSE(
      MatchCertHostName(cert.tbs.subjectText.CStr(), cert.GetSubjectAltNames(true), "10.0.0.10"));

  X509Certificate mid;
  Load("mid", mid);
  // serialText drops the leading zero, while GetSerialHex shows the content bytes as encoded, 00
  // c3 9a, where the zero keeps the INTEGER positive.
  EXPECT_STREQ(mid.tbs.serialText.CStr(), "c39a");
  EXPECT_STREQ(mid.GetSerialHex(), "00c39a");
  EXPECT_EQ(mid.tbs.keyInfo.key.keyType, kKeyRSA);
  X509Certificate ecx;
  Load("ecx", ecx);
  EXPECT_EQ(ecx.tbs.keyInfo.key.keyType, kKeyEC);
  // The certificate spells out the parameters of prime256v1 instead of naming the curve, and the
  // decoder still settles on a curveId.
  EXPECT_EQ(ecx.tbs.keyInfo.key.ecParts.curveId, 0);
  // Explicit parameters of a curve outside the supported set.
  std::string brainpool = Der("bpx");
  ASSERT_FALSE(brainpool.empty());
  X509Certificate bpx;
  EXPECT_EQ(DecodeCertificate(brainpool.data(), static_cast<int32_t>(brainpool.size()), bpx), 446);
  X509Certificate pss;
  Load("pss", pss);
  ASSERT_NE(pss.signatureAlgorithm.pss, nullptr);
  EXPECT_STREQ(pss.signatureAlgorithm.pss->hash.oid.CStr(), "2.16.840.1.101.3.4.2.1");
  EXPECT_EQ(pss.signatureAlgorithm.pss->saltLength, 32u);
  EXPECT_STREQ(pss.signatureAlgorithm.pss->maskGenerationHash.oid.CStr(), "2.16.840.1.101.3.4.2.1");
}

TEST_F(X509OpenSSL, ReEncodesByteForByteAlsoFromFields) {
  for (const std::string& name : kCertificates) {
    SCOPED_TRACE(name);
    X509Certificate cert;
    Load(name, cert);
    DERBuffer stored;
    ASSERT_EQ(EncodeCertificate(cert, stored), 0);
    EXPECT_EQ(std::string(stored.CStr(), stored.Length()), Der(name));
    X509Certificate copy;
    ASSERT_EQ(copy.Copy(cert), 0);
    // Both stored forms have to go: with either left, the match could come from kept bytes and say
    // nothing about the fields.
    copy.encoding.Clear();
    copy.tbsEncoding.Clear();
    DERBuffer fields;
    ASSERT_EQ(EncodeCertificate(copy, fields), 0);
    EXPECT_EQ(std::string(fields.CStr(), fields.Length()), Der(name));
    // Without the stored key info the key itself gives the same bytes.
    if (name != "ecx") {
      // ecx sits out because its key info lists the curve parameters in full, while the key's
      // curveId does not tell that they were written that way.
      copy.tbs.keyInfoEncoding.Clear();
      DERBuffer texts;
      ASSERT_EQ(EncodeCertificate(copy, texts), 0);
      EXPECT_EQ(std::string(texts.CStr(), texts.Length()), Der(name));
    }
  }
}

// DecodeCertificate alone keeps the outer signature algorithm whole (the NULL of an RSA
// identifier, the parameters of RSASSA-PSS), so the fields give back the signed bytes.
TEST_F(X509OpenSSL, PlainDecodeReEncodesTheOuterAlgorithmAsSigned) {
  for (const std::string& name : kCertificates) {
    SCOPED_TRACE(name);
    const std::string der = Der(name);
    X509Certificate cert;
    ASSERT_EQ(DecodeCertificate(der.data(), static_cast<int32_t>(der.size()), cert), 0);
    // The algorithm stands twice in a certificate, outside and inside the signed part, and X.509
    // requires both to be the same, parameters included.
    EXPECT_EQ(cert.signatureAlgorithm.parameters.Equals(cert.tbs.signature.parameters), true);
    cert.encoding.Clear();
    cert.tbsEncoding.Clear();
    DERBuffer fields;
    ASSERT_EQ(EncodeCertificate(cert, fields), 0);
    EXPECT_EQ(std::string(fields.CStr(), fields.Length()), der);
  }
  X509Certificate pss;
  const std::string der = Der("pssmgf512");
  ASSERT_EQ(DecodeCertificate(der.data(), static_cast<int32_t>(der.size()), pss), 0);
  ASSERT_NE(pss.signatureAlgorithm.pss, nullptr);
  // The message hash of this certificate is SHA-256 and the MGF1 hash SHA-512, so mixing the two
  // up would show.
  EXPECT_STREQ(pss.signatureAlgorithm.pss->maskGenerationHash.oid.CStr(), "2.16.840.1.101.3.4.2.3");
}

TEST_F(X509OpenSSL, SignaturesVerifyAndChainsBuild) {
  // These are self-signed, so each is its own issuer; mid and leaf are signed by others and follow
  // below.
  for (const std::string name : {"rsa", "pss", "pssmgf512", "pss384mgf1", "ecP-256", "ecP-384",
                                 "ecP-521", "ecx", "ed25519", "ed448", "dsa", "v1", "root"}) {
    SCOPED_TRACE(name);
    X509Certificate cert;
    Load(name, cert);
    EXPECT_EQ(VerifyCertificateSignature(cert, cert), 0);
    X509Certificate bad;
    ASSERT_EQ(bad.Copy(cert), 0);
    // One flipped bit in the middle leaves the length of the signature unchanged, so the refusal
    // cannot rest on its size.
    bad.signature.SetCharAt(
        bad.signature.Length() / 2,
        static_cast<char>(bad.signature.CharAt(bad.signature.Length() / 2) ^ 1));
    EXPECT_EQ(VerifyCertificateSignature(bad, cert), -1);
  }
  X509Certificate root, mid, leaf, rsa;
  Load("root", root);
  Load("mid", mid);
  Load("leaf", leaf);
  Load("rsa", rsa);
  EXPECT_EQ(VerifyCertificateSignature(leaf, mid), 0);
  EXPECT_EQ(VerifyCertificateSignature(mid, root), 0);
  EXPECT_EQ(VerifyCertificateSignature(leaf, root), -1);
  EXPECT_EQ(VerifyCertificateSignatureDER(
                ByteString(Der("mid").data(), static_cast<int32_t>(Der("mid").size())),
                ByteString(Der("root").data(), static_cast<int32_t>(Der("root").size()))),
            0);
  CertificatePool pool;
  // The pool is in no issuer order and holds the leaf itself and the unrelated rsa, so BuildChain
  // has to pick out the issuers.
  for (X509Certificate* c : {&rsa, &root, &leaf, &mid}) {
    pool.SetCount(pool.Count() + 1);
    pool.Store(pool.Count() - 1, c);
  }
  CertificateChain chain;
  ASSERT_EQ(BuildChain(&leaf, pool, chain), 0);
  ASSERT_EQ(chain.Count(), 3);
  EXPECT_EQ(chain.GetAt(1), &mid);
  EXPECT_EQ(chain.GetAt(2), &root);
  CertificatePool noMid;
  noMid.SetCount(1);
  noMid.Store(0, &root);
  // A missing issuer is no error: the result is 0 with the leaf alone, so callers have to look at
  // where the chain ends. The chain object is reused from above, so BuildChain must also drop its
  // three old entries.
  ASSERT_EQ(BuildChain(&leaf, noMid, chain), 0);
  EXPECT_EQ(chain.Count(), 1);
  // A certificate that is not a CA issues nothing, even with the right name and key.
  X509Certificate fakeIssuer;
  ASSERT_EQ(fakeIssuer.Copy(rsa), 0);
  EXPECT_FALSE(MayIssue(rsa, 0));
  EXPECT_TRUE(MayIssue(root, 0));
  // rsa lists serverAuth but not codeSigning; root has no extended key usage at all, and that
  // counts as allowing any purpose.
  EXPECT_TRUE(CertificateAllowsUsage(rsa, "1.3.6.1.5.5.7.3.1"));
  EXPECT_FALSE(CertificateAllowsUsage(rsa, "1.3.6.1.5.5.7.3.3"));
  EXPECT_TRUE(CertificateAllowsUsage(root, "1.3.6.1.5.5.7.3.3"));
  EXPECT_EQ(CheckValidityPeriodAt(leaf.tbs.notBefore.CStr(), leaf.tbs.notAfter.CStr(),
                                  leaf.tbs.notAfter.CStr()),
            0);
  EXPECT_EQ(CheckValidityPeriod(leaf.tbs.notBefore.CStr(), leaf.tbs.notAfter.CStr()), 0);
  EXPECT_EQ(
      CheckValidityPeriodAt(leaf.tbs.notBefore.CStr(), leaf.tbs.notAfter.CStr(), "20000101000000"),
      -1);
  EXPECT_EQ(
      CheckValidityPeriodAt(leaf.tbs.notBefore.CStr(), leaf.tbs.notAfter.CStr(), "29990101000000"),
      1);
}

// RSASSA-PSS signatures are checked under every parameter they name: the message hash, the MGF1
// hash, the salt length and the trailer field. Each changed parameter fails the one signature.
TEST_F(X509OpenSSL, PSSSignaturesUseEveryParameter) {
  X509Certificate cert;
  Load("pssmgf512", cert);
  ASSERT_NE(cert.signatureAlgorithm.pss, nullptr);
  EXPECT_STREQ(cert.signatureAlgorithm.pss->hash.oid.CStr(), "2.16.840.1.101.3.4.2.1");
  EXPECT_STREQ(cert.signatureAlgorithm.pss->maskGenerationHash.oid.CStr(),
               "2.16.840.1.101.3.4.2.3");
  EXPECT_EQ(cert.signatureAlgorithm.pss->saltLength, 20u);
  const KeyHolder& key = cert.tbs.keyInfo.key;
  // The algorithm is an argument of its own, so one parameter can be changed while the key, the
  // signature and the signed bytes stay the same.
  auto verify = [&](const AlgorithmIdentifier& algorithm) {
    return VerifySignatureWithKey(key, cert.signature.Bytes(), cert.signature.Length(),
                                  cert.tbsEncoding.Bytes(), cert.tbsEncoding.Length(), algorithm);
  };
  // This has to pass first, or the refusals below would not show that the changed parameter caused
  // them.
  EXPECT_EQ(verify(cert.signatureAlgorithm), 0);
  // An entry changes one field to a value other than the certificate's, such as the salt length
  // from 20 to 32. The lambdas capture nothing, so they convert to the plain function pointer.
  struct Change {
    const char* name;
    void (*apply)(PSSParameters&);
  } const changes[] = {
      {"message hash", [](PSSParameters& p) { p.hash.oid.AssignCStr("2.16.840.1.101.3.4.2.3"); }},
      {"MGF1 hash",
       [](PSSParameters& p) { p.maskGenerationHash.oid.AssignCStr("2.16.840.1.101.3.4.2.1"); }},
      {"MGF1 hash absent (SHA-1)", [](PSSParameters& p) { p.maskGenerationHash.oid.Clear(); }},
      {"mask generation function",
       [](PSSParameters& p) { p.maskGenerationOid.AssignCStr("1.2.840.113549.1.1.9"); }},
      {"salt length", [](PSSParameters& p) { p.saltLength = 32; }},
      {"trailer field", [](PSSParameters& p) { p.trailerField = 2; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // Every round starts from a new copy, and the copy needs a pss of its own, or the changes
    // would pile up in cert.
    AlgorithmIdentifier changed(cert.signatureAlgorithm);
    ASSERT_NE(changed.pss, nullptr);
    c.apply(*changed.pss);
    EXPECT_EQ(verify(changed), -1);
  }
  // SHA-384 with MGF1 over SHA-1 and no salt.
  X509Certificate other;
  Load("pss384mgf1", other);
  ASSERT_NE(other.signatureAlgorithm.pss, nullptr);
  // Zero is a real salt length here and must not be taken for a missing one, for which the
  // standard's default is 20.
  EXPECT_EQ(other.signatureAlgorithm.pss->saltLength, 0u);
  EXPECT_EQ(VerifyCertificateSignature(other, other), 0);
}

TEST_F(X509OpenSSL, EncryptedTraditionalKeysDecryptToOpenSSLsDer) {
  std::string plain = test::ReadWholeFile(dir_->Host("rsakey.der"));
  ASSERT_FALSE(plain.empty());
  for (const char* file : {"enc-aes128.key", "enc-aes256.key", "enc-des3.key", "enc-des.key"}) {
    SCOPED_TRACE(file);
    std::string pem = test::ReadWholeFile(dir_->Host(file));
    ASSERT_FALSE(pem.empty());
    ByteString der, error;
    // Traditional files are labelled RSA PRIVATE KEY, so asking for PRIVATE KEY has to find them
    // as well.
    ASSERT_EQ(DecodePEM(pem.c_str(), "PRIVATE KEY", der, "secret", &error), 0) << error.CStr();
    // Cuts the result to the first DER element, so that bytes behind it do not disturb the
    // comparison.
    int32_t n = DERElementLength(der.Bytes(), der.Length());
    EXPECT_EQ(std::string(der.CStr(), n), plain);
    ByteString wrong;
    // The return value is not looked at, since a wrong password can by chance leave valid padding;
    // what counts is that the key does not come out.
    DecodePEM(pem.c_str(), "PRIVATE KEY", wrong, "other", nullptr);
    EXPECT_NE(std::string(wrong.CStr(), wrong.Length()).substr(0, plain.size()), plain);
  }
}

TEST_F(X509OpenSSL, CreatedCertificatesPassOpenSSLVerify) {
  // The key from OpenSSL's traditional RSA DER.
  std::string keyDer = test::ReadWholeFile(dir_->Host("rsakey.der"));
  DERBuffer outer(keyDer.data(), static_cast<int32_t>(keyDer.size()));
  DERBuffer numbers;
  ASSERT_EQ(outer.GetElement(0, numbers), 0);
  KeyHolder key;
  key.keyType = kKeyRSA;
  ByteString* parts[] = {&key.rsaParts.n, &key.rsaParts.e,  &key.rsaParts.d,  &key.rsaParts.p,
                         &key.rsaParts.q, &key.rsaParts.dp, &key.rsaParts.dq, &key.rsaParts.qi};
  // RSAPrivateKey begins with a version number at index 0, so the eight key parts are at 1 to 8,
  // in the order of the array above.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(numbers.GetIntegerBytesAt(i + 1, *parts[i]), 0);
  for (const char* hash : {"", "sha-256", "SHA1", "SHA512"}) {
    SCOPED_TRACE(hash);
    X509Certificate cert;
    ExtensionList extensions;
    X509Extension* san = AddExtension(extensions);
    san->oid.AssignCStr("2.5.29.17");
    DERBuffer names;
    names.BeginConstructed(0x30);
    ASSERT_EQ(EncodeGeneralName("dns:made.example", names), 0);
    ASSERT_EQ(EncodeGeneralName("ip:10.0.0.1", names), 0);
    names.EndConstructed();
    san->value.AssignCStr("");
    DERBuffer value;
    // Tag 4 wraps the names in an OCTET STRING, because an extension's value is kept with that
    // wrapper on.
    value.WriteString(names.CStr(), names.Length(), 4);
    san->value.AssignString(value);
    ASSERT_EQ(CreateCertificate(key, "CN=made.example, O=Tavrel Test", "abc", -1, 365, "", nullptr,
                                &extensions, hash, cert),
              0);
    // The serial is hexadecimal; the odd number of digits in abc is made up to whole bytes with a
    // leading zero.
    EXPECT_STREQ(cert.tbs.serialText.CStr(), "0abc");
    DERBuffer der;
    ASSERT_EQ(EncodeCertificate(cert, der), 0);
    ByteString pem;
    ASSERT_EQ(PEMWriter::Write(pem, "CERTIFICATE", der.CStr(), der.Length()), 0);
    std::ofstream(dir_->Host("made.pem"), std::ios::binary)
        << std::string(pem.CStr(), pem.Length());
    // The certificate is self-signed, so it serves as its own trusted root.
    EXPECT_EQ(RunPeerCommand("openssl verify -CAfile " + dir_->Unix("made.pem") + " " +
                             dir_->Unix("made.pem") + " >/dev/null"),
              0);
    std::vector<std::string> text =
        OpenSSL("x509 -in " + dir_->Unix("made.pem") +
                " -noout -subject -nameopt RFC2253 -ext subjectAltName");
    ASSERT_EQ(text.size(), 3u);
    // RFC 2253 output runs backwards, so the O given second is printed first.
    EXPECT_EQ(text[0], "subject=O=Tavrel Test,CN=made.example");
    EXPECT_NE(text[2].find("DNS:made.example, IP Address:10.0.0.1"), std::string::npos);
    X509Certificate back;
    ASSERT_EQ(DecodeCertificate(der.CStr(), der.Length(), back), 0);
    ASSERT_EQ(back.DecodeCertificateForVerify(), 0);
    EXPECT_EQ(VerifyCertificateSignature(back, back), 0);
    // The expected identifier follows the hash: the ending 1.1.11 is RSA with SHA-256, 1.1.5 with
    // SHA-1 and 1.1.13 with SHA-512.
    EXPECT_STREQ(back.signatureAlgorithm.oid.CStr(),
                 *hash == 0 || std::string(hash) == "sha-256" ? "1.2.840.113549.1.1.11"
                 : std::string(hash) == "SHA1"                ? "1.2.840.113549.1.1.5"
                                                              : "1.2.840.113549.1.1.13");
  }
}

}  // namespace
}  // namespace tavrel
