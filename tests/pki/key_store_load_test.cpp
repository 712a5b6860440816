// The key store's automatic loader over inputs made at test time by openssl, ssh-keygen,
// puttygen and python3-cryptography: the detected kinds for blob and file, the items, the log
// lines, DEK-Info on every label, P7B lists in issuer order, JWKs and the first-error texts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pki/certificate/certificate.h"
#include "pki/certificate/key_store.h"
#include "pki/formats/pkcs12.h"
#include "pki/formats/ssh_keys.h"
#include "pki/pkcs11/pkcs11_session.h"
#include "platform/heap.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

// The ca section is applied only where the script names it with "-extensions ca", so the leaf and
// the two cross-signed certificates are issued without it. The dn section can stay empty because
// each request gives its name with -subj.
const char kConfig[] = R"([req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
)";

// A chain stored root first, a pair of certificates that issue each other, and the key files of
// the other tools. "pw" is the password of every encrypted input.
const char kScript[] = R"(set -e
q() { "$@" 2>/dev/null; }
q openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Store Root" -days 30 -config x.cnf -extensions ca
q openssl req -new -newkey rsa:2048 -nodes -keyout mid.key -out mid.csr -subj "/CN=Store Mid" -config x.cnf
q openssl x509 -req -in mid.csr -CA root.pem -CAkey root.key -set_serial 2 -out mid.pem -days 30 -extfile x.cnf -extensions ca
q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=Store Leaf" -config x.cnf
q openssl x509 -req -in leaf.csr -CA mid.pem -CAkey mid.key -set_serial 3 -out leaf.pem -days 30
cat root.pem mid.pem leaf.pem > rootfirst.pem
openssl crl2pkcs7 -nocrl -certfile rootfirst.pem -outform DER -out chain.p7b
openssl crl2pkcs7 -nocrl -certfile rootfirst.pem -out chain-pkcs7.pem
sed 's/PKCS7/PKCS #7 SIGNED DATA/' chain-pkcs7.pem > chain-signed.pem
base64 -w 64 chain.p7b > chain.p7b.b64
q openssl req -x509 -newkey rsa:2048 -nodes -keyout a.key -out a0.pem -subj "/CN=Loop A" -days 30 -config x.cnf -extensions ca
q openssl req -x509 -newkey rsa:2048 -nodes -keyout b.key -out b0.pem -subj "/CN=Loop B" -days 30 -config x.cnf -extensions ca
q openssl req -new -key a.key -subj "/CN=Loop A" -out a.csr -config x.cnf
q openssl x509 -req -in a.csr -CA b0.pem -CAkey b.key -set_serial 5 -out a.pem -days 30
q openssl req -new -key b.key -subj "/CN=Loop B" -out b.csr -config x.cnf
q openssl x509 -req -in b.csr -CA a0.pem -CAkey a.key -set_serial 6 -out b.pem -days 30
cat a.pem b.pem > loop.pem
openssl crl2pkcs7 -nocrl -certfile loop.pem -outform DER -out loop.p7b
q openssl rsa -in mid.key -RSAPublicKey_out -out mid-rsapub.pem
q openssl rsa -in mid.key -RSAPublicKey_out -outform DER -out mid-rsapub.der
q openssl rsa -in mid.key -traditional -aes128 -passout pass:pw -out mid-enc.pem
q openssl ec -in leaf.key -aes256 -passout pass:pw -out leaf-enc.pem
q openssl dsaparam -out dsap.pem 1024
q openssl gendsa -out dsa.key dsap.pem
q openssl dsa -in dsa.key -des3 -passout pass:pw -out dsa-enc.pem
cat mid.pem mid.key > pair.pem
printf pw > pw.txt
q openssl rsa -in mid.key -traditional -out mid-traditional.key
puttygen mid-traditional.key -O private -o mid.ppk --new-passphrase pw.txt
puttygen mid-traditional.key -O private-sshcom -o mid-sshcom.pem --new-passphrase pw.txt
ssh-keygen -q -t rsa -b 2048 -N '' -C one -f id_rsa
ssh-keygen -q -t ed25519 -N pw -C two -f id_ed
cat id_rsa.pub id_ed.pub > two.pub
ssh-keygen -e -f id_rsa.pub > id_rsa.ssh2
python3 "$1"
)";

