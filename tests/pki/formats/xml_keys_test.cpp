// XML key documents written by a python3-cryptography script (RSA private and public, DSA, a
// certificate), handwritten fixtures of nesting and failure, and a signature of an XML RSA key
// that openssl dgst accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pki/formats/key_compare.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/xml_keys.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::ExpectSameKey;
using test::PeerDir;
using test::RunPeerCommand;

std::string ReadBytes(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

int Parse(const std::string& xml, X509CertificateList& certificates, KeyHolderList& keys) {
  return ParseXMLKeys(xml.data(), static_cast<int32_t>(xml.size()), certificates, keys);
}

// Writes rsa.xml (private), rsapub.xml, dsa.xml (private) and cert.xml beside the PEM forms.
constexpr char kScript[] = R"(
import base64
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa, dsa
def b(n):
    return base64.b64encode(n.to_bytes((n.bit_length() + 7) // 8, 'big')).decode()
def pem(key, name):
    open(name, 'wb').write(key.private_bytes(serialization.Encoding.PEM,
        serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
r = rsa.generate_private_key(public_exponent=65537, key_size=2048)
n = r.private_numbers()
pem(r, 'rsa.pem')
open('rsapub.pem', 'wb').write(r.public_key().public_bytes(serialization.Encoding.PEM,
    serialization.PublicFormat.SubjectPublicKeyInfo))
pub = '<Modulus>%s</Modulus><Exponent>%s</Exponent>' % (b(n.public_numbers.n), b(n.public_numbers.e))
# The private form as .NET writes it, line breaks inside the base64 included.
d = b(n.d)
d = d[:40] + '\n  ' + d[40:]
open('rsa.xml', 'w').write('<?xml version="1.0"?>\n<RSAKeyValue>%s<P>%s</P><Q>%s</Q><DP>%s</DP>'
    '<DQ>%s</DQ><InverseQ>%s</InverseQ><D>%s</D></RSAKeyValue>\n' % (pub, b(n.p), b(n.q),
    b(n.dmp1), b(n.dmq1), b(n.iqmp), d))
open('rsapub.xml', 'w').write('<KeyInfo xmlns="http://www.w3.org/2000/09/xmldsig#"><KeyValue>'
    '<RSAKeyValue>%s</RSAKeyValue></KeyValue></KeyInfo>' % pub)
k = dsa.generate_private_key(key_size=2048)
m = k.private_numbers()
p = m.public_numbers.parameter_numbers
pem(k, 'dsa.pem')
open('dsa.xml', 'w').write('<DSAKeyValue><P>%s</P><Q>%s</Q><G>%s</G><Y>%s</Y><X>%s</X>'
    '</DSAKeyValue>' % (b(p.p), b(p.q), b(p.g), b(m.public_numbers.y), b(m.x)))
c = x509.load_pem_x509_certificate(open('cert.pem', 'rb').read())
der = c.public_bytes(serialization.Encoding.DER)
open('cert.der', 'wb').write(der)
open('cert.xml', 'w').write('<Signature><KeyInfo><X509Data><X509IssuerSerial/><X509Certificate>'
    '%s</X509Certificate></X509Data></KeyInfo><Other><DSAKeyValue><P>%s</P><Q>%s</Q><G>%s</G>'
    '</DSAKeyValue></Other></Signature>' % (base64.b64encode(der).decode(), b(p.p), b(p.q), b(p.g)))
)";

class XMLKeysPython : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<PeerDir>(test::CurrentTestName());
    std::ofstream(dir_->Host("make_keys.py"), std::ios::binary) << kScript;
    ASSERT_EQ(0, RunPeerCommand("cd " + dir_->unix +
                                " && openssl req -x509 -newkey ec -pkeyopt "
                                "ec_paramgen_curve:P-256 -nodes -keyout cert.key -subj /CN=xml "
                                "-days 2 -out cert.pem 2>/dev/null && python3 make_keys.py"));
  }
  std::unique_ptr<PeerDir> dir_;
};

TEST_F(XMLKeysPython, KeysAndCertificatesEqualThePEMForms) {
  struct Case {
    const char* xml;
    const char* pem;  // null: no key expected
    bool isPrivate;
    int32_t certificates;
  } cases[] = {{"rsa.xml", "rsa.pem", true, 0},
               {"rsapub.xml", "rsapub.pem", false, 0},
               {"dsa.xml", "dsa.pem", true, 0},
               {"cert.xml", nullptr, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    X509CertificateList certificates;
    KeyHolderList keys;
    ASSERT_EQ(0, Parse(ReadBytes(dir_->Host(c.xml)), certificates, keys));
    ASSERT_EQ(c.certificates, certificates.Count());
    if (c.certificates) {
      const ByteString& der = certificates[0]->encoding;
      EXPECT_EQ(ReadBytes(dir_->Host("cert.der")), std::string(der.CStr(), der.Length()));
      // The DSAKeyValue beside it has only its domain parameters.
      ASSERT_EQ(1, keys.Count());
      EXPECT_EQ(kKeyDSA, keys[0]->keyType);
      EXPECT_TRUE(keys[0]->dsaParts.y.IsEmpty());
      continue;
    }
    ASSERT_EQ(1, keys.Count());
    KeyHolder expected;
    ASSERT_EQ(0, ReadKeyPEM(expected, ReadBytes(dir_->Host(c.pem)).c_str()));
    EXPECT_EQ(c.isPrivate, keys[0]->HasPrivateKey());
    ExpectSameKey(*keys[0], expected);
  }
}

TEST_F(XMLKeysPython, PrivateRSAKeySignsWhatOpenSSLVerifies) {
  X509CertificateList certificates;
  KeyHolderList keys;
  ASSERT_EQ(0, Parse(ReadBytes(dir_->Host("rsa.xml")), certificates, keys));
  ASSERT_EQ(1, keys.Count());
  // DP and DQ were not read: they come from D, P and Q.
  KeyHolder expected;
  ASSERT_EQ(0, ReadKeyPEM(expected, ReadBytes(dir_->Host("rsa.pem")).c_str()));
  EXPECT_TRUE(
      keys[0]->rsaParts.dp.EqualsBytes(expected.rsaParts.dp.CStr(), expected.rsaParts.dp.Length()));
  const std::string message = "data signed by an XML key\n";
  std::ofstream(dir_->Host("msg.txt"), std::ios::binary) << message;
  ByteString signature;
  ASSERT_EQ(0,
            keys[0]->SignData(reinterpret_cast<const uint8_t*>(message.data()),
                              static_cast<int32_t>(message.size()), "SHA256", signature, nullptr));
  std::ofstream(dir_->Host("sig.bin"), std::ios::binary)
      .write(signature.CStr(), signature.Length());
  EXPECT_EQ(0, RunPeerCommand("cd " + dir_->unix +
                              " && openssl dgst -sha256 -verify rsapub.pem -signature sig.bin "
                              "msg.txt >/dev/null"));
}

TEST(XMLKeysFixtures, NestingAndFailures) {
  const std::string pub = "<Modulus>AQAB</Modulus><Exponent>AQAB</Exponent>";
  struct Case {
    const char* name;
    std::string xml;
    int result;
    int32_t keys;
  } cases[] = {
      {"nested twice",
       "<a><b/><c><RSAKeyValue>" + pub + "</RSAKeyValue></c><RSAKeyValue>" + pub +
           "</RSAKeyValue></a>",
       0, 2},
      {"prefixed",
       "<ds:KeyValue xmlns:ds=\"urn:x\"><ds:RSAKeyValue><ds:Modulus>AQAB</ds:Modulus>"
       "<ds:Exponent>AQAB</ds:Exponent></ds:RSAKeyValue></ds:KeyValue>",
       0, 1},
      {"no element name", "<KeyValue><Modulus>AQAB</Modulus></KeyValue>", 280, 0},
      {"name in text only", "<KeyValue>RSAKeyValue</KeyValue>", 280, 0},
      {"no exponent", "<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>", 280, 1},
      {"DSA without G", "<DSAKeyValue><P>AQ==</P><Q>AQ==</Q></DSAKeyValue>", 280, 1},
      {"empty X509Data", "<X509Data/>", 280, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    X509CertificateList certificates;
    KeyHolderList keys;
    EXPECT_EQ(c.result, Parse(c.xml, certificates, keys));
    EXPECT_EQ(c.keys, keys.Count());
  }
  X509CertificateList certificates;
  KeyHolderList keys;
  EXPECT_EQ(280, ParseXMLKeys(nullptr, 0, certificates, keys));
  // Not well-formed XML: the parser's code.
  int result = Parse("<RSAKeyValue><Modulus>AQAB</RSAKeyValue>", certificates, keys);
  EXPECT_NE(0, result);
  EXPECT_NE(280, result);
}

}  // namespace
}  // namespace tavrel
