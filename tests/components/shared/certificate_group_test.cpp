// The 27 members of a certificate group read through CertificateGroup against OpenSSL's and
// ssh-keygen's own readings of certificates and keys that they make at test time: every key
// family, v1 and v3 certificates, PEM, DER, PFX and PKCS #7 stores, keys alone and JWK items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "components/shared/certificate_group.h"
#include "core/engine_base.h"
#include "platform/heap.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

// Keys of every family; for each a v3 certificate with key usage, extended key usage and
// alternative names, a bare v1 certificate, their DER, PFX and PKCS #7 forms, the SSH blob of
// the key and the expected SSH fingerprints ("<name>.fp": MD5, SHA-1, SHA-256 lines). What
// openssl reads in each certificate goes to "<name>.facts": subject, issuer, serial, the two
// dates in local time, the MD5, SHA-1 and SHA-256 fingerprints and the signature algorithm.
constexpr char kScript[] = R"sh(set -e
colons() { sed 's/../&:/g; s/:$//'; }
make() {
  k=$1; shift
  "$@"
  openssl pkey -in $k.key -pubout -out $k.pub
  openssl req -x509 -new -key $k.key -subj "/CN=$k v3/O=Tavrel Tests" -set_serial 0x0A0B0C -days 30 \
    -addext "keyUsage=critical,digitalSignature,keyCertSign" \
    -addext "extendedKeyUsage=serverAuth,clientAuth" \
    -addext "subjectAltName=DNS:$k.example,IP:127.0.0.1" -out $k-v3.pem
  openssl req -new -key $k.key -subj "/CN=$k v1/O=Tavrel Tests" -out $k.csr
  openssl x509 -req -in $k.csr -key $k.key -set_serial 77 -days 10 -out $k-v1.pem 2>/dev/null
  for v in v1 v3; do
    f=$k-$v.pem
    openssl x509 -in $f -outform DER -out $k-$v.der
    openssl pkcs12 -export -in $f -inkey $k.key -passout pass:pw-$k -out $k-$v.pfx
    openssl crl2pkcs7 -nocrl -certfile $f -outform DER -out $k-$v.p7b
    { openssl x509 -in $f -noout -subject
      openssl x509 -in $f -noout -issuer
      openssl x509 -in $f -noout -serial
      for o in -startdate -enddate; do
        LC_ALL=C date -d "$(openssl x509 -in $f -noout $o | cut -d= -f2)" '+x=%d-%b-%Y %H:%M:%S'
      done
      for h in -md5 -sha1 -sha256; do openssl x509 -in $f -noout -fingerprint $h; done
      openssl x509 -in $f -noout -text | sed -n 's/^ *Signature Algorithm: /x=/p' | head -1
    } | sed 's/^[^=]*=//; s/ = /=/g' > $k-$v.facts
  done
  openssl pkey -in $k.key -outform DER | openssl dgst -sha256 -r > $k.key.digest
  if [ $k = ed25519 ]; then
    { printf '\000\000\000\013ssh-ed25519\000\000\000\040'
      openssl pkey -pubin -in $k.pub -outform DER | tail -c 32; } > $k.blob
    { printf 'ssh-ed25519 '; base64 -w0 $k.blob; echo; } > $k.ssh
    openssl dgst -md5 -r $k.blob | cut -d' ' -f1 | colons > $k.fp
  else
    ssh-keygen -i -m PKCS8 -f $k.pub > $k.ssh
    cut -d' ' -f2 $k.ssh | base64 -d > $k.blob
    ssh-keygen -l -E md5 -f $k.ssh | cut -d' ' -f2 | sed 's/^MD5://' > $k.fp
  fi
  openssl dgst -sha1 -r $k.blob | cut -d' ' -f1 | colons >> $k.fp
  openssl dgst -sha256 -r $k.blob | cut -d' ' -f1 | colons >> $k.fp
}
make rsa openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key
make p256 openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.key
make p384 openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.key
make ed25519 openssl genpkey -algorithm ED25519 -out ed25519.key
make dsa openssl dsaparam -noout -genkey -out dsa.key 2048
"$1" fixtures.py
)sh";

