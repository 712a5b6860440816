// The PKCS#11 session against real modules: softhsm2 with a token made for the suite in a
// private SOFTHSM2_CONF folder (keys and certificates written by pkcs11-tool), opensc's module
// without a reader, p11-kit's client module and a missing file. Signatures are checked by
// openssl. Natively only: the modules are this system's shared objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/config_setting.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/key_store.h"
#include "pki/pkcs11/pkcs11_session.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"
#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

#if !defined(_WIN32)

// The shell script below repeats this path in its M variable, because a raw string literal can't
// use the constant. Change both together, or the keys will be written through one module and read
// through another.
const char kSoftHSM[] = "/usr/lib/softhsm/libsofthsm2.so";
const char kOpenSC[] = "/usr/lib/x86_64-linux-gnu/pkcs11/opensc-pkcs11.so";
const char kP11KitClient[] = "/usr/lib/x86_64-linux-gnu/pkcs11/p11-kit-client.so";

// One token, "Tavrel Token" with user PIN 1234: an RSA-2048 key with its certificate and public
// key under id 01, a P-256 key with its certificate and public key under id 02.
const char kScript[] = R"(set -e
mkdir -p tokens
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$PWD" > softhsm2.conf
export SOFTHSM2_CONF="$PWD/softhsm2.conf"
softhsm2-util --init-token --free --label "Tavrel Token" --so-pin 5678 --pin 1234 >/dev/null
M=/usr/lib/softhsm/libsofthsm2.so
n=1
for k in rsa ec; do
  if [ $k = rsa ]; then
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out $k.key 2>/dev/null
  else
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out $k.key 2>/dev/null
  fi
  openssl req -x509 -key $k.key -subj "/CN=Token $k" -days 30 -out $k.pem 2>/dev/null
  openssl x509 -in $k.pem -outform DER -out $k.der
  openssl pkey -in $k.key -pubout -out $k.pub
  openssl pkey -in $k.key -pubout -outform DER -out $k-pub.der
  for t in "privkey $k.key" "cert $k.der" "pubkey $k-pub.der"; do
    set -- $t
    pkcs11-tool --module $M --login --pin 1234 --write-object $2 --type $1 --id 0$n --label $k >/dev/null 2>&1
  done
  n=$((n+1))
done
pkcs11-tool --module $M -L > slots.txt 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout server.key -out server.pem -subj "/CN=localhost" -days 30 2>/dev/null
printf 'signed by the token' > data.bin
)";

