// The DSA engine: Wycheproof's DSA files (DER and P1363), the edge cases of loading, signing and
// verifying, interoperation with python3-cryptography, parameter generation checked by openssl,
// and the part records' sizes.
#include <gtest/gtest.h>

#include <set>

#include "platform/heap.h"
#include "pubkey/bigint/prime_search.h"
#include "pubkey/dsa/dsa_engine.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/rsa/rsa_results.h"
#include "pubkey/rsa/rsa_test_support.h"

namespace tavrel::test {
namespace {

void SetDSAParts(DSAKeyParts& parts, const std::vector<std::string>& hex) {
  ByteString* to[] = {&parts.p, &parts.q, &parts.g, &parts.y, &parts.x};
  for (size_t i = 0; i < 5; ++i) SetHexPart(*to[i], i < hex.size() ? hex[i] : "-");
}

std::string PeerLine(const std::string& args) {
  const auto lines = ReferenceLines("dsa/dsa_peer.py", args);
  return lines.empty() ? "" : lines[0];
}

bool VerifyRaw(DSAEngine& engine, const std::vector<uint8_t>& hash, const std::vector<uint8_t>& sig,
               int* rc = nullptr) {
  bool ok = true;
  const int r = engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), sig.data(),
                              static_cast<int32_t>(sig.size()), ok);
  if (rc) *rc = r;
  return ok;
}

TEST(DSAWycheproof, EveryFileDEROrP1363) {
  const auto lines = ReferenceLines(
      "dsa/dsa_peer.py", Cat("wycheproof ", PeerPath(VectorPath("wycheproof/testvectors_v1"))));
  ASSERT_GT(lines.size(), 1000u);
  // Invalid encodings that carry the (r, s) of a valid signature: zeros prepended to r (76) or
  // to s (118). The parser of short DER forms reads the integers' bytes as unsigned numbers.
  std::set<std::string> acceptedVariants;
  for (const char* file : {"dsa_2048_224_sha224_test.json", "dsa_2048_224_sha256_test.json",
                           "dsa_2048_256_sha256_test.json", "dsa_3072_256_sha256_test.json"})
    for (const char* tcId : {" 76", " 118"}) acceptedVariants.insert(Cat(file, tcId));
  std::set<std::string> accepted;
  DSAEngine engine;
  std::vector<std::string> loaded;
  for (const std::string& line : lines) {
    const auto f = Split(line);
    const std::vector<std::string> key = {f[0], f[1], f[2], f[3]};
    if (key != loaded) {
      DSAKeyParts parts;
      SetDSAParts(parts, key);
      ASSERT_EQ(engine.SetKey(parts), 0);
      loaded = key;
    }
    int rc = 0;
    const bool ok = VerifyRaw(engine, HexBytes(f[4]), HexOrEmpty(f[5]), &rc);
    const std::string where = Cat(f[8], " ", f[7]);
    if (f[6] == "valid") {
      EXPECT_EQ(rc, 0) << where;
      EXPECT_TRUE(ok) << where;
    } else if (f[6] == "invalid") {
      EXPECT_TRUE(rc == 0 || rc == kResultDSANoSignature) << where;
      if (ok) accepted.insert(where);
    }
  }
  EXPECT_EQ(accepted, acceptedVariants);
}

TEST(DSAEngineKeys, LoadingCodes) {
  struct Row {
    std::vector<std::string> parts;  // p q g y x
    int code;
  } rows[] = {
      {{"17", "0b", "04", "-", "-"}, kResultDSABadKey},
      {{"00", "0b", "04", "08"}, kResultDSABadKey},
      {{"17", "0000", "04", "08"}, kResultDSABadKey},
      {{"17", "0b", "-", "08"}, kResultDSABadKey},
      {{"17", "0b", "04", "-", "03"}, 0},
  };
  for (const Row& row : rows) {
    DSAEngine engine;
    DSAKeyParts parts;
    SetDSAParts(parts, row.parts);
    EXPECT_EQ(engine.SetKey(parts), row.code);
  }
  DSAEngine engine;
  ByteString sig;
  const uint8_t h = 1;
  EXPECT_EQ(engine.Sign(nullptr, 0, sig), kResultDSANoHash);
  EXPECT_EQ(engine.Sign(&h, 1, sig), kResultDSANoGenerator);
  bool ok = true;
  EXPECT_EQ(engine.Verify(&h, 1, nullptr, 0, ok), kResultDSANoSignature);
  DSAKeyParts pub;
  SetDSAParts(pub, {"17", "0b", "04", "08"});
  ASSERT_EQ(engine.SetKey(pub), 0);
  EXPECT_EQ(engine.Sign(&h, 1, sig), kResultDSANoPrivateKey);
}

