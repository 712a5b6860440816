// ECDSA signing and verification on P-256 and brainpoolP256r1 beside OpenSSL's EVP in the same
// run (the work of `openssl speed ecdsap256 ecdsabrp256r1`). "ratio" is our time / OpenSSL's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_compare.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_point.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// A key with d = 0x1234...: x and y by our own multiplication.
void MakeKey(const char* curveName, tavrel::ECKeyParts& parts) {
  parts.curveId = tavrel::CurveIdFromName(curveName);
  const tavrel::ECCurve* curve = parts.GetCurve();
  std::vector<uint8_t> d(32);
  // The cast wraps modulo 256: byte 1 is 18 + 31 = 49 (0x31), byte 8 is 18 + 248 = 266, stored as
  // 10. The scalar is therefore the same in every run.
  for (int i = 0; i < 32; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(0x12 + 31 * i);
  // A top byte of 0x3f keeps d nonzero and below both group orders, which start with 0xff and
  // 0xa9.
  d[0] = 0x3f;
  parts.d.Assign(d.data(), 32);
  tavrel::FixedBigInteger p, a, b, k;
  tavrel::EcAffinePoint g, q;
  // p has to be read first, because the calls below take it as an argument.
  tavrel::FixedBigInteger::FromByteString(curve->p, nullptr, p);
  tavrel::FixedBigInteger::FromByteString(curve->a, &p, a);
  tavrel::FixedBigInteger::FromByteString(curve->b, &p, b);
  tavrel::FixedBigInteger::FromByteString(curve->gx, &p, g.x);
  tavrel::FixedBigInteger::FromByteString(curve->gy, &p, g.y);
  tavrel::FixedBigInteger::FromByteString(parts.d, &p, k);
  tavrel::EcpMultiply(g, p, a, k, curve->reductionId, q);
  q.x.ToFixedBytes(curve->FieldSize(), parts.x);
  q.y.ToFixedBytes(curve->FieldSize(), parts.y);
}

// state.range(0): 0 P-256, 1 brainpoolP256r1; range(1): 0 sign, 1 verify.
void BM_ECDSA(benchmark::State& state) {
  const bool brainpool = state.range(0) == 1;
  const bool verify = state.range(1) == 1;
  tavrel::ECEngine engine;
  tavrel::ECKeyParts parts;
  MakeKey(brainpool ? "brainpoolp256r1" : "secp256r1", parts);
  engine.SetKey(parts);
  // Both sides get a ready 32-byte digest, so no message hashing is timed.
  std::vector<uint8_t> hash(32, 0x5a);
  tavrel::ByteString sig, out;
  // Made before the timing so that the verify runs have a signature to check. The sign runs write
  // to out and leave sig alone.
  engine.Sign(hash.data(), 32, sig);
  auto ours = [&] {
    if (verify) {
      int32_t valid = 0;
      engine.Verify(hash.data(), 32, sig.Bytes(), sig.Length(), valid);
      return valid;
    }
    return engine.Sign(hash.data(), 32, out);
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  // OpenSSL generates its own random key on the same curve and does not use parts, so each side
  // verifies only its own signature.
  EVP_PKEY* key =
      EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", brainpool ? "brainpoolP256r1" : "P-256");
  // A DER signature for a 256-bit curve takes at most 72 bytes: 2 for the sequence header and
  // twice 2 + 33 for the integers, each with a possible leading zero.
  std::vector<uint8_t> der(80);
  // Goes in as the buffer's capacity and comes back as the signature's real length, which the
  // verify call needs.
  size_t derLength = der.size();
  {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_sign(ctx, der.data(), &derLength, hash.data(), 32);
    EVP_PKEY_CTX_free(ctx);
  }
  auto theirs = [&] {
    // The context is created and freed inside the timed call, so its cost counts in OpenSSL's
    // time, while our engine is keyed once outside the loop.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    int ok;
    if (verify) {
      ok = EVP_PKEY_verify_init(ctx) > 0 &&
           EVP_PKEY_verify(ctx, der.data(), derLength, hash.data(), 32) > 0;
    } else {
      uint8_t s[80];
      // Set anew for each call, because EVP_PKEY_sign overwrites it with the length written.
      size_t len = sizeof s;
      ok = EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_sign(ctx, s, &len, hash.data(), 32) > 0;
    }
    EVP_PKEY_CTX_free(ctx);
    return ok;
  };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  // The key can go only after TimePair returns, since theirs uses it in every iteration.
  EVP_PKEY_free(key);
#else
  times.peer = 0;
#endif
  state.SetLabel(std::string(brainpool ? "brainpoolP256r1" : "P-256") +
                 (verify ? " verify" : " sign"));
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_ECDSA)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(
    benchmark::kMicrosecond);

}  // namespace