// SetUpTestSuite builds one folder and one token for the whole suite, so the key generation runs
// once. The tests share both and open their own sessions. They read and sign but write no objects
// to the token, so their order doesn't matter.
class PKCS11Token : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new PeerDir("pkcs11-token");
    // The temporary stream is destroyed at the end of this statement, so make.sh is flushed and
    // closed before the shell runs it. Binary mode writes the line ends unchanged.
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    // The script starts with set -e and sends the output of most of its tools to /dev/null, so
    // this exit code is the sign that a step such as a pkcs11-tool write has failed.
    ASSERT_EQ(RunPeerCommand("cd " + dir_->unix + " && sh make.sh"), 0);
    // The module reads its configuration when it is initialised.
    setenv("SOFTHSM2_CONF", dir_->Host("softhsm2.conf").c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The variable names a file in the folder that is deleted next, so it is taken out of the
    // environment first.
    unsetenv("SOFTHSM2_CONF");
    delete dir_;
    dir_ = nullptr;
  }

  // The slot id that pkcs11-tool -L lists for the token.
  static std::string ListedSlotId() {
    std::ifstream in(dir_->Host("slots.txt"));
    std::string line, id;
    // The slot id stands on the line before the token label in the tool's listing. The step
    // previous = line runs after the body, so inside the body previous still holds the line above.
    for (std::string previous; std::getline(in, line); previous = line) {
      if (line.find("token label") != std::string::npos &&
          line.find("Tavrel Token") != std::string::npos) {
        const size_t at = previous.find("(0x");
        // For a line that begins "Slot 0 (0x1f)", at is 7 and the closing bracket is at 12, so 12
        // - 7 - 1 = 4 characters are taken from position 8: "0x1f". If no label matches, the id
        // stays empty and the comparison in the slot test fails.
        if (at != std::string::npos) id = previous.substr(at + 1, previous.find(')') - at - 1);
      }
    }
    return id;
  }

  // A logged-in session on the token's slot.
  static void Open(PKCS11Session& session, const char* pin = "1234") {
    // The order is fixed: the module must be loaded before its slots can be listed, and a slot
    // must be set before Login. A failed ASSERT returns from this helper only, so the calling test
    // goes on with a session that isn't logged in.
    ASSERT_EQ(session.SetDllPath(kSoftHSM), 0) << session.LastErrorText.CStr();
    ASSERT_EQ(session.ListSlots(), 0) << session.LastErrorText.CStr();
    for (int32_t i = 0; i < session.slots.Count(); ++i) {
      // The slot is found by its label because its id is known only once the token has been made.
      // If no label matches, no slot id is set and the Login below fails with 202.
      if (session.slots[i]->tokenLabel.Equals(ByteString("Tavrel Token")))
        session.SetSlotId(static_cast<int64_t>(session.slots[i]->slotId));
    }
    ASSERT_EQ(session.Login(pin), 0) << session.LastErrorText.CStr();
  }

  // The description text of one token key, through OpenStoredKey and WriteSecurityKey.
  static std::string Description(const char* id, const char* label) {
    PKCS11Session session;
    Open(session);
    StringList names, values;
    // The id is the raw byte stored as the key's id, not its hex text: "\x01" with length 1
    // matches --id 01 in the script. EXPECT is used in this helper because the ASSERT macros need
    // a function that returns void.
    EXPECT_EQ(session.DescribeTokenKey(ByteString(id, 1), label, names, values), 0);
    EXPECT_EQ(session.OpenStoredKey(names, values, "1234"), 0) << session.LastErrorText.CStr();
    // Guards the index on the next line when OpenStoredKey has failed. The caller then gets an
    // empty text.
    if (session.certificates.Count() != 1) return "";
    KeyHolder* key = session.certificates[0]->keyStore.GetCurrentKey();
    ByteString text;
    EXPECT_EQ(WriteSecurityKey(key->attributeNames, key->attributeValues, text), 0);
    return text.CStr();
  }

  // Owned by the fixture: created in SetUpTestSuite, deleted and set back to null in
  // TearDownTestSuite.
  static PeerDir* dir_;
};

PeerDir* PKCS11Token::dir_ = nullptr;

TEST_F(PKCS11Token, SlotsAreThoseTheToolLists) {
  PKCS11Session session;
  ASSERT_EQ(session.SetDllPath(kSoftHSM), 0) << session.LastErrorText.CStr();
  ASSERT_EQ(session.ListSlots(), 0) << session.LastErrorText.CStr();
  ASSERT_EQ(session.slots.Count(), 2);  // the token and softhsm2's next free slot
  const PKCS11SlotInfo& token = *session.slots[0];
  char id[32];
  // Written in the form pkcs11-tool prints, lower-case hex after 0x, so that the two ids can be
  // compared as text.
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(token.slotId));
  EXPECT_EQ(id, ListedSlotId());
  EXPECT_STREQ(token.tokenLabel.CStr(), "Tavrel Token");
  EXPECT_STREQ(token.tokenModel.CStr(), "SoftHSM v2");
  EXPECT_STREQ(token.manufacturerId.CStr(), "SoftHSM project");
  EXPECT_EQ(token.tokenSerialNumber.Length(), 16);
  EXPECT_NE(token.tokenFlags & 0x4, 0u);  // login required
}