// The inputs are made once for the whole suite, because generating keys is slow, and the tests
// share one directory. They treat the generated files as read-only; the PFX test adds a file under
// a name of its own.
class KeyStoreLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new PeerDir("key-store-load");
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the shell reads them.
    std::ofstream(dir_->Host("x.cnf"), std::ios::binary) << kConfig;
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    const std::string helper =
        test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pki/key_store_inputs.py");
    // The helper's path becomes $1 in the script, which runs it last, once the keys it may need
    // exist. The script starts with "set -e", so the first failing tool gives a nonzero result
    // here instead of leaving a partial set of inputs.
    ASSERT_EQ(RunPeerCommand("cd " + dir_->unix + " && sh make.sh " + helper), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->Host(name); }
  static std::string Bytes(const std::string& name) { return test::ReadWholeFile(File(name)); }

  // Loads a file's bytes (asFile false) or the file by its name.
  static int Load(KeyStore& store, const std::string& name, bool asFile, const char* password,
                  ByteString& errorText, ByteString& log) {
    // With asFile the input is the path itself, and otherwise the content, so the length passed on
    // is that of the path or of the content. The string lives until the call returns.
    const std::string input = asFile ? File(name) : Bytes(name);
    return store.Load(input.data(), static_cast<int32_t>(input.size()), asFile, password,
                      &errorText, &log);
  }

  // Joins the kind numbers of the items without a separator, in store order. This is readable only
  // while the kinds have one digit: "13" for keys.xml means an item of kind 1 followed by one of
  // kind 3.
  static std::string Kinds(const KeyStore& store) {
    std::string kinds;
    for (int32_t i = 0; i < store.items.Count(); ++i) {
      kinds += std::to_string(store.items[i]->Kind());
    }
    return kinds;
  }

  // Lists the subjects in the order in which the store hands out its certificates. A failed
  // collection gives an empty list, the same as a store without certificates, so a test expecting
  // names catches both.
  static std::vector<std::string> Subjects(const KeyStore& store) {
    CertificatePool pool;
    std::vector<std::string> subjects;
    if (store.CollectCertificates(pool) != 0) return subjects;
    for (int32_t i = 0; i < pool.Count(); ++i) subjects.push_back(pool[i]->tbs.subjectText.CStr());
    return subjects;
  }

  // Owned by the suite: created before its first test and deleted after its last one. The static
  // helpers depend on it, so they must not be called outside that span.
  static PeerDir* dir_;
};

PeerDir* KeyStoreLoad::dir_ = nullptr;

