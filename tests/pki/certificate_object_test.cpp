// The certificate object and its key store over files and blobs made by the OpenSSL command
// line: StoreType rules, PFX and PEM loading, selection, signatures that OpenSSL verifies,
// decryption, copies and chains.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/codec/date_time.h"
#include "core/text/string_list.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_setters.h"
#include "platform/heap.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

const char kConfig[] = R"([req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[leaf]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth, clientAuth
subjectAltName = DNS:leaf.example
)";

// Root and intermediate (RSA), then one leaf per key kind, each with its key, a PEM file of
// certificate and key, and a PFX holding leaf, key and intermediate.
const char kScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Test Root/O=Tavrel Tests" -days 30 -config x.cnf -extensions ca 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout mid.key -out mid.csr -subj "/CN=Test Mid/O=Tavrel Tests" -config x.cnf 2>/dev/null
openssl x509 -req -in mid.csr -CA root.pem -CAkey root.key -set_serial 2 -out mid.pem -days 30 -extfile x.cnf -extensions ca 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-521 -out p521.key 2>/dev/null
openssl genpkey -algorithm ED25519 -out ed25519.key 2>/dev/null
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsap.pem 2>/dev/null
openssl genpkey -paramfile dsap.pem -out dsa.key 2>/dev/null
n=10
for k in rsa p256 p384 p521 ed25519 dsa; do
  n=$((n+1))
  openssl req -new -key $k.key -subj "/CN=leaf-$k.example/O=Tavrel Tests" -out $k.csr -config x.cnf 2>/dev/null
  openssl x509 -req -in $k.csr -CA mid.pem -CAkey mid.key -set_serial $n -out $k.pem -days 30 -extfile x.cnf -extensions leaf 2>/dev/null
  openssl x509 -in $k.pem -outform DER -out $k.der
  openssl pkey -in $k.key -pubout -out $k.pub
  cat $k.pem $k.key > $k-both.pem
  openssl pkcs12 -export -in $k.pem -inkey $k.key -certfile mid.pem -passout pass:secret -out $k.pfx 2>/dev/null
done
openssl x509 -in mid.pem -outform DER -out mid.der
cat mid.pem rsa.pem rsa.key > three.pem
cat rsa.pem p256.pem p256.key rsa.key > crossed.pem
)";

void WriteAll(const std::string& path, const void* data, size_t length) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
}

class CertificateObject : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new PeerDir("certificate-object");
    std::ofstream(dir_->Host("x.cnf"), std::ios::binary) << kConfig;
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    ASSERT_EQ(RunPeerCommand("cd " + dir_->unix + " && sh make.sh"), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->Host(name); }
  static std::string Bytes(const std::string& name) { return test::ReadWholeFile(File(name)); }

  static int Load(Certificate& certificate, int32_t storeType, const std::string& store,
                  const char* password = "", const char* subject = "*") {
    return certificate.SetFromStore(store.data(), static_cast<int32_t>(store.size()), password,
                                    subject, storeType);
  }

  static PeerDir* dir_;
};

PeerDir* CertificateObject::dir_ = nullptr;

const char* const kKinds[] = {"rsa", "p256", "p384", "p521", "ed25519", "dsa"};

TEST_F(CertificateObject, StoreTypeBecomesTheDetectedKind) {
  struct Case {
    int32_t storeType;
    std::string store;
    const char* password;
    int expected;
    int32_t storeTypeAfter;
    bool privateKey;
  };
  const Case cases[] = {
      {99, Bytes("rsa-both.pem"), "", 0, 7, true},
      {99, File("rsa-both.pem"), "", 0, 6, true},
      {6, File("rsa.der"), "", 0, 6, false},
      {7, Bytes("rsa.der"), "", 0, 7, false},
      {9, Bytes("p256.pem"), "", 0, 7, false},
      {99, Bytes("rsa.pfx"), "secret", 0, 3, true},
      {99, File("rsa.pfx"), "secret", 0, 2, true},
      {2, File("p384.pfx"), "secret", 0, 2, true},
      {3, Bytes("ed25519.pfx"), "secret", 0, 3, true},
      {3, File("rsa.pfx"), "secret", 271, 3, false},  // a blob type never reads a file
      {4, File("rsa-both.pem"), "", 271, 4, true},
      {2, File("rsa-both.pem"), "", 271, 2, true},
      {7, Bytes("rsa.pfx"), "secret", 271, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "StoreType " << c.storeType << " store " << c.store.substr(0, 40));
    Certificate certificate;
    const int result = Load(certificate, c.storeType, c.store, c.password);
    EXPECT_EQ(result, c.expected) << certificate.LastErrorText.CStr();
    EXPECT_EQ(certificate.GetStoreType(), c.storeTypeAfter);
    if (result == 271 && c.storeType != 3) {
      EXPECT_STREQ(certificate.LastErrorText.CStr(),
                   "The certificate store could not be opened (0x80092002).");
    }
    if (result == 0) {
      EXPECT_EQ(certificate.HasPrivateKey(), c.privateKey);
      EXPECT_NE(std::string(certificate.GetSubject()).find("CN=leaf-"), std::string::npos);
    }
  }
}