// Login checks its conditions in order: a loaded module, a slot id, then a slot with that id. Each
// missing one gives 202 with its own text, while a PIN the module rejects gives 900 with the
// function's name and the result code.
TEST_F(PKCS11Token, LoginRulesAndTheResultTexts) {
  PKCS11Session session;
  EXPECT_EQ(session.Login("1234"), 202);
  EXPECT_STREQ(session.LastErrorText.CStr(), "Please set DllPath first.");
  ASSERT_EQ(session.SetDllPath(kSoftHSM), 0);
  EXPECT_EQ(session.Login("1234"), 202);
  EXPECT_STREQ(session.LastErrorText.CStr(), "Please set the slot id first.");
  session.SetSlotId(0x7ffffff0);
  EXPECT_EQ(session.Login("1234"), 202);
  EXPECT_STREQ(session.LastErrorText.CStr(), "The specified slot id is not found.");
  // The first session is still alive with the same module, so SetDllPath must also succeed when
  // the module is already in use in this process.
  PKCS11Session wrong;
  ASSERT_EQ(wrong.SetDllPath(kSoftHSM), 0);
  ASSERT_EQ(wrong.ListSlots(), 0);
  wrong.SetSlotId(static_cast<int64_t>(wrong.slots[0]->slotId));
  EXPECT_EQ(wrong.Login("0000"), 900);
  EXPECT_STREQ(wrong.LastErrorText.CStr(),
               "Failed to call function C_Login: CKR_PIN_INCORRECT(0x000000A0)");
  // The rejected PIN must leave the session logged out, which is why Logout is refused here. The
  // same session can then log in with the right PIN.
  EXPECT_EQ(wrong.Logout(), 202);
  EXPECT_STREQ(wrong.LastErrorText.CStr(), "Please login first.");
  EXPECT_EQ(wrong.Login("1234"), 0);
  EXPECT_EQ(wrong.Logout(), 0);

  ByteString text;
  // A code without a name of its own falls back to CKR_VENDOR_DEFINED with eight hex digits and no
  // 0x. That holds for 0x80000001, which lies in the vendor range, and also for 0x4, which
  // doesn't.
  const struct {
    plat::CK_RV value;
    const char* text;
  } names[] = {{0x1, "CKR_CANCEL(0x00000001))"},
               {0xA0, "CKR_PIN_INCORRECT(0x000000A0)"},
               {0x200, "CKR_FUNCTION_REJECTED(0x00000200)"},
               {0x191, "CKR_CRYPTOKI_ALREADY_INITIALIZED(0x00000191)"},
               {0x80000001, "CKR_VENDOR_DEFINED(80000001)"},
               {0x4, "CKR_VENDOR_DEFINED(00000004)"}};
  for (const auto& n : names) {
    ASSERT_EQ(PKCS11ResultText(n.value, text), 0);
    EXPECT_STREQ(text.CStr(), n.text);
  }
}

// One session goes through all the modules, so the test also shows that a failed SetDllPath leaves
// the session usable for the next path.
TEST_F(PKCS11Token, OtherModulesAndMissingOnes) {
  PKCS11Session session;
  // A file that can't be loaded gives -1, while a library that loads but lacks a needed function
  // gives 202.
  EXPECT_EQ(session.SetDllPath("/no/such/module.so"), -1);
  EXPECT_STREQ(session.LastErrorText.CStr(), "Failed to load PKCS11 library (/no/such/module.so).");
  // p11-kit's client exports C_GetFunctionList alone.
  EXPECT_EQ(session.SetDllPath(kP11KitClient), 202);
  EXPECT_STREQ(session.LastErrorText.CStr(), "Invalid library: Can't load C_Initialize function.");
  // After the refusal the session behaves as if no path had been set, and does not keep the
  // half-loaded module.
  EXPECT_EQ(session.ListSlots(), 202);
  EXPECT_STREQ(session.LastErrorText.CStr(), "Please set DllPath first.");
  // opensc's module without a card reader lists no slot with a token.
  ASSERT_EQ(session.SetDllPath(kOpenSC), 0) << session.LastErrorText.CStr();
  EXPECT_EQ(session.ListSlots(), 900);
  EXPECT_STREQ(session.LastErrorText.CStr(),
               "Can't connect to token, make sure one USB Token has been inserted.");
}