TEST_F(KeyStoreLoad, EveryKindWithItsDetectedKindAndLogLines) {
  struct Case {
    const char* file;
    const char* password;
    // The same content is reported under a different number depending on how it came in. A P7B is
    // 12 as a blob and 11 as a file, and OpenSSH public key lines are 10 and 13.
    int32_t blobKind, fileKind;
    const char* kinds;
    std::vector<const char*> lines;  // in this order in the log
  };
  // The failure lines make the order of the readers visible: PFX, X509, P7B, XML, PPK, JWK and
  // then OpenSSH lines. Most cases below that are not PEM name the line of the reader just before
  // the one that succeeds, so moving a reader breaks them.
  const char* pfxFailed = "Failed to parse binary ASN.1 input data as PFX certificate.\r\n";
  const char* x509Failed = "Failed to parse binary ASN.1 input data as X509 certificate.\r\n";
  const char* p7bFailed = "Failed to parse binary ASN.1 input data as P7B certificate.\r\n";
  const char* xmlFailed = "Failed to parse ASCII input data as XML.\r\n";
  const char* ppkFailed = "Failed to parse ASCII input data as PPK.\r\n";
  const char* jwkFailed = "Failed to parse ASCII input data as JWK.\r\n";
  // An empty kinds string is a valid result: nokeys.xml is accepted as a document, the load
  // returns 0, and the store stays without items.
  const Case cases[] = {
      {"chain.p7b",
       "",
       12,
       11,
       "4",
       {pfxFailed, x509Failed,
        "Successfully parsed binary ASN.1 input data as P7B certificate.\r\n"}},
      {"chain.p7b.b64",
       "",
       12,
       11,
       "4",
       {"Successfully parsed binary ASN.1 input data as P7B certificate.\r\n"}},
      {"chain-pkcs7.pem",
       "",
       12,
       11,
       "4",
       {"Parsed PEM input data successfully.\r\n", "PEM tag: PKCS7\r\n",
        "Successfully parsed PEM(PKCS7) as P7B certificate.\r\n"}},
      {"chain-signed.pem",
       "",
       12,
       11,
       "4",
       {"PEM tag: PKCS #7 SIGNED DATA\r\n",
        "Successfully parsed PEM(PKCS7) as P7B certificate.\r\n"}},
      {"keys.xml",
       "",
       17,
       16,
       "13",
       {p7bFailed, "Successfully parsed ASCII input data as XML.\r\n"}},
      {"nokeys.xml", "", 17, 16, "", {"Successfully parsed ASCII input data as XML.\r\n"}},
      {"mid.ppk",
       "pw",
       15,
       14,
       "3",
       {xmlFailed, "Successfully parsed ASCII input data as PPK.\r\n"}},
      {"mid.jwk", "", 19, 18, "6", {ppkFailed, "Successfully parsed ASCII input data as JWK.\r\n"}},
      {"two.pub",
       "",
       10,
       13,
       "33",
       {jwkFailed, "Successfully parsed ASCII input data as Openssh public key.\r\n",
        "Successfully parsed ASCII input data as Openssh public key.\r\n"}},
      {"id_rsa.pub",
       "",
       10,
       13,
       "3",
       {"Successfully parsed ASCII input data as Openssh public key.\r\n"}},
      {"mid-sshcom.pem",
       "pw",
       7,
       6,
       "3",
       {"PEM tag: SSH2 ENCRYPTED PRIVATE KEY\r\n",
        "Successfully parsed PEM(SSH2 ENCRYPTED PRIVATE KEY) as KeyStore.\r\n"}},
      {"id_rsa.ssh2",
       "",
       7,
       6,
       "3",
       {"PEM tag: SSH2 PUBLIC KEY\r\n",
        "Successfully parsed PEM(SSH2 PUBLIC KEY) as KeyStore.\r\n"}},
      {"id_ed",
       "pw",
       7,
       6,
       "3",
       {"PEM tag: OPENSSH PRIVATE KEY\r\n",
        "Successfully parsed PEM(OPENSSH PRIVATE KEY) as KeyStore.\r\n"}},
      {"id_rsa", "", 7, 6, "3", {"Successfully parsed PEM(OPENSSH PRIVATE KEY) as KeyStore.\r\n"}},
      {"mid-rsapub.pem",
       "",
       7,
       6,
       "3",
       {"PEM tag: RSA PUBLIC KEY\r\n", "Successfully parsed PEM(RSA PUBLIC KEY) as KeyStore.\r\n"}},
      {"dsa-public.pem",
       "",
       7,
       6,
       "3",
       {"PEM tag: DSA PUBLIC KEY\r\n", "Successfully parsed PEM(DSA PUBLIC KEY) as KeyStore.\r\n"}},
  };
  for (const Case& c : cases) {
    for (bool asFile : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.file << (asFile ? " as file" : " as blob"));
      // A new store and log for each run, so that no items or lines from the previous input can
      // satisfy the checks.
      KeyStore store;
      ByteString errorText, log;
      ASSERT_EQ(Load(store, c.file, asFile, c.password, errorText, log), 0)
          << errorText.CStr() << "\n"
          << log.CStr();
      EXPECT_EQ(store.DetectedStoreType, asFile ? c.fileKind : c.blobKind);
      EXPECT_EQ(Kinds(store), c.kinds);
      const std::string text = log.CStr();
      size_t at = 0;
      if (asFile) {
        // The file line has to be the very first thing in the log, which is why the position is
        // compared with 0 and not merely found.
        EXPECT_EQ(text.find("Input data is a file: " + File(c.file) + "\r\n"), 0u) << text;
      }
      // Each search starts one character after the previous match, which enforces the order and
      // makes a repeated line count twice: two.pub lists the same success line two times and needs
      // two occurrences. A missing line leaves the position alone, so the remaining lines are
      // still checked.
      for (const char* line : c.lines) {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in\n" << text;
        if (found != std::string::npos) at = found + 1;
      }
    }
  }
}