// Every allocation of a signature made to fail in turn, with repeatable random bytes: 200 or a
// valid signature, and the engine signs validly right after.
TEST(DSAEngine, FailedAllocationsGive200AndLeaveNoStateBehind) {
  DSAEngine generator;
  ASSERT_EQ(generator.SetKeySize(1024), 0);
  DSAKeyParts parts;
  ASSERT_EQ(generator.Generate(true, parts, 0), 0);
  DSAEngine engine;
  ASSERT_EQ(engine.SetKey(parts), 0);
  RepeatableRandom random;
  engine.SetRandomFill(RepeatableRandom::Fill, &random);
  const auto hash = HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  bool passed = false;
  for (long allowed = 0; allowed < 5000 && !passed; ++allowed) {
    random.Restart();
    ByteString sig;
    plat::SetHeapFailureAfter(allowed);
    const int rc = engine.Sign(hash.data(), 32, sig);
    plat::SetHeapFailureAfter(-1);
    ASSERT_TRUE(rc == 0 || rc == 200) << allowed << ": " << rc;
    passed = rc == 0;
    if (passed) {
      EXPECT_TRUE(VerifyRaw(engine, hash, {sig.Bytes(), sig.Bytes() + sig.Length()}));
    }
    ByteString next;
    ASSERT_EQ(engine.Sign(hash.data(), 32, next), 0) << allowed;
    EXPECT_TRUE(VerifyRaw(engine, hash, {next.Bytes(), next.Bytes() + next.Length()})) << allowed;
  }
  EXPECT_TRUE(passed);
}

// Random bytes from the random source, with the length of every draw written down.
struct CountingRandom {
  RandomSource source;
  std::vector<int32_t> draws;
  static int Fill(void* context, uint8_t* buffer, int32_t count) {
    auto* self = static_cast<CountingRandom*>(context);
    self->draws.push_back(count);
    return self->source.Generate(buffer, 0, count);
  }
};

// A q of 161 bits (no multiple of 8): every nonce is drawn from 21 bytes masked to 161 bits, so
// its top bit is used, and the signature is two 21-byte numbers that a plain-integer
// verification accepts.
TEST(DSAEngine, NonceTakesEveryBitOfAnOddSizedQ) {
  RandomSource source;
  BigInteger q, twoQ, low, high, p, pMinus1, cofactor, g, x, y;
  ASSERT_EQ(BigInteger::RandomPrime(161, 40, source, q), 0);
  ASSERT_EQ(q.Add(q, twoQ), 0);
  ASSERT_EQ(BigInteger::One().ShiftLeft(511, low), 0);
  ASSERT_EQ(BigInteger::One().ShiftLeft(512, high), 0);
  ASSERT_EQ(high.Subtract(BigInteger::One(), high), 0);
  ASSERT_TRUE(FindRandomCongruentPrime(low, high, BigInteger::One(), twoQ, source, p));
  ASSERT_EQ(p.Subtract(BigInteger::One(), pMinus1), 0);
  ASSERT_EQ(pMinus1.Divide(q, cofactor), 0);
  for (int64_t h = 2; h < 100; ++h) {
    ASSERT_EQ(BigInteger(h).ModPow(cofactor, p, g), 0);
    if (!g.Equals(BigInteger::One())) break;
  }
  ASSERT_EQ(BigInteger::RandomBits(150, source, x), 0);
  ASSERT_EQ(g.ModPow(x, p, y), 0);
  DSAKeyParts parts;
  for (auto [to, from] :
       {std::pair{&parts.p, &p}, {&parts.q, &q}, {&parts.g, &g}, {&parts.y, &y}, {&parts.x, &x}})
    ASSERT_EQ(from->ToMagnitudeBytes(*to), 0);
  DSAEngine engine;
  ASSERT_EQ(engine.SetKey(parts), 0);
  CountingRandom random;
  engine.SetRandomFill(CountingRandom::Fill, &random);
  const auto hash = HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (int i = 0; i < 4; ++i) {
    ByteString sig;
    ASSERT_EQ(engine.Sign(hash.data(), 32, sig), 0);
    ASSERT_EQ(sig.Length(), 42);
    EXPECT_TRUE(VerifyRaw(engine, hash, {sig.Bytes(), sig.Bytes() + 42}));
    EXPECT_EQ(PeerLine(Cat("verify-numbers ", Str(parts.p), " ", Str(parts.q), " ", Str(parts.g),
                           " ", Str(parts.y), " ", BytesHex(hash.data(), 32), " ", Str(sig))),
              "ok");
  }
  ASSERT_FALSE(random.draws.empty());
  for (int32_t n : random.draws) EXPECT_EQ(n, 21);
}