TEST_F(PKCS11Token, TheDescriptionLoadsAsATokenCertificate) {
  const std::string text = Description("\x01", "rsa");
  ASSERT_FALSE(text.empty());
  // The description opens with the path of its module, so whoever loads the text later can find
  // the module without any other setting. The path line ends in CRLF, the marker line in LF.
  EXPECT_EQ(text.find(std::string(kSoftHSM) + "\r\n-----BEGIN SECURITY KEY-----\n"), 0u);
  KeyStore store;
  ByteString errorText, log;
  ASSERT_EQ(
      store.Load(text.data(), static_cast<int32_t>(text.size()), false, "1234", &errorText, &log),
      0)
      << errorText.CStr();
  // This is the store type number that SetFromStore is given explicitly further down.
  EXPECT_EQ(store.DetectedStoreType, 20);
  ASSERT_EQ(store.items.Count(), 1);
  EXPECT_EQ(store.items[0]->Kind(), kItemToken);
  EXPECT_STREQ(store.GetCurrentCertificate()->tbs.subjectText.CStr(), "CN=Token rsa");
  Certificate certificate;
  ASSERT_EQ(
      certificate.SetFromStore(text.data(), static_cast<int32_t>(text.size()), "1234", "*", 20), 0)
      << certificate.LastErrorText.CStr();
  EXPECT_TRUE(certificate.HasPrivateKey());
  EXPECT_STREQ(certificate.GetSubject(), "CN=Token rsa");
  // Read again, the description is the same text.
  ByteString again;
  KeyHolder* key = store.GetCurrentKey();
  ASSERT_EQ(WriteSecurityKey(key->attributeNames, key->attributeValues, again), 0);
  EXPECT_EQ(again.CStr(), text);
}

TEST_F(PKCS11Token, ATokenThatIsNotTheDescribedOne) {
  PKCS11Session session;
  Open(session);
  StringList names, values;
  // Names and values are parallel lists: the value at index i belongs to the name at index i. The
  // loop below relies on this to replace the label alone.
  ASSERT_EQ(session.DescribeTokenKey(ByteString("\x01", 1), "rsa", names, values), 0);
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (ByteString(names.Item(i)).Equals(ByteString(kPKCS11TokenLabel)))
      values.SetItemCStr(i, "Another Token                   ");
  }
  // A new session has no path or slot of its own, so OpenStoredKey must take both from the lists.
  // It then finds that the token there doesn't carry the described label.
  PKCS11Session other;
  EXPECT_EQ(other.OpenStoredKey(names, values, "1234"), 202);
  EXPECT_STREQ(other.LastErrorText.CStr(), "Failed to load certificate: Token is not consistent");
}

// Writes the bytes to a file of the folder and runs an openssl check on it.
int VerifiedByOpenSSL(const PeerDir& dir, const ByteString& signature, const std::string& check) {
  // The file is closed at the end of this statement, before openssl reads it. The name is fixed
  // because the checks refer to sig.bin, so each call overwrites the signature of the one before.
  std::ofstream(dir.Host("sig.bin"), std::ios::binary)
      .write(signature.CStr(), static_cast<std::streamsize>(signature.Length()));
  return RunPeerCommand("cd " + dir.unix + " && " + check + " >/dev/null 2>&1");
}

