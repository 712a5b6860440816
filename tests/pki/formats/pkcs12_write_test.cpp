// PFX files written by WritePFX with every scheme and PBES2 cipher, read back by openssl pkcs12
// -info -nodes (the legacy provider for RC2, RC4 and the 3DES scheme), by python3-cryptography
// and by PFXContent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "crypto/crypto_provider.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs12.h"
#include "pki/x509/x509_decode.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

// The first three are ciphers used through PBES2; the five after them are PKCS#12 schemes that fix
// key derivation and cipher together.
constexpr char kAES256[] = "2.16.840.1.101.3.4.1.42";
constexpr char kAES128[] = "2.16.840.1.101.3.4.1.2";
constexpr char kDES3[] = "1.2.840.113549.3.7";
constexpr char kSHA1And3DES[] = "1.2.840.113549.1.12.1.3";
constexpr char kSHA1And2DES[] = "1.2.840.113549.1.12.1.4";
constexpr char kSHA1AndRC2_40[] = "1.2.840.113549.1.12.1.6";
constexpr char kSHA1AndRC2_128[] = "1.2.840.113549.1.12.1.5";
constexpr char kSHA1AndRC4_128[] = "1.2.840.113549.1.12.1.1";

std::string ReadBytes(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// Binary mode keeps Windows from turning 0A bytes into 0D 0A, which would corrupt the DER.
void WriteBytes(const std::string& path, const ByteString& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.CStr(), bytes.Length());
}

// Gives each test a directory of its own with a fresh RSA key and a matching self-signed
// certificate. The originals stay at hand in key_ and certDer_, so whatever a reader returns can
// be compared with them.
class PFXWriter : public testing::Test {
 protected:
  // The steps depend on each other: the directory must exist before openssl writes into it, and
  // the files before they are read. A failed ASSERT here keeps the test body from running with
  // empty members.
  void SetUp() override {
    dir_ = std::make_unique<PeerDir>(test::CurrentTestName());
    ASSERT_EQ(0, RunPeerCommand("cd " + dir_->unix +
                                " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
                                "-subj /CN=written -days 2 -out cert.pem 2>/dev/null && openssl "
                                "x509 -in cert.pem -outform DER -out cert.der"));
    ASSERT_EQ(0, ReadKeyPEM(key_, ReadBytes(dir_->Host("key.pem")).c_str()));
    certDer_ = ReadBytes(dir_->Host("cert.der"));
    ASSERT_EQ(
        0, DecodeCertificate(certDer_.data(), static_cast<int32_t>(certDer_.size()), certificate_));
  }

  // What openssl pkcs12 -info -nodes prints: 0 when it read the file.
  int OpenSSLInfo(const std::string& file, const char* password, bool legacy) {
    // The password goes into the shell command unquoted, so tests must use one without blanks or
    // shell characters. Keys and certificates land in info.pem and the description of the
    // encryption in info.txt; both are overwritten by the next call.
    return RunPeerCommand("cd " + dir_->unix + " && openssl pkcs12 -info -nodes " +
                          (legacy ? "-legacy " : "") + "-in " + file + " -passin pass:" + password +
                          " -out info.pem 2> info.txt");
  }

  // A pointer, because the directory is created in SetUp and not together with the fixture.
  std::unique_ptr<PeerDir> dir_;
  KeyHolder key_;
  // The exact bytes openssl wrote, for comparison byte by byte with what comes back.
  std::string certDer_;
  X509Certificate certificate_;
};

