// ECDH on P-256 and brainpoolP256r1 beside OpenSSL's EVP_PKEY_derive in the same run (the work
// of `openssl speed ecdhp256 ecdhbrp256r1`): one shared secret from an own scalar and a peer
// point, the peer point checked. "ratio" is OpenSSL's time / ours.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_compare.h"
#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_key_generation.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// state.range(0): 0 P-256, 1 brainpoolP256r1.
void BM_ECDH(benchmark::State& state) {
  const bool brainpool = state.range(0) == 1;
  const char* ourName = brainpool ? "brainpoolp256r1" : "secp256r1";
  tavrel::ECKeyParts own, peer;
  tavrel::GenerateKeyOnCurve(tavrel::CurveIdFromName(ourName), own);
  tavrel::GenerateKeyOnCurve(tavrel::CurveIdFromName(ourName), peer);
  tavrel::ByteString z;
  auto ours = [&] { return tavrel::ECAgreeRaw(own.d, peer, z); };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  const char* theirName = brainpool ? "brainpoolP256r1" : "P-256";
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", theirName);
  EVP_PKEY* other = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", theirName);
  auto theirs = [&] {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    uint8_t secret[64];
    size_t length = sizeof secret;
    const int ok = EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_derive_set_peer(ctx, other) > 0 &&
                   EVP_PKEY_derive(ctx, secret, &length) > 0;
    EVP_PKEY_CTX_free(ctx);
    return ok;
  };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  EVP_PKEY_free(key);
  EVP_PKEY_free(other);
#else
  times.peer = 0;
#endif
  state.SetLabel(std::string(brainpool ? "brainpoolP256r1" : "P-256") + " ECDH");
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_ECDH)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
