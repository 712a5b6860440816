// The PKCS#11 road under Wine against the test token module of this tree (a Windows DLL in the
// Windows layout that signs RSA through NCrypt): its slot and token fields, a key and its
// certificate, signatures checked by openssl, and the mechanism bytes the module received; the
// results a module may give (already initialised, another C_Initialize value, already logged in,
// a vendor-defined code), a key that asks for its PIN before each signature, and a module
// without C_WaitForSlotEvent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pki/certificate/certificate.h"
#include "pki/pkcs11/pkcs11_session.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

// An RSA-2048 key and its certificate; the token's configuration with its three objects under
// id 01 (label "rsa"): certificate, public key, private key (CKA_ALWAYS_AUTHENTICATE as the
// second argument says), and the private key as a BCRYPT_RSAPRIVATE_BLOB.
const char kScript[] = R"(set -e
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key 2>/dev/null
openssl req -x509 -key rsa.key -subj "/CN=Token on Wine" -days 30 -out rsa.pem 2>/dev/null
openssl pkey -in rsa.key -pubout -out rsa.pub
printf 'signed by the test token' > data.bin
cat > make_config.py <<'PY'
import sys
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.x509.oid import NameOID
record, always, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
key = serialization.load_pem_private_key(open("rsa.key", "rb").read(), None)
cert = x509.load_pem_x509_certificate(open("rsa.pem", "rb").read())
n = key.private_numbers()
pub = n.public_numbers
def big(v, size=None):
    size = size or (v.bit_length() + 7) // 8
    return v.to_bytes(size, "big")
def ulong(v):
    return v.to_bytes(4, "little")
e, m, p, q = big(pub.e), big(pub.n), big(n.p), big(n.q)
blob = (b"RSA2" + ulong(pub.n.bit_length()) + ulong(len(e)) + ulong(len(m)) + ulong(len(p)) +
        ulong(len(q)) + e + m + p + q)
lines = ["slot_id=7", "slot_description=Tavrel Test Reader", "manufacturer=Tavrel Tests",
         "token_label=Tavrel Wine Token", "token_manufacturer=Tavrel Token Works",
         "token_model=Model W", "token_serial=0042", "pin=1234", "record=" + record,
         "rsa_blob=" + blob.hex()]
def obj(cls, extra):
    lines.append("object")
    for t, v in [(0x0, ulong(cls)), (0x1, b"\x01"), (0x102, b"\x01"), (0x3, b"rsa")] + extra:
        lines.append("attribute=%d %s" % (t, v.hex()))
subject = cert.subject.public_bytes()
obj(1, [(0x11, cert.public_bytes(serialization.Encoding.DER)), (0x101, subject)])
keyparts = [(0x100, ulong(0)), (0x120, m), (0x122, e), (0x101, subject)]
obj(2, keyparts)
obj(3, keyparts + [(0x202, bytes([always]))])
open(out, "w").write("\n".join(lines) + "\n")
PY
python3 make_config.py "$1" 0 token.cfg
python3 make_config.py "$1" 1 token-always.cfg
)";