TEST_F(CertificateObject, PFXWithAWrongPasswordAndUnreadableInput) {
  Certificate certificate;
  EXPECT_EQ(Load(certificate, 2, File("rsa.pfx"), "wrong"), 271);
  EXPECT_STREQ(certificate.LastErrorText.CStr(),
               "The certificate store could not be opened (Wrong password).");
  EXPECT_EQ(Load(certificate, 99, std::string("\x30\x03\x02\x01\x05", 5)), 271);
  EXPECT_STREQ(certificate.LastErrorText.CStr(),
               "The certificate store could not be opened (0x2).");
}

TEST_F(CertificateObject, SelectionBySubjectInsideAPFXAndAmongItems) {
  Certificate certificate;
  ASSERT_EQ(Load(certificate, 2, File("rsa.pfx"), "secret", "CN=Test Mid"), 0);
  EXPECT_STREQ(certificate.GetSubject(), "CN=Test Mid, O=Tavrel Tests");
  EXPECT_FALSE(certificate.HasPrivateKey());  // the key in the PFX is the leaf's
  ASSERT_EQ(Load(certificate, 2, File("rsa.pfx"), "secret", "o=tavrel tests,cn=leaf-rsa.example"),
            0);
  EXPECT_TRUE(certificate.HasPrivateKey());
  EXPECT_EQ(Load(certificate, 2, File("rsa.pfx"), "secret", "CN=Nobody"), 272);
  EXPECT_STREQ(certificate.LastErrorText.CStr(), "Cannot find specified certificate.");
  EXPECT_STREQ(certificate.GetSubject(), "");

  // Certificate, certificate and the second one's key: the pair leads, "*" selects it.
  ASSERT_EQ(Load(certificate, 99, Bytes("three.pem")), 0);
  ASSERT_EQ(certificate.keyStore.items.Count(), 3);
  EXPECT_EQ(certificate.keyStore.items[0]->Kind(), kItemPair);
  EXPECT_EQ(certificate.keyStore.items[1]->Kind(), kItemCertificate);
  EXPECT_EQ(certificate.keyStore.items[2]->Kind(), kItemKey);
  EXPECT_TRUE(certificate.HasPrivateKey());
  EXPECT_STREQ(certificate.GetSubject(), "CN=leaf-rsa.example, O=Tavrel Tests");
  ASSERT_EQ(certificate.LoadCertificate("Test Mid"), 0);  // one whole value of the subject
  EXPECT_FALSE(certificate.HasPrivateKey());
}

