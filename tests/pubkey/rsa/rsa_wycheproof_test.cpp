// The RSA engine against the Wycheproof RSA files: PKCS#1 v1.5 signatures (verification and
// byte-exact generation), PSS, OAEP (two- and three-prime keys) and PKCS#1 v1.5 decryption.
#include <gtest/gtest.h>

#include <map>

#include "pubkey/rsa/rsa_results.h"
#include "pubkey/rsa/rsa_test_support.h"

namespace tavrel::test {
namespace {

// The engine of the last key loaded; the cases of a group share one key.
RSAEngine& EngineFor(const std::vector<std::string>& hex) {
  // Engine and key live across calls and tests, and every caller gets the same object: a call with
  // another key also changes what an earlier reference works with.
  static RSAEngine engine;
  static std::vector<std::string> loaded;
  // The key is compared part by part, so a run of cases with equal parts loads it once. A public
  // key of two entries leaves the other six parts absent through SetRSAParts.
  if (hex != loaded) {
    RSAKeyParts parts;
    SetRSAParts(parts, hex);
    EXPECT_EQ(engine.SetKey(parts), 0);
    loaded = hex;
  }
  return engine;
}

// One line of the reference script, split into fields. The leading fields differ by kind, but the
// last four are shared and so are counted from the end: result, tcId, flags, file. Flag is a
// substring search, so a name contained in a longer flag matches too.
struct Case {
  std::vector<std::string> f;
  const std::string& Result() const { return f[f.size() - 4]; }
  std::string Where() const { return Cat(f.back(), " tcId ", f[f.size() - 3]); }
  bool Flag(const char* name) const { return f[f.size() - 2].find(name) != std::string::npos; }
};

// The cases of one kind from the files that match a pattern; "file@low-high" keeps the keys of
// that size range in bits.
std::vector<Case> Cases(const std::string& kind, const std::string& selector) {
  const size_t at = selector.find('@');
  const std::string pattern = selector.substr(0, at);
  // "rsa_oaep_misc_test.json@2049-3104" splits into the file name and "2049-3104". The npos test
  // is needed because npos + 1 wraps to 0, which would make the whole selector the range.
  const std::string range = at == std::string::npos ? "" : selector.substr(at + 1);
  // The single quotes keep a shell from expanding the * of a pattern such as
  // rsa_signature_*_test.json.
  const std::vector<std::string> lines = ReferenceLines(
      "rsa/wycheproof_rsa.py",
      Cat(PeerPath(VectorPath("wycheproof/testvectors_v1")), " '", pattern, "' ", range));
  std::vector<Case> out;
  for (const std::string& line : lines) {
    Case c{Split(line)};
    if (c.f[0] == kind) out.push_back(c);
  }
  // With no cases the loops of the callers would pass without checking anything.
  EXPECT_FALSE(out.empty()) << kind << " " << selector;
  return out;
}

TEST(RSAWycheproof, PKCS1SignaturesVerify) {
  int valid = 0, missingNull = 0;
  for (const Case& c : Cases("V", "rsa_signature_*_test.json")) {
    RSAEngine& engine = EngineFor({c.f[2], c.f[3]});
    const auto hash = HexBytes(c.f[4]);
    const auto sig = HexOrEmpty(c.f[5]);
    // Starts at true, so a rejection counts only if Verify writes false.
    bool ok = true;
    const int rc = engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), c.f[1].c_str(),
                                 sig.data(), static_cast<int32_t>(sig.size()), ok, false, 0, true);
    // MissingNull marks signatures whose DigestInfo lacks the NULL parameter of the hash
    // algorithm. The engine is expected to accept them whatever result the file gives, and they
    // are counted apart from the valid ones.
    if (c.Result() == "valid" || c.Flag("MissingNull")) {
      EXPECT_EQ(rc, 0) << c.Where();
      EXPECT_TRUE(ok) << c.Where();
      ++(c.Result() == "valid" ? valid : missingNull);
    } else {
      EXPECT_FALSE(ok) << c.Where();
      // A refusal may come as code 0 with a false verdict or as kResultRSANoSignature; another
      // code means the call failed for a different reason.
      EXPECT_TRUE(rc == 0 || rc == kResultRSANoSignature) << c.Where() << " " << rc;
    }
  }
  // Both counters must move, which proves that each kind of accepted signature occurred in the
  // files.
  EXPECT_GT(valid, 0);
  EXPECT_GT(missingNull, 0);
}

