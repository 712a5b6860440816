// The system stores under Wine: the local machine's Root store (which lists the host's roots)
// searched by "*", by exact, substring and "CN=" subjects and by thumbprints of each length, and
// stores that do not exist.
#include <gtest/gtest.h>

#include <process.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/codec/hex.h"
#include "core/text/string_list.h"
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_store.h"
#include "platform/certificate_store.h"
#include "platform/clock.h"
#include "platform/startup.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

#if defined(_WIN32)

int LoadSystem(Certificate& certificate, int32_t storeType, const char* store,
               const char* subject) {
  return certificate.SetFromStore(store, -1, "", subject, storeType);
}

std::string Thumbprint(const ByteString& der, const char* hashName, bool upper) {
  HashObject hash;
  ByteString value, text;
  EXPECT_EQ(hash.SetAlgorithmByName(hashName), 0);
  EXPECT_EQ(hash.HashData(der.CStr(), static_cast<uint32_t>(der.Length()), value), 0);
  HexEncodeCase(value.CStr(), value.Length(), upper, text);
  return text.CStr();
}

// ISRG Root X1 is one of the host's roots (Debian's ca-certificates) that Wine lists.
constexpr char kRootSubject[] = "C=US, O=Internet Security Research Group, CN=ISRG Root X1";

TEST(SystemCertificateStores, TheMachineRootStoreBySubjectAndThumbprint) {
  Certificate first;
  ASSERT_EQ(LoadSystem(first, 1, "Root", kRootSubject), 0) << first.LastErrorText.CStr();
  EXPECT_EQ(first.GetStoreType(), 1);
  EXPECT_STREQ(first.GetSubject(), kRootSubject);
  ASSERT_NE(first.CertContext, nullptr);
  EXPECT_FALSE(first.HasPrivateKey());
  EXPECT_EQ(first.KeyStoreHandle, nullptr);
  const ByteString der = first.keyStore.GetCurrentCertificate()->encoding;
  struct Case {
    std::string subject;
    int expected;
  };
  const Case cases[] = {
      {"o=Internet Security Research Group,cn=ISRG Root X1,c=US", 0},  // normalised
      {"CN=ISRG Root X1, O=Internet Security Research Group, C=US", 0},
      {"ISRG Root X1", 0},     // substring
      {"CN=ISRG Root X1", 0},  // again without "CN="
      {"Thumbprint=" + Thumbprint(der, "SHA1", true), 0},
      {"thumbprint = " + Thumbprint(der, "SHA256", false), 0},
      {"THUMBPRINT=" + Thumbprint(der, "MD5", false), 0},
      {"Thumbprint=" + Thumbprint(der, "SHA1", false).substr(1), 272},
      {"Thumbprint=" + std::string(40, '0'), 272},
      // The enumeration asks for a certificate with a private key; the roots have none.
      {"*", 272},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    Certificate certificate;
    EXPECT_EQ(LoadSystem(certificate, 1, "Root", c.subject.c_str()), c.expected)
        << certificate.LastErrorText.CStr();
    if (c.expected == 0) {
      ASSERT_NE(certificate.keyStore.GetCurrentCertificate(), nullptr);
      EXPECT_TRUE(certificate.keyStore.GetCurrentCertificate()->encoding.Equals(der));
    } else {
      EXPECT_EQ(std::string(certificate.LastErrorText.CStr())
                    .rfind("The certificate could not be found (0x", 0),
                0u)
          << certificate.LastErrorText.CStr();
    }
  }
  // A copy holds its own reference to the system certificate, not the key's store.
  Certificate copy;
  ASSERT_EQ(copy.Copy(first), 0);
  EXPECT_NE(copy.CertContext, nullptr);
  EXPECT_EQ(copy.KeyStoreHandle, nullptr);
  first.Reset();
  EXPECT_EQ(first.CertContext, nullptr);
  EXPECT_STREQ(copy.GetSubject(), kRootSubject);
}

