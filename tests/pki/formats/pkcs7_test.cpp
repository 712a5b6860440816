// PKCS#7 messages from openssl (crl2pkcs7 in DER, PEM and bare base64, with a CRL; cms -sign
// -stream in BER; cms -encrypt with OAEP) and the pyca PKCS#7 vectors.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "crypto/crypto_provider.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs7.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

// A failed read is recorded but does not stop the test, so the caller goes on with whatever
// content was filled in and may fail again further down.
std::string ReadBytes(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// The length is passed along with the pointer because DER holds zero bytes, so the input can't be
// treated as a C string. The loader's result code comes back unchanged: these tests expect 0, 446
// or 447.
int Load(const std::string& bytes, PKCS7CertificateList& out) {
  return LoadP7B(bytes.data(), static_cast<int32_t>(bytes.size()), out);
}

// The base64 lines of a PEM text without its armour.
std::string Unarmoured(const std::string& pem) {
  std::string out;
  size_t start = 0;
  while (start < pem.size()) {
    size_t end = pem.find('\n', start);
    // A last line without a newline runs to the end of the text; start then becomes size + 1 and
    // the loop ends.
    if (end == std::string::npos) end = pem.size();
    std::string line = pem.substr(start, end - start);
    // rfind with position 0 is a prefix test, so the BEGIN and END lines are dropped whatever
    // their label is. Kept lines get their newline back, which leaves the result as line-broken
    // base64, the form a bare .p7b file has.
    if (line.rfind("-----", 0) != 0) out += line + "\n";
    start = end + 1;
  }
  return out;
}

// The DER bodies of the "CERTIFICATE" blocks openssl pkcs7 -print_certs writes.
std::vector<std::string> PrintedCertificates(const PeerDir& dir, const std::string& options) {
  std::vector<std::string> out;
  // The command reaches the directory by its unix path, while the test process opens the same file
  // through Host(). If openssl fails the result is an empty vector, which callers notice because
  // they compare it with a list that must hold certificates.
  if (RunPeerCommand("cd " + dir.unix + " && openssl pkcs7 " + options +
                     " -print_certs -out printed.pem") != 0)
    return out;
  std::string text = ReadBytes(dir.Host("printed.pem"));
  StringList labels, headers, bodies;
  ByteString error;
  if (PEMReader::ReadBlocks(text.data(), static_cast<int32_t>(text.size()), labels, headers, bodies,
                            error) != 0)
    return out;
  for (int32_t i = 0; i < bodies.Count(); ++i) {
    // openssl prints the CRLs of a message as PEM blocks too, so other labels are skipped and the
    // result counts certificates alone. ItemLength is needed since the decoded bodies contain zero
    // bytes.
    if (std::string(labels.Item(i)) == "CERTIFICATE")
      out.emplace_back(bodies.Item(i), bodies.ItemLength(i));
  }
  return out;
}

// Compares position by position, so the loader must give the certificates in the order openssl
// prints them, not merely the same set. A failed ASSERT leaves this helper but not the calling
// test.
void ExpectSameCertificates(const PKCS7CertificateList& list,
                            const std::vector<std::string>& expected) {
  ASSERT_NE(nullptr, list.signedData);
  const CertificateChoiceList& certificates = list.signedData->certificates;
  ASSERT_EQ(static_cast<int32_t>(expected.size()), certificates.Count());
  for (int32_t i = 0; i < certificates.Count(); ++i) {
    // encoding has to be the whole certificate exactly as it stood in the message; a re-encoded or
    // shortened copy would differ from openssl's bytes.
    const ByteString& der = certificates[i]->certificate.encoding;
    EXPECT_EQ(expected[static_cast<size_t>(i)], std::string(der.CStr(), der.Length())) << i;
  }
}

// Gives each test its own directory with two self-signed certificates and a message. The first is
// RSA 2048, which the encryption tests and the 256-byte length checks rely on; the second is an EC
// P-256 key. The CN values are searched for in issuer texts later.
class PKCS7OpenSSL : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<PeerDir>(test::CurrentTestName());
    // The shell's printf turns the escaped \n into a real newline, so msg.txt is 12 bytes: 11 for
    // "signed text" and one for the line end. Later checks use that length. A fatal failure here
    // keeps the test body from running.
    ASSERT_EQ(0, RunPeerCommand(
                     "cd " + dir_->unix +
                     " && openssl req -x509 -newkey rsa:2048 -nodes -keyout a.key -subj "
                     "/CN=first -days 2 -out a.pem 2>/dev/null && openssl req -x509 -newkey ec "
                     "-pkeyopt ec_paramgen_curve:P-256 -nodes -keyout b.key -subj /CN=second "
                     "-days 2 -out b.pem 2>/dev/null && printf 'signed text\\n' > msg.txt"));
  }
  // Held by pointer because the directory is created in SetUp, from the name of the running test.
  std::unique_ptr<PeerDir> dir_;
};