// The private-key files, one test each: their operations are the slow ones.
class RSAWycheproofFile : public ::testing::TestWithParam<const char*> {};

void SignatureGeneration(const std::string& file) {
  for (const Case& c : Cases("G", file)) {
    // Fields 2 to 9 are the eight key parts in the order SetRSAParts expects; the end iterator,
    // 10, is the hash and is not included.
    RSAEngine& engine = EngineFor({c.f.begin() + 2, c.f.begin() + 10});
    const auto hash = HexBytes(c.f[10]);
    ByteString sig;
    const int rc =
        engine.Sign(hash.data(), static_cast<int32_t>(hash.size()), c.f[1].c_str(), sig, false, 0);
    // Invalid cases still go through Sign, but neither its code nor its output is checked. For the
    // others PKCS#1 v1.5 is deterministic, so the bytes must be equal.
    if (c.Result() == "invalid") continue;
    ASSERT_EQ(rc, 0) << c.Where();
    EXPECT_EQ(Str(sig), c.f[11]) << c.Where();
  }
}

TEST(RSAWycheproof, PSSVerify) {
  for (const Case& c : Cases("P", "rsa_pss_*_test.json")) {
    // Field 2 is the salt length here, so the modulus and exponent sit one place later than in the
    // PKCS#1 cases.
    RSAEngine& engine = EngineFor({c.f[3], c.f[4]});
    const auto hash = HexBytes(c.f[5]);
    const auto sig = HexOrEmpty(c.f[6]);
    bool ok = true;
    const int rc =
        engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), c.f[1].c_str(), sig.data(),
                      static_cast<int32_t>(sig.size()), ok, true, std::stoi(c.f[2]), true);
    if (c.Result() == "valid") {
      EXPECT_EQ(rc, 0) << c.Where();
      EXPECT_TRUE(ok) << c.Where();
    } else if (c.Result() == "invalid") {
      // Stricter than the PKCS#1 test: a refused PSS signature must also return a nonzero code.
      // Results other than valid and invalid are not judged.
      EXPECT_FALSE(ok) << c.Where();
      EXPECT_NE(rc, 0) << c.Where();
    }
  }
}

void OAEPDecryption(const std::string& file) {
  for (const Case& c : Cases("O", file)) {
    // Two digest names, for OAEP and for MGF1, come before the key, which moves the parts to
    // fields 3 to 10; ciphertext, message and label follow.
    RSAEngine& engine = EngineFor({c.f.begin() + 3, c.f.begin() + 11});
    const auto ct = HexOrEmpty(c.f[11]);
    const auto label = HexOrEmpty(c.f[13]);
    ByteString msg;
    const int rc =
        engine.Decrypt(ct.data(), static_cast<int32_t>(ct.size()), msg, true, label.data(),
                       static_cast<int32_t>(label.size()), c.f[1].c_str(), c.f[2].c_str());
    if (c.Result() == "valid") {
      ASSERT_EQ(rc, 0) << c.Where();
      // An empty message is written "-" in the case but Str gives an empty string, so the marker
      // is translated before comparing.
      EXPECT_EQ(c.f[12] == "-" ? "" : c.f[12], Str(msg)) << c.Where();
    } else if (c.Result() == "invalid") {
      // An empty ciphertext has its own code because there is nothing to decrypt; other failures
      // share one code, and no partial plaintext may be left in msg.
      EXPECT_EQ(rc, c.f[11] == "-" ? kResultRSANoData : kResultRSADecryptFailed) << c.Where();
      EXPECT_EQ(msg.Length(), 0) << c.Where();
    }
  }
}

// Every invalid case gives the same code.
void PKCS1Decryption(const std::string& file) {
  for (const Case& c : Cases("D", file)) {
    RSAEngine& engine = EngineFor({c.f.begin() + 1, c.f.begin() + 9});
    const auto ct = HexOrEmpty(c.f[9]);
    ByteString msg;
    // The false selects PKCS#1 v1.5 padding, which has no label or digests, so those arguments are
    // null.
    const int rc = engine.Decrypt(ct.data(), static_cast<int32_t>(ct.size()), msg, false, nullptr,
                                  0, nullptr, nullptr);
    if (c.Result() == "valid") {
      ASSERT_EQ(rc, 0) << c.Where();
      EXPECT_EQ(c.f[10] == "-" ? "" : c.f[10], Str(msg)) << c.Where();
    } else {
      // Unlike the OAEP check, this branch takes every result that is not "valid". One common code
      // avoids revealing which padding check failed.
      EXPECT_EQ(rc, c.f[9] == "-" ? kResultRSANoData : kResultRSADecryptFailed) << c.Where();
    }
  }
}

