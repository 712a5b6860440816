// Hash throughput beside OpenSSL's EVP digests: MD5, SHA-1, SHA-256, SHA-512 and SHA3-256 over
// 1 MB fed in 16 KB and in 64-byte updates (SHA-1 and SHA-256 also on the portable path). Each
// benchmark times both sides in the same run; "ratio" is our throughput / OpenSSL's (1 = as fast).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_compare.h"
#include "crypto/hash/hash_object.h"
#include "platform/cpu_features.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

constexpr std::size_t kTotal = 1 << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kTotal);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return d;
  }();
  return data;
}

struct Algorithm {
  uint32_t id;
  const char* openssl;  // EVP digest name
};

const Algorithm kAlgorithms[] = {{tavrel::kHashMD5, "MD5"},
                                 {tavrel::kHashSHA1, "SHA1"},
                                 {tavrel::kHashSHA256, "SHA256"},
                                 {tavrel::kHashSHA512, "SHA512"},
                                 {tavrel::kHashSHA3_256, "SHA3-256"}};

uint8_t HashOurs(uint32_t id, std::size_t piece) {
  const std::vector<uint8_t>& data = Data();
  tavrel::HashObject h;
  h.SetAlgorithm(id);
  for (std::size_t off = 0; off < data.size(); off += piece)
    h.Update(data.data() + off, static_cast<uint32_t>(piece));
  h.Final();
  return h.digest.Bytes()[0];
}

#ifdef TAVREL_BENCH_HAVE_OPENSSL
uint8_t HashOpenSSL(const EVP_MD* md, std::size_t piece) {
  if (!md) return 0;
  const std::vector<uint8_t>& data = Data();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  for (std::size_t off = 0; off < data.size(); off += piece)
    EVP_DigestUpdate(ctx, data.data() + off, piece);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, out, &n);
  EVP_MD_CTX_free(ctx);
  return out[0];
}
#endif

// state.range(0): algorithm index, range(1): update size, range(2): 1 forces the portable path.
void BM_Hash(benchmark::State& state) {
  const Algorithm& a = kAlgorithms[state.range(0)];
  const std::size_t piece = static_cast<std::size_t>(state.range(1));
  tavrel::ForcePortableCode(state.range(2) != 0);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  const EVP_MD* md = EVP_get_digestbyname(a.openssl);
  const bool peerRuns = md != nullptr;
  auto peer = [&] { return HashOpenSSL(md, piece); };
#else
  const bool peerRuns = false;
  auto peer = [] { return uint8_t{0}; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(
      state, [&] { return HashOurs(a.id, piece); }, peer);
  tavrel::ForcePortableCode(false);
  if (!peerRuns) times.peer = 0;
  state.SetLabel(std::string(a.openssl) + (state.range(2) ? " portable" : ""));
  tavrel::bench::ReportThroughput(state, times, static_cast<double>(kTotal), "openssl");
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int64_t alg = 0; alg < 5; ++alg) {
    for (int64_t piece : {16384, 64}) {
      b->Args({alg, piece, 0});
      const uint32_t id = kAlgorithms[alg].id;
      if (id == tavrel::kHashSHA1 || id == tavrel::kHashSHA256) b->Args({alg, piece, 1});
    }
  }
}
BENCHMARK(BM_Hash)->Apply(Arguments)->Unit(benchmark::kMillisecond);

}  // namespace