TEST_F(KeyStoreLoad, KeysOfTheOtherToolsAreTheKeysTheyWrote) {
  // The PPK, SSH2 and OpenSSH forms and the RSA PUBLIC KEY of one key all give its public key.
  KeyStore reference;
  // The certificate in mid.pem serves as the reference, since each file in the list below is
  // expected to hold the key it certifies. The password is offered to all of them, encrypted or
  // not.
  ByteString errorText, log;
  ASSERT_EQ(Load(reference, "mid.pem", false, "", errorText, log), 0);
  for (const char* name : {"mid.ppk", "mid-sshcom.pem", "mid-rsapub.pem", "mid-enc.pem",
                           "rsa-public-enc.pem", "mid.jwk", "keys.xml"}) {
    SCOPED_TRACE(name);
    KeyStore store;
    ASSERT_EQ(Load(store, name, false, "pw", errorText, log), 0) << errorText.CStr();
    // The last item is taken because keys.xml gives two items and its key is the second. The other
    // files give a single item, for which last and first are the same.
    KeyHolder* key = store.items[store.items.Count() - 1]->GetKey();
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(HasPublicKeyOf(*key, *reference.GetCurrentCertificate()));
  }
  KeyStore twoKeys;
  ASSERT_EQ(Load(twoKeys, "two.pub", false, "", errorText, log), 0);
  KeyStore ed;
  ASSERT_EQ(Load(ed, "id_ed", false, "pw", errorText, log), 0);
  // two.pub was joined with the RSA line first, so items[1] is the Ed25519 key. One holder has
  // only the public half and the other was read from a private key file, so both are encoded as
  // SSH public keys and those bytes are compared.
  ByteString first, second;
  ASSERT_EQ(EncodeSSHPublicKey(*twoKeys.items[1]->GetKey(), first), 0);
  ASSERT_EQ(EncodeSSHPublicKey(*ed.GetCurrentKey(), second), 0);
  EXPECT_TRUE(first.Equals(second));
  EXPECT_TRUE(ed.HasPrivateKey());
}