// r and s of a raw P-256 signature as the DER SEQUENCE openssl reads.
ByteString RawToDER(const ByteString& raw) {
  // Makes a DER INTEGER, which is signed and must be as short as possible. Leading zeros go first,
  // then one zero comes back if the top bit is set. For example, 32 bytes starting 00 9A shrink to
  // 31, grow to 32 again because 9A has its top bit set, and are written as 02 20 00 9A and so on.
  auto integer = [](const unsigned char* p, size_t n) {
    std::string v(reinterpret_cast<const char*>(p), n);
    while (v.size() > 1 && v[0] == 0) v.erase(0, 1);
    if (static_cast<unsigned char>(v[0]) & 0x80) v.insert(0, 1, '\0');
    return std::string("\x02", 1) + static_cast<char>(v.size()) + v;
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.CStr());
  // Reads 64 bytes, r in the first 32 and s in the last 32, so raw must be that long.
  const std::string body = integer(p, 32) + integer(p + 32, 32);
  // One length byte is enough for P-256: each integer takes at most 2 + 33 bytes, so the body is
  // at most 70, below the 128 where DER needs the long form. A larger curve could exceed that.
  const std::string der = std::string("\x30", 1) + static_cast<char>(body.size()) + body;
  return ByteString(der.data(), static_cast<int32_t>(der.size()));
}

TEST_F(PKCS11Token, SignaturesOnTheTokenThatOpenSSLVerifies) {
  // Must equal data.bin byte for byte, since openssl verifies against that file. The script writes
  // it with printf, which adds no line end.
  const std::string data = "signed by the token";
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const int32_t length = static_cast<int32_t>(data.size());
  Certificate rsa, ec;
  const std::string rsaText = Description("\x01", "rsa"), ecText = Description("\x02", "ec");
  ASSERT_EQ(rsa.SetFromStore(rsaText.data(), -1, "1234", "*", 20), 0);
  ASSERT_EQ(ec.SetFromStore(ecText.data(), -1, "1234", "*", 20), 0);
  for (const char* hash : {"SHA1", "SHA224", "SHA256", "SHA384", "SHA512", "MD5"}) {
    SCOPED_TRACE(hash);
    std::string lower = hash;
    // The openssl options are in lower case, so "SHA256" becomes -sha256. The cast to unsigned
    // char is needed because tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ByteString signature;
    // Of the three flags, the first chooses PSS over PKCS#1 v1.5 padding, the second permits the
    // use of a token key, and the third asks for an ECDSA signature in DER.
    ASSERT_EQ(rsa.SignHash(bytes, length, hash, false, true, false, signature), 0)
        << rsa.LastErrorText.CStr();
    // An RSA signature is as long as the modulus: 2048 / 8 = 256 bytes.
    EXPECT_EQ(signature.Length(), 256);
    EXPECT_EQ(VerifiedByOpenSSL(
                  *dir_, signature,
                  "openssl dgst -" + lower + " -verify rsa.pub -signature sig.bin " + "data.bin"),
              0);
    // MD5 is accepted with PKCS#1 v1.5 padding but refused with PSS, so there is no PSS signature
    // to verify and the loop moves on.
    if (!std::strcmp(hash, "MD5")) {
      EXPECT_EQ(rsa.SignHash(bytes, length, hash, true, true, false, signature), 9998);
      continue;
    }
    ASSERT_EQ(rsa.SignHash(bytes, length, hash, true, true, false, signature), 0)
        << rsa.LastErrorText.CStr();
    // With saltlen:digest openssl accepts only a salt as long as the hash, 32 bytes for SHA256, so
    // this checks the salt length the session chose as well as the signature.
    EXPECT_EQ(VerifiedByOpenSSL(*dir_, signature,
                                "openssl dgst -" + lower +
                                    " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest" +
                                    " -verify rsa.pub -signature sig.bin data.bin"),
              0);
  }
  ByteString signature;
  EXPECT_EQ(rsa.SignHash(bytes, length, "SHA3-256", false, true, false, signature), 9998);
  // Only callers that may reach a token sign with its key.
  EXPECT_EQ(rsa.SignHash(bytes, length, "SHA256", false, false, false, signature), 9998);
  for (bool der : {false, true}) {
    SCOPED_TRACE(der ? "DER" : "raw");
    ASSERT_EQ(ec.SignHash(bytes, length, "SHA256", false, true, der, signature), 0)
        << ec.LastErrorText.CStr();
    // The raw form is r and s side by side, 2 * 32 = 64 bytes. openssl expects DER, so this form
    // is converted first, while the DER form is verified just as SignHash returned it.
    if (!der) {
      EXPECT_EQ(signature.Length(), 64);
      signature = RawToDER(signature);
    }
    // With -rawin openssl hashes data.bin itself, so the check covers the hashing done on the
    // signing side too.
    EXPECT_EQ(VerifiedByOpenSSL(*dir_, signature,
                                "openssl pkeyutl -verify -pubin -inkey ec.pub -rawin -digest sha256"
                                " -in data.bin -sigfile sig.bin"),
              0);
  }
}