class WindowsTestToken : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new PeerDir("windows-test-token");
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    ASSERT_EQ(
        RunPeerCommand("cd " + dir_->unix + " && sh make.sh '" + dir_->Host("record.txt") + "'"),
        0);
  }
  static void TearDownTestSuite() {
    _putenv("TAVREL_TEST_TOKEN=");
    delete dir_;
    dir_ = nullptr;
  }

  // The module's configuration: a base file and the lines added to it.
  static void Configure(const char* base, const std::string& extra = "") {
    const std::string content = test::ReadWholeFile(dir_->Host(base)) + extra;
    std::ofstream(dir_->Host("active.cfg"), std::ios::binary) << content;
    const std::string setting = "TAVREL_TEST_TOKEN=" + dir_->Host("active.cfg");
    _putenv(setting.c_str());
    std::ofstream(dir_->Host("record.txt"), std::ios::binary | std::ios::trunc);
  }
  // What the module was asked since the last Configure.
  static std::vector<std::string> Recorded() {
    std::vector<std::string> lines;
    std::ifstream in(dir_->Host("record.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static void Open(PKCS11Session& session) {
    ASSERT_EQ(session.SetDllPath("tavrel_test_token.dll"), 0) << session.LastErrorText.CStr();
    ASSERT_EQ(session.ListSlots(), 0) << session.LastErrorText.CStr();
    ASSERT_EQ(session.slots.Count(), 1);
    session.SetSlotId(static_cast<int64_t>(session.slots[0]->slotId));
    ASSERT_EQ(session.Login("1234"), 0) << session.LastErrorText.CStr();
  }

  // The token certificate of the key through its "SECURITY KEY" description.
  static void LoadTokenCertificate(Certificate& certificate) {
    PKCS11Session session;
    Open(session);
    StringList names, values;
    ASSERT_EQ(session.DescribeTokenKey(ByteString("\x01", 1), "rsa", names, values), 0)
        << session.LastErrorText.CStr();
    ASSERT_EQ(session.OpenStoredKey(names, values, "1234"), 0)
        << session.LastErrorText.CStr() << ::testing::PrintToString(Recorded());
    ASSERT_EQ(session.certificates.Count(), 1);
    KeyHolder* key = session.certificates[0]->keyStore.GetCurrentKey();
    ASSERT_NE(key, nullptr);
    ByteString text;
    ASSERT_EQ(WriteSecurityKey(key->attributeNames, key->attributeValues, text), 0);
    ASSERT_EQ(certificate.SetFromStore(text.CStr(), text.Length(), "1234", "*", 20), 0)
        << certificate.LastErrorText.CStr();
  }

  static int Verified(const ByteString& signature, const std::string& options) {
    std::ofstream(dir_->Host("sig.bin"), std::ios::binary)
        .write(signature.CStr(), static_cast<std::streamsize>(signature.Length()));
    return RunPeerCommand("cd " + dir_->unix + " && openssl dgst " + options +
                          " -verify rsa.pub -signature sig.bin data.bin >/dev/null 2>&1");
  }

  static PeerDir* dir_;
};

PeerDir* WindowsTestToken::dir_ = nullptr;

const std::string kData = "signed by the test token";

int Sign(Certificate& certificate, const char* hash, bool pss, ByteString& signature) {
  return certificate.SignHash(reinterpret_cast<const uint8_t*>(kData.data()),
                              static_cast<int32_t>(kData.size()), hash, pss, true, false,
                              signature);
}

TEST_F(WindowsTestToken, TheSlotAndTokenAsTheModuleGivesThem) {
  Configure("token.cfg");
  PKCS11Session session;
  Open(session);
  const PKCS11SlotInfo& slot = *session.slots[0];
  EXPECT_EQ(slot.slotId, 7u);
  EXPECT_STREQ(slot.slotDescription.CStr(), "Tavrel Test Reader");
  EXPECT_STREQ(slot.manufacturerId.CStr(), "Tavrel Tests");
  EXPECT_TRUE(slot.removable);
  EXPECT_STREQ(slot.tokenLabel.CStr(), "Tavrel Wine Token");
  EXPECT_STREQ(slot.tokenModel.CStr(), "Model W");
  EXPECT_STREQ(slot.tokenSerialNumber.CStr(), "0042");
  EXPECT_EQ(session.Logout(), 0);
}

TEST_F(WindowsTestToken, SignaturesOpenSSLVerifiesAndTheMechanismBytes) {
  Configure("token.cfg");
  Certificate certificate;
  LoadTokenCertificate(certificate);
  struct Case {
    const char* hash;
    const char* option;
    const char* pkcs1;
    const char* pss;
    const char* pssParameter;  // hashAlg, mgf, salt length: three 4-byte CK_ULONGs
    bool pssSigned;            // Wine's CNG (through GnuTLS) refuses PSS with SHA-1
  };
  const Case cases[] = {
      {"SHA1", "-sha1", "0x6", "0xe",
       "2002000001000000"
       "14000000",
       false},
      {"SHA256", "-sha256", "0x40", "0x43",
       "5002000002000000"
       "20000000",
       true},
      {"SHA384", "-sha384", "0x41", "0x44",
       "6002000003000000"
       "30000000",
       true},
      {"SHA512", "-sha512", "0x42", "0x45",
       "7002000004000000"
       "40000000",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    Configure("token.cfg");
    ByteString signature;
    ASSERT_EQ(Sign(certificate, c.hash, false, signature), 0) << certificate.LastErrorText.CStr();
    EXPECT_EQ(signature.Length(), 256);
    EXPECT_EQ(Verified(signature, c.option), 0);
    std::vector<std::string> record = Recorded();
    EXPECT_NE(std::find(record.begin(), record.end(),
                        std::string("sign mechanism=") + c.pkcs1 + " key=3 parameter="),
              record.end())
        << ::testing::PrintToString(record);
    Configure("token.cfg");
    if (c.pssSigned) {
      ASSERT_EQ(Sign(certificate, c.hash, true, signature), 0) << certificate.LastErrorText.CStr();
      EXPECT_EQ(Verified(signature, std::string(c.option) + " -sigopt rsa_padding_mode:pss" +
                                        " -sigopt rsa_pss_saltlen:digest"),
                0);
    } else {
      EXPECT_EQ(Sign(certificate, c.hash, true, signature), 900);
      EXPECT_STREQ(certificate.LastErrorText.CStr(),
                   "Failed to call function C_Sign: CKR_GENERAL_ERROR(0x00000005)");
    }
    record = Recorded();
    EXPECT_NE(
        std::find(record.begin(), record.end(),
                  std::string("sign mechanism=") + c.pss + " key=3 parameter=" + c.pssParameter),
        record.end())
        << ::testing::PrintToString(record);
    // A key without CKA_ALWAYS_AUTHENTICATE: one login, the user's.
    EXPECT_EQ(std::count(record.begin(), record.end(), "login user=1"), 1);
    EXPECT_EQ(std::count(record.begin(), record.end(), "login user=2"), 0);
  }
}

TEST_F(WindowsTestToken, AKeyThatAsksForItsPINBeforeEachSignature) {
  Configure("token-always.cfg");
  Certificate certificate;
  LoadTokenCertificate(certificate);
  Configure("token-always.cfg");
  ByteString signature;
  ASSERT_EQ(Sign(certificate, "SHA256", false, signature), 0) << certificate.LastErrorText.CStr();
  EXPECT_EQ(Verified(signature, "-sha256"), 0);
  // The user's login, then the context-specific one between C_SignInit and C_Sign.
  const std::vector<std::string> record = Recorded();
  std::vector<std::string> calls;
  for (const std::string& line : record)
    if (line.rfind("login", 0) == 0 || line.rfind("sign", 0) == 0) calls.push_back(line);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "login user=1", "sign mechanism=0x40 key=3 parameter=", "login user=2"}));
  // Already logged in at the context-specific login is a pass too; another answer is the
  // login's failure.
  Configure("token-always.cfg", "context_login_result=0x100\n");
  ASSERT_EQ(Sign(certificate, "SHA256", true, signature), 0) << certificate.LastErrorText.CStr();
  EXPECT_EQ(
      Verified(signature, "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest"),
      0);
  Configure("token-always.cfg", "context_login_result=0xA4\n");
  EXPECT_EQ(Sign(certificate, "SHA256", false, signature), 900);
  EXPECT_STREQ(certificate.LastErrorText.CStr(),
               "Failed to call function C_Login: CKR_PIN_LOCKED(0x000000A4)");
}

