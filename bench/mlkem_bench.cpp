// ML-KEM-768 key generation, encapsulation and decapsulation (own path). The peer, Python's
// cryptography with OpenSSL's ML-KEM inside, runs beside it in bench/mlkem_compare.py, which
// prints the ratios. Also the cost of a signature through a key record (KeyHolder::SignHash)
// against the bare engine for RSA-2048 and P-256, and FFDH-2048 beside OpenSSL with exponents of
// the same size on both sides.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_compare.h"
#include "pubkey/bigint/fixed_base_power.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/kex/dh_agree.h"
#include "pubkey/kex/key_exchange_params.h"
#include "pubkey/keys/key_generation.h"
#include "pubkey/mlkem/mlkem.h"
#include "pubkey/rsa/rsa_engine.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#endif

namespace {

// state.range(0): 0 key generation, 1 encapsulation, 2 decapsulation.
void BM_MLKEM768(benchmark::State& state) {
  tavrel::ByteString dk, ek, ct, secret;
  tavrel::MLKEMGenerateKeyPair(768, dk, ek);
  tavrel::MLKEMEncapsulate(ek.Bytes(), ek.Length(), ct, secret);
  for (auto _ : state) {
    int result = 0;
    switch (state.range(0)) {
      case 0:
        result = tavrel::MLKEMGenerateKeyPair(768, dk, ek);
        break;
      case 1:
        result = tavrel::MLKEMEncapsulate(ek.Bytes(), ek.Length(), ct, secret);
        break;
      default:
        result = tavrel::MLKEMDecapsulate(dk.Bytes(), dk.Length(), ct.Bytes(), ct.Length(), secret);
        break;
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_MLKEM768)->Arg(0)->Arg(1)->Arg(2);

// "ratio" is the engine's time / the record's: at least 0.95 means at most 5% overhead.
// state.range(0): 0 RSA-2048, 1 P-256.
void BM_SignHashOverhead(benchmark::State& state) {
  const bool rsa = state.range(0) == 0;
  tavrel::KeyHolder key;
  tavrel::GenerateKeyByName(rsa ? "RSA" : "ECDSA_P256", 2048, key);
  tavrel::RSAEngine rsaEngine;
  tavrel::ECEngine ecEngine;
  if (rsa) {
    rsaEngine.SetKey(key.rsaParts);
  } else {
    ecEngine.SetKey(key.ecParts);
  }
  std::vector<uint8_t> hash(32, 0x5a);
  tavrel::ByteString a, b;
  const tavrel::bench::PairTimes times = tavrel::bench::TimePair(
      state,
      [&] {
        a.Clear();
        return key.SignHash(hash.data(), 32, "SHA256", false, false, a);
      },
      [&] {
        b.Clear();
        return rsa ? rsaEngine.Sign(hash.data(), 32, "SHA256", b, false, 0)
                   : ecEngine.Sign(hash.data(), 32, b);
      });
  tavrel::bench::ReportTimes(state, times, "engine");
}
BENCHMARK(BM_SignHashOverhead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef TAVREL_BENCH_HAVE_OPENSSL
// One ffdhe2048 key of OpenSSL's.
EVP_PKEY* NewFFDHKey() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  EVP_PKEY* key = nullptr;
  char group[] = "ffdhe2048";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                         OSSL_PARAM_construct_end()};
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_CTX_set_params(ctx, params);
  EVP_PKEY_generate(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

tavrel::BigInteger NumberOf(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, bytes.data());
  BN_free(bn);
  tavrel::BigInteger v;
  v.FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return v;
}

// FFDH on ffdhe2048 with exponents of the same size on both sides, state.range(0):
// 0 the work of `openssl speed ffdh2048`: one derivation per iteration on each side, with
//   OpenSSL's keys (its private values are short, 225 bits) on both sides;
// 1 a key share as the handshake makes it: ours draws x of the group's size (2048 bits) and
//   computes 2^x from the group's tables, OpenSSL draws x of 2048 bits and computes 2^x with
//   BN_mod_exp_mont_consttime;
// 2 one derivation y^x with the same 2048-bit x on both sides (BN_mod_exp_mont_consttime).
void BM_FFDH2048(benchmark::State& state) {
  EVP_PKEY* a = NewFFDHKey();
  EVP_PKEY* b = NewFFDHKey();
  const tavrel::BigInteger p = NumberOf(a, OSSL_PKEY_PARAM_FFC_P);
  const tavrel::BigInteger y = NumberOf(b, OSSL_PKEY_PARAM_PUB_KEY);
  tavrel::FixedBasePower powers;
  powers.Init(tavrel::BigInteger(2), p, 2048);
  tavrel::KeyExchangeParams own;
  own.g.SetInt64(2);
  own.p.Assign(p);
  own.keyBits = 2048;
  own.GenerateEphemeralKey(&powers);
  tavrel::BigInteger x;
  x.Assign(own.ownPrivate);
  if (state.range(0) == 0) x = NumberOf(a, OSSL_PKEY_PARAM_PRIV_KEY);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(a, nullptr);
  EVP_PKEY_derive_init(ctx);
  EVP_PKEY_derive_set_peer(ctx, b);
  auto toBN = [](const tavrel::BigInteger& v) {
    tavrel::ByteString bytes;
    v.ToMagnitudeBytes(bytes);
    return BN_bin2bn(bytes.Bytes(), bytes.Length(), nullptr);
  };
  BN_CTX* bn = BN_CTX_new();
  BIGNUM* bp = toBN(p);
  BIGNUM* by = toBN(y);
  BIGNUM* bx = toBN(x);
  BIGNUM* two = BN_new();
  BIGNUM* out = BN_new();
  BN_set_word(two, 2);
  BN_set_flags(bx, BN_FLG_CONSTTIME);
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BN_MONT_CTX_set(mont, bp, bn);
  std::vector<uint8_t> secret(256);
  tavrel::BigInteger ours;
  tavrel::bench::PairTimes times;
  if (state.range(0) == 1) {
    times = tavrel::bench::TimePair(
        state, [&] { return own.GenerateEphemeralKey(&powers); },
        [&] {
          BIGNUM* fresh = BN_new();
          BN_rand(fresh, 2048, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
          BN_set_flags(fresh, BN_FLG_CONSTTIME);
          const int rc = BN_mod_exp_mont_consttime(out, two, fresh, bp, bn, mont);
          BN_clear_free(fresh);
          return rc;
        });
  } else if (state.range(0) == 2) {
    times = tavrel::bench::TimePair(
        state, [&] { return tavrel::DHAgree(y, x, p, ours, nullptr); },
        [&] { return BN_mod_exp_mont_consttime(out, by, bx, bp, bn, mont); });
  } else {
    times = tavrel::bench::TimePair(
        state, [&] { return tavrel::DHAgree(y, x, p, ours, nullptr); },
        [&] {
          size_t length = secret.size();
          return EVP_PKEY_derive(ctx, secret.data(), &length);
        });
  }
  tavrel::bench::ReportTimes(state, times, "openssl");
  BN_MONT_CTX_free(mont);
  BN_free(out);
  BN_free(two);
  BN_clear_free(bx);
  BN_free(by);
  BN_free(bp);
  BN_CTX_free(bn);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(a);
  EVP_PKEY_free(b);
}
BENCHMARK(BM_FFDH2048)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