TEST_F(PKCS7OpenSSL, CertificateListsLoadInEveryForm) {
  const PeerDir& dir = *dir_;
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl crl2pkcs7 -nocrl -certfile a.pem -certfile b.pem "
                              "-outform DER -out list.der && openssl crl2pkcs7 -nocrl -certfile "
                              "a.pem -certfile b.pem -out list.pem"));
  // One reference list serves all three forms, since the DER and PEM files are built from the same
  // two certificates in the same order.
  std::vector<std::string> expected = PrintedCertificates(dir, "-in list.der -inform DER");
  ASSERT_EQ(2u, expected.size());
  std::string pem = ReadBytes(dir.Host("list.pem"));
  ByteString body;
  // This body is DER taken out of its armour by the PEM reader. The bare base64 case below keeps
  // the text instead, so there the loader has to do the decoding itself.
  ASSERT_EQ(0, DecodePEM(pem.c_str(), "PKCS7", body, nullptr));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"der", ReadBytes(dir.Host("list.der"))},
               {"pem body", std::string(body.CStr(), body.Length())},
               {"bare base64", Unarmoured(pem)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PKCS7CertificateList list;
    ASSERT_EQ(0, Load(c.bytes, list));
    ExpectSameCertificates(list, expected);
    EXPECT_EQ(0, list.currentIndex);
    // crl2pkcs7 wraps certificates in a signedData that nobody signed, so an empty signer set must
    // be accepted as a valid list.
    EXPECT_EQ(0, list.signedData->signerInfos.Count());
    // The OID of plain data, which is what the empty inner content is declared as.
    EXPECT_STREQ("1.2.840.113549.1.7.1", list.signedData->contentType.CStr());
    // raw keeps the input as it was given, not its decoded form: in the bare base64 case its
    // length is that of the text, about a third more than the DER.
    EXPECT_EQ(static_cast<int32_t>(c.bytes.size()), list.raw.Length());
  }
}

TEST_F(PKCS7OpenSSL, ListWithACRLKeepsTheCRLApart) {
  const PeerDir& dir = *dir_;
  // The CRL is signed with a.key and names CN=first as its issuer, matching a.pem. It revokes a
  // single serial, 4660, which is why one entry is expected below.
  const std::string script =
      "import datetime,sys\n"
      "from cryptography import x509\n"
      "from cryptography.hazmat.primitives import hashes, serialization\n"
      "from cryptography.x509.oid import NameOID\n"
      "key=serialization.load_pem_private_key(open('a.key','rb').read(),None)\n"
      "now=datetime.datetime(2026,1,1)\n"
      "r=x509.RevokedCertificateBuilder().serial_number(4660).revocation_date(now).build()\n"
      "b=x509.CertificateRevocationListBuilder().issuer_name(x509.Name([x509.NameAttribute("
      "NameOID.COMMON_NAME,'first')])).last_update(now).next_update(now+datetime.timedelta(days="
      "30)).add_revoked_certificate(r)\n"
      "open('crl.pem','wb').write(b.sign(key,hashes.SHA256()).public_bytes(serialization."
      "Encoding.PEM))\n";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // python3 opens the script. Binary mode keeps the line ends as written.
  std::ofstream(dir.Host("crl.py"), std::ios::binary) << script;
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && python3 crl.py && openssl crl2pkcs7 -in crl.pem -certfile "
                              "a.pem -outform DER -out list.der"));
  PKCS7CertificateList list;
  ASSERT_EQ(0, Load(ReadBytes(dir.Host("list.der")), list));
  // The reference has the one certificate from a.pem; a CRL taken for a certificate would break
  // the count here.
  ExpectSameCertificates(list, PrintedCertificates(dir, "-in list.der -inform DER"));
  ASSERT_EQ(1, list.signedData->crls.Count());
  const X509CRL& crl = *list.signedData->crls[0];
  EXPECT_NE(std::string::npos, std::string(crl.issuerText.CStr()).find("first"));
  EXPECT_EQ(1, crl.revokedSerials.Count());
}