TEST_F(WindowsTestToken, TheResultsAModuleGives) {
  // Already initialised (another user of the module in the process) is accepted.
  Configure("token.cfg", "initialize_result=0x191\n");
  {
    PKCS11Session session;
    Open(session);
  }
  // Another C_Initialize value: the module is refused.
  Configure("token.cfg", "initialize_result=6\n");
  {
    PKCS11Session session;
    EXPECT_EQ(session.SetDllPath("tavrel_test_token.dll"), 900);
    EXPECT_STREQ(session.LastErrorText.CStr(),
                 "Failed to initialize the PKCS#11 library, ErrorCode: 6.");
  }
  // Already logged in counts as logged in.
  Configure("token.cfg", "login_result=0x100\n");
  {
    PKCS11Session session;
    Open(session);
    EXPECT_TRUE(session.loggedIn);
  }
  // A vendor-defined code of C_Sign, with its eight digits.
  Configure("token.cfg");
  Certificate certificate;
  LoadTokenCertificate(certificate);
  Configure("token.cfg", "sign_result=0x80000123\n");
  ByteString signature;
  EXPECT_EQ(Sign(certificate, "SHA256", false, signature), 900);
  EXPECT_STREQ(certificate.LastErrorText.CStr(),
               "Failed to call function C_Sign: CKR_VENDOR_DEFINED(80000123)");
  // A wrong PIN of the description's store password.
  Configure("token.cfg", "pin=9999\n");
  EXPECT_EQ(Sign(certificate, "SHA256", false, signature), 900);
  EXPECT_STREQ(certificate.LastErrorText.CStr(),
               "Failed to call function C_Login: CKR_PIN_INCORRECT(0x000000A0)");
}

TEST_F(WindowsTestToken, AModuleWithoutWaitForSlotEventIsRefused) {
  Configure("token.cfg");
  PKCS11Session session;
  EXPECT_EQ(session.SetDllPath("tavrel_test_token_no_wait.dll"), 202);
  EXPECT_STREQ(session.LastErrorText.CStr(),
               "Invalid library: Can't load C_WaitForSlotEvent function.");
  EXPECT_EQ(session.ListSlots(), 202);
  EXPECT_STREQ(session.LastErrorText.CStr(), "Please set DllPath first.");
}

}  // namespace
}  // namespace tavrel