TEST(DSAEngine, SignaturesInteroperateAndEdgeCases) {
  DSAEngine generator;
  ASSERT_EQ(generator.SetKeySize(1024), 0);
  DSAKeyParts parts;
  ASSERT_EQ(generator.Generate(true, parts, 0), 0);
  const std::vector<std::string> k = {Str(parts.p), Str(parts.q), Str(parts.g), Str(parts.y),
                                      Str(parts.x)};
  DSAEngine engine;
  ASSERT_EQ(engine.SetKey(parts), 0);
  // SHA-256 of "abc": 32 bytes, cut to q's 160 bits; the signature is 40 bytes, r first.
  const std::string message = "616263";
  const auto hash = HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ByteString sig;
  ASSERT_EQ(engine.Sign(hash.data(), 32, sig), 0);
  EXPECT_EQ(sig.Length(), 40);
  const std::string keyArgs = Cat(k[0], " ", k[1], " ", k[2], " ", k[3], " ", k[4]);
  EXPECT_EQ(PeerLine(Cat("verify ", keyArgs, " ", message, " ", Str(sig))), "ok");
  const auto theirs = HexBytes(PeerLine(Cat("sign ", keyArgs, " ", message)));
  EXPECT_TRUE(VerifyRaw(engine, hash, theirs));
  // The same (r, s) in short DER form.
  std::vector<uint8_t> der = {0x30, 0, 0x02, 21, 0};
  der.insert(der.end(), sig.Bytes(), sig.Bytes() + 20);
  der.insert(der.end(), {0x02, 21, 0});
  der.insert(der.end(), sig.Bytes() + 20, sig.Bytes() + 40);
  der[1] = static_cast<uint8_t>(der.size() - 2);
  EXPECT_TRUE(VerifyRaw(engine, hash, der));
  der[1] ^= 1;
  EXPECT_FALSE(VerifyRaw(engine, hash, der));
  // r = 0, s = 0, r = q, a 38-byte form split 20 + 18, a corrupted s.
  std::vector<uint8_t> raw(sig.Bytes(), sig.Bytes() + 40);
  std::vector<uint8_t> zeroR = raw;
  std::fill(zeroR.begin(), zeroR.begin() + 20, 0);
  std::vector<uint8_t> zeroS = raw;
  std::fill(zeroS.begin() + 20, zeroS.end(), 0);
  std::vector<uint8_t> rIsQ = HexBytes(k[1]);
  rIsQ.insert(rIsQ.end(), raw.begin() + 20, raw.end());
  std::vector<uint8_t> short38(raw.begin(), raw.begin() + 38);
  std::vector<uint8_t> badS = raw;
  badS[39] ^= 1;
  for (const auto& bad : {zeroR, zeroS, rIsQ, short38, badS}) {
    int rc = -1;
    EXPECT_FALSE(VerifyRaw(engine, hash, bad, &rc));
    EXPECT_EQ(rc, 0);
  }
  // DER output: the SEQUENCE of the two minimal INTEGERs, which verifies like the raw form.
  engine.signatureFormat = 1;
  ByteString derSignature;
  ASSERT_EQ(engine.Sign(hash.data(), 32, derSignature), 0);
  ASSERT_TRUE(IsDERSignature(derSignature.Bytes(), derSignature.Length()));
  ByteString r, s;
  ASSERT_TRUE(ParseDERSignature(derSignature.Bytes(), derSignature.Length(), r, s));
  EXPECT_LE(r.Length(), 21);
  EXPECT_LE(s.Length(), 21);
  bool valid = false;
  ASSERT_EQ(engine.Verify(hash.data(), 32, derSignature.Bytes(), derSignature.Length(), valid), 0);
  EXPECT_TRUE(valid);
}

struct GenerationRow {
  int32_t bits, method, qBits;
};