TEST_F(PKCS7OpenSSL, StreamedSignatureInBERGivesItsSignerAndAttributes) {
  const PeerDir& dir = *dir_;
  // -binary keeps openssl from changing line ends to CR LF, so the signed content stays the 12
  // bytes of msg.txt and its digest can be recomputed below. The other two files are a signature
  // without certificates and a message that is plain data.
  ASSERT_EQ(0, RunPeerCommand(
                   "cd " + dir.unix +
                   " && openssl cms -sign -binary -in msg.txt -signer a.pem -inkey a.key "
                   "-certfile b.pem -stream -outform DER -out signed.der && openssl x509 -in "
                   "a.pem -noout -serial > serial.txt && openssl cms -sign -binary -nocerts -in "
                   "msg.txt -signer a.pem -inkey a.key -outform DER -out nocerts.der && openssl "
                   "cms -data_create -in msg.txt -outform DER -out data.der"));
  std::string der = ReadBytes(dir.Host("signed.der"));
  ASSERT_GT(der.size(), 2u);
  // The byte after the SEQUENCE tag is the length; 0x80 means the end is marked by two zero bytes
  // instead. Should openssl write a definite length here, the rest would still pass but no longer
  // exercise the BER path, so the form is checked first.
  EXPECT_EQ('\x80', der[1]);  // indefinite length, as streamed
  PKCS7CertificateList list;
  ASSERT_EQ(0, Load(der, list));
  ExpectSameCertificates(list, PrintedCertificates(dir, "-in signed.der -inform DER"));
  const SignedData& sd = *list.signedData;
  // Version 1 goes with a signer named by issuer and serial over plain data; signers named by key
  // identifier use version 3.
  EXPECT_EQ(1u, sd.version);
  ASSERT_EQ(1, sd.digestAlgorithms.Count());
  // The OID of SHA-256, expected both in the message's digest set and in the signer itself.
  EXPECT_STREQ("2.16.840.1.101.3.4.2.1", sd.digestAlgorithms[0]->oid.CStr());
  EXPECT_EQ("signed text\n", std::string(sd.content.CStr(), sd.content.Length()));
  ASSERT_EQ(1, sd.signerInfos.Count());
  const SignerInfo& signer = *sd.signerInfos[0];
  EXPECT_STREQ("2.16.840.1.101.3.4.2.1", signer.digestAlgorithm.oid.CStr());
  EXPECT_NE(std::string::npos, std::string(signer.issuerText.CStr()).find("first"));
  // openssl writes "serial=" and upper-case hex digits, so the signer's raw serial bytes are
  // turned into upper-case hex and looked up inside that line.
  std::string serial = ReadBytes(dir.Host("serial.txt"));
  ByteString hex;
  hex.AppendHexBytes(signer.serial.CStr(), signer.serial.Length());
  hex.ToUpper();
  EXPECT_NE(std::string::npos, serial.find(hex.CStr())) << serial << " " << hex.CStr();
  // An RSA signature is as long as the modulus: 2048 / 8 = 256 bytes.
  EXPECT_EQ(256, signer.signature.Length());

  ByteString digest;
  // With signed attributes present, the signature covers the attributes and the content is bound
  // through the messageDigest attribute. This is the digest that attribute must carry.
  ASSERT_EQ(0, ComputeHashByName("SHA256", "signed text\n", 12, digest));
  bool sawDigest = false, sawType = false, sawTime = false;
  // The signer stores each signed attribute as an X509Extension: its OID, and the encoded SET of
  // values in value. The loop puts the two back into one SEQUENCE so that DecodeAttribute can be
  // run on attributes openssl really wrote.
  for (int32_t i = 0; i < signer.signedAttributes.Count(); ++i) {
    const X509Extension& a = *signer.signedAttributes[i];
    EXPECT_EQ(0, a.critical);
    // The attribute as DER: SEQUENCE { OID, SET }.
    DERBuffer attribute;
    ASSERT_EQ(0, attribute.BeginConstructed(0x30));
    ASSERT_EQ(0, attribute.WriteOid(a.oid.CStr()));
    // value already has its SET tag and length, so it is written as is; wrapping it again would
    // nest one SET in another.
    ASSERT_EQ(0, attribute.WriteEncoded(a.value));
    ASSERT_EQ(0, attribute.EndConstructed());
    PKCS9Attribute decoded;
    ASSERT_EQ(0, DecodeAttribute(attribute.CStr(), attribute.Length(), decoded));
    ASSERT_EQ(1, decoded.values.Count());
    std::string value(decoded.values.Item(0), decoded.values.ItemLength(0));
    // messageDigest: the decoded value is the content of the OCTET STRING, without tag and length,
    // so it equals the raw 32-byte hash.
    if (std::string(a.oid.CStr()) == "1.2.840.113549.1.9.4") {
      sawDigest = true;
      EXPECT_EQ(std::string(digest.CStr(), digest.Length()), value);
    } else if (std::string(a.oid.CStr()) == "1.2.840.113549.1.9.3") {
      sawType = true;
      EXPECT_EQ("1.2.840.113549.1.7.1", value);
    } else if (std::string(a.oid.CStr()) == "1.2.840.113549.1.9.5") {
      // signingTime is stored as a UTCTime with a two-digit year, such as 260101120000Z. The
      // decoder gives 14 characters with the full year and no Z, 20260101120000, so the text must
      // start with "20".
      sawTime = true;
      EXPECT_EQ(14u, value.size());
      EXPECT_EQ("20", value.substr(0, 2));
    }
  }
  // Without these flags the loop would pass on an empty attribute list, or on one that lacks any
  // of the three.
  EXPECT_TRUE(sawDigest && sawType && sawTime);

  // A signature without certificates and a data message are no certificate lists.
  PKCS7CertificateList none;
  EXPECT_EQ(446, Load(ReadBytes(dir.Host("nocerts.der")), none));
  EXPECT_EQ(446, Load(ReadBytes(dir.Host("data.der")), none));
  // Parsed one level lower, the same data message is valid: Parse succeeds and sets isData. The
  // 446 above therefore comes from looking for certificates, not from a broken encoding.
  PKCS7Message data;
  std::string dataDer = ReadBytes(dir.Host("data.der"));
  ASSERT_EQ(0, data.input.Assign(dataDer.data(), static_cast<int32_t>(dataDer.size())));
  ASSERT_EQ(0, data.Parse());
  EXPECT_TRUE(data.isData);
  EXPECT_EQ(nullptr, data.signedData);
}

