// ML-KEM step by step against published intermediate values: the matrix, the secret and error
// vectors before and after the NTT, t, the keys, the encryption's noise, u, v and their
// compressed forms, and decryption's decompressed u and v, w and the rejection secret. Those
// files derive rho and sigma from d alone (an earlier key generation), so the steps start
// from the rho and sigma they give; everything after that is the same algorithm.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "crypto/hash/keccak_sponge.h"
#include "pubkey/mlkem/mlkem_internal.h"
#include "pubkey/pubkey_test_support.h"

namespace tavrel {
namespace {

using test::BytesHex;
using test::HexBytes;

// "name = value" lines, where a value may be "{coefficients} = encoding" or "other name =
// encoding"; a name given twice keeps both values in order.
std::map<std::string, std::vector<std::string>> ReadSteps(const std::string& path) {
  std::map<std::string, std::vector<std::string>> steps;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find(" = ");
    if (first != std::string::npos) steps[line.substr(0, first)].push_back(line.substr(first + 3));
  }
  return steps;
}

// The last part of a value (its encoding, or the coefficients where nothing follows them).
std::string LastPart(const std::string& value) {
  const size_t at = value.rfind(" = ");
  return at == std::string::npos ? value : value.substr(at + 3);
}

// The first part of a value (the coefficients before an encoding).
std::string FirstPart(const std::string& value) {
  return value.substr(0, value.find(" = "));
}

// "{1, 0, 3328, ...}" as the coefficients.
std::string Coefficients(const MLKEMPoly& f) {
  std::string text = "{";
  for (int i = 0; i < 256; ++i) text += (i ? ", " : "") + std::to_string(f.c[i]);
  return text + "}";
}

std::string Encode12(const MLKEMPoly* polys, int32_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(384 * count));
  for (int32_t i = 0; i < count; ++i) MLKEMByteEncode(polys[i], 12, bytes.data() + 384 * i);
  return BytesHex(bytes.data(), static_cast<int32_t>(bytes.size()));
}

class MLKEMIntermediate : public ::testing::TestWithParam<int> {};