// A subject selects by whole values: a wanted text that is only a part of a value, or a pair
// whose value is a prefix of the certificate's, selects nothing.
TEST_F(CertificateObject, SubjectSelectionTakesWholeValues) {
  const struct {
    const char* wanted;
    int result;
    const char* subject;  // selected
  } cases[] = {
      {"CN=Test Mid", 0, "CN=Test Mid, O=Tavrel Tests"},
      {"cn=test mid", 0, "CN=Test Mid, O=Tavrel Tests"},
      {"Test Mid", 0, "CN=Test Mid, O=Tavrel Tests"},
      {"O=Tavrel Tests", 0, "CN=leaf-rsa.example, O=Tavrel Tests"},
      {"O=Tavrel Tests, CN=Test Mid", 0, "CN=Test Mid, O=Tavrel Tests"},
      {"CN=Test", 272, ""},
      {"Test", 272, ""},
      {"Mid", 272, ""},
      {"CN=leaf-rsa", 272, ""},
      {"O=Tavrel", 272, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    Certificate certificate;
    ASSERT_EQ(Load(certificate, 99, Bytes("three.pem")), 0);
    EXPECT_EQ(certificate.LoadCertificate(c.wanted), c.result);
    if (c.result == 0) {
      EXPECT_STREQ(certificate.GetSubject(), c.subject);
    }
  }
}

// Two certificates followed by their keys in the other order: each key pairs with its own
// certificate, the pairs lead (the first formed in front), and the keys stay behind them.
TEST_F(CertificateObject, KeysInAnotherOrderThanTheirCertificatesPairWithThem) {
  const std::string crossed = Bytes("crossed.pem");
  Certificate certificate;
  ASSERT_EQ(certificate.SetEncoded(crossed.data(), static_cast<int32_t>(crossed.size())), 0);
  ASSERT_EQ(certificate.keyStore.items.Count(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(certificate.keyStore.items[i]->Kind(), i < 2 ? kItemPair : kItemKey);
  }
  const char* const subjects[] = {"CN=leaf-p256.example, O=Tavrel Tests",
                                  "CN=leaf-rsa.example, O=Tavrel Tests"};
  for (int32_t i = 0; i < 2; ++i) {
    X509Certificate* paired = certificate.keyStore.items[i]->GetCertificate();
    ASSERT_NE(paired, nullptr);
    EXPECT_STREQ(paired->tbs.subjectText.CStr(), subjects[i]);
    EXPECT_TRUE(HasPublicKeyOf(*certificate.keyStore.items[i]->GetKey(), *paired));
  }
  EXPECT_STREQ(certificate.GetSubject(), subjects[0]);
  EXPECT_TRUE(certificate.HasPrivateKey());
  ASSERT_EQ(certificate.LoadCertificate("CN=leaf-rsa.example"), 0);
  EXPECT_STREQ(certificate.GetSubject(), subjects[1]);
  EXPECT_TRUE(certificate.HasPrivateKey());
}

TEST_F(CertificateObject, SelectionByThumbprintInsideAPFX) {
  Certificate certificate;
  std::vector<std::string> lines = test::PeerLines(
      *dir_, "openssl x509 -in " + dir_->Unix("mid.pem") + " -noout -fingerprint -sha256");
  ASSERT_EQ(lines.size(), 1u);
  std::string digits;
  for (char c : lines[0].substr(lines[0].find('=') + 1)) {
    if (c != ':') digits += c;
  }
  const std::string subject = "Thumbprint = " + digits;
  ASSERT_EQ(Load(certificate, 2, File("rsa.pfx"), "secret", subject.c_str()), 0);
  EXPECT_STREQ(certificate.GetSubject(), "CN=Test Mid, O=Tavrel Tests");
}

TEST_F(CertificateObject, SetEncodedFindsTheCertificateInTheLoadedPFX) {
  Certificate certificate;
  certificate.StoreType = 2;
  const std::string pfx = File("rsa.pfx");
  certificate.Store.Assign(pfx.data(), static_cast<int32_t>(pfx.size()));
  certificate.StorePassword.AssignCStr("secret");
  const std::string leaf = Bytes("rsa.der");
  ASSERT_EQ(certificate.SetEncoded(leaf.data(), static_cast<int32_t>(leaf.size())), 0);
  EXPECT_EQ(certificate.GetStoreType(), 2);
  EXPECT_TRUE(certificate.HasPrivateKey());
  EXPECT_STREQ(certificate.GetSubject(), "CN=leaf-rsa.example, O=Tavrel Tests");

  // Not in the PFX: the bytes replace the store.
  const std::string other = Bytes("p256.der");
  ASSERT_EQ(certificate.SetEncoded(other.data(), static_cast<int32_t>(other.size())), 0);
  EXPECT_EQ(certificate.GetStoreType(), 7);
  EXPECT_FALSE(certificate.HasPrivateKey());
  EXPECT_STREQ(certificate.GetSubject(), "CN=leaf-p256.example, O=Tavrel Tests");

  // "MY" is a system store name, never a file to read.
  Certificate named;
  named.StoreType = 2;
  named.Store.AssignCStr("MY");
  ASSERT_EQ(named.SetEncoded(leaf.data(), static_cast<int32_t>(leaf.size())), 0);
  EXPECT_EQ(named.GetStoreType(), 7);
  EXPECT_EQ(named.SetEncoded(leaf.data(), 0), 0);
}

TEST_F(CertificateObject, SystemStoresWithoutAPlatformStore) {
  Certificate certificate;
  EXPECT_EQ(Load(certificate, 0, "MY", "", ""), 0);
  EXPECT_EQ(certificate.keyStore.GetCurrentKey(), nullptr);
#if defined(_WIN32)
  // Wine's machine MY store exists and does not hold it.
  EXPECT_EQ(Load(certificate, 1, "MY", "", "CN=leaf"), 272);
#else
  EXPECT_EQ(Load(certificate, 1, "MY", "", "CN=leaf"), 271);
#endif
  // Bytes not found in a system store replace it.
  const std::string der = Bytes("rsa.der");
  ASSERT_EQ(certificate.SetEncoded(der.data(), static_cast<int32_t>(der.size())), 0);
  EXPECT_EQ(certificate.GetStoreType(), 7);
  EXPECT_STREQ(certificate.LastErrorText.CStr(), "");
  EXPECT_STREQ(certificate.GetSubject(), "CN=leaf-rsa.example, O=Tavrel Tests");
}

// SignHash, and SignWithOwnCertificate as a TLS connection signs (RSA-PSS among them).
TEST_F(CertificateObject, SignaturesThatOpenSSLVerifies) {
  const std::string data = "the data to be signed, twice over: the data to be signed";
  WriteAll(File("data.bin"), data.data(), data.size());
  struct Way {
    bool own;
    const char* hash;
    bool pss;
  };
  const Way ways[] = {{false, "SHA256", false}, {true, "SHA384", false}, {true, "SHA256", true}};
  for (const char* kind : kKinds) {
    for (const Way& way : ways) {
      const bool rsa = std::string(kind) == "rsa", ed = std::string(kind) == "ed25519";
      if (way.pss && !rsa) continue;
      SCOPED_TRACE(testing::Message() << kind << " " << way.hash << (way.own ? " own" : "")
                                      << (way.pss ? " pss" : ""));
      Certificate certificate;
      ASSERT_EQ(Load(certificate, 99, Bytes(std::string(kind) + "-both.pem")), 0)
          << certificate.LastErrorText.CStr();
      ASSERT_TRUE(certificate.HasPrivateKey());
      ByteString signature;
      if (way.own) {
        ASSERT_EQ(SignWithOwnCertificate(certificate,
                                         ByteString(data.data(), static_cast<int32_t>(data.size())),
                                         way.hash, way.pss, signature),
                  0);
      } else {
        ASSERT_EQ(certificate.SignHash(reinterpret_cast<const uint8_t*>(data.data()),
                                       static_cast<int32_t>(data.size()), way.hash, false, true,
                                       true, signature),
                  0);
      }
      const std::string sig = File(std::string(kind) + ".sig");
      WriteAll(sig, signature.CStr(), static_cast<size_t>(signature.Length()));
      const std::string pub = dir_->Unix(std::string(kind) + ".pub");
      std::string digest = way.hash;
      for (char& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string verify =
          ed ? "openssl pkeyutl -verify -pubin -inkey " + pub + " -rawin -in " +
                   dir_->Unix("data.bin") + " -sigfile " + test::PeerPath(sig)
             : "openssl dgst -" + digest + " -verify " + pub +
                   (way.pss ? " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:-1" : "") +
                   " -signature " + test::PeerPath(sig) + " " + dir_->Unix("data.bin");
      EXPECT_EQ(RunPeerCommand(verify + " >/dev/null"), 0);
    }
  }
}

TEST_F(CertificateObject, SigningAndDecryptionNeedTheirKey) {
  const uint8_t digest[32] = {1, 2, 3};
  ByteString out;
  Certificate empty;
  EXPECT_EQ(empty.SignDigest(digest, 32, "SHA256", false, true, out), 144);
  EXPECT_EQ(empty.DecryptWithPrivateKey(digest, 32, out), 144);
  Certificate rsa, ec;
  ASSERT_EQ(Load(rsa, 99, Bytes("rsa.pem")), 0);
  ASSERT_EQ(Load(ec, 99, Bytes("p256.pem")), 0);
  EXPECT_EQ(rsa.SignDigest(digest, 32, "SHA256", false, true, out), 1111);
  EXPECT_EQ(ec.SignDigest(digest, 32, "SHA256", false, true, out), 1404);
  EXPECT_EQ(rsa.DecryptWithPrivateKey(digest, 32, out), 1111);
  EXPECT_EQ(ec.DecryptWithPrivateKey(digest, 32, out), 9998);
}

TEST_F(CertificateObject, DecryptsWhatOpenSSLEncryptedToTheCertificate) {
  const std::string secret = "forty-eight bytes of pre-master secret material!";
  WriteAll(File("secret.bin"), secret.data(), secret.size());
  ASSERT_EQ(
      RunPeerCommand("openssl pkeyutl -encrypt -certin -inkey " + dir_->Unix("rsa.pem") + " -in " +
                     dir_->Unix("secret.bin") + " -out " + dir_->Unix("secret.enc")),
      0);
  Certificate certificate;
  ASSERT_EQ(Load(certificate, 2, File("rsa.pfx"), "secret"), 0);
  const std::string block = Bytes("secret.enc");
  ByteString plain;
  ASSERT_EQ(certificate.DecryptWithPrivateKey(reinterpret_cast<const uint8_t*>(block.data()),
                                              static_cast<int32_t>(block.size()), plain),
            0);
  EXPECT_EQ(std::string(plain.CStr(), static_cast<size_t>(plain.Length())), secret);
}

TEST_F(CertificateObject, CopiesAndIssuers) {
  Certificate leaf, mid, root;
  ASSERT_EQ(Load(leaf, 2, File("p521.pfx"), "secret"), 0);
  ASSERT_EQ(Load(mid, 99, Bytes("mid.pem")), 0);
  ASSERT_EQ(Load(root, 99, File("root.pem")), 0);
  EXPECT_TRUE(leaf.IsIssuedBy(mid));
  EXPECT_TRUE(mid.IsIssuedBy(root));
  EXPECT_TRUE(root.IsIssuedBy(root));
  EXPECT_FALSE(leaf.IsIssuedBy(root));
  EXPECT_FALSE(mid.IsIssuedBy(leaf));
  Certificate* clone = leaf.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->GetSubject(), leaf.GetSubject());
  EXPECT_EQ(clone->GetStoreType(), 2);
  EXPECT_TRUE(clone->HasPrivateKey());
  EXPECT_STREQ(clone->GetStorePassword(), "secret");
  EXPECT_TRUE(clone->IsIssuedBy(mid));
  delete clone;

  std::string pem = Bytes("mid.pem"), crlf;
  for (char c : pem) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(std::string(mid.GetEncodedPEM()), crlf);
  ByteString der;
  ASSERT_EQ(mid.GetEncodedDER(der), 0);
  EXPECT_EQ(std::string(der.CStr(), static_cast<size_t>(der.Length())), Bytes("mid.der"));
  Certificate empty;
  EXPECT_STREQ(empty.GetEncodedPEM(), "");
  EXPECT_EQ(empty.GetEncodedDER(der), 0);
}

TEST_F(CertificateObject, TheClientCertificateNeedsItsPrivateKey) {
  struct Case {
    int32_t storeType;
    std::string store;
    const char* password;
    const char* subject;
    int expected;
  };
  const Case cases[] = {
      {2, File("rsa.pfx"), "secret", "*", 0},
      {99, Bytes("p256-both.pem"), "", "", 0},
      {6, File("rsa.der"), "", "*", 290},    // a certificate without its key
      {99, Bytes("rsa.pub"), "", "*", 290},  // a public key alone
      {2, File("rsa.pfx"), "secret", "CN=Test Mid", 290},
      {0, "MY", "", "", 0},  // an empty selection loads nothing
      {2, File("rsa.pfx"), "wrong", "*", 271},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storeType << " " << c.subject);
    Certificate certificate, owner;
    certificate.StoreType = c.storeType;
    certificate.Store.Assign(c.store.data(), static_cast<int32_t>(c.store.size()));
    certificate.StorePassword.AssignCStr(c.password);
    EXPECT_EQ(LoadClientCertificate(certificate, c.subject, owner), c.expected);
    if (c.expected == 290) {
      EXPECT_STREQ(owner.LastErrorText.CStr(), "SSLCert must have a private key.");
    }
    if (c.expected == 271) {
      EXPECT_STREQ(owner.LastErrorText.CStr(),
                   "The certificate store could not be opened (Wrong password).");
    }
  }
  Certificate accepted, owner;
  accepted.StoreType = 6;
  const std::string file = File("mid.der");
  accepted.Store.Assign(file.data(), static_cast<int32_t>(file.size()));
  ByteString encoded;
  ASSERT_EQ(LoadAcceptedServerCertificate(accepted, "*", owner, encoded), 0);
  EXPECT_EQ(std::string(encoded.CStr(), static_cast<size_t>(encoded.Length())), Bytes("mid.der"));
}

std::string Subjects(const CertificateList& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (i) out += " | ";
    out += list[i]->GetSubject();
  }
  return out;
}

