// RSA-2048/3072 signing (blinded and checked, PKCS#1 v1.5 over SHA-256) and verification, and
// DSA-2048 signing and verification, beside OpenSSL's EVP in the same run (the work of
// `openssl speed rsa2048 rsa3072 dsa2048`). "ratio" is OpenSSL's time / ours.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_compare.h"
#include "pubkey/dsa/dsa_engine.h"
#include "pubkey/rsa/rsa_engine.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/dsa.h>
#include <openssl/evp.h>
#endif

namespace {

#ifdef TAVREL_BENCH_HAVE_OPENSSL
// Signs or verifies one 32-byte hash with key through EVP_PKEY_sign/verify.
int PeerSignOrVerify(EVP_PKEY* key, bool rsa, bool verify, const std::vector<uint8_t>& hash,
                     std::vector<uint8_t>& sig, size_t& sigLength) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  int ok;
  if (verify) {
    ok = EVP_PKEY_verify_init(ctx) > 0 &&
         (!rsa || EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0) &&
         EVP_PKEY_verify(ctx, sig.data(), sigLength, hash.data(), hash.size()) > 0;
  } else {
    sigLength = sig.size();
    ok = EVP_PKEY_sign_init(ctx) > 0 &&
         (!rsa || EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0) &&
         EVP_PKEY_sign(ctx, sig.data(), &sigLength, hash.data(), hash.size()) > 0;
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

EVP_PKEY* PeerDSAKey() {
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
  EVP_PKEY* params = nullptr;
  EVP_PKEY_paramgen_init(pctx);
  EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx, 2048);
  EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx, 256);
  EVP_PKEY_paramgen(pctx, &params);
  EVP_PKEY_CTX_free(pctx);
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new(params, nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_keygen_init(kctx);
  EVP_PKEY_keygen(kctx, &key);
  EVP_PKEY_CTX_free(kctx);
  EVP_PKEY_free(params);
  return key;
}
#endif

// state.range(0): RSA modulus bits; range(1): 0 sign, 1 verify.
void BM_RSA(benchmark::State& state) {
  const auto bits = static_cast<int32_t>(state.range(0));
  const bool verify = state.range(1) == 1;
  tavrel::RSAEngine engine;
  tavrel::RSAKeyParts parts;
  engine.SetKeySize(bits);
  engine.Generate(true, parts, 0);
  engine.SetKey(parts);
  const std::vector<uint8_t> hash(32, 0x5a);
  tavrel::ByteString sig, out;
  engine.Sign(hash.data(), 32, "SHA256", sig, false, 0);
  auto ours = [&] {
    if (verify) {
      bool valid = false;
      engine.Verify(hash.data(), 32, "SHA256", sig.Bytes(), sig.Length(), valid, false, 0, true);
      return static_cast<int>(valid);
    }
    out.Clear();
    return engine.Sign(hash.data(), 32, "SHA256", out, false, 0);
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
  std::vector<uint8_t> peerSig(static_cast<size_t>(bits / 8));
  size_t peerLength = 0;
  PeerSignOrVerify(key, true, false, hash, peerSig, peerLength);
  auto theirs = [&] { return PeerSignOrVerify(key, true, verify, hash, peerSig, peerLength); };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  EVP_PKEY_free(key);
#else
  times.peer = 0;
#endif
  state.SetLabel("RSA-" + std::to_string(bits) + (verify ? " verify" : " sign"));
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_RSA)->Args({2048, 0})->Args({2048, 1})->Args({3072, 0})->Args({3072, 1})->Unit(
    benchmark::kMicrosecond);

// RSA-2048 key generation (e = 65537, method 0) beside EVP_PKEY_Q_keygen, the work of
// `openssl genpkey -algorithm RSA`. A fresh engine each time: an engine with a key returns it.
// Prime searches vary a lot from key to key, so the ratio is a rough one.
void BM_RSAGenerate(benchmark::State& state) {
  auto ours = [] {
    tavrel::RSAEngine engine;
    tavrel::RSAKeyParts parts;
    engine.SetKeySize(2048);
    return engine.Generate(true, parts, 0);
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  auto theirs = [] {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    EVP_PKEY_free(key);
    return key != nullptr;
  };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifndef TAVREL_BENCH_HAVE_OPENSSL
  times.peer = 0;
#endif
  state.SetLabel("RSA-2048 generation");
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_RSAGenerate)->Iterations(20)->Unit(benchmark::kMillisecond);

// DSA with 2048-bit p and 256-bit q; range(0): 0 sign, 1 verify.
void BM_DSA(benchmark::State& state) {
  const bool verify = state.range(0) == 1;
  tavrel::DSAEngine engine;
  tavrel::DSAKeyParts parts;
  engine.SetKeySize(2048);
  engine.Generate(true, parts, 0);
  engine.SetKey(parts);
  const std::vector<uint8_t> hash(32, 0x5a);
  tavrel::ByteString sig, out;
  engine.Sign(hash.data(), 32, sig);
  auto ours = [&] {
    if (verify) {
      bool valid = false;
      engine.Verify(hash.data(), 32, sig.Bytes(), sig.Length(), valid);
      return static_cast<int>(valid);
    }
    out.Clear();
    return engine.Sign(hash.data(), 32, out);
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  EVP_PKEY* key = PeerDSAKey();
  std::vector<uint8_t> peerSig(128);
  size_t peerLength = 0;
  PeerSignOrVerify(key, false, false, hash, peerSig, peerLength);
  auto theirs = [&] { return PeerSignOrVerify(key, false, verify, hash, peerSig, peerLength); };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  EVP_PKEY_free(key);
#else
  times.peer = 0;
#endif
  state.SetLabel(std::string("DSA-2048/") + std::to_string(parts.q.Length() * 8) +
                 (verify ? " verify" : " sign"));
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_DSA)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