TEST_P(RSAWycheproofFile, Cases) {
  const std::string file = GetParam();
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // The 8192-bit keys take minutes per file under the sanitizers; the Windows build runs them.
  if (file.find("@4097-") != std::string::npos) GTEST_SKIP() << "8192-bit keys: Windows build";
#endif
#endif
  // The file name picks the operation: "sig_gen" signs, "oaep" decrypts with OAEP, and what
  // remains, such as rsa_pkcs1_2048_test.json, is PKCS#1 v1.5 decryption. A new file of another
  // kind would land in that last branch.
  if (file.find("sig_gen") != std::string::npos) {
    SignatureGeneration(file);
  } else if (file.find("oaep") != std::string::npos) {
    OAEPDecryption(file);
  } else {
    PKCS1Decryption(file);
  }
}

// The misc OAEP file is split into four adjoining key-size ranges, each its own test. The skip in
// the test body looks for "@4097-", so changing that range's lower bound also affects the skip.
INSTANTIATE_TEST_SUITE_P(
    Files, RSAWycheproofFile,
    ::testing::Values(
        "rsa_oaep_2048_sha1_mgf1sha1_test.json", "rsa_oaep_2048_sha224_mgf1sha1_test.json",
        "rsa_oaep_2048_sha224_mgf1sha224_test.json", "rsa_oaep_2048_sha256_mgf1sha1_test.json",
        "rsa_oaep_2048_sha256_mgf1sha256_test.json", "rsa_oaep_2048_sha384_mgf1sha1_test.json",
        "rsa_oaep_2048_sha384_mgf1sha384_test.json", "rsa_oaep_2048_sha512_224_mgf1sha1_test.json",
        "rsa_oaep_2048_sha512_224_mgf1sha512_224_test.json",
        "rsa_oaep_2048_sha512_mgf1sha1_test.json", "rsa_oaep_2048_sha512_mgf1sha512_test.json",
        "rsa_oaep_3072_sha256_mgf1sha1_test.json", "rsa_oaep_3072_sha256_mgf1sha256_test.json",
        "rsa_oaep_3072_sha512_256_mgf1sha1_test.json",
        "rsa_oaep_3072_sha512_256_mgf1sha512_256_test.json",
        "rsa_oaep_3072_sha512_mgf1sha1_test.json", "rsa_oaep_3072_sha512_mgf1sha512_test.json",
        "rsa_oaep_4096_sha256_mgf1sha1_test.json", "rsa_oaep_4096_sha256_mgf1sha256_test.json",
        "rsa_oaep_4096_sha512_mgf1sha1_test.json", "rsa_oaep_4096_sha512_mgf1sha512_test.json",
        "rsa_oaep_misc_test.json@0-2048", "rsa_oaep_misc_test.json@2049-3104",
        "rsa_oaep_misc_test.json@3105-4096", "rsa_oaep_misc_test.json@4097-8192",
        "rsa_three_primes_oaep_2048_sha1_mgf1sha1_test.json",
        "rsa_three_primes_oaep_3072_sha224_mgf1sha224_test.json",
        "rsa_three_primes_oaep_4096_sha256_mgf1sha256_test.json",
        "rsa_pkcs1_1024_sig_gen_test.json", "rsa_pkcs1_1536_sig_gen_test.json",
        "rsa_pkcs1_2048_sig_gen_test.json", "rsa_pkcs1_3072_sig_gen_test.json",
        "rsa_pkcs1_4096_sig_gen_test.json", "rsa_pkcs1_2048_test.json", "rsa_pkcs1_3072_test.json",
        "rsa_pkcs1_4096_test.json"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      // GoogleTest wants unique names of letters, digits and underscores.
      // "rsa_oaep_misc_test.json@2049-3104" becomes "rsa_oaep_misc_2049_3104"; without the range
      // the four misc entries would share a name.
      std::string name = info.param;
      const size_t at = name.find('@');
      const std::string range = at == std::string::npos ? "" : Cat("_", name.substr(at + 1));
      // Cutting at "_test.json" also drops the range, which is why it was saved first.
      name = Cat(name.substr(0, name.find("_test.json")), range);
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
}  // namespace tavrel::test