TEST(SystemCertificateStores, StoresThatDoNotExist) {
  for (int32_t storeType : {0, 1}) {
    Certificate certificate;
    EXPECT_EQ(LoadSystem(certificate, storeType, "TavrelNoSuchStore", "*"), 271);
    EXPECT_STREQ(certificate.LastErrorText.CStr(),
                 "The certificate store could not be opened (0x2).");
    EXPECT_EQ(certificate.CertContext, nullptr);
  }
  // Nothing to look for opens nothing.
  Certificate certificate;
  EXPECT_EQ(LoadSystem(certificate, 0, "TavrelNoSuchStore", ""), 0);
}

// PFX files in the form Wine's import reads (3DES bags, SHA-1 MAC), a P-256 one and the pair
// of a certificate and its key.
const char kScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj "/CN=Windows RSA" -days 30 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.pem -subj "/CN=Windows EC" -days 30 2>/dev/null
for k in rsa ec; do
  openssl pkcs12 -export -in $k.pem -inkey $k.key -passout pass:pw -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out $k.pfx 2>/dev/null
done
openssl x509 -in rsa.pem -outform DER -out rsa.der
cat rsa.pem rsa.key > rsa-pair.pem
)";

// Writes the script into the directory and runs it there; its exit status.
int RunScript(const test::PeerDir& dir, const char* script, const std::string& arguments = "") {
  std::ofstream(dir.Host("make.sh"), std::ios::binary) << script;
  return test::RunPeerCommand("cd " + dir.unix + " && sh make.sh " + arguments);
}

// A file of the directory loaded into the certificate.
int LoadFile(Certificate& certificate, const test::PeerDir& dir, const char* name,
             const char* password, int32_t storeType) {
  const std::string path = dir.Host(name);
  return certificate.SetFromStore(path.data(), -1, password, "*", storeType);
}

// reg.exe of the prefix; its exit status.
int Reg(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"reg.exe"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return static_cast<int>(_spawnvp(_P_WAIT, "reg.exe", argv.data()));
}

// Wine keeps every imported RSA key in one container named "root".
bool ImportedKeyPresent() {
  // One value only: the key pair itself stays out of the test's output.
  return Reg({"query", "HKCU\\Software\\Wine\\Crypto\\RSA\\root", "/v",
              "KeyExchangePermissions"}) == 0;
}

TEST(SystemCertificateStores, WindowsContextsForFileCertificates) {
  test::PeerDir dir("windows-context");
  ASSERT_EQ(RunScript(dir, kScript), 0);
  {
    Certificate rsa;
    const std::string file = dir.Host("rsa.pfx");
    ASSERT_EQ(rsa.SetFromStore(file.data(), -1, "pw", "*", 2), 0) << rsa.LastErrorText.CStr();
    ASSERT_EQ(BuildWindowsContext(rsa), 0) << rsa.LastErrorText.CStr();
    EXPECT_NE(rsa.CertContext, nullptr);
    EXPECT_NE(rsa.KeyStoreHandle, nullptr);
    EXPECT_NE(rsa.AcquiredKey, 0u);
    EXPECT_TRUE(ImportedKeyPresent());
    EXPECT_EQ(GetPrivateKeyHandle(rsa), rsa.CertContext);
    rsa.Reset();  // the purge takes the imported key's container along
    EXPECT_EQ(rsa.CertContext, nullptr);
    EXPECT_FALSE(ImportedKeyPresent());
  }
  {
    // Wine's import refuses EC keys: the clear error of the import.
    Certificate ec;
    const std::string file = dir.Host("ec.pfx");
    ASSERT_EQ(ec.SetFromStore(file.data(), -1, "pw", "*", 2), 0) << ec.LastErrorText.CStr();
    EXPECT_EQ(BuildWindowsContext(ec), 271);
    EXPECT_EQ(std::string(ec.LastErrorText.CStr())
                  .rfind("The certificate store could not be opened. (error 0x", 0),
              0u)
        << ec.LastErrorText.CStr();
    EXPECT_EQ(ec.CertContext, nullptr);
    // Its chain is still built, from the certificate alone, and leaves no error text.
    ec.LastErrorText.Clear();
    ec.LastErrorCode = 0;
    StringList chain;
    uint32_t errorStatus = 0, infoStatus = 0;
    ASSERT_EQ(GetWindowsChain(ec, chain, errorStatus, infoStatus), 0);
    EXPECT_EQ(chain.Count(), 1);
    EXPECT_TRUE(ec.LastErrorText.IsEmpty()) << ec.LastErrorText.CStr();
    EXPECT_EQ(ec.CertContext, nullptr);
  }
  {
    // A certificate alone gets a context without key.
    Certificate alone;
    const std::string file = dir.Host("rsa.der");
    ASSERT_EQ(alone.SetFromStore(file.data(), -1, "", "*", 6), 0);
    ASSERT_EQ(BuildWindowsContext(alone), 0) << alone.LastErrorText.CStr();
    EXPECT_NE(alone.CertContext, nullptr);
    EXPECT_EQ(alone.KeyStoreHandle, nullptr);
    EXPECT_EQ(alone.AcquiredKey, 0u);
  }
  {
    // The PEM pair imports as the PFX it became (aes256-cbc bags, which Wine reads).
    Certificate pair;
    const std::string file = dir.Host("rsa-pair.pem");
    ASSERT_EQ(pair.SetFromStore(file.data(), -1, "pw", "*", 6), 0) << pair.LastErrorText.CStr();
    ASSERT_EQ(BuildWindowsContext(pair), 0) << pair.LastErrorText.CStr();
    EXPECT_NE(pair.AcquiredKey, 0u);
    EXPECT_TRUE(ImportedKeyPresent());
    pair.Reset();
    EXPECT_FALSE(ImportedKeyPresent());
  }
}