TEST_P(MLKEMIntermediate, EveryStepMatches) {
  const int set = GetParam();
  auto steps = ReadSteps(test::Cat(TAVREL_SHARED_DIR, "/vectors/cctv/ML-KEM/intermediate/ML-KEM-",
                                   std::to_string(set), ".txt"));
  ASSERT_FALSE(steps.empty());
  auto value = [&](const std::string& name, size_t which) -> std::string {
    const auto it = steps.find(name);
    return it == steps.end() || it->second.size() <= which ? "?" : it->second[which];
  };
  auto step = [&](const std::string& name, size_t which = 0) {
    return LastPart(value(name, which));
  };
  auto coefficients = [&](const std::string& name) { return FirstPart(value(name, 0)); };
  MLKEMParams params;
  ASSERT_EQ(params.Init(set), 0);
  const int32_t k = params.k;
  MLKEMContext key(params);

  // K-PKE key generation from rho and sigma.
  const std::vector<uint8_t> rho = HexBytes(step("ρ")), sigma = HexBytes(step("σ"));
  ASSERT_EQ(rho.size(), 32u);
  ASSERT_EQ(sigma.size(), 32u);
  std::memcpy(key.rho, rho.data(), 32);
  key.BuildMatrix();
  // The context keeps entry (i, j) of the matrix at j * k + i, its transpose row by row.
  std::vector<MLKEMPoly> matrix(static_cast<size_t>(k * k));
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < k; ++j) matrix[static_cast<size_t>(i * k + j)] = key.A[j * k + i];
  EXPECT_EQ(Coefficients(matrix[0]), coefficients("A[0, 0]"));
  EXPECT_EQ(Encode12(matrix.data(), k * k), step("A"));
  EXPECT_EQ(Encode12(key.A, k * k), step("A^T"));

  MLKEMPoly e[kMLKEMMaxK];
  uint8_t n = 0;
  for (int32_t i = 0; i < k; ++i) MLKEMSampleCBD(sigma.data(), n++, params.eta1, key.s[i]);
  for (int32_t i = 0; i < k; ++i) MLKEMSampleCBD(sigma.data(), n++, params.eta1, e[i]);
  EXPECT_EQ(Coefficients(key.s[0]), coefficients("s[0]"));
  EXPECT_EQ(Encode12(key.s, k), step("s"));
  EXPECT_EQ(Encode12(e, k), step("e"));
  for (int32_t i = 0; i < k; ++i) {
    MLKEMNTT(key.s[i]);
    MLKEMNTT(e[i]);
  }
  EXPECT_EQ(Coefficients(key.s[0]), coefficients("NTT(s[0])"));
  EXPECT_EQ(Encode12(key.s, k), step("dkPKE", 0));  // NTT(s)
  EXPECT_EQ(Encode12(e, k), step("NTT(e)"));
  for (int32_t i = 0; i < k; ++i) {
    const MLKEMPoly* row[kMLKEMMaxK];
    for (int32_t j = 0; j < k; ++j) row[j] = &matrix[static_cast<size_t>(i * k + j)];
    MLKEMInnerProduct(key.t[i], row, key.s, k);
    MLKEMPolyAdd(key.t[i], e[i]);
  }
  EXPECT_EQ(Encode12(key.t, k), step("t"));
  const std::string ekHex = Encode12(key.t, k) + BytesHex(rho.data(), 32);
  EXPECT_EQ(ekHex, step("ek"));
  EXPECT_EQ(ekHex, step("dkPKE", 1));
  const std::vector<uint8_t> ek = HexBytes(ekHex);
  uint8_t hashEk[32];
  ASSERT_EQ(SHA3_256(hashEk, 32, ek.data(), 0, static_cast<int32_t>(ek.size())), 0);
  EXPECT_EQ(BytesHex(hashEk, 32), step("H(ek)"));
  const std::string dkHex = Encode12(key.s, k) + ekHex + BytesHex(hashEk, 32) + step("z");
  EXPECT_EQ(dkHex, step("dk"));

  // Encapsulation of m: (K, r) = G(m || H(ek)), then K-PKE encryption.
  const std::vector<uint8_t> m = HexBytes(step("m"));
  ASSERT_EQ(m.size(), 32u);
  uint8_t input[64], kr[64];
  std::memcpy(input, m.data(), 32);
  std::memcpy(input + 32, hashEk, 32);
  ASSERT_EQ(SHA3_512(kr, 64, input, 0, 64), 0);
  EXPECT_EQ(BytesHex(kr, 32), step("K"));
  EXPECT_EQ(BytesHex(kr + 32, 32), step("r", 0));
  const uint8_t* r = kr + 32;
  MLKEMPoly mu;
  MLKEMDecodeMessage(m.data(), mu);
  EXPECT_EQ(Encode12(&mu, 1), step("μ"));
  MLKEMPoly y[kMLKEMMaxK], e1[kMLKEMMaxK], e2;
  n = 0;
  for (int32_t i = 0; i < k; ++i) MLKEMSampleCBD(r, n++, params.eta1, y[i]);
  for (int32_t i = 0; i < k; ++i) MLKEMSampleCBD(r, n++, params.eta2, e1[i]);
  MLKEMSampleCBD(r, n, params.eta2, e2);
  EXPECT_EQ(Encode12(y, k), step("r", 1));
  EXPECT_EQ(Encode12(e1, k), step("e1"));
  EXPECT_EQ(Encode12(&e2, 1), step("e2"));
  for (int32_t i = 0; i < k; ++i) MLKEMNTT(y[i]);
  EXPECT_EQ(Encode12(y, k), step("NTT(r)"));
  MLKEMPoly u[kMLKEMMaxK];
  for (int32_t i = 0; i < k; ++i) {
    const MLKEMPoly* row[kMLKEMMaxK];
    for (int32_t j = 0; j < k; ++j) row[j] = &key.A[i * k + j];
    MLKEMInnerProduct(u[i], row, y, k);
    MLKEMInvNTT(u[i]);
    MLKEMPolyAdd(u[i], e1[i]);
  }
  EXPECT_EQ(Encode12(u, k), step("u"));
  EXPECT_EQ(Coefficients(u[0]), coefficients("u[0]"));
  const int32_t uBytes = 32 * params.du;
  std::vector<uint8_t> c(static_cast<size_t>(params.ctSize));
  for (int32_t i = 0; i < k; ++i) {
    MLKEMCompress(u[i], params.du);
    if (i == 0) {
      EXPECT_EQ(Coefficients(u[0]), coefficients("compress(u[0])"));
    }
    MLKEMByteEncode(u[i], params.du, c.data() + uBytes * i);
  }
  EXPECT_EQ(BytesHex(c.data(), uBytes * k), step("c1"));
  const MLKEMPoly* keyRow[kMLKEMMaxK];
  for (int32_t i = 0; i < k; ++i) keyRow[i] = &key.t[i];
  MLKEMPoly v;
  MLKEMInnerProduct(v, keyRow, y, k);
  MLKEMInvNTT(v);
  MLKEMPolyAdd(v, e2);
  MLKEMPolyAdd(v, mu);
  EXPECT_EQ(Coefficients(v), coefficients("v"));
  MLKEMCompress(v, params.dv);
  EXPECT_EQ(Coefficients(v), coefficients("compress(v)"));
  MLKEMByteEncode(v, params.dv, c.data() + uBytes * k);
  EXPECT_EQ(BytesHex(c.data() + uBytes * k, 32 * params.dv), step("c2"));
  EXPECT_EQ(BytesHex(c.data(), params.ctSize), step("c"));
  // The context's own encryption gives the same ciphertext.
  std::vector<uint8_t> own(static_cast<size_t>(params.ctSize));
  key.Encrypt(m.data(), r, own.data());
  EXPECT_EQ(BytesHex(own.data(), params.ctSize), step("c"));

  // K-PKE decryption: u and v through compression and back, w = v - s.u, and the rejection
  // secret J(z || c).
  MLKEMPoly ud[kMLKEMMaxK], vd;
  for (int32_t i = 0; i < k; ++i) {
    MLKEMByteDecode(c.data() + uBytes * i, params.du, ud[i]);
    MLKEMDecompress(ud[i], params.du);
  }
  EXPECT_EQ(Encode12(ud, k), step("uᵈ"));
  for (int32_t i = 0; i < k; ++i) MLKEMNTT(ud[i]);
  EXPECT_EQ(Encode12(ud, k), step("NTT(uᵈ)"));
  MLKEMByteDecode(c.data() + uBytes * k, params.dv, vd);
  MLKEMDecompress(vd, params.dv);
  EXPECT_EQ(Encode12(&vd, 1), step("vᵈ"));
  const MLKEMPoly* secret[kMLKEMMaxK];
  for (int32_t i = 0; i < k; ++i) secret[i] = &key.s[i];
  MLKEMPoly w;
  MLKEMInnerProduct(w, secret, ud, k);
  MLKEMInvNTT(w);
  MLKEMPolySub(vd, w);
  EXPECT_EQ(Encode12(&vd, 1), step("w"));
  uint8_t decrypted[32];
  MLKEMEncodeMessage(vd, decrypted);
  EXPECT_EQ(BytesHex(decrypted, 32), step("m"));
  key.Decrypt(c.data(), decrypted);
  EXPECT_EQ(BytesHex(decrypted, 32), step("m"));
  std::vector<uint8_t> zc = HexBytes(step("z"));
  zc.insert(zc.end(), c.begin(), c.end());
  uint8_t kBar[32];
  ASSERT_EQ(SHAKE256(kBar, 0, 32, zc.data(), 0, static_cast<int32_t>(zc.size())), 0);
  EXPECT_EQ(BytesHex(kBar, 32), step("KBar"));

  // The whole operations on these keys.
  ByteString ciphertext, shared;
  ASSERT_EQ(MLKEMEncaps(params, ek.data(), static_cast<int32_t>(ek.size()), m.data(), 32,
                        ciphertext, shared),
            0);
  EXPECT_EQ(BytesHex(ciphertext), step("c"));
  EXPECT_EQ(BytesHex(shared), step("K"));
  const std::vector<uint8_t> dk = HexBytes(dkHex);
  ASSERT_EQ(MLKEMDecaps(params, dk.data(), static_cast<int32_t>(dk.size()), c.data(), params.ctSize,
                        shared),
            0);
  EXPECT_EQ(BytesHex(shared), step("K"));
  c[0] ^= 1;
  ASSERT_EQ(MLKEMDecaps(params, dk.data(), static_cast<int32_t>(dk.size()), c.data(), params.ctSize,
                        shared),
            0);
  zc = HexBytes(step("z"));
  zc.insert(zc.end(), c.begin(), c.end());
  ASSERT_EQ(SHAKE256(kBar, 0, 32, zc.data(), 0, static_cast<int32_t>(zc.size())), 0);
  EXPECT_EQ(BytesHex(shared), BytesHex(kBar, 32));
}

INSTANTIATE_TEST_SUITE_P(Sets, MLKEMIntermediate, ::testing::Values(512, 768, 1024));

}  // namespace
}  // namespace tavrel
