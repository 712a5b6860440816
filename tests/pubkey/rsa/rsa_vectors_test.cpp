// The RSA engine against the ACVP signature-verification groups and the pyca vector files:
// CAVP SigVer15/SigVerPSS (every verdict), the SigGen responses (valid signatures), byte-exact
// PKCS#1 v1.5 and PSS generation (the salt through the random seam), and the PKCS #1 v2.1 OAEP
// examples (the seed through the seam; the ciphertext decrypts back).
#include <gtest/gtest.h>

#include <map>

#include "pubkey/rsa/rsa_results.h"
#include "pubkey/rsa/rsa_test_support.h"

namespace tavrel::test {
namespace {

const std::vector<std::string>& VectorLines() {
  static const std::vector<std::string> lines =
      ReferenceLines("rsa/rsa_vectors.py", PeerPath(VectorPath("")));
  return lines;
}

std::vector<std::vector<std::string>> CasesOf(const std::string& kind) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : VectorLines()) {
    std::vector<std::string> f = Split(line);
    if (f[0] == kind) out.push_back(std::move(f));
  }
  EXPECT_FALSE(out.empty()) << kind;
  return out;
}

std::string Where(const std::vector<std::string>& f) {
  return Cat(f[f.size() - 2], " case ", f.back());
}

// Keys of the vectors come in small groups: an engine per key, loaded once.
RSAEngine& EngineFor(const std::vector<std::string>& hex) {
  static std::map<std::vector<std::string>, std::unique_ptr<RSAEngine>> engines;
  auto& slot = engines[hex];
  if (!slot) {
    slot = std::make_unique<RSAEngine>();
    RSAKeyParts parts;
    SetRSAParts(parts, hex);
    EXPECT_EQ(slot->SetKey(parts), 0);
  }
  return *slot;
}

// Under the sanitizers a private operation without the CRT takes a second for the largest
// keys: those build runs sign with the keys up to 2048 bits; the Windows build signs with all.
bool SlowUnderSanitizers(const std::string& modulusHex) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  return modulusHex.size() > 512;
#endif
#endif
  return modulusHex.empty();
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(RSAVectors, SignaturesVerifyAsTheirVerdictsSay) {
  int passed = 0, failed = 0;
  for (const auto& f : CasesOf("V")) {
    RSAEngine& engine = EngineFor({f[3], f[4]});
    const auto hash = HexBytes(f[5]);
    const auto sig = HexBytes(f[6]);
    const int salt = std::stoi(f[2]);
    bool ok = !(f[7] == "P");
    const int rc =
        engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), f[1].c_str(), sig.data(),
                      static_cast<int32_t>(sig.size()), ok, salt >= 0, salt < 0 ? 0 : salt, true);
    if (f[7] == "P") {
      EXPECT_EQ(rc, 0) << Where(f);
      EXPECT_TRUE(ok) << Where(f);
      ++passed;
    } else {
      EXPECT_FALSE(ok) << Where(f);
      ++failed;
    }
  }
  EXPECT_GT(passed, 500);
  EXPECT_GT(failed, 500);
}

TEST(RSAVectors, PKCS1SignaturesAreByteExact) {
  for (const auto& f : CasesOf("G")) {
    if (SlowUnderSanitizers(f[2])) continue;
    RSAEngine& engine = EngineFor({f[2], f[3], f[4]});
    const auto hash = HexBytes(f[5]);
    ByteString sig;
    ASSERT_EQ(
        engine.Sign(hash.data(), static_cast<int32_t>(hash.size()), f[1].c_str(), sig, false, 0), 0)
        << Where(f);
    EXPECT_EQ(Str(sig), Lower(f[6])) << Where(f);
  }
}

// The salt is the first thing the engine draws for a PSS signature; the blinding draws after.
TEST(RSAVectors, PSSSignaturesWithTheirSaltsAreByteExact) {
  for (const auto& f : CasesOf("S")) {
    if (SlowUnderSanitizers(f[2])) continue;
    RSAEngine& engine = EngineFor({f.begin() + 2, f.begin() + 10});
    const auto hash = HexBytes(f[10]);
    FixedRandom salt{HexBytes(f[11])};
    engine.SetRandomFill(&FixedRandom::Fill, &salt);
    ByteString sig;
    const int rc = engine.Sign(hash.data(), static_cast<int32_t>(hash.size()), f[1].c_str(), sig,
                               true, static_cast<int32_t>(f[11].size() / 2));
    engine.SetRandomFill(nullptr, nullptr);
    ASSERT_EQ(rc, 0) << Where(f);
    EXPECT_EQ(Str(sig), Lower(f[12])) << Where(f);
  }
}

TEST(RSAVectors, OAEPExamplesEncryptWithTheirSeedsAndDecrypt) {
  for (const auto& f : CasesOf("O")) {
    RSAEngine& engine = EngineFor({f.begin() + 1, f.begin() + 9});
    const auto message = HexBytes(f[9]);
    FixedRandom seed{HexBytes(f[10])};
    engine.SetRandomFill(&FixedRandom::Fill, &seed);
    ByteString ct;
    const int rc = engine.Encrypt(message.data(), static_cast<int32_t>(message.size()), ct, true,
                                  nullptr, 0, "SHA1", "SHA1");
    engine.SetRandomFill(nullptr, nullptr);
    ASSERT_EQ(rc, 0) << Where(f);
    EXPECT_EQ(Str(ct), f[11]) << Where(f);
    const auto expected = HexBytes(f[11]);
    ByteString back;
    ASSERT_EQ(engine.Decrypt(expected.data(), static_cast<int32_t>(expected.size()), back, true,
                             nullptr, 0, "SHA1", "SHA1"),
              0)
        << Where(f);
    EXPECT_EQ(Str(back), f[9]) << Where(f);
  }
}

}  // namespace
}  // namespace tavrel::test