// JWK items (P-256 key: with nbf and exp and an x5c certificate, with the certificate only,
// bare) and a copy of a certificate whose serial INTEGER is empty.
constexpr char kFixtures[] = R"(import base64, json
from cryptography.hazmat.primitives import serialization
key = serialization.load_pem_private_key(open('p256.key', 'rb').read(), None)
numbers = key.public_key().public_numbers()
def b64(i):
    return base64.urlsafe_b64encode(i.to_bytes(32, 'big')).rstrip(b'=').decode()
der = base64.b64encode(open('p256-v3.der', 'rb').read()).decode()
bare = {'kty': 'EC', 'crv': 'P-256', 'x': b64(numbers.x), 'y': b64(numbers.y)}
json.dump(dict(bare, nbf=1700000000, exp=1900000000, x5c=[der]), open('jwk-dates.json', 'w'))
json.dump(dict(bare, x5c=[der]), open('jwk-x5c.json', 'w'))
json.dump(bare, open('jwk-bare.json', 'w'))

def element(data, at):
    tag, length, at = data[at], data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        length, at = int.from_bytes(data[at:at + count], 'big'), at + count
    return tag, data[at:at + length], at + length
def encode(tag, body):
    n = len(body)
    size = bytes([n]) if n < 128 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([tag]) + size + body
cert = open('rsa-v3.der', 'rb').read()
_, outer, _ = element(cert, 0)
_, tbs, after_tbs = element(outer, 0)
rest = outer[after_tbs:]
version_end = element(tbs, 0)[2]
serial_end = element(tbs, version_end)[2]
tbs = tbs[:version_end] + encode(0x02, b'') + tbs[serial_end:]
open('zero-serial.der', 'wb').write(encode(0x30, encode(0x30, tbs) + rest))
)";