TEST_F(PKCS7OpenSSL, OAEPRecipientGivesItsHashes) {
  const PeerDir& dir = *dir_;
  // The two messages differ in the padding of the encrypted key only. The -keyopt options belong
  // to the recipient named before them, so their place after -recip matters.
  ASSERT_EQ(0, RunPeerCommand(
                   "cd " + dir.unix +
                   " && openssl cms -encrypt -binary -in msg.txt -recip a.pem -keyopt "
                   "rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -aes-128-cbc -outform DER "
                   "-out oaep.der && openssl cms -encrypt -binary -in msg.txt -recip a.pem "
                   "-aes-128-cbc -outform DER -out v15.der"));
  for (const char* file : {"oaep.der", "v15.der"}) {
    SCOPED_TRACE(file);
    bool oaep = std::string(file) == "oaep.der";
    std::string der = ReadBytes(dir.Host(file));
    PKCS7Message message;
    ASSERT_EQ(0, message.input.Assign(der.data(), static_cast<int32_t>(der.size())));
    ASSERT_EQ(0, message.Parse());
    ASSERT_NE(nullptr, message.enveloped);
    const EnvelopedData& env = *message.enveloped;
    EXPECT_STREQ("2.16.840.1.101.3.4.1.2", env.contentEncryptionOid.CStr());
    // AES-CBC pads the 12-byte text to a full block, 12 + 4 = 16 bytes.
    EXPECT_EQ(16, env.encryptedContent.Length());
    ASSERT_EQ(1, env.recipientInfos.Count());
    const RecipientInfo& r = *env.recipientInfos[0];
    // RSA output has the size of the modulus under either padding, so 256 says nothing about the
    // mode; the algorithm OID below does.
    EXPECT_EQ(256, r.encryptedKey.Length());
    EXPECT_NE(std::string::npos, std::string(r.issuerText.CStr()).find("first"));
    EXPECT_STREQ(oaep ? "1.2.840.113549.1.1.7" : "1.2.840.113549.1.1.1",
                 r.keyEncryptionAlgorithm.oid.CStr());
    // The OAEP message names SHA-256 for both hashes. The other message has no OAEP parameters,
    // and the fields then read as SHA-1, the default of the OAEP parameters, rather than staying
    // empty.
    const char* hash = oaep ? "2.16.840.1.101.3.4.2.1" : "1.3.14.3.2.26";
    EXPECT_STREQ(hash, r.oaepHash.oid.CStr());
    EXPECT_STREQ(hash, r.mgf1Hash.oid.CStr());
    EXPECT_EQ(0, r.oaepLabel.Length());
    PKCS7CertificateList list;
    // An enveloped message parses but carries no certificate list, so the loader reports 446 as it
    // does for plain data.
    EXPECT_EQ(446, Load(der, list));
  }
}