// The own TLS client authenticates with the token certificate (the PIN as the store password)
// to a server that demands a client certificate it trusts.
TEST_F(PKCS11Token, TheTLSClientSignsWithTheToken) {
  constexpr int32_t kTLS12 = 0x0C00;
  // The id byte also selects the key: 1 is the RSA key, anything else the EC key. It must agree
  // with the order in which the script numbers them.
  for (const char* id : {"\x01", "\x02"}) {
    const std::string text = Description(id, *id == 1 ? "rsa" : "ec");
    const std::string trusted = dir_->Unix(*id == 1 ? "rsa.pem" : "ec.pem");
    SCOPED_TRACE(trusted);
    // -Verify asks for a client certificate, and -verify_return_error ends the handshake if it
    // isn't trusted. The trusted file is the token's own self-signed certificate, so no other
    // would pass. -naccept 1 lets the server finish after one connection, hence a new one for each
    // key.
    test::tls::OpenSSLServer server("-quiet -tls1_2 -cert '" + dir_->Unix("server.pem") +
                                    "' -key '" + dir_->Unix("server.key") +
                                    "' -Verify 1 -verify_return_error -CAfile '" + trusted +
                                    "' -www -naccept 1");
    test::tls::Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    ASSERT_EQ(client.engine.SetOwnCertificate(text.data(), static_cast<int32_t>(text.size()), 99,
                                              "1234", "*"),
              0)
        << client.engine.lastFailureText.CStr();
    ASSERT_EQ(client.Handshake(), 0)
        << (client.owner.failures.empty() ? std::string() : client.owner.failures.back());
    const std::string page = client.Get();
    // The status page served by -www prints the certificate the server received, so this text
    // shows that the client really sent one.
    EXPECT_NE(page.find("Client certificate"), std::string::npos) << page;
  }
}