// Parameters of one size and method pass openssl's check, and the key signs and verifies.
void ParametersPassOpenssl(const GenerationRow& row) {
  SCOPED_TRACE(Cat(std::to_string(row.bits), "/", std::to_string(row.qBits), " method ",
                   std::to_string(row.method)));
  DSAEngine engine;
  ASSERT_EQ(engine.SetKeySize(row.bits), 0);
  DSAKeyParts parts;
  ASSERT_EQ(engine.Generate(true, parts, row.method), 0);
  BigInteger p, q, t;
  ASSERT_EQ(p.FromBytes(parts.p.Bytes(), parts.p.Length()), 0);
  ASSERT_EQ(q.FromBytes(parts.q.Bytes(), parts.q.Length()), 0);
  EXPECT_EQ(p.BitLength(), row.bits);
  EXPECT_EQ(q.BitLength(), row.qBits);
  ASSERT_EQ(q.ShiftLeft(1, t), 0);
  ASSERT_EQ(p.Mod(t, t), 0);
  EXPECT_TRUE(t.Equals(BigInteger::One()));
  EXPECT_EQ(PeerLine(Cat("check-params ", Str(parts.p), " ", Str(parts.q), " ", Str(parts.g))),
            "ok");
  // A second call returns the same key; without private parts x is left out.
  DSAKeyParts again;
  ASSERT_EQ(engine.Generate(false, again, row.method), 0);
  EXPECT_TRUE(again.y.Equals(parts.y));
  EXPECT_TRUE(again.x.IsEmpty());
  const auto hash = HexBytes("0123456789abcdef0123456789abcdef01234567");
  ByteString sig;
  ASSERT_EQ(engine.Sign(hash.data(), 20, sig), 0);
  EXPECT_EQ(sig.Length(), 2 * row.qBits / 8);
  EXPECT_TRUE(VerifyRaw(engine, hash, {sig.Bytes(), sig.Bytes() + sig.Length()}));
}

TEST(DSAKeyGeneration, ParametersOfBothMethodsPassOpenssl) {
  for (const GenerationRow& row : {GenerationRow{1024, 0, 160}, GenerationRow{1024, 1, 160},
                                   GenerationRow{2048, 0, 256}, GenerationRow{2048, 1, 160}})
    ParametersPassOpenssl(row);
  DSAEngine engine;
  EXPECT_EQ(engine.SetKeySize(1000), kResultBadKeySize);
}

// 3072 bits, on its own: the largest prime searches of the DSA suite. Method 1 (the seeded
// search with SHA-1) always makes a q of 160 bits. Under the sanitizers one search took from one
// to more than ten minutes, as the random draws fell, beside the rest of the suite; the smaller
// sizes above run the same code there, and the Windows build runs both methods at 3072 bits.
TEST(DSAKeyGeneration, ParametersOf3072BitsPassOpenssl) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "3072-bit searches run in the Windows build";
#endif
#endif
  ParametersPassOpenssl({3072, 0, 256});
  ParametersPassOpenssl({3072, 1, 160});
}

TEST(DSAKeyParts, PadToSizesAndPublicKey) {
  struct Row {
    int32_t pBytes, qBytes, wantP, wantQ;
  } rows[] = {{256, 28, 256, 28}, {256, 32, 256, 32}, {129, 20, 128, 20}, {384, 32, 384, 32}};
  for (const Row& row : rows) {
    DSAKeyParts parts;
    std::vector<uint8_t> p(row.pBytes, 0x80), q(row.qBytes, 0x90);
    if (row.pBytes == 129) p[0] = 0;
    parts.p.Assign(p.data(), row.pBytes);
    parts.q.Assign(q.data(), row.qBytes);
    parts.g.Assign("\x02", 1);
    parts.x.Assign("\x05", 1);
    ASSERT_EQ(parts.PadToSizes(), 0);
    EXPECT_EQ(parts.p.Length(), row.wantP);
    EXPECT_EQ(parts.q.Length(), row.wantQ);
    EXPECT_EQ(parts.g.Length(), row.wantP);
    EXPECT_EQ(parts.x.Length(), row.wantQ);
    EXPECT_TRUE(parts.y.IsEmpty());
  }
  DSAKeyParts parts;
  SetDSAParts(parts, {"17", "0b", "04", "-", "03"});
  ASSERT_EQ(parts.ComputePublicKey(), 0);
  EXPECT_EQ(Str(parts.y), "12");  // 4^3 mod 23 = 18
}

}  // namespace
}  // namespace tavrel::test