TEST_F(PKCS7OpenSSL, SignerByKeyIdentifierAndRecipientsByKeyIdentifier) {
  const PeerDir& dir = *dir_;
  // -keyid names the signer and the recipient by subject key identifier instead of issuer and
  // serial. ski.txt holds openssl's own print of the signer's identifier for comparison.
  ASSERT_EQ(0, RunPeerCommand(
                   "cd " + dir.unix +
                   " && openssl cms -sign -binary -keyid -in msg.txt -signer b.pem -inkey b.key "
                   "-outform DER -out keyid.der && openssl cms -encrypt -binary -keyid -in "
                   "msg.txt -recip a.pem -aes-256-cbc -outform DER -out env.der && openssl x509 "
                   "-in b.pem -noout -ext subjectKeyIdentifier > ski.txt"));
  PKCS7CertificateList list;
  ASSERT_EQ(0, Load(ReadBytes(dir.Host("keyid.der")), list));
  ASSERT_EQ(1, list.signedData->signerInfos.Count());
  const SignerInfo& signer = *list.signedData->signerInfos[0];
  EXPECT_EQ(3u, signer.version);
  // Issuer with serial and key identifier are alternatives in the message, so the issuer text must
  // stay empty when the identifier is used.
  EXPECT_TRUE(signer.issuerText.IsEmpty());
  ByteString hex;
  hex.AppendHexBytes(signer.subjectKeyIdentifier.CStr(), signer.subjectKeyIdentifier.Length());
  hex.ToUpper();
  std::string ski = ReadBytes(dir.Host("ski.txt"));
  std::string digits;
  // The first line is a heading whose letters include hex digits such as b, c, d and e, so
  // scanning starts after the first newline. From there the colons and spaces are dropped: "1A:2B"
  // gives "1A2B".
  for (char c : ski.substr(ski.find('\n') + 1)) {
    // The cast to unsigned char is required: isxdigit is undefined for negative values, which a
    // plain char can hold.
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::toupper(c));
  }
  EXPECT_EQ(digits, std::string(hex.CStr()));

  std::string der = ReadBytes(dir.Host("env.der"));
  PKCS7Message message;
  ASSERT_EQ(0, message.input.Assign(der.data(), static_cast<int32_t>(der.size())));
  ASSERT_EQ(0, message.Parse());
  ASSERT_NE(nullptr, message.enveloped);
  ASSERT_EQ(1, message.enveloped->recipientInfos.Count());
  // A recipient named by key identifier has version 2; one named by issuer and serial has version
  // 0.
  EXPECT_EQ(2u, message.enveloped->recipientInfos[0]->version);
  EXPECT_EQ(20, message.enveloped->recipientInfos[0]->subjectKeyIdentifier.Length());
  EXPECT_STREQ("2.16.840.1.101.3.4.1.42", message.enveloped->contentEncryptionOid.CStr());
}