// The crypt32 functions the library loads, in the order it loads them.
const char* const kCrypt32Names[] = {
    "CertDuplicateCertificateContext",
    "CertFreeCertificateContext",
    "CertCloseStore",
    "CertNameToStrA",
    "CertFindCertificateInStore",
    "CertStrToNameA",
    "CertOpenSystemStoreA",
    "CertOpenStore",
    "CertVerifyCertificateChainPolicy",
    "CertGetCertificateChain",
    "CertFreeCertificateChain",
    "CertEnumSystemStore",
    "CertGetPublicKeyLength",
    "CertGetIntendedKeyUsage",
    "CertCreateCertificateContext",
    "CertGetCertificateContextProperty",
    "CryptEncryptMessage",
    "CryptSignMessage",
    "CryptSignAndEncryptMessage",
    "CryptDecryptMessage",
    "CryptDecryptAndVerifyMessageSignature",
    "CryptVerifyDetachedMessageSignature",
    "CryptVerifyMessageSignature",
    "CertDeleteCertificateFromStore",
    "CryptAcquireContextU",
    "CryptMsgOpenToDecode",
    "CryptMsgUpdate",
    "CryptMsgGetParam",
    "CryptMsgClose",
    "PFXImportCertStore",
    "PFXExportCertStore",
    "CryptAcquireCertificatePrivateKey",
    "CertSetCertificateContextProperty",
    "CertAddEncodedCertificateToStore",
    "CertAddCertificateContextToStore",
    "CryptSignAndEncodeCertificate",
    "CryptExportPublicKeyInfo",
    "CryptEncodeObject",
    "CryptDecodeObject",
    "CryptFindOIDInfo",
    "CryptVerifyCertificateSignature",
    "CertVerifyTimeValidity",
    "CryptImportPublicKeyInfo",
};

// Tears the library down whatever earlier tests started.
void StopLibrary() {
  while (plat::GetStartupState().references > 0) plat::GlobalStaticDestroy();
}

TEST(SystemCertificateStores, TheCrypt32TableHoldsEveryFunctionByName) {
  StopLibrary();
  plat::GlobalStaticInit();
  const int count = plat::Crypt32FunctionCount();
  ASSERT_EQ(count, static_cast<int>(std::size(kCrypt32Names)));
  std::vector<std::string> missing;
  for (int i = 0; i < count; ++i) {
    EXPECT_STREQ(plat::Crypt32FunctionName(i), kCrypt32Names[i]);
    if (!plat::Crypt32FunctionLoaded(i)) missing.push_back(plat::Crypt32FunctionName(i));
  }
  // Wine's crypt32 has every one of them.
  EXPECT_EQ(missing, std::vector<std::string>{}) << ::testing::PrintToString(missing);
  plat::GlobalStaticDestroy();
  for (int i = 0; i < count; ++i) EXPECT_FALSE(plat::Crypt32FunctionLoaded(i)) << i;
  plat::GlobalStaticInit();  // started again for the tests that follow
}