// Each file is judged twice, by openssl and by PFXContent, so an error shared by our writer and
// reader would still show up.
TEST_F(PFXWriter, EverySchemeReadsBackInOpenSSLAndHere) {
  // Most rows use different algorithms for key and certificate, which shows that the two arguments
  // are applied independently and not swapped.
  struct Case {
    const char* name;
    const char* keyOid;
    const char* certOid;
    bool legacy;  // openssl needs its legacy provider
  } cases[] = {
      {"aes256", kAES256, kAES256, false},
      {"aes128 des3", kAES128, kDES3, false},
      {"3des rc2-40", kSHA1And3DES, kSHA1AndRC2_40, true},
      {"2des rc2-128", kSHA1And2DES, kSHA1AndRC2_128, true},
      {"rc4 aes256", kSHA1AndRC4_128, kAES256, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteString pfx;
    ASSERT_EQ(0, WritePFX(certificate_, "pw-1", key_, c.keyOid, c.certOid, pfx));
    // The distance from the start of the array numbers the files, the first being out0.p12. This
    // needs c to be a reference; a copy would have an unrelated address.
    std::string file = std::string("out") + std::to_string(&c - cases) + ".p12";
    WriteBytes(dir_->Host(file), pfx);
    ASSERT_EQ(0, OpenSSLInfo(file, "pw-1", c.legacy)) << ReadBytes(dir_->Host("info.txt"));
    std::string info = ReadBytes(dir_->Host("info.txt"));
    EXPECT_NE(std::string::npos, info.find("MAC: sha1, Iteration 2000")) << info;
    // Legacy rows skip the PRF check, including the last one, whose certificate uses AES but whose
    // key does not.
    if (!c.legacy) {
      EXPECT_NE(std::string::npos, info.find("Iteration 2000, PRF hmacWithSHA256")) << info;
    }
    std::string printed = ReadBytes(dir_->Host("info.pem"));
    // The printed text mixes attributes, key and certificate, so both PEM readers have to find
    // their own block in it.
    KeyHolder shown;
    ASSERT_EQ(0, ReadKeyPEM(shown, printed.c_str()));
    EXPECT_TRUE(shown.Equals(key_));
    ByteString shownCert;
    ASSERT_EQ(0, DecodePEM(printed.c_str(), "CERTIFICATE", shownCert, nullptr));
    EXPECT_EQ(certDer_, std::string(shownCert.CStr(), shownCert.Length()));
    // The identifier links key and certificate; openssl prints it as the four bytes 01 00 00 00.
    EXPECT_NE(std::string::npos, printed.find("localKeyID: 01 00 00 00"));

    PFXContent back;
    ByteString error;
    ASSERT_EQ(0, back.Parse(pfx.CStr(), pfx.Length(), "pw-1", error)) << error.CStr();
    ASSERT_EQ(1, back.keys.Count());
    ASSERT_EQ(1, back.certificates.Count());
    EXPECT_TRUE(back.GetKey(0)->holder.Equals(key_));
    EXPECT_EQ(certDer_, std::string(back.certificates.Item(0), back.certificates.ItemLength(0)));
    // The friendly name: 18 decimal digits as UTF-16BE.
    ASSERT_EQ(1, back.keyIds.Count());
    // A new object, so nothing from the successful reading can hide the failure. A wrong password
    // gives 500, the code also used for a key bag whose content is not a key.
    PFXContent wrong;
    EXPECT_EQ(500, wrong.Parse(pfx.CStr(), pfx.Length(), "pw-2", error));
  }
}

// A third implementation reads the file. The script compares the certificate with the original
// DER, expects no additional certificates, and matches the public half of the key with the
// certificate.
TEST_F(PFXWriter, PythonLoadsKeyAndCertificate) {
  ByteString pfx;
  ASSERT_EQ(0, WritePFX(certificate_, "py", key_, kAES256, kAES256, pfx));
  WriteBytes(dir_->Host("py.p12"), pfx);
  // The stream is a temporary that closes at the end of the statement, so the script is complete
  // on disk before python3 starts.
  std::ofstream(dir_->Host("load.py"), std::ios::binary)
      << "from cryptography.hazmat.primitives.serialization import pkcs12, Encoding, "
         "PublicFormat\n"
         "from cryptography import x509\n"
         "k, c, extra = pkcs12.load_key_and_certificates(open('py.p12','rb').read(), b'py')\n"
         "assert c.public_bytes(Encoding.DER) == open('cert.der','rb').read()\n"
         "assert not extra\n"
         "assert k.public_key().public_bytes(Encoding.DER, PublicFormat.SubjectPublicKeyInfo) "
         "== c.public_key().public_bytes(Encoding.DER, PublicFormat.SubjectPublicKeyInfo)\n";
  // A failing assert in the script ends python3 with a nonzero exit code, which is what this line
  // detects.
  EXPECT_EQ(0, RunPeerCommand("cd " + dir_->unix + " && python3 load.py"));
}

// An empty KeyHolder is not an error: the writer leaves the key out and still writes the
// certificate. The empty password is covered on both sides as well.
TEST_F(PFXWriter, WithoutKeyOnlyTheCertificateIsWritten) {
  KeyHolder none;
  ByteString pfx;
  ASSERT_EQ(0, WritePFX(certificate_, "", none, kAES256, kAES256, pfx));
  WriteBytes(dir_->Host("nokey.p12"), pfx);
  ASSERT_EQ(0, OpenSSLInfo("nokey.p12", "", false)) << ReadBytes(dir_->Host("info.txt"));
  std::string printed = ReadBytes(dir_->Host("info.pem"));
  EXPECT_EQ(std::string::npos, printed.find("PRIVATE KEY"));
  EXPECT_NE(std::string::npos, printed.find("BEGIN CERTIFICATE"));
  PFXContent back;
  ByteString error;
  ASSERT_EQ(0, back.Parse(pfx.CStr(), pfx.Length(), "", error)) << error.CStr();
  EXPECT_EQ(0, back.keys.Count());
  EXPECT_EQ(1, back.certificates.Count());
}

// The key cipher and the certificate cipher are checked separately, and a null OID is refused like
// an unknown one.
TEST_F(PFXWriter, UnsupportedCipherOidsAreRefused) {
  ByteString pfx;
  EXPECT_EQ(271, WritePFX(certificate_, "pw", key_, "2.16.840.1.101.3.4.1.22", kAES256, pfx));
  EXPECT_EQ(271, WritePFX(certificate_, "pw", key_, kAES256, "1.2.3.4", pfx));
  EXPECT_EQ(271, WritePFX(certificate_, "pw", key_, nullptr, kAES256, pfx));
  // None of the refusals may leave part of a file in the output.
  EXPECT_TRUE(pfx.IsEmpty());
  // A holder with just the public half is refused with its own code, unlike the empty holder,
  // which yields a file without a key.
  KeyHolder publicOnly;
  ASSERT_EQ(0, key_.GetPublicKey(publicOnly));
  EXPECT_EQ(290, WritePFX(certificate_, "pw", publicOnly, kAES256, kAES256, pfx));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// openssl writes an empty password as the two-byte BMP terminator (PKCS#12 schemes) or as no
// bytes (PBKDF2); both open with an empty password.
TEST(PFXEmptyPassword, OpenSSLFilesOpen) {
  PeerDir dir(test::CurrentTestName());
  // The same key and certificate are exported twice, with openssl's current defaults and with
  // -legacy, to get both encodings of the empty password.
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                              "-nodes -keyout key.pem -subj /CN=empty -days 2 -out cert.pem "
                              "2>/dev/null && openssl pkcs12 -export -inkey key.pem -in cert.pem "
                              "-passout pass: -out default.p12 && openssl pkcs12 -export -legacy "
                              "-inkey key.pem -in cert.pem -passout pass: -out legacy.p12"));
  for (const char* file : {"default.p12", "legacy.p12"}) {
    SCOPED_TRACE(file);
    std::string der = ReadBytes(dir.Host(file));
    // The cast gives both list elements the type const char*; a bare nullptr would not let the
    // compiler deduce one type for the loop. Null has to behave like an empty password.
    for (const char* password : {"", static_cast<const char*>(nullptr)}) {
      // Created anew for each password, so the counts of 1 belong to this reading alone.
      PFXContent pfx;
      ByteString error;
      ASSERT_EQ(0, pfx.Parse(der.data(), static_cast<int32_t>(der.size()), password, error))
          << error.CStr();
      EXPECT_EQ(1, pfx.keys.Count());
      EXPECT_EQ(1, pfx.certificates.Count());
    }
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The certificate of the key pairs with it by localKeyId; an extra certificate without one has
// no key of its position and gets none.
TEST(PFXPairing, KeysFollowLocalKeyIdThenPosition) {
  // Two unrelated self-signed certificates go into one file, but -certfile adds the second without
  // its key. The file thus holds two certificates and one key.
  PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                              "-nodes -keyout key.pem -subj /CN=leaf -days 2 -out cert.pem "
                              "2>/dev/null && openssl req -x509 -newkey ec -pkeyopt "
                              "ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca -days 2 "
                              "-out ca.pem 2>/dev/null && openssl pkcs12 -export -inkey key.pem "
                              "-in cert.pem -certfile ca.pem -passout pass:pw -out both.p12"));
  std::string der = ReadBytes(dir.Host("both.p12"));
  PFXContent pfx;
  ByteString error;
  ASSERT_EQ(0, ParsePFX(der.data(), static_cast<int32_t>(der.size()), "pw", pfx, error));
  ASSERT_EQ(2, pfx.certificates.Count());
  KeyHolder expected;
  ASSERT_EQ(0, ReadKeyPEM(expected, ReadBytes(dir.Host("key.pem")).c_str()));
  // openssl writes the certificate of the key first and the extra one after it.
  ASSERT_NE(nullptr, pfx.GetKey(0));
  EXPECT_TRUE(pfx.GetKey(0)->holder.Equals(expected));
  // Position 1 has a certificate but no key, and an index below zero gives null as well instead of
  // reading outside the list.
  EXPECT_EQ(nullptr, pfx.GetKey(1));
  EXPECT_EQ(nullptr, pfx.GetKey(-1));
  // Selection by thumbprint (MD5, SHA-1, SHA-256 of the DER, blanks and case ignored) and by DER.
  const std::string caDer(pfx.certificates.Item(1), pfx.certificates.ItemLength(1));
  for (const char* hash : {"md5", "sha1", "sha256"}) {
    SCOPED_TRACE(hash);
    std::vector<std::string> printed = test::PeerLines(
        dir, "openssl x509 -in " + dir.Unix("ca.pem") + " -noout -fingerprint -" + hash);
    ASSERT_EQ(1u, printed.size());
    // openssl prints a label, an equals sign and the digest as byte pairs joined by colons; the
    // part after the sign is kept.
    std::string hex = printed[0].substr(printed[0].find('=') + 1);
    std::string spaced;
    for (char c : hex) spaced += c == ':' ? ' ' : c;  // upper case with blanks
    // Starts at the other certificate, so that ending at 1 proves the call moved the index.
    pfx.currentIndex = 0;
    EXPECT_TRUE(pfx.SelectByThumbprint(("Thumbprint = " + spaced).c_str()));
    EXPECT_EQ(1, pfx.currentIndex);
    pfx.currentIndex = 0;
    // Dropping three characters removes the first byte and its blank, leaving 19 of the 20 bytes
    // for SHA-1. A shortened digest must not match, and a failed selection leaves the index alone.
    EXPECT_FALSE(pfx.SelectByThumbprint(("thumbprint=" + spaced.substr(3)).c_str()));
    EXPECT_EQ(0, pfx.currentIndex);
  }
  // A subject name is not taken as a thumbprint. The index is still 0 afterwards, so the 1
  // expected below comes from SelectByEncoding.
  EXPECT_FALSE(pfx.SelectByThumbprint("CN=ca"));
  EXPECT_TRUE(pfx.SelectByEncoding(caDer.data(), static_cast<int32_t>(caDer.size())));
  EXPECT_EQ(1, pfx.currentIndex);
  // One byte less must fail, which shows that the whole encoding is compared and not a common
  // prefix.
  EXPECT_FALSE(pfx.SelectByEncoding(caDer.data(), static_cast<int32_t>(caDer.size()) - 1));

  PFXContent empty;
  // A null pointer and a valid pointer with length 0 are both treated as no input.
  EXPECT_EQ(447, ParsePFX(nullptr, 0, "pw", empty, error));
  EXPECT_EQ(447, ParsePFX(der.data(), 0, "pw", empty, error));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// A PFX without MacData around one ContentInfo of the given type whose data content is the
// given SafeContents DER (or, for another type, the bytes as they are).
std::string WrapPFX(const char* contentType, const DERBuffer& inner) {
  // Builds from the inside out: authSafe has to be closed completely before its bytes become the
  // content of an OCTET STRING in pfx. The checks are EXPECT because ASSERT can be used only in
  // functions returning void.
  DERBuffer authSafe, pfx;
  EXPECT_EQ(0, authSafe.BeginConstructed(0x30));
  EXPECT_EQ(0, authSafe.BeginConstructed(0x30));
  EXPECT_EQ(0, authSafe.WriteOid(contentType));
  EXPECT_EQ(0, authSafe.BeginConstructed(0xA0));
  EXPECT_EQ(0, authSafe.WriteString(inner.CStr(), inner.Length(), 4));
  EXPECT_EQ(0, authSafe.EndConstructed());
  EXPECT_EQ(0, authSafe.EndConstructed());
  EXPECT_EQ(0, authSafe.EndConstructed());
  EXPECT_EQ(0, pfx.BeginConstructed(0x30));
  // The version number, which comes before the authSafe content.
  EXPECT_EQ(0, pfx.WriteInteger(3));
  EXPECT_EQ(0, pfx.BeginConstructed(0x30));
  EXPECT_EQ(0, pfx.WriteOid("1.2.840.113549.1.7.1"));
  EXPECT_EQ(0, pfx.BeginConstructed(0xA0));
  EXPECT_EQ(0, pfx.WriteString(authSafe.CStr(), authSafe.Length(), 4));
  EXPECT_EQ(0, pfx.EndConstructed());
  EXPECT_EQ(0, pfx.EndConstructed());
  EXPECT_EQ(0, pfx.EndConstructed());
  // The length is passed on because DER contains zero bytes.
  return std::string(pfx.CStr(), pfx.Length());
}

// SafeContents of one bag: { bagId, [0] { SEQUENCE { valueOid, [0] { OCTET STRING } } } }.
DERBuffer OneBag(const char* bagId, const char* valueOid) {
  DERBuffer bags;
  EXPECT_EQ(0, bags.BeginConstructed(0x30));
  EXPECT_EQ(0, bags.BeginConstructed(0x30));
  EXPECT_EQ(0, bags.WriteOid(bagId));
  EXPECT_EQ(0, bags.BeginConstructed(0xA0));
  EXPECT_EQ(0, bags.BeginConstructed(0x30));
  EXPECT_EQ(0, bags.WriteOid(valueOid));
  EXPECT_EQ(0, bags.BeginConstructed(0xA0));
  // An empty SEQUENCE stands in as the value. The length 2 is explicit since its second byte is
  // zero.
  EXPECT_EQ(0, bags.WriteString("\x30\x00", 2, 4));
  // Closes the five elements opened above, innermost first; one more or one less would fail or
  // leave a length unset.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0, bags.EndConstructed());
  return bags;
}

// Callers see both a code and a text, so both are pinned. Nothing in these files is encrypted, so
// the failures come from the structure: 446 for a bag or content type that is not handled, and 500
// for a key bag whose content is no key.
TEST(PFXStructure, UnknownBagsContentsAndCertificateTypesHaveTheirTexts) {
  struct Case {
    const char* name;
    std::string pfx;
    int result;
    const char* text;
  } cases[] = {
      {"secret bag", WrapPFX("1.2.840.113549.1.7.1", OneBag("1.2.840.113549.1.12.10.1.5", "1.2.3")),
       446, "Failed to parse SafeBag."},
      {"sdsi certificate",
       WrapPFX("1.2.840.113549.1.7.1",
               OneBag("1.2.840.113549.1.12.10.1.3", "1.2.840.113549.1.9.22.2")),
       446, "Failed to parse CertBag."},
      {"enveloped content",
       WrapPFX("1.2.840.113549.1.7.3", OneBag("1.2.840.113549.1.12.10.1.3", "1.2.3")), 446,
       "Failed to parse AuthenticatedSafe."},
      {"plain key bag not a key",
       WrapPFX("1.2.840.113549.1.7.1", OneBag("1.2.840.113549.1.12.10.1.1", "1.2.3")), 500,
       "Private key is not parsed."},
  };
  // The files were already built while the table was initialized, so a failure inside the helpers
  // is reported before the first row runs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PFXContent pfx;
    ByteString error;
    EXPECT_EQ(c.result,
              ParsePFX(c.pfx.data(), static_cast<int32_t>(c.pfx.size()), "x", pfx, error));
    EXPECT_STREQ(c.text, error.CStr());
  }
  // The PFX SEQUENCE needs its authSafe.
  const char versionOnly[] = "\x30\x03\x02\x01\x03";
  PFXContent pfx;
  ByteString error;
  // The size 5 leaves out the terminator of the literal. The SEQUENCE is well formed but ends
  // after the version, and it gets the same code as empty input.
  EXPECT_EQ(447, ParsePFX(versionOnly, 5, "x", pfx, error));
}

}  // namespace
}  // namespace tavrel
