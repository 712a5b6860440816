// Modular exponentiation beside libcrypto: a secret 1024-bit exponent modulo a 1024-bit odd
// number (one half of an RSA-2048 CRT key) against BN_mod_exp_mont_consttime, and the public
// exponent 65537 modulo a 2048-bit number against BN_mod_exp_mont.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench_compare.h"
#include "pubkey/bigint/big_integer.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/bn.h>
#endif

namespace {

// A linear congruential generator, so a given seed gives the same bytes in every run and timings
// stay comparable. Needs bytes of at least 1, since the first and last element are written below.
std::vector<uint8_t> Pattern(int bytes, uint32_t seed) {
  std::vector<uint8_t> v(static_cast<size_t>(bytes));
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // The bytes are read as a big-endian number: the top bit gives it its full length (128 bytes
  // make exactly 1024 bits) and the low bit makes it odd, which Montgomery arithmetic needs of a
  // modulus.
  v[0] |= 0x80;
  v.back() |= 1;
  return v;
}

struct Operands {
  std::vector<uint8_t> base, exponent, modulus;
};

Operands Make(int modulusBytes, bool secret) {
  Operands o{Pattern(modulusBytes, 7), Pattern(modulusBytes, 11), Pattern(modulusBytes, 13)};
  // Clearing the top two bits keeps the base under a quarter of 2^n, while the modulus, with its
  // top bit set, is at least half of it.
  o.base[0] &= 0x3F;  // below the modulus
  // Big-endian 0x010001, that is 65537.
  if (!secret) o.exponent = {0x01, 0x00, 0x01};
  return o;
}

// state.range(0): 1 for the secret-exponent path.
void BM_ModPow(benchmark::State& state) {
  const bool secret = state.range(0) != 0;
  const Operands o = Make(secret ? 128 : 256, secret);
  tavrel::BigInteger b, e, m;
  b.FromBytes(o.base.data(), static_cast<int32_t>(o.base.size()));
  e.FromBytes(o.exponent.data(), static_cast<int32_t>(o.exponent.size()));
  m.FromBytes(o.modulus.data(), static_cast<int32_t>(o.modulus.size()));
  auto ours = [&] {
    tavrel::BigInteger r;
    if (secret) {
      b.ModPowSecret(e, m, r);
    } else {
      b.ModPow(e, m, r);
    }
    // A zero result may have no words, so the count is tested before the first word is read.
    return r.WordCount() ? r.Words()[0] : 0u;
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* bb = BN_bin2bn(o.base.data(), static_cast<int>(o.base.size()), nullptr);
  BIGNUM* be = BN_bin2bn(o.exponent.data(), static_cast<int>(o.exponent.size()), nullptr);
  BIGNUM* bm = BN_bin2bn(o.modulus.data(), static_cast<int>(o.modulus.size()), nullptr);
  BIGNUM* br = BN_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BN_MONT_CTX_set(mont, bm, ctx);
  if (secret) BN_set_flags(be, BN_FLG_CONSTTIME);
  auto peer = [&] {
    // The Montgomery context is built per call on our side too.
    BN_MONT_CTX* local = BN_MONT_CTX_new();
    BN_MONT_CTX_set(local, bm, ctx);
    if (secret) {
      BN_mod_exp_mont_consttime(br, bb, be, bm, ctx, local);
    } else {
      BN_mod_exp_mont(br, bb, be, bm, ctx, local);
    }
    BN_MONT_CTX_free(local);
    return static_cast<uint32_t>(BN_get_word(br) & 0xFFFFFFFF);
  };
  // The peer lambda leaves its last result in br, which the check below reads, so the timing has
  // to come first.
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, peer);
  // Both sides agree.
  tavrel::BigInteger r;
  // The timed lambda keeps its result to itself, so our side is computed once more here, outside
  // the measurement.
  secret ? b.ModPowSecret(e, m, r) : b.ModPow(e, m, r);
  tavrel::ByteString bytes;
  r.ToMagnitudeBytes(bytes);
  std::vector<uint8_t> theirs(static_cast<size_t>(BN_num_bytes(br)));
  BN_bn2bin(br, theirs.data());
  // Lengths are compared first, as std::equal with three iterators would read past the end of a
  // shorter second buffer. BN_bn2bin writes no leading zeros, so our bytes must have none either.
  if (theirs.size() != static_cast<size_t>(bytes.Length()) ||
      !std::equal(theirs.begin(), theirs.end(), bytes.Bytes()))
    state.SkipWithError("results differ from libcrypto");
  BN_MONT_CTX_free(mont);
  BN_free(bb);
  BN_free(be);
  BN_free(bm);
  BN_free(br);
  BN_CTX_free(ctx);
#else
  // With no libcrypto the second lambda does nothing; its time is set to 0 so that it is not taken
  // for a measurement.
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, [] { return 0u; });
  times.peer = 0;
#endif
  state.SetLabel(secret ? "1024-bit secret exponent" : "65537 mod 2048 bits");
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_ModPow)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