// After the last tear-down bcrypt's functions are gone: a 3DES-protected PFX (the default
// provider mode takes CNG for 3DES on this system while bcrypt is loaded) opens through the own
// ciphers rather than failing as a wrong password, without starting the library again.
TEST(SystemCertificateStores, AFilePFXOpensAfterTheLastTeardown) {
  test::PeerDir dir("after-teardown");
  ASSERT_EQ(RunScript(dir, kScript), 0);
  for (int round = 0; round < 2; ++round) {
    StopLibrary();
    Certificate certificate;
    EXPECT_EQ(LoadFile(certificate, dir, "rsa.pfx", "pw", 2), 0)
        << round << ": " << certificate.LastErrorText.CStr();
    EXPECT_FALSE(plat::IsStarted());
    plat::GlobalStaticInit();
  }
}

TEST(SystemCertificateStores, WithoutCrypt32EveryCallFailsHarmlessly) {
  StopLibrary();
  plat::StartupTestHooks hooks;
  hooks.missingCrypt32 = true;
  plat::SetStartupTestHooks(hooks);
  plat::GlobalStaticInit();
  plat::SetStartupTestHooks(plat::StartupTestHooks());
  for (int i = 0; i < plat::Crypt32FunctionCount(); ++i)
    EXPECT_FALSE(plat::Crypt32FunctionLoaded(i)) << plat::Crypt32FunctionName(i);
  for (int32_t storeType : {0, 1}) {
    Certificate certificate;
    EXPECT_EQ(LoadSystem(certificate, storeType, "MY", "*"), 271);
    EXPECT_STREQ(certificate.LastErrorText.CStr(),
                 "The certificate store could not be opened (0x7f).");
  }
  // File certificates get no system context: the memory store does not open.
  test::PeerDir dir("without-crypt32");
  ASSERT_EQ(RunScript(dir, kScript), 0);
  for (const char* file : {"rsa.der", "rsa.pfx"}) {
    SCOPED_TRACE(file);
    Certificate certificate;
    ASSERT_EQ(LoadFile(certificate, dir, file, "pw", file[4] == 'd' ? 6 : 2), 0);
    EXPECT_EQ(BuildWindowsContext(certificate), 271);
    EXPECT_STREQ(certificate.LastErrorText.CStr(),
                 "The certificate store could not be opened. (error 0x7f).");
    EXPECT_EQ(GetPrivateKeyHandle(certificate), nullptr);
  }
  plat::GlobalStaticDestroy();
  plat::GlobalStaticInit();  // started again, with crypt32, for the tests that follow
}

// Whether the default provider has a container of the name in the user's key sets (opened, as
// the provider reads its key sets on each open, and closed again).
bool RSAContainerPresent(const std::string& name) {
  uintptr_t context = 0;
  if (plat::AcquireCryptContext(context, name.c_str(), nullptr, 1, 0) != 0) return false;
  plat::ReleaseCryptContext(context);
  return true;
}

TEST(SystemCertificateStores, KeyContainersAcquiredMadeAndDeleted) {
  const std::string name = "tavrel_container_" + std::to_string(plat::GetTickCount());
  KeyContainer container;
  // Missing and not to be made: the user's key set, then the machine's.
  EXPECT_EQ(container.Acquire("", name.c_str(), 0, false), 221);
  EXPECT_EQ(container.LastError, 0x80090016u);
  EXPECT_EQ(container.Acquire("No Such Provider:1", name.c_str(), 0, true), 221);
  EXPECT_EQ(container.ProviderContext, 0u);
  ASSERT_EQ(container.Acquire("", name.c_str(), 0, true), 0) << std::hex << container.LastError;
  EXPECT_NE(container.ProviderContext, 0u);
  EXPECT_EQ(container.AcquiredFlags, kNewKeySet);
  // Made once, it opens; asked for as a new key set, it is refused without being opened.
  KeyContainer again;
  ASSERT_EQ(again.Acquire("", name.c_str(), 0, true), 0);
  EXPECT_EQ(again.AcquiredFlags, 0u);
  EXPECT_EQ(again.Acquire("", name.c_str(), kNewKeySet, true), 221);
  EXPECT_EQ(again.LastError, 0x8009000Fu);
  EXPECT_EQ(again.ProviderContext, 0u);
  // Deleted once nothing holds it (a context closed later would write it back).
  container.Release();
  again.Release();
  EXPECT_TRUE(RSAContainerPresent(name));
  uintptr_t unused = 0;
  EXPECT_EQ(plat::AcquireCryptContext(unused, name.c_str(), nullptr, 1, kDeleteKeySet), 0u);
  EXPECT_EQ(unused, 0u);
  EXPECT_FALSE(RSAContainerPresent(name));
  EXPECT_EQ(container.Acquire("", name.c_str(), 0, false), 221);
}