// A token certificate reads its certificate's facts as openssl reads them; its private key stays
// on the token, so the private key text is empty although the key is available.
TEST_F(PKCS11Token, ATokenCertificateReadsItsCertificateButNoPrivateKeyText) {
  for (const char* id : {"\x01", "\x02"}) {
    const std::string k = *id == 1 ? "rsa" : "ec";
    SCOPED_TRACE(k);
    const std::string text = Description(id, k.c_str());
    Certificate certificate;
    ASSERT_EQ(
        certificate.SetFromStore(text.data(), static_cast<int32_t>(text.size()), "1234", "*", 99),
        0)
        << certificate.LastErrorText.CStr();
    EXPECT_TRUE(certificate.HasPrivateKey());
    EXPECT_STREQ(certificate.GetPrivateKey(), "");
    const std::string pem = dir_->Unix(k + ".pem");
    // openssl prints a label, an equals sign and upper-case pairs joined by colons. The pipe
    // reduces "Fingerprint=AB:CD" to "abcd", the form GetThumbprintSHA256 returns.
    std::vector<std::string> fingerprint =
        PeerLines(*dir_, "openssl x509 -noout -fingerprint -sha256 -in " + pem +
                             " | cut -d= -f2 | tr -d : | tr A-F a-f");
    // Stops the test before fingerprint[0] is read if the command gave no line.
    ASSERT_EQ(fingerprint.size(), 1u);
    EXPECT_EQ(certificate.GetThumbprintSHA256(), fingerprint[0]);
    // The script makes self-signed certificates, so the issuer is the same name as the subject.
    EXPECT_STREQ(certificate.GetIssuer(), ("CN=Token " + k).c_str());
    EXPECT_STREQ(certificate.GetVersion(), "V3");
    std::ifstream in(dir_->Host(k + ".pub"), std::ios::binary);
    std::string publicKey = certificate.GetPublicKey();
    // Carriage returns are dropped so that the PEM text can be compared with openssl's file, which
    // has plain LF line ends.
    publicKey.erase(std::remove(publicKey.begin(), publicKey.end(), '\r'), publicKey.end());
    EXPECT_EQ(publicKey, std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_STREQ(certificate.GetPublicKeyAlgorithm(), k == "rsa" ? "RSA_RSA" : "IdEcPublicKey");
    EXPECT_EQ(certificate.GetPublicKeyLength(), k == "rsa" ? 2048 : 256);
  }
}

// ConfigText sets a value when given "Name=value" and reads it back when given the name alone. No
// module is loaded, so these settings don't depend on one.
TEST_F(PKCS11Token, ConfigurationKeys) {
  PKCS11Session session;
  const char* answer = nullptr;
  ASSERT_EQ(session.ConfigText("KeyId=0a0B", &answer), 0);
  // A second KeyId adds to the first instead of replacing it: 0a0B and then ff read back as
  // "0a0bff", in lower case.
  ASSERT_EQ(session.ConfigText("KeyId=ff", &answer), 0);
  ASSERT_EQ(session.ConfigText("KeyId", &answer), 0);
  EXPECT_STREQ(answer, "0a0bff");
  // KeyLength takes hex or decimal and reads back in decimal, so 0x100 gives "256". Unlike KeyId,
  // a later value replaces the earlier one.
  ASSERT_EQ(session.ConfigText("KeyLength=0x100", &answer), 0);
  ASSERT_EQ(session.ConfigText("KeyLength", &answer), 0);
  EXPECT_STREQ(answer, "256");
  ASSERT_EQ(session.ConfigText("KeyLength=2048", &answer), 0);
  ASSERT_EQ(session.ConfigText("KeyLength", &answer), 0);
  EXPECT_STREQ(answer, "2048");
  // The parameter bytes accumulate like those of KeyId: 01 followed by 0203 gives "010203".
  ASSERT_EQ(session.ConfigText("AlgorithmParameter=01", &answer), 0);
  ASSERT_EQ(session.ConfigText("AlgorithmParameter=0203", &answer), 0);
  ASSERT_EQ(session.ConfigText("AlgorithmParameter", &answer), 0);
  EXPECT_STREQ(answer, "010203");
}

#else

// Under Wine the module of a description that names softhsm2's ELF object cannot be loaded
// (LoadLibraryA answers 193), and signing with such a token certificate reports it.
TEST(PKCS11TokenWindows, AnELFModuleIsNotLoaded) {
  PKCS11Session session;
  EXPECT_EQ(session.SetDllPath("/usr/lib/softhsm/libsofthsm2.so"), -1);
  EXPECT_STREQ(session.LastErrorText.CStr(),
               "Failed to load PKCS11 library (/usr/lib/softhsm/libsofthsm2.so).");
  const std::string text = test::ReadWholeFile(test::TestDataPath("pki/security_key/fifteen.txt"));
  Certificate certificate;
  // Loading the description succeeds although its module can't be loaded here, so the failure
  // appears only when the key is used.
  ASSERT_EQ(
      certificate.SetFromStore(text.data(), static_cast<int32_t>(text.size()), "1234", "*", 20), 0)
      << certificate.LastErrorText.CStr();
  ByteString signature;
  // The session's load failure reaches the certificate's caller unchanged, with the same -1 and
  // the same text as the direct SetDllPath call above.
  EXPECT_EQ(certificate.SignHash(reinterpret_cast<const uint8_t*>("x"), 1, "SHA256", false, true,
                                 false, signature),
            -1);
  EXPECT_STREQ(certificate.LastErrorText.CStr(),
               "Failed to load PKCS11 library (/usr/lib/softhsm/libsofthsm2.so).");
}

#endif

}  // namespace
}  // namespace tavrel