TEST_F(KeyStoreLoad, DEKInfoOnEveryLabelFromRSAPrivateKeyOn) {
  struct Case {
    const char* file;
    const char* password;
    // A negative value means that any failure will do, and the other rows need this exact result.
    // The unknown label returns 0 with no items, because an ignored block is not an error.
    int expected;
    const char* kinds;
    const char* line;
  };
  const Case cases[] = {
      {"mid-enc.pem", "pw", 0, "3", "Successfully parsed PEM(RSA PRIVATE KEY) as KeyStore.\r\n"},
      {"leaf-enc.pem", "pw", 0, "3", "Successfully parsed PEM(EC PRIVATE KEY) as KeyStore.\r\n"},
      {"dsa-enc.pem", "pw", 0, "3", "Successfully parsed PEM(DSA PRIVATE KEY) as KeyStore.\r\n"},
      {"rsa-public-enc.pem", "pw", 0, "3",
       "Successfully parsed PEM(RSA PUBLIC KEY) as KeyStore.\r\n"},
      {"dsa-public-enc.pem", "pw", 0, "3",
       "Successfully parsed PEM(DSA PUBLIC KEY) as KeyStore.\r\n"},
      {"unknown-enc.pem", "pw", 0, "", "Unknown PEM tag (SOMETHING ELSE) was ignored.\r\n"},
      // A wrong password fails the decryption or the reading after it; the block is skipped.
      {"rsa-public-enc.pem", "wrong", -1, "", "PEM tag: RSA PUBLIC KEY\r\n"},
      // Only a header named exactly "DEK-Info" decrypts: the body is read as it is.
      {"rsa-public-xdek.pem", "pw", -1, "", "Failed to parse PEM(RSA PUBLIC KEY) as KeyStore.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    KeyStore store;
    ByteString errorText, log;
    const int result = Load(store, c.file, false, c.password, errorText, log);
    if (c.expected < 0) {
      EXPECT_NE(result, 0);
    } else {
      EXPECT_EQ(result, c.expected) << errorText.CStr();
    }
    EXPECT_EQ(Kinds(store), c.kinds);
    EXPECT_NE(std::string(log.CStr()).find(c.line), std::string::npos) << log.CStr();
  }
  KeyStore store;
  ByteString errorText, log;
  // The encrypted file is made anew in each run with a fresh IV, so the point of failure can vary:
  // usually the padding is wrong, but now and then it fits and the garbage fails later in the key
  // reader. Either a nonzero result or the log line is accepted for that reason.
  EXPECT_EQ(
      Load(store, "mid-enc.pem", false, "wrong", errorText, log) != 0 ||
          std::string(log.CStr()).find("Failed to decrypt PEM data.\r\n") != std::string::npos,
      true);
  // An unknown label's DEK-Info is honoured too, and a cipher nobody knows ends the load.
  EXPECT_EQ(Load(store, "unknown-badcipher.pem", false, "pw", errorText, log), 271);
  EXPECT_STREQ(errorText.CStr(),
               "The certificate store could not be opened (Unsupported Algorithm).");
}

TEST_F(KeyStoreLoad, P7BListsRunFromTheEndEntityUp) {
  for (const char* name : {"chain.p7b", "chain-pkcs7.pem", "chain-signed.pem"}) {
    SCOPED_TRACE(name);
    KeyStore store;
    ByteString errorText, log;
    // The list was built from rootfirst.pem, which runs root, mid, leaf. The expected order is the
    // reverse, so it has to come from following the issuers and not from the order in the file.
    ASSERT_EQ(Load(store, name, false, "", errorText, log), 0);
    EXPECT_EQ(Subjects(store),
              (std::vector<std::string>{"CN=Store Leaf", "CN=Store Mid", "CN=Store Root"}));
    EXPECT_STREQ(store.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Store Leaf");
    // The current certificate's public key, never a private one.
    EXPECT_FALSE(store.HasPrivateKey());
    EXPECT_TRUE(HasPublicKeyOf(*store.GetCurrentKey(), *store.GetCurrentCertificate()));
  }
  // Two certificates that issue each other: each walk stops where it began.
  KeyStore loop;
  ByteString errorText, log;
  // Loop A was signed with the key of Loop B and the other way round, so neither certificate is an
  // end entity or a self-signed root. Following issuers without a stop would never finish. Both
  // certificates must still appear, each exactly once.
  ASSERT_EQ(Load(loop, "loop.p7b", false, "", errorText, log), 0);
  EXPECT_EQ(Subjects(loop), (std::vector<std::string>{"CN=Loop B", "CN=Loop A"}));
  // A list of another tool, stored in its own order.
  const std::string amazon = test::VectorPath("pyca-vectors/pkcs7/amazon-roots.p7b");
  // The path is passed with asFile set, so the detected kind is 11 as for the generated file. Only
  // the number of certificates is checked here, not their order.
  KeyStore roots;
  ASSERT_EQ(
      roots.Load(amazon.data(), static_cast<int32_t>(amazon.size()), true, "", &errorText, &log), 0)
      << errorText.CStr();
  EXPECT_EQ(roots.DetectedStoreType, 11);
  EXPECT_EQ(Subjects(roots).size(), 2u);
}

TEST_F(KeyStoreLoad, SelectionsRunInsideASingleP7B) {
  KeyStore store;
  ByteString errorText, log;
  ASSERT_EQ(Load(store, "chain.p7b", false, "", errorText, log), 0);
  // A selection moves the current certificate and records the subject.
  ASSERT_EQ(store.SelectBySubject("CN=Store Mid"), 0);
  EXPECT_STREQ(store.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Store Mid");
  EXPECT_STREQ(store.selectedSubject.CStr(), "CN=Store Mid");
  // A subject that matches nothing does more than return a code: the current certificate goes from
  // Mid back to the first of the list, the leaf. Callers cannot count on their earlier selection
  // after a failure.
  EXPECT_EQ(store.SelectBySubject("CN=Nobody"), 272);
  EXPECT_STREQ(store.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Store Leaf");
  const std::vector<std::string> fingerprint = test::PeerLines(
      *dir_, "openssl x509 -in " + dir_->Unix("root.pem") + " -noout -fingerprint -sha1");
  ASSERT_EQ(fingerprint.size(), 1u);
  std::string digits;
  // openssl prints the digest after an equals sign as pairs with colons between them. The part
  // after the sign is taken and the colons dropped, so "=AB:CD" becomes "ABCD", the form the
  // Thumbprint query is given in.
  for (char c : fingerprint[0].substr(fingerprint[0].find('=') + 1)) {
    if (c != ':') digits += c;
  }
  ASSERT_EQ(store.SelectBySubject(("Thumbprint = " + digits).c_str()), 0);
  EXPECT_STREQ(store.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Store Root");
  const std::string mid = test::ReadWholeFile(File("mid.pem"));
  KeyStore midStore;
  ASSERT_EQ(
      midStore.Load(mid.data(), static_cast<int32_t>(mid.size()), false, "", &errorText, &log), 0);
  // A reference into midStore, which therefore has to outlive the selection. The PEM file is
  // loaded into a store of its own just to get the DER bytes, and the match is made on those bytes
  // across two stores.
  const ByteString& der = midStore.GetCurrentCertificate()->encoding;
  EXPECT_EQ(store.SelectByEncoding(der.CStr(), der.Length()), 0);
  EXPECT_STREQ(store.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Store Mid");
  // An empty SEQUENCE equals no certificate. Unlike the failed subject search, this leaves the
  // current certificate alone: the copy taken next still shows Mid.
  EXPECT_EQ(store.SelectByEncoding("\x30\x00", 2), -1);

  // A copy keeps the list, its order and its current certificate.
  KeyStore copy;
  ASSERT_EQ(copy.CopyFrom(store), 0);
  EXPECT_EQ(Subjects(copy), Subjects(store));
  EXPECT_STREQ(copy.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Store Mid");
  // Equal subjects at different addresses show that the copy has its own certificate objects and
  // does not depend on the source store.
  EXPECT_NE(copy.GetCurrentCertificate(), store.GetCurrentCertificate());
}

TEST_F(KeyStoreLoad, AJWKWithItsCertificates) {
  KeyStore store;
  ByteString errorText, log;
  ASSERT_EQ(Load(store, "mid.jwk", false, "", errorText, log), 0);
  ASSERT_EQ(store.items[0]->Kind(), kItemJWK);
  EXPECT_STREQ(store.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Store Mid");
  // The addresses are compared, not the contents: the current key is the one inside the JWK item
  // itself. The pointer is therefore good only as long as that item exists.
  EXPECT_EQ(store.GetCurrentKey(), &store.items[0]->GetJWK()->key);
  EXPECT_EQ(Subjects(store), (std::vector<std::string>{"CN=Store Mid"}));
  KeyStore copy;
  ASSERT_EQ(copy.CopyFrom(store), 0);
  EXPECT_EQ(Subjects(copy), (std::vector<std::string>{"CN=Store Mid"}));
  EXPECT_TRUE(copy.GetCurrentKey()->Equals(*store.GetCurrentKey()));
}

TEST_F(KeyStoreLoad, PasswordsAndFirstErrors) {
  KeyStore store;
  ByteString errorText, log;
  // The file is recognised as a PPK, so a wrong password gives that reader's own code and text
  // instead of the general result 271 that unrecognised input gets below.
  EXPECT_EQ(Load(store, "mid.ppk", false, "wrong", errorText, log), kResultSSHKey);
  EXPECT_STREQ(errorText.CStr(), "Error decoding key: The specified password is not correct.");
  // Nothing any reader takes: every failure line, then the "0x2" text.
  const std::string junk = "neither this nor that";
  // The log is compared as a whole below, so the lines of the previous load have to be removed
  // first.
  log.Clear();
  EXPECT_EQ(store.Load(junk.data(), static_cast<int32_t>(junk.size()), false, "", &errorText, &log),
            271);
  EXPECT_STREQ(errorText.CStr(), "The certificate store could not be opened (0x2).");
  EXPECT_STREQ(log.CStr(),
               "Failed to parse binary ASN.1 input data as PFX certificate.\r\n"
               "Failed to parse binary ASN.1 input data as X509 certificate.\r\n"
               "Failed to parse binary ASN.1 input data as P7B certificate.\r\n"
               "Failed to parse ASCII input data as XML.\r\n"
               "Failed to parse ASCII input data as PPK.\r\n"
               "Failed to parse ASCII input data as JWK.\r\n"
               "Failed to parse ASCII input data as Openssh public key.\r\n");
  // Text that looks like XML but is not a document goes on to the other readers.
  const std::string broken = "<a><b></a>";
  // This call also shows that the log is optional: a null pointer is passed for it and the load
  // still returns its code.
  EXPECT_EQ(store.Load(broken.data(), static_cast<int32_t>(broken.size()), false, "", &errorText,
                       nullptr),
            271);
  // OpenSSH lines: a bad line among good ones is logged and passed over.
  const std::string lines = test::ReadWholeFile(File("id_rsa.pub")) + "\r\nssh-rsa AAAA bad\r" +
                            test::ReadWholeFile(File("id_ed.pub"));
  log.Clear();
  ASSERT_EQ(
      store.Load(lines.data(), static_cast<int32_t>(lines.size()), false, "", &errorText, &log), 0);
  // The input mixes line endings: id_rsa.pub brings its own newline, then come CR LF and finally a
  // bare CR before the last key. Two items show that each of them ends a line and that the bad
  // line in the middle adds nothing.
  EXPECT_EQ(Kinds(store), "33");
  EXPECT_NE(std::string(log.CStr()).find("Failed to parse ASCII input data as Openssh public key."),
            std::string::npos);
}

TEST_F(KeyStoreLoad, ACertificateAndItsKeyBecomeAPFXUnderTheStorePassword) {
  for (const char* password : {"", "store secret"}) {
    SCOPED_TRACE(password);
    KeyStore store;
    ByteString errorText, log;
    // pair.pem holds mid.pem and its unencrypted key. The password is not needed to read them, and
    // serves only to protect the PFX built from the two.
    ASSERT_EQ(Load(store, "pair.pem", false, password, errorText, log), 0) << errorText.CStr();
    ASSERT_EQ(Kinds(store), "2");
    // The detected kind describes the input, a PEM blob, and stays 7 even though the item in the
    // store is now a PFX.
    EXPECT_EQ(store.DetectedStoreType, 7);
    EXPECT_TRUE(store.HasPrivateKey());
    const ByteString& der = store.items[0]->GetPFX()->der;
    ASSERT_GT(der.Length(), 0);
    // The temporary stream closes at the end of this statement, so openssl finds the whole file.
    std::ofstream(File("pair-out.pfx"), std::ios::binary)
        .write(der.CStr(), static_cast<std::streamsize>(der.Length()));
    // openssl writes the algorithm details of -info to standard error, hence the redirection. The
    // password stands in single quotes because one of the two contains a space.
    const std::vector<std::string> info =
        test::PeerLines(*dir_, "(openssl pkcs12 -info -nodes -in " + dir_->Unix("pair-out.pfx") +
                                   " -passin 'pass:" + password + "' 2>&1)");
    // One line is expected for the encrypted certificates and one for the key, which makes 2. The
    // text gathered in shown has no part in the check and only explains a failure.
    int aes = 0;
    std::string shown;
    for (const std::string& line : info) {
      if (line.find("AES-256-CBC") != std::string::npos) ++aes;
      if (line.find("PBES2") != std::string::npos || line.find("Error") != std::string::npos)
        shown += line + "\n";
    }
    EXPECT_EQ(aes, 2) << "both bags under aes256-cbc:\n" << shown;
    // The copy keeps the bytes.
    KeyStore copy;
    ASSERT_EQ(copy.CopyFrom(store), 0);
    EXPECT_TRUE(copy.items[0]->GetPFX()->der.Equals(der));
  }
}

// Copies of a store of every kind with each allocation failing in turn: a code, or a whole copy;
// never an empty item, never a block left behind.
TEST_F(KeyStoreLoad, CopiesUnderFailingAllocations) {
  KeyStore store;
  ByteString errorText, log;
  for (const char* name : {"chain.p7b", "mid.jwk", "keys.xml", "two.pub"}) {
    KeyStore one;
    ASSERT_EQ(Load(one, name, false, "", errorText, log), 0) << name;
    for (int32_t i = 0; i < one.items.Count(); ++i) {
      // Each source store is destroyed at the end of its round while the combined store is used to
      // the end of the test, so inserting has to copy the item.
      ASSERT_EQ(store.InsertItem(store.items.Count(), *one.items[i]), 0);
    }
  }
  const std::string token = test::ReadWholeFile(test::TestDataPath("pki/security_key/fifteen.txt"));
  KeyStore tokenStore;
  ASSERT_EQ(tokenStore.Load(token.data(), static_cast<int32_t>(token.size()), false, "", nullptr,
                            nullptr),
            0);
  // Inserting at 0 puts the token in front, so the kinds read 5 for the token, 4 for the P7B, 6
  // for the JWK, 1 and 3 for the XML, and 3 and 3 for the two public key lines.
  ASSERT_EQ(store.InsertItem(0, *tokenStore.items[0]), 0);
  ASSERT_EQ(Kinds(store), "5461333");
  // Taken when the source store is complete and no copy exists, so a higher count after a round
  // can only be a block that the copy left behind.
  const long baseline = plat::HeapLiveBlocks();
  // Each round lets one more allocation through than the one before, so the failure moves step by
  // step through the whole copy. The first round in which CopyFrom returns 0 ends the loop; the
  // upper bound only keeps it finite.
  for (long n = 0; n < 100000; ++n) {
    int result;
    {
      // The copy lives in an inner scope so that its destructor has run, also after a partial
      // copy, before the live blocks are counted below.
      KeyStore copy;
      plat::SetHeapFailureAfter(n);
      result = copy.CopyFrom(store);
      // Switched off before anything is checked. Otherwise the helpers below, such as Subjects
      // collecting into a pool, could run into the failure meant for the copy.
      plat::SetHeapFailureAfter(-1);
      // Holds for a failed copy as well: the item count must cover only slots that were filled,
      // because code walking the list uses the pointers without a test.
      for (int32_t i = 0; i < copy.items.Count(); ++i) ASSERT_NE(copy.items[i], nullptr) << n;
      if (result == 0) {
        EXPECT_EQ(Kinds(copy), Kinds(store));
        EXPECT_EQ(Subjects(copy), Subjects(store));
      }
    }
    ASSERT_EQ(plat::HeapLiveBlocks(), baseline) << "after failure " << n;
    if (result == 0) break;
  }
}

// A fake reader with codes the test can tell apart. The password is checked first and gives 900, a
// text without the label gives 202, and the slot text shows later that this function filled the
// item. The text is taken with its length and not as a C string.
int TokenReader(const char* text, int32_t length, const char* password, CertificateWithKey& out) {
  if (std::string(password) != "1234") return 900;
  std::string input(text, static_cast<size_t>(length));
  out.slotText.AssignCStr("slot");
  return input.find("SECURITY KEY") == std::string::npos ? 202 : 0;
}

// Descriptions of fourteen and fifteen values naming a public key: a token item without a
// certificate whose private key lives in object 2.
TEST_F(KeyStoreLoad, DescriptionsOfAPublicKey) {
  for (const char* name : {"fourteen.txt", "fifteen.txt"}) {
    SCOPED_TRACE(name);
    const std::string text =
        test::ReadWholeFile(test::TestDataPath(std::string("pki/security_key/") + name));
    Certificate certificate;
    // "1234" is the password, "*" the subject to look for and 20 the store type, the number that
    // the SECURITY KEY test below sees as the detected kind.
    ASSERT_EQ(
        certificate.SetFromStore(text.data(), static_cast<int32_t>(text.size()), "1234", "*", 20),
        0)
        << certificate.LastErrorText.CStr();
    EXPECT_EQ(certificate.GetStoreType(), 20);
    EXPECT_EQ(Kinds(certificate.keyStore), "5");
    // There is a current certificate object, but its encoding is empty, so code using it has to
    // check the length. The private key still counts as present although only its description was
    // read.
    EXPECT_EQ(certificate.keyStore.GetCurrentCertificate()->encoding.Length(), 0);
    EXPECT_EQ(certificate.keyStore.GetCurrentKey()->keyType, kKeyEC);
    EXPECT_TRUE(certificate.HasPrivateKey());
    ByteString value;
    // The subject is the value that only the fifteen-value description has. With fourteen the
    // attribute is reported as missing with 202, while the module path is found in both.
    EXPECT_EQ(TokenAttribute(*certificate.keyStore.GetCurrentKey(), "PKCS11_CERT_SUBJECT", value),
              std::string(name) == "fifteen.txt" ? 0 : 202);
    EXPECT_EQ(TokenAttribute(*certificate.keyStore.GetCurrentKey(), "PKCS11_DLL_PATH", value), 0);
    EXPECT_STREQ(value.CStr(), "/usr/lib/softhsm/libsofthsm2.so");
  }
}

TEST_F(KeyStoreLoad, ASecurityKeyBlockGoesToTheTokenReader) {
  const std::string text = "-----BEGIN SECURITY KEY-----\nAAAA\n-----END SECURITY KEY-----\n";
  KeyStore store;
  ByteString errorText, log;
  // The description reader refuses a block without the module line before it, and ends the load.
  EXPECT_EQ(store.Load(text.data(), -1, false, "1234", &errorText, &log), 202);
  SetSecurityKeyReader(TokenReader);
  // The registered reader gets the block in place of the description reader. Its 900 comes back
  // unchanged, which shows that its own codes reach the caller.
  EXPECT_EQ(store.Load(text.c_str(), -1, false, "0000", &errorText, &log), 900);
  log.Clear();
  // The PEM text itself is passed with asFile set, and the load still succeeds with kind 20. The
  // length -1 stands for text that ends at its terminator.
  ASSERT_EQ(store.Load(text.c_str(), -1, true, "1234", &errorText, &log), 0);
  // The reader is a global setting, so it is taken out again before the checks and does not stay
  // in place for later tests.
  SetSecurityKeyReader(nullptr);
  EXPECT_EQ(store.DetectedStoreType, 20);
  EXPECT_EQ(Kinds(store), "5");
  EXPECT_STREQ(store.items[0]->GetToken()->slotText.CStr(), "slot");
  // Both log lines are searched as one string, so they must follow each other with nothing between
  // them.
  EXPECT_NE(std::string(log.CStr())
                .find("PEM tag: SECURITY KEY\r\n"
                      "Successfully parsed PEM(SECURITY KEY) as PKCS#11 Certificate.\r\n"),
            std::string::npos);
  // A token certificate not read from its token has no encoding and adds none.
  EXPECT_TRUE(Subjects(store).empty());
  // The slot text came from the reader, which is no longer registered, so the copy has to take it
  // from the item and cannot read it again.
  KeyStore copy;
  ASSERT_EQ(copy.CopyFrom(store), 0);
  EXPECT_STREQ(copy.items[0]->GetToken()->slotText.CStr(), "slot");
}

}  // namespace
}  // namespace tavrel