const char kKeyScript[] = R"(set -e
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key 2>/dev/null
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160 -out dsa.param 2>/dev/null
openssl genpkey -paramfile dsa.param -out dsa.key 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj "/CN=Tavrel PFX Root" -days 30 -addext basicConstraints=critical,CA:true 2>/dev/null
printf 'basicConstraints=critical,CA:true\n' > ca.ext
openssl req -newkey rsa:2048 -nodes -keyout inter.key -out inter.csr -subj "/CN=Tavrel PFX Intermediate" 2>/dev/null
openssl x509 -req -in inter.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile ca.ext -out inter.pem -days 30 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=Tavrel PFX Leaf" 2>/dev/null
openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -CAcreateserial -out leaf.pem -days 30 2>/dev/null
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -certfile inter.pem -passout pass:pw -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out chain.pfx 2>/dev/null
openssl x509 -in leaf.pem -outform DER -out leaf.der
openssl x509 -in inter.pem -outform DER -out inter.der
)";

bool AllDigits(const char* text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

TEST(SystemCertificateStores, KeyOnlyItemsGetAContainerOfTheirOwn) {
  test::PeerDir dir("key-only-container");
  ASSERT_EQ(RunScript(dir, kKeyScript), 0);
  Certificate rsa;
  ASSERT_EQ(LoadFile(rsa, dir, "rsa.key", "", 6), 0) << rsa.LastErrorText.CStr();
  ASSERT_EQ(rsa.keyStore.GetCurrentCertificate(), nullptr);
  // The next few names a tick count could give are taken already: they are passed over, and
  // left as they were.
  std::vector<std::string> taken;
  const uint32_t now = plat::GetTickCount();
  for (uint32_t n = 0; n < 40; ++n) {
    taken.push_back("pem_key_" + std::to_string(now + n));
    uintptr_t context = 0;
    ASSERT_EQ(plat::AcquireCryptContext(context, taken.back().c_str(), nullptr, 1, kNewKeySet), 0u);
    plat::ReleaseCryptContext(context);
  }
  ASSERT_EQ(BuildWindowsContext(rsa), 0) << rsa.LastErrorText.CStr();
  const std::string name = rsa.KeyContainerName.CStr();
  ASSERT_EQ(name.rfind("pem_key_", 0), 0u) << name;
  EXPECT_TRUE(AllDigits(name.c_str() + 8)) << name;
  EXPECT_GE(std::stoul(name.substr(8)), now + 40) << name;
  EXPECT_EQ(rsa.CertContext, nullptr);
  EXPECT_NE(rsa.KeyContainer.ProviderContext, 0u);
  EXPECT_NE(rsa.KeyContainer.Key, 0u);
  EXPECT_EQ(rsa.ContainerFlags, 0u);
  EXPECT_EQ(GetPrivateKeyHandle(rsa), nullptr);
  // Wine's provider writes a container to the prefix's HKCU\Software\Wine\Crypto\RSA when its
  // context closes; Reset closes it before deleting it, so it is not written back.
  rsa.Reset();
  EXPECT_FALSE(RSAContainerPresent(name));
  EXPECT_EQ(rsa.KeyContainer.Key, 0u);
  EXPECT_TRUE(rsa.KeyContainerName.IsEmpty());
  EXPECT_EQ(rsa.KeyContainer.ProviderContext, 0u);
  for (const std::string& other : taken) {
    EXPECT_TRUE(RSAContainerPresent(other)) << other;
    uintptr_t unused = 0;
    plat::AcquireCryptContext(unused, other.c_str(), nullptr, 1, kDeleteKeySet);
  }
}

// The DSS provider's containers in the prefix's registry, by name.
std::set<std::string> DSSContainers(const test::PeerDir& dir) {
  const std::string out = dir.Host("dss.txt");
  const std::string command = "reg query HKCU\\Software\\Wine\\Crypto\\DSS > \"" + out + "\"";
  const char* argv[] = {"cmd.exe", "/c", command.c_str(), nullptr};
  _spawnvp(_P_WAIT, "cmd.exe", argv);
  std::set<std::string> names;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t slash = line.rfind('\\');
    if (line.rfind("HKEY_", 0) == 0 && slash != std::string::npos)
      names.insert(line.substr(slash + 1));
  }
  return names;
}