TEST_F(CertificateObject, ChainsFromPeerCertificatesAndTrustedSources) {
  Certificate leaf;
  ASSERT_EQ(Load(leaf, 99, Bytes("dsa.pem")), 0);
  const std::string extra = Bytes("mid.pem") + Bytes("root.pem");
  const std::string root = File("root.pem");
  struct Case {
    const char* name;
    std::string extra;
    std::string required;
    uint32_t flags;
    std::string excluded;
    int32_t length;
    uint32_t status;
  };
  std::vector<std::string> lines = test::PeerLines(
      *dir_, "openssl x509 -in " + dir_->Unix("mid.pem") + " -noout -fingerprint -sha256");
  ASSERT_EQ(lines.size(), 1u);
  std::string midThumbprint;
  for (char c : lines[0].substr(lines[0].find('=') + 1)) {
    if (c != ':') midThumbprint += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const Case cases[] = {
      {"trusted root", Bytes("mid.pem"), root, 0, "", 3, 0},
      {"no trusted source", extra, "", 0, "", 3, 32},
      {"self-signed end accepted", extra, "", 16, "", 3, 0},
      {"missing intermediate", Bytes("root.pem"), root, 0, "", 1, 32},
      {"excluded intermediate", extra, root, 0, midThumbprint, 1, 32},
      {"trusted intermediate", extra, File("mid.pem"), 0, "", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertificateList chain;
    uint32_t status = 99;
    ASSERT_EQ(leaf.GetChain(chain, status, c.flags, c.extra.c_str(), c.required.c_str(), "",
                            c.excluded.c_str()),
              0)
        << leaf.LastErrorText.CStr();
    EXPECT_EQ(chain.Count(), c.length) << Subjects(chain);
    EXPECT_EQ(status, c.status);
  }
  CertificateList chain;
  uint32_t status = 0;
  EXPECT_NE(leaf.GetChain(chain, status, 0, extra.c_str(), File("absent.pem").c_str(), "", ""), 0);
  // Without extra certificates or required sources the platform answers: natively the
  // certificate alone, not trusted.
  ASSERT_EQ(leaf.GetChain(chain, status, 0, "", "", "", ""), 0);
  EXPECT_EQ(chain.Count(), 1);
  EXPECT_EQ(status, 32u);
}

TEST_F(CertificateObject, MoreStoreTypeAndSelectionEdges) {
  // An empty subject on a file StoreType selects like "*": the first item, here the pair.
  Certificate certificate;
  certificate.StoreType = 6;
  const std::string three = File("three.pem");
  certificate.Store.Assign(three.data(), static_cast<int32_t>(three.size()));
  ASSERT_EQ(certificate.LoadCertificate(""), 0) << certificate.LastErrorText.CStr();
  EXPECT_STREQ(certificate.GetSubject(), "CN=leaf-rsa.example, O=Tavrel Tests");
  EXPECT_TRUE(certificate.HasPrivateKey());

  // A JSON Web Key file is not a certificate file.
  const std::string jwk = File("key.jwk");
  std::ofstream(jwk, std::ios::binary)
      << R"({"kty":"EC","crv":"P-256","x":"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU",)"
      << R"("y":"x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0"})";
  Certificate json;
  EXPECT_EQ(Load(json, 6, jwk), 271);
  EXPECT_EQ(json.keyStore.GetCurrentCertificate(), nullptr);

  // A copy never takes the system's key handle: it has a key only when its store holds one.
  Certificate windows, bare;
  ASSERT_EQ(Load(windows, 99, Bytes("rsa.pem")), 0);
  int handle = 0;
  windows.KeyStoreHandle = &handle;
  windows.StoreType = 1;
  EXPECT_TRUE(windows.HasPrivateKey());
  ASSERT_EQ(bare.Copy(windows), 0);
  EXPECT_EQ(bare.KeyStoreHandle, nullptr);
  EXPECT_FALSE(bare.HasPrivateKey());
  windows.KeyStoreHandle = nullptr;
}

struct ReleasedSecret {
  const char* secret;
  size_t length;
  int found;
};

void LookForSecret(const void* block, std::size_t size, void* context) {
  ReleasedSecret* check = static_cast<ReleasedSecret*>(context);
  const char* bytes = static_cast<const char*>(block);
  for (std::size_t i = 0; i + check->length <= size; ++i) {
    if (std::memcmp(bytes + i, check->secret, check->length) == 0) {
      ++check->found;
      return;
    }
  }
}

// The store password, on the object and in its key store, is wiped before its memory goes back
// to the heap: through a load, a copy, a clone and a reset.
TEST_F(CertificateObject, TheStorePasswordIsWipedBeforeItsMemoryIsReleased) {
  const std::string password(150, 'q');
  ReleasedSecret check{password.c_str(), password.size(), 0};
  plat::SetHeapReleaseObserver(LookForSecret, &check);
  {
    Certificate certificate, copy;
    const std::string pem = Bytes("p256-both.pem");
    ASSERT_EQ(certificate.SetFromStore(pem.data(), static_cast<int32_t>(pem.size()),
                                       password.c_str(), "*", 99),
              0);
    ASSERT_EQ(copy.Copy(certificate), 0);
    Certificate* clone = copy.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(std::string(clone->GetStorePassword()), password);
    delete clone;
    ASSERT_EQ(copy.SetStorePassword("short", -1), 0);
    certificate.Reset();
  }
  plat::SetHeapReleaseObserver(nullptr, nullptr);
  EXPECT_EQ(check.found, 0);
}

// The validity dates read in local time (in UTC where the zone has no offset).
TEST_F(CertificateObject, ValidityDatesReadInLocalTime) {
  Certificate certificate;
  ASSERT_EQ(Load(certificate, 99, Bytes("rsa.pem")), 0);
  X509Certificate* current = certificate.keyStore.GetCurrentCertificate();
  ASSERT_NE(current, nullptr);
  const std::string notBefore = current->tbs.notBefore.CStr();
  ASSERT_GE(notBefore.size(), 14u);
  auto field = [&](size_t at, size_t n) { return std::stoi(notBefore.substr(at, n)); };
  int64_t utc = 0;
  ASSERT_EQ(ComposeUnixMs(static_cast<uint16_t>(field(0, 4)), static_cast<uint16_t>(field(4, 2)),
                          static_cast<uint16_t>(field(6, 2)), static_cast<uint16_t>(field(8, 2)),
                          static_cast<uint16_t>(field(10, 2)), static_cast<uint16_t>(field(12, 2)),
                          0, &utc),
            0);
  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  ASSERT_EQ(SplitUnixMs(UtcMsToLocalMs(utc), &y, &mo, &d, &h, &mi, &se, nullptr, nullptr), 0);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
  EXPECT_STREQ(current->GetEffectiveDate("yyyy-MM-dd HH:mm:ss"), expected);
  EXPECT_EQ(std::strlen(current->GetExpirationDate("yyyy-MM-dd HH:mm:ss")), 19u);
}

}  // namespace
}  // namespace tavrel
