// The key shares of the default TLS 1.3 ClientHello (x25519, secp256r1, secp384r1, ffdhe2048,
// ffdhe3072) made as the handshake makes them, beside OpenSSL making the same: EVP key
// generation for the elliptic groups, BN_mod_exp_mont_consttime of 2 with a fresh random
// exponent of the group's size (as ours draws) for the finite-field groups. state.range(0):
// one group 0 .. 4, or 5 for all five in one iteration. "ratio" is OpenSSL's time / ours.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench_compare.h"
#include "pubkey/kex/key_exchange_params.h"
#include "tls/keys/dh_groups.h"
#include "tls/keys/key_exchange_groups.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/bn.h>
#include <openssl/evp.h>
#endif

namespace {

struct Group {
  int32_t code;
  const char* name;
  const char* opensslKind;   // EVP key type, or null for a finite-field group
  const char* opensslCurve;  // the EC group name for "EC"
  int32_t dhBits;
};

constexpr Group kGroups[] = {{29, "x25519", "X25519", nullptr, 0},
                             {23, "secp256r1", "EC", "P-256", 0},
                             {24, "secp384r1", "EC", "P-384", 0},
                             {256, "ffdhe2048", nullptr, nullptr, 2048},
                             {257, "ffdhe3072", nullptr, nullptr, 3072}};
constexpr int kGroupCount = 5;

int OursOne(const Group& g) {
  tavrel::KeyExchangeParams share(1);
  int rc = tavrel::SetKeyExchangeGroup(share, g.code);
  if (!rc) rc = tavrel::GenerateKeyShareKey(share);
  tavrel::ByteString out;
  if (!rc) rc = share.GetOwnKeyShare(out);
  return rc ? rc : out.Length();
}

#ifdef TAVREL_BENCH_HAVE_OPENSSL
// OpenSSL's side of one group, with its key generation context, or its prime and Montgomery
// context, kept between calls.
struct Peer {
  const Group* group = nullptr;
  BIGNUM* p = nullptr;
  BIGNUM* two = nullptr;
  BN_MONT_CTX* mont = nullptr;
  BN_CTX* ctx = nullptr;
  EVP_PKEY_CTX* keygen = nullptr;

  void Init(const Group& g) {
    group = &g;
    ctx = BN_CTX_new();
    if (!g.dhBits) {
      keygen = EVP_PKEY_CTX_new_from_name(nullptr, g.opensslKind, nullptr);
      EVP_PKEY_keygen_init(keygen);
      if (g.opensslCurve) EVP_PKEY_CTX_set_group_name(keygen, g.opensslCurve);
      return;
    }
    tavrel::BigInteger prime;
    int32_t bits = 0;
    tavrel::SelectDHPrime(false, g.dhBits, true, prime, bits);
    tavrel::ByteString bytes;
    prime.ToMagnitudeBytes(bytes);
    p = BN_bin2bn(bytes.Bytes(), bytes.Length(), nullptr);
    two = BN_new();
    BN_set_word(two, 2);
    mont = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mont, p, ctx);
  }
  int Run() const {
    if (!group->dhBits) {
      EVP_PKEY* key = nullptr;
      const int ok = EVP_PKEY_keygen(keygen, &key) > 0;
      EVP_PKEY_free(key);
      return ok;
    }
    BIGNUM* x = BN_new();
    BIGNUM* y = BN_new();
    BN_rand(x, group->dhBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_set_flags(x, BN_FLG_CONSTTIME);
    const int ok = BN_mod_exp_mont_consttime(y, two, x, p, ctx, mont);
    unsigned char out[512];
    BN_bn2binpad(y, out, group->dhBits / 8);
    BN_clear_free(x);
    BN_free(y);
    return ok;
  }
  void Free() {
    EVP_PKEY_CTX_free(keygen);
    BN_MONT_CTX_free(mont);
    BN_free(p);
    BN_free(two);
    BN_CTX_free(ctx);
  }
};
#endif

void BM_KeyShares(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const int first = which < kGroupCount ? which : 0;
  const int last = which < kGroupCount ? which + 1 : kGroupCount;
  // The first share of each group makes its process-wide tables; not timed.
  for (int i = first; i < last; ++i) OursOne(kGroups[i]);
  auto ours = [&] {
    int sum = 0;
    for (int i = first; i < last; ++i) sum += OursOne(kGroups[i]);
    return sum;
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  Peer peers[kGroupCount];
  for (int i = first; i < last; ++i) peers[i].Init(kGroups[i]);
  auto theirs = [&] {
    int sum = 0;
    for (int i = first; i < last; ++i) sum += peers[i].Run();
    return sum;
  };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  for (int i = first; i < last; ++i) peers[i].Free();
#else
  times.peer = 0;
#endif
  state.SetLabel(which < kGroupCount ? kGroups[which].name : "the five default key shares");
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_KeyShares)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