TEST(SystemCertificateStores, AKeyOnlyDSAKeyGoesToTheDSSProvider) {
  test::PeerDir dir("key-only-dsa");
  ASSERT_EQ(RunScript(dir, kKeyScript), 0);
  Certificate dsa;
  ASSERT_EQ(LoadFile(dsa, dir, "dsa.key", "", 6), 0) << dsa.LastErrorText.CStr();
  const std::set<std::string> before = DSSContainers(dir);
  // Wine's dssenh makes the container in the DSS provider but refuses the DSS4 (version 3)
  // private blob: the container is deleted again.
  EXPECT_EQ(BuildWindowsContext(dsa), 8);
  EXPECT_STREQ(dsa.LastErrorText.CStr(), "Could not import key (error 0x8).");
  EXPECT_TRUE(dsa.KeyContainerName.IsEmpty());
  EXPECT_EQ(dsa.ContainerFlags, 0u);
  EXPECT_EQ(dsa.KeyContainer.ProviderContext, 0u);
  EXPECT_EQ(DSSContainers(dir), before);
}

TEST(SystemCertificateStores, APFXChainIsBuiltWithItsOwnCertificates) {
  test::PeerDir dir("pfx-chain");
  ASSERT_EQ(RunScript(dir, kKeyScript), 0);
  Certificate leaf;
  ASSERT_EQ(LoadFile(leaf, dir, "chain.pfx", "pw", 2), 0) << leaf.LastErrorText.CStr();
  StringList chain;
  uint32_t errorStatus = 0, infoStatus = 0;
  ASSERT_EQ(GetWindowsChain(leaf, chain, errorStatus, infoStatus), 0) << leaf.LastErrorText.CStr();
  // The context of the imported PFX, whose store lends the intermediate; the root is nowhere.
  ASSERT_NE(leaf.CertContext, nullptr);
  EXPECT_EQ(plat::CertificateStoreOf(leaf.CertContext), leaf.KeyStoreHandle);
  ASSERT_EQ(chain.Count(), 2) << std::hex << errorStatus;
  EXPECT_EQ(std::string(chain.Item(0), chain.ItemLength(0)),
            test::ReadWholeFile(dir.Host("leaf.der")));
  EXPECT_EQ(std::string(chain.Item(1), chain.ItemLength(1)),
            test::ReadWholeFile(dir.Host("inter.der")));
  EXPECT_NE(errorStatus & 0x10000u, 0u) << std::hex << errorStatus;  // a partial chain
  leaf.Reset();
  // No certificate: the text of a missing certificate.
  Certificate empty;
  EXPECT_EQ(GetWindowsChain(empty, chain, errorStatus, infoStatus), 272);
  EXPECT_STREQ(empty.LastErrorText.CStr(),
               "A certificate must be specified prior to this operation.");
}

// Certificates an administrator put into the current user's MY store.
const char kMyStoreScript[] = R"(set -e
for n in one two; do
  openssl req -x509 -newkey rsa:2048 -nodes -keyout $n.key -out $n.pem -subj "/C=DE/O=Tavrel Tests/CN=Tavrel My Store $n $1" -days 30 2>/dev/null
  openssl pkcs12 -export -in $n.pem -inkey $n.key -passout pass:pw -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out $n.pfx 2>/dev/null
  openssl x509 -in $n.pem -outform DER -out $n.der
done
)";

int MyStoreTool(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"my_store_tool.exe"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return static_cast<int>(_spawnvp(_P_WAIT, "my_store_tool.exe", argv.data()));
}

class UserMyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of this run only: a run that died before its clean-up leaves nothing it would find.
    ASSERT_EQ(RunScript(dir_, kMyStoreScript, run_), 0);
    before_ = MyStoreTool({"count"});
    ASSERT_LT(before_, 100);
    for (const char* n : {"one", "two"}) {
      const std::string bytes = test::ReadWholeFile(dir_.Host(std::string(n) + ".der"));
      der_.emplace_back(bytes.data(), static_cast<int32_t>(bytes.size()));
      ASSERT_EQ(MyStoreTool({"add", dir_.Host(std::string(n) + ".pfx"), "pw"}), 0);
    }
    // Written to the registry when the adding program closed the store.
    ASSERT_EQ(MyStoreTool({"count"}), before_ + 2);
  }
  void TearDown() override {
    for (const ByteString& der : der_)
      EXPECT_EQ(MyStoreTool({"remove", Thumbprint(der, "SHA1", false)}), 0);
    EXPECT_EQ(MyStoreTool({"count"}), before_);
  }
  test::PeerDir dir_{"user-my-store"};
  std::vector<ByteString> der_;
  int before_ = 0;
  const std::string run_ = std::to_string(plat::GetTickCount());
};

TEST_F(UserMyStore, CertificatesAddedByAnotherProgramAreFound) {
  const std::string one = "C=DE, O=Tavrel Tests, CN=Tavrel My Store one " + run_;
  const std::string two = "Tavrel My Store two " + run_;
  struct Case {
    std::string subject;
    int expected;  // 0: "one", 1: "two", -1: not found
  };
  const Case cases[] = {
      {one, 0},
      {"C=DE, O=Tavrel Tests, CN=" + two, 1},
      {"cn=" + two + ",o=Tavrel Tests,c=DE", 1},    // normalised
      {"CN=" + two + ", O=Tavrel Tests, C=DE", 1},  // by the system's name match
      {"CN=" + two, 1},                             // again without "CN="
      {two, 1},                                     // substring
      {"Store two " + run_, 1},
      {"Thumbprint=" + Thumbprint(der_[1], "SHA1", true), 1},
      {"thumbprint=" + Thumbprint(der_[1], "SHA1", false), 1},
      {"Thumbprint=" + Thumbprint(der_[1], "MD5", true), 1},
      {"Thumbprint=" + Thumbprint(der_[1], "MD5", false), 1},
      {"Thumbprint=" + Thumbprint(der_[1], "SHA256", true), 1},
      {"Thumbprint=" + Thumbprint(der_[0], "SHA256", false), 0},
      {"Thumbprint=" + Thumbprint(der_[1], "SHA1", false).substr(1), -1},
      {"CN=Tavrel Nobody " + run_, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    Certificate certificate;
    const int result = LoadSystem(certificate, 0, "MY", c.subject.c_str());
    if (c.expected < 0) {
      EXPECT_EQ(result, 272);
      EXPECT_EQ(std::string(certificate.LastErrorText.CStr())
                    .rfind("The certificate could not be found (0x", 0),
                0u)
          << certificate.LastErrorText.CStr();
      continue;
    }
    ASSERT_EQ(result, 0) << certificate.LastErrorText.CStr();
    ASSERT_NE(certificate.keyStore.GetCurrentCertificate(), nullptr);
    EXPECT_TRUE(certificate.keyStore.GetCurrentCertificate()->encoding.Equals(der_[c.expected]));
    EXPECT_NE(certificate.CertContext, nullptr);
    // Wine keeps the key-provider information of the imported certificate but never answers
    // its key-kind property, which is what tells a store certificate with a key; and
    // its PFX export carries no certificate. So the key is neither exported nor known to be
    // there: the certificate alone, as on a Windows system whose certificate has no key.
    EXPECT_FALSE(certificate.HasPrivateKey());
    EXPECT_EQ(certificate.KeyStoreHandle, nullptr);
  }
  // "*" takes the first certificate with the key-kind property: none under Wine.
  Certificate any;
  EXPECT_EQ(LoadSystem(any, 0, "MY", "*"), 272);
  // The local machine's MY store does not hold the user's certificates.
  Certificate machine;
  EXPECT_EQ(LoadSystem(machine, 1, "MY", one.c_str()), 272);
}

#endif

}  // namespace
}  // namespace tavrel