// Lists of names only: a long chain stored root first comes out end entity first, issuers that
// name each other and many certificates of one self-issued name end every walk, all in a cost
// that stays near the list's size.
TEST(PKCS7Order, ChainsLoopsAndSharedNamesOrderInBoundedTime) {
  // Grows the list by one slot and fills it with nothing but the two names; the encoding stays
  // empty. What the ordering gets to work with here is thus subject and issuer text, not
  // signatures or keys.
  auto add = [](CertificateChoiceList& list, const std::string& subject,
                const std::string& issuer) {
    ASSERT_EQ(list.SetCount(list.Count() + 1), 0);
    CertificateChoice* choice = list.GetOrCreate(list.Count() - 1);
    ASSERT_NE(choice, nullptr);
    choice->certificate.tbs.subjectText.AssignCStr(subject.c_str());
    choice->certificate.tbs.issuerText.AssignCStr(issuer.c_str());
  };
  auto subjects = [](const CertificateChoiceList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i)
      out.push_back(list[i]->certificate.tbs.subjectText.CStr());
    return out;
  };
  constexpr int kLength = 300;
  CertificateChoiceList chain;
  // Stored from the root down: c299, which names itself as issuer, comes first, and each ci below
  // it is issued by c(i+1), so c0 is the end entity and lies last. Ordering has to turn the whole
  // list round.
  for (int i = kLength - 1; i >= 0; --i) {
    add(chain, "CN=c" + std::to_string(i), "CN=c" + std::to_string(i == kLength - 1 ? i : i + 1));
  }
  ASSERT_EQ(OrderCertificateList(chain), 0);
  const std::vector<std::string> ordered = subjects(chain);
  ASSERT_EQ(ordered.size(), static_cast<size_t>(kLength));
  for (int i = 0; i < kLength; ++i)
    EXPECT_EQ(ordered[static_cast<size_t>(i)], "CN=c" + std::to_string(i));

  // Each certificate is the issuer of the other, so there is neither an end entity nor a root to
  // start from. The call must still return, keep both, and give the order pinned here.
  CertificateChoiceList loop;
  add(loop, "CN=a", "CN=b");
  add(loop, "CN=b", "CN=a");
  ASSERT_EQ(OrderCertificateList(loop), 0);
  EXPECT_EQ(subjects(loop), (std::vector<std::string>{"CN=b", "CN=a"}));

  // Each certificate here matches as issuer of all 2000, itself included. Comparing them pair by
  // pair would take 4,000,000 steps, and following issuers without marking visited ones would not
  // end. The names are equal, so the count is what can be checked.
  CertificateChoiceList same;
  for (int i = 0; i < 2000; ++i) add(same, "CN=same", "CN=same");
  ASSERT_EQ(OrderCertificateList(same), 0);
  EXPECT_EQ(same.Count(), 2000);
}

