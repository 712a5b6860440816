// The AES key schedule beside OpenSSL's EVP init with a key (the work of every message that
// sets its own key): state.range(0) the key bytes (16, 24, 32), state.range(1) 1 for the
// decrypting schedule too, state.range(2) 1 for our portable code (forced). The key changes
// every iteration on both sides. "ratio" is OpenSSL's time / ours.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_compare.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/cipher_result.h"
#include "platform/cpu_features.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

void BM_AESKeySchedule(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  const bool decrypt = state.range(1) != 0;
  const bool portable = state.range(2) != 0;
  tavrel::ForcePortableCode(portable);
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 29 + 7);
  tavrel::AESContext aes;
  auto ours = [&] {
    ++key[0];
    return aes.SetKey(key, length, !decrypt, tavrel::kModeECB);
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  const EVP_CIPHER* cipher = length == 16   ? EVP_aes_128_ecb()
                             : length == 24 ? EVP_aes_192_ecb()
                                            : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  auto theirs = [&] {
    ++key[1];
    return decrypt ? EVP_DecryptInit_ex(ctx, cipher, nullptr, key, nullptr)
                   : EVP_EncryptInit_ex(ctx, cipher, nullptr, key, nullptr);
  };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  EVP_CIPHER_CTX_free(ctx);
#else
  times.peer = 0;
#endif
  tavrel::ForcePortableCode(false);
  state.SetLabel("AES-" + std::to_string(length * 8) + (decrypt ? " decrypt" : " encrypt") +
                 (portable ? " portable" : ""));
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_AESKeySchedule)
    ->ArgsProduct({{16, 24, 32}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kNanosecond);

}  // namespace