class CertificateGroupReadings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("certificate-readings");
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    std::ofstream(dir_->Host("fixtures.py"), std::ios::binary) << kFixtures;
    ASSERT_EQ(test::RunPeerCommand("cd " + dir_->unix + " && sh make.sh " + TAVREL_PATH_PYTHON +
                                   " 2>make.err"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string File(const std::string& name) {
    std::ifstream in(dir_->Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<std::string> FileLines(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(dir_->Host(name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static void Save(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_->Host(name), std::ios::binary) << bytes;
  }
  static std::vector<std::string> Lines(const std::string& command) {
    return test::PeerLines(*dir_, "cd " + dir_->unix + " && " + command);
  }
  static std::string Line(const std::string& command) {
    std::vector<std::string> lines = Lines(command);
    return lines.size() == 1 ? lines[0] : "(no single line)";
  }
  // The value after the first "=" of the one line openssl printed.
  static std::string Value(const std::string& command) {
    std::string line = Line(command);
    return line.find('=') == std::string::npos ? line : line.substr(line.find('=') + 1);
  }
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static std::string Digits(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ':'), s.end());
    return Lower(s);
  }
  static std::string NoCR(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
  }
  int Load(const std::string& store, const std::string& password, const char* subject = "*") {
    PropertyValue value;
    value.data = store.data();
    value.length = static_cast<int32_t>(store.size());
    int rc = group.Write(kCertStore, value, engine);
    value = {};
    value.number = 99;
    if (!rc) rc = group.Write(kCertStoreType, value, engine);
    value = {};
    value.data = password.c_str();
    if (!rc) rc = group.Write(kCertStorePassword, value, engine);
    value = {};
    value.data = subject;
    return rc ? rc : group.Write(kCertSubject, value, engine);
  }
  std::string Text(int32_t member) {
    PropertyValue value;
    if (group.Read(member, value) != 0) return "(failed)";
    if (CertificateMemberKind(member) == PropertyKind::kBytes)
      return value.data ? std::string(value.data, static_cast<size_t>(value.length)) : "";
    return value.data ? value.data : "(null)";
  }
  int32_t Number(int32_t member) {
    PropertyValue value;
    return group.Read(member, value) == 0 ? value.number : -1;
  }

  static test::PeerDir* dir_;
  CertificateGroup group{CertificateGroupKind::kWebServerCert};
  EngineBase engine;
};

test::PeerDir* CertificateGroupReadings::dir_ = nullptr;

struct KeyFacts {
  const char* name;
  const char* algorithm;
  int32_t bits;
  // openssl's name of the signature algorithm and the library's name table's (the OID itself
  // where the table has none).
  const char* opensslSignature;
  const char* signatureAlgorithm;
};

const KeyFacts kKeys[] = {
    {"rsa", "RSA_RSA", 2048, "sha256WithRSAEncryption", "RSA_SHA256RSA"},
    {"p256", "IdEcPublicKey", 256, "ecdsa-with-SHA256", "ECDSA_SHA256"},
    {"p384", "IdEcPublicKey", 384, "ecdsa-with-SHA256", "ECDSA_SHA256"},
    {"ed25519", "EdDSA", 256, "ED25519", "1.3.101.112"},
    {"dsa", "X957_DSA", 2048, "dsa_with_SHA256", "DSA-WITH-SHA256"},
};

// Every member of every key family, version and store form against the peers' readings.
TEST_F(CertificateGroupReadings, EveryMemberReadsWhatThePeersSay) {
  for (const KeyFacts& key : kKeys) {
    const std::string k = key.name;
    const std::vector<std::string> fingerprints = FileLines(k + ".fp");
    ASSERT_EQ(fingerprints.size(), 3u) << k << ": " << File("make.err");
    for (const char* version : {"v1", "v3"}) {
      const std::string base = k + "-" + version;
      const std::string pem = base + ".pem";
      const bool v3 = std::strcmp(version, "v3") == 0;
      const std::vector<std::string> facts = FileLines(base + ".facts");
      ASSERT_EQ(facts.size(), 9u) << base;
      EXPECT_EQ(facts[8], key.opensslSignature);
      for (const char* form : {".pem", ".der", ".pfx", ".p7b"}) {
        SCOPED_TRACE(base + form);
        const bool pfx = std::strcmp(form, ".pfx") == 0;
        group.certificate.Reset();
        ASSERT_EQ(Load(File(base + form), pfx ? "pw-" + k : ""), 0) << engine.LastErrorText.CStr();
        EXPECT_EQ(Text(kCertSubject), facts[0]);
        EXPECT_EQ(Text(kCertIssuer), facts[1]);
        EXPECT_EQ(Text(kCertSerialNumber), Lower(facts[2]));
        EXPECT_EQ(Text(kCertEffectiveDate), facts[3]);
        EXPECT_EQ(Text(kCertExpirationDate), facts[4]);
        EXPECT_EQ(Text(kCertThumbprintMD5), Digits(facts[5]));
        EXPECT_EQ(Text(kCertThumbprintSHA1), Digits(facts[6]));
        EXPECT_EQ(Text(kCertThumbprintSHA256), Digits(facts[7]));
        EXPECT_EQ(Text(kCertFingerprint), fingerprints[0]);
        EXPECT_EQ(Text(kCertFingerprintSHA1), fingerprints[1]);
        EXPECT_EQ(Text(kCertFingerprintSHA256), fingerprints[2]);
        EXPECT_EQ(NoCR(Text(kCertPublicKey)), File(k + ".pub"));
        EXPECT_EQ(Text(kCertPublicKeyAlgorithm), key.algorithm);
        EXPECT_EQ(Number(kCertPublicKeyLength), key.bits);
        EXPECT_EQ(Text(kCertSignatureAlgorithm), key.signatureAlgorithm);
        EXPECT_EQ(Text(kCertVersion), v3 ? "V3" : "V1");
        EXPECT_EQ(Text(kCertSubjectAltNames), v3 ? k + ".example, 127.0.0.1" : "");
        EXPECT_EQ(Text(kCertExtendedKeyUsage), v3 ? "1.3.6.1.5.5.7.3.1, 1.3.6.1.5.5.7.3.2" : "");
        EXPECT_EQ(Number(kCertUsageFlags), v3 ? 0x84 : 0);
        EXPECT_EQ(Text(kCertUsage), v3 ? "Digital Signature, Certificate Signing" : "");
        EXPECT_EQ(Text(kCertPrivateKeyContainer), "");
        EXPECT_EQ(Number(kCertPrivateKeyAvailable), pfx ? 1 : 0);
        EXPECT_EQ(NoCR(Text(kCertEncoded)), File(pem));
        EXPECT_EQ(Text(kCertStorePassword), pfx ? "pw-" + k : "");
        const std::string privateKey = Text(kCertPrivateKey);
        if (!pfx) {
          EXPECT_EQ(privateKey, "");
          continue;
        }
        // The private key text is the key itself: openssl reads it back to the same key. An
        // Ed25519 key comes in the RFC 8410 form with its public key, which this openssl only
        // parses: its private key octets are the original's.
        Save("read-back.pem", privateKey);
        if (k == "ed25519") {
          const std::string octets = " | grep 'OCTET STRING' | sed 's/.*HEX DUMP\\]://'";
          EXPECT_EQ(Line("openssl asn1parse -in read-back.pem" + octets),
                    Line("openssl asn1parse -in " + k + ".key" + octets));
          EXPECT_EQ(Line("openssl asn1parse -in read-back.pem | grep -c 'cont \\[ 1 \\]'"), "1");
          continue;
        }
        EXPECT_EQ(Line("openssl pkey -in read-back.pem -outform DER | openssl dgst -sha256 -r"),
                  FileLines(k + ".key.digest").at(0));
      }
    }
  }
}

// A store of a key alone: no certificate facts, the key's facts, thumbprints that are the key's
// fingerprints and a "CN=pem_cert" certificate made for the key, signed by it when it is private.
TEST_F(CertificateGroupReadings, AKeyAloneReadsItsKeyAndACertificateMadeForIt) {
  const struct {
    const char* file;
    const char* key;
    bool isPrivate;
    // openssl's name of the signature: SHA-1, but ECDSA takes its curve's hash.
    const char* signature;
  } cases[] = {
      {"rsa.pub", "rsa", false, "sha1WithRSAEncryption"},
      {"p256.pub", "p256", false, "sha1WithRSAEncryption"},
      {"rsa.key", "rsa", true, "sha1WithRSAEncryption"},
      {"p256.key", "p256", true, "ecdsa-with-SHA256"},
      {"rsa.ssh", "rsa", false, "sha1WithRSAEncryption"},
      {"ed25519.ssh", "ed25519", false, "sha1WithRSAEncryption"},
      {"ed25519.key", "ed25519", true, "ED25519"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string k = c.key;
    const std::vector<std::string> fingerprints = FileLines(k + ".fp");
    ASSERT_EQ(fingerprints.size(), 3u);
    group.certificate.Reset();
    ASSERT_EQ(Load(File(c.file), ""), 0) << engine.LastErrorText.CStr();
    EXPECT_EQ(Text(kCertIssuer), "");
    EXPECT_EQ(Text(kCertSerialNumber), "00");
    EXPECT_EQ(Text(kCertVersion), "");
    EXPECT_EQ(Text(kCertEffectiveDate), "");
    EXPECT_EQ(Number(kCertUsageFlags), 0);
    EXPECT_EQ(Text(kCertFingerprintSHA256), fingerprints[2]);
    EXPECT_EQ(Text(kCertThumbprintMD5), fingerprints[0]);
    EXPECT_EQ(Text(kCertThumbprintSHA1), fingerprints[1]);
    EXPECT_EQ(Text(kCertThumbprintSHA1), Text(kCertFingerprintSHA1));
    EXPECT_EQ(Text(kCertThumbprintSHA256), fingerprints[2]);
    EXPECT_EQ(NoCR(Text(kCertPublicKey)), File(k + ".pub"));
    EXPECT_EQ(Number(kCertPrivateKeyAvailable), c.isPrivate ? 1 : 0);
    EXPECT_EQ(Text(kCertPrivateKey).rfind("-----BEGIN PRIVATE KEY-----\r\n", 0) == 0, c.isPrivate);
    const std::string encoded = Text(kCertEncoded);
    ASSERT_EQ(encoded.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    Save("made.pem", encoded);
    EXPECT_EQ(Value("openssl x509 -in made.pem -noout -subject"), "CN = pem_cert");
    EXPECT_EQ(Value("openssl x509 -in made.pem -noout -issuer"), "CN = pem_cert");
    EXPECT_EQ(Value("openssl x509 -in made.pem -noout -serial"), "01");
    EXPECT_EQ(Line("openssl x509 -in made.pem -noout -pubkey > made.pub && echo written"),
              "written");
    EXPECT_EQ(File("made.pub"), File(k + ".pub"));
    EXPECT_EQ(Line("openssl x509 -in made.pem -noout -text | grep -c 'Signature Algorithm: " +
                   std::string(c.signature) + "$'"),
              "2");
    // 365 days from now: the length of the validity and its start against the clock.
    Save("validity.sh",
         "s=$(date -d \"$(openssl x509 -in made.pem -noout -startdate | cut -d= -f2)\" +%s)\n"
         "e=$(date -d \"$(openssl x509 -in made.pem -noout -enddate | cut -d= -f2)\" +%s)\n"
         "echo $(( (e - s) / 86400 )) $(( s - $(date +%s) ))\n");
    const std::string validity = Line("sh validity.sh");
    const size_t space = validity.find(' ');
    ASSERT_NE(space, std::string::npos) << validity;
    EXPECT_EQ(validity.substr(0, space), "365");
    EXPECT_LE(std::abs(std::stoll(validity.substr(space + 1))), 120) << validity;
    // Signed by the key it carries when that key is private, else by a 1024-bit RSA key.
    if (!c.isPrivate) {
      Save("check.py",
           "from cryptography import x509\n"
           "from cryptography.hazmat.primitives import hashes\n"
           "from cryptography.hazmat.primitives.asymmetric import padding, rsa\n"
           "c = x509.load_pem_x509_certificate(open('made.pem', 'rb').read())\n"
           "k = c.public_key()\n"
           "try:\n"
           "    if not isinstance(k, rsa.RSAPublicKey): raise ValueError()\n"
           "    k.verify(c.signature, c.tbs_certificate_bytes, padding.PKCS1v15(), "
           "hashes.SHA1())\n"
           "    print('signed by its key')\n"
           "except Exception:\n"
           "    print('signed by another key of', len(c.signature) * 8, 'bits')\n");
      EXPECT_EQ(Line(std::string(TAVREL_PATH_PYTHON) + " check.py"),
                "signed by another key of 1024 bits");
    }
    if (c.isPrivate) {
      EXPECT_EQ(Line("openssl verify -check_ss_sig -partial_chain -auth_level 0 -trusted made.pem "
                     "made.pem 2>/dev/null"),
                "made.pem: OK");
    }
  }
}

// A JWK's dates are its "nbf" and "exp" members, else its first certificate's, else empty.
TEST_F(CertificateGroupReadings, AJWKReadsItsOwnDatesThenItsCertificates) {
  const auto local = [](const char* seconds) {
    return Line(std::string("LC_ALL=C date -d @") + seconds + " '+%d-%b-%Y %H:%M:%S'");
  };
  const struct {
    const char* file;
    std::string effective, expiration;
  } cases[] = {
      {"jwk-dates.json", local("1700000000"), local("1900000000")},
      {"jwk-x5c.json", FileLines("p256-v3.facts").at(3), FileLines("p256-v3.facts").at(4)},
      {"jwk-bare.json", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    group.certificate.Reset();
    ASSERT_EQ(Load(File(c.file), ""), 0) << engine.LastErrorText.CStr() << File("make.err");
    ASSERT_EQ(group.certificate.keyStore.GetCurrentItem()->Kind(), kItemJWK);
    EXPECT_EQ(Text(kCertEffectiveDate), c.effective);
    EXPECT_EQ(Text(kCertExpirationDate), c.expiration);
    EXPECT_EQ(Text(kCertPublicKeyAlgorithm), "IdEcPublicKey");
    EXPECT_EQ(NoCR(Text(kCertPublicKey)), File("p256.pub"));
  }
}

TEST_F(CertificateGroupReadings, AnEmptySerialReadsAsZero) {
  ASSERT_EQ(Load(File("zero-serial.der"), ""), 0) << engine.LastErrorText.CStr();
  EXPECT_EQ(Text(kCertSubject), "CN=rsa v3, O=Tavrel Tests");
  EXPECT_EQ(Text(kCertSerialNumber), "00");
}

TEST_F(CertificateGroupReadings, NothingLoadedReadsEmpty) {
  for (int32_t member = 0; member < kCertificateGroupSize; ++member) {
    SCOPED_TRACE(kCertificateMemberNames[member]);
    if (member == kCertSerialNumber) {
      EXPECT_EQ(Text(member), "00");
    } else if (CertificateMemberKind(member) == PropertyKind::kText ||
               CertificateMemberKind(member) == PropertyKind::kBytes) {
      EXPECT_EQ(Text(member), "");
    } else {
      EXPECT_EQ(Number(member), 0);
    }
  }
}

// The password reads as the last load used it, not as written since.
TEST_F(CertificateGroupReadings, TheStorePasswordIsTheOneOfTheLastLoad) {
  ASSERT_EQ(Load(File("rsa-v3.pfx"), "pw-rsa"), 0) << engine.LastErrorText.CStr();
  PropertyValue value;
  value.data = "changed";
  ASSERT_EQ(group.Write(kCertStorePassword, value, engine), 0);
  EXPECT_EQ(Text(kCertStorePassword), "pw-rsa");
  EXPECT_STREQ(group.certificate.StorePassword.CStr(), "changed");
  // A failed load keeps the last good one's.
  value.data = "CN=nobody";
  EXPECT_NE(group.Write(kCertSubject, value, engine), 0);
  EXPECT_EQ(Text(kCertStorePassword), "pw-rsa");
}

// Each text stays as it was read until the next read, which gives its own value whatever the
// one before it was.
TEST_F(CertificateGroupReadings, EachReadKeepsItsTextUntilTheNext) {
  ASSERT_EQ(Load(File("p256-v3.pfx"), "pw-p256"), 0) << engine.LastErrorText.CStr();
  std::string alone[kCertificateGroupSize];
  for (int32_t member = 0; member < kCertificateGroupSize; ++member) {
    if (CertificateMemberKind(member) == PropertyKind::kText) alone[member] = Text(member);
  }
  const int32_t pairs[][2] = {
      {kCertIssuer, kCertSerialNumber},          {kCertThumbprintSHA1, kCertFingerprintSHA1},
      {kCertPrivateKey, kCertPublicKey},         {kCertPublicKey, kCertPrivateKey},
      {kCertEffectiveDate, kCertExpirationDate}, {kCertUsage, kCertExtendedKeyUsage},
      {kCertSubjectAltNames, kCertVersion},      {kCertSignatureAlgorithm, kCertThumbprintMD5},
      {kCertPrivateKey, kCertPrivateKey},        {kCertFingerprint, kCertPublicKeyAlgorithm},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(kCertificateMemberNames[pair[0]]) + " then " +
                 kCertificateMemberNames[pair[1]]);
    PropertyValue first, second;
    ASSERT_EQ(group.Read(pair[0], first), 0);
    EXPECT_EQ(first.data, alone[pair[0]]);
    ASSERT_EQ(group.Read(pair[1], second), 0);
    EXPECT_EQ(second.data, alone[pair[1]]);
    EXPECT_NE(alone[pair[1]], "");
  }
}

struct ReleasedText {
  std::string text;
  int found = 0;
};

void LookForText(const void* block, std::size_t size, void* context) {
  ReleasedText& check = *static_cast<ReleasedText*>(context);
  const char* bytes = static_cast<const char*>(block);
  for (std::size_t i = 0; i + check.text.size() <= size; ++i) {
    if (std::memcmp(bytes + i, check.text.data(), check.text.size()) == 0) {
      ++check.found;
      return;
    }
  }
}

// No block given back to the heap holds the private key text: after a read, a second read,
// a read of another member and a reset.
TEST_F(CertificateGroupReadings, ThePrivateKeyTextNeverReachesReleasedMemory) {
  for (const char* k : {"rsa", "p256", "ed25519"}) {
    SCOPED_TRACE(k);
    group.certificate.Reset();
    ASSERT_EQ(Load(File(std::string(k) + "-v3.pfx"), std::string("pw-") + k), 0);
    const std::string pem = Text(kCertPrivateKey);
    ASSERT_GT(pem.size(), 100u);
    // The second line of base64: key bytes only.
    const size_t from = pem.find('\n') + 1;
    ReleasedText check{pem.substr(from, pem.find('\r', from) - from)};
    ASSERT_GE(check.text.size(), 40u);
    plat::SetHeapReleaseObserver(LookForText, &check);
    PropertyValue value;
    EXPECT_EQ(group.Read(kCertPrivateKey, value), 0);
    EXPECT_EQ(std::string(value.data), pem);
    EXPECT_EQ(group.Read(kCertPrivateKey, value), 0);
    EXPECT_EQ(group.Read(kCertIssuer, value), 0);
    EXPECT_EQ(group.Read(kCertPrivateKey, value), 0);
    group.certificate.Reset();
    plat::SetHeapReleaseObserver(nullptr, nullptr);
    EXPECT_EQ(check.found, 0);
  }
}

}  // namespace
}  // namespace tavrel