TEST(PKCS7Vectors, PycaCertificateListsLoad) {
  struct Case {
    const char* file;
    bool pem;
    int32_t certificates;  // 0: not a certificate list
  } cases[] = {{"amazon-roots.der", false, 2},
               {"amazon-roots.p7b", true, 2},
               {"isrg.pem", true, 1},
               {"enveloped.pem", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = ReadBytes(test::VectorPath(std::string("pyca-vectors/pkcs7/") + c.file));
    // The armour is removed whatever its label says, so these files test the loader's base64 path.
    if (c.pem) bytes = Unarmoured(bytes);
    PKCS7CertificateList list;
    int result = Load(bytes, list);
    if (c.certificates == 0) {
      EXPECT_EQ(446, result);
      // A refused message may have no signedData, so the checks below must not be reached.
      continue;
    }
    ASSERT_EQ(0, result);
    EXPECT_EQ(c.certificates, list.signedData->certificates.Count());
    for (int32_t i = 0; i < list.signedData->certificates.Count(); ++i)
      EXPECT_GT(list.signedData->certificates[i]->certificate.encoding.Length(), 100);
  }
}

TEST(PKCS7Malformed, ShortAndDamagedInputGetTheirCodes) {
  PKCS7CertificateList list;
  // A null pointer and an empty string of length 0 get the same code.
  EXPECT_EQ(447, LoadP7B(nullptr, 0, list));
  EXPECT_EQ(447, LoadP7B("", 0, list));
  // A SEQUENCE holding only the content type.
  const char oidOnly[] = "\x30\x0b\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02";
  // 13 bytes: the SEQUENCE header and its 11-byte OID. The length is given by hand because the
  // array also has a terminating zero.
  EXPECT_EQ(447, LoadP7B(oidOnly, 13, list));
  // signedData whose [0] holds a truncated SEQUENCE.
  const char truncated[] =
      "\x30\x11\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02\xa0\x04\x30\x05\x02\x01";
  // The [0] holds 4 bytes, but the SEQUENCE inside claims 5 with just 2 left. Either code will do,
  // since the test pins that the input is refused, not at which level.
  int result = LoadP7B(truncated, 19, list);
  EXPECT_TRUE(result == 446 || result == 447) << result;
  // The same list went through all four failed loads, so none of them may leave a signedData
  // behind.
  EXPECT_EQ(nullptr, list.signedData);

  // EnvelopedData { version, recipientInfos, encryptedContentInfo [, [1] unprotectedAttrs] }.
  auto enveloped = [](bool unprotected) {
    DERBuffer env;
    EXPECT_EQ(0, env.BeginConstructed(0x30));
    EXPECT_EQ(0, env.WriteInteger(0));
    // An empty SET of recipients, which the decoder has to accept for the first check below.
    EXPECT_EQ(0, env.BeginConstructed(0x31));
    EXPECT_EQ(0, env.EndConstructed());
    EXPECT_EQ(0, env.BeginConstructed(0x30));
    EXPECT_EQ(0, env.WriteOid("1.2.840.113549.1.7.1"));
    EXPECT_EQ(0, env.BeginConstructed(0x30));
    EXPECT_EQ(0, env.WriteOid("2.16.840.1.101.3.4.1.2"));
    // Tag 4 makes this an OCTET STRING, the 16-byte IV of AES-128-CBC that forms the algorithm's
    // parameters.
    EXPECT_EQ(0, env.WriteString("0123456789abcdef", 16, 4));
    EXPECT_EQ(0, env.EndConstructed());
    // Tag 0x80 is [0] in its implicit, primitive form: the encrypted bytes follow directly,
    // without an OCTET STRING header.
    EXPECT_EQ(0, env.WriteString("0123456789abcdef", 16, 0x80));
    EXPECT_EQ(0, env.EndConstructed());
    if (unprotected) {
      EXPECT_EQ(0, env.BeginConstructed(0xA1));
      EXPECT_EQ(0, env.BeginConstructed(0x30));
      EXPECT_EQ(0, env.WriteOid("1.2.840.113549.1.9.3"));
      EXPECT_EQ(0, env.BeginConstructed(0x31));
      EXPECT_EQ(0, env.WriteOid("1.2.840.113549.1.7.1"));
      // Closes the SET, the attribute's SEQUENCE and the [1]; the outer SEQUENCE is closed after
      // the if in both forms.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(0, env.EndConstructed());
    }
    EXPECT_EQ(0, env.EndConstructed());
    return env;
  };
  DERBuffer plain = enveloped(false), attributed = enveloped(true);
  EnvelopedData decoded;
  ASSERT_EQ(0, DecodeEnvelopedData(plain.CStr(), plain.Length(), decoded));
  EXPECT_EQ(16, decoded.encryptedContent.Length());
  // The parameters are kept as encoded, header included: 2 bytes of tag and length plus the
  // 16-byte IV make 18.
  EXPECT_EQ(18, decoded.contentEncryptionParameters.Length());
  EnvelopedData refused;
  // The two inputs differ in nothing but the [1] block, so 447 here means that unprotected
  // attributes are refused rather than skipped.
  EXPECT_EQ(447, DecodeEnvelopedData(attributed.CStr(), attributed.Length(), refused));
}

}  // namespace
}  // namespace tavrel
