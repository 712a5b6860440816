// Base64 (format 1) of 64 MB through Encoder::Run, memory to memory, beside OpenSSL's
// EVP_EncodeUpdate / EVP_DecodeUpdate (lines of 64 characters) in the same iterations. Each
// prints "ratio", our throughput / OpenSSL's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_compare.h"
#include "core/codec/encoder.h"

#if TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// The size, 67,108,864 bytes, goes to EVP_EncodeUpdate as an int, and the base64 text made from
// it, 89,478,488 characters without line breaks, still fits an int too.
constexpr int32_t kEncoderBenchSize = 64 << 20;

// Filled on the first call and then shared, so both benchmarks work on the same bytes.
const std::string& EncoderBenchData() {
  static const std::string data = [] {
    std::string d(static_cast<size_t>(kEncoderBenchSize), '\0');
    // A xorshift generator with a fixed seed gives the same bytes in every run. The seed must not
    // be 0, because shifts and XORs of 0 stay 0.
    uint32_t x = 88172645u;
    for (char& b : d) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<char>(x);
    }
    return d;
  }();
  return data;
}

void BM_EncoderBase64Encode(benchmark::State& state) {
  const std::string& data = EncoderBenchData();
  tavrel::Encoder encoder;
  encoder.Format = 1;
  encoder.ProgressStep = 0;
  encoder.DecodedData.Assign(data.data(), kEncoderBenchSize);
  // OpenSSL writes 64 characters and a newline for 48 input bytes. The 80 spare bytes cover what
  // the divisions round off: the last group of four, the last newline and the closing NUL.
  std::vector<unsigned char> peerOut(static_cast<size_t>(kEncoderBenchSize) / 3 * 4 +
                                     static_cast<size_t>(kEncoderBenchSize) / 48 + 80);
  auto ours = [&] { return encoder.Run(tavrel::kEncoderEncode); };
  auto peer = [&] {
#if TAVREL_BENCH_HAVE_OPENSSL
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    EVP_EncodeInit(ctx);
    int n = 0, total = 0;
    EVP_EncodeUpdate(ctx, peerOut.data(), &n, reinterpret_cast<const unsigned char*>(data.data()),
                     kEncoderBenchSize);
    // Added up before EVP_EncodeFinal overwrites n: 1,398,101 full lines of 65 bytes give
    // 90,876,565, and the last 16 input bytes add 25.
    total += n;
    EVP_EncodeFinal(ctx, peerOut.data() + total, &n);
    EVP_ENCODE_CTX_free(ctx);
    return total + n;
#else
    return 0;
#endif
  };
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, peer);
  tavrel::bench::ReportThroughput(state, times, kEncoderBenchSize, "openssl");
}
BENCHMARK(BM_EncoderBase64Encode)->Unit(benchmark::kMillisecond);

void BM_EncoderBase64Decode(benchmark::State& state) {
  const std::string& data = EncoderBenchData();
  tavrel::Encoder encoder;
  encoder.Format = 1;
  encoder.ProgressStep = 0;
  encoder.DecodedData.Assign(data.data(), kEncoderBenchSize);
  encoder.Run(tavrel::kEncoderEncode);
  // OpenSSL decodes this copy, so its input doesn't depend on the encoder's own buffers.
  const std::string text(encoder.EncodedData.CStr(),
                         static_cast<size_t>(encoder.EncodedData.Length()));
  // Four characters decode to at most three bytes, so the text's length is enough.
  std::vector<unsigned char> peerOut(text.size());
  auto ours = [&] { return encoder.Run(tavrel::kEncoderDecode); };
  auto peer = [&] {
#if TAVREL_BENCH_HAVE_OPENSSL
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    EVP_DecodeInit(ctx);
    int n = 0, total = 0;
    EVP_DecodeUpdate(ctx, peerOut.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                     static_cast<int>(text.size()));
    total += n;
    EVP_DecodeFinal(ctx, peerOut.data() + total, &n);
    EVP_ENCODE_CTX_free(ctx);
    return total + n;
#else
    return 0;
#endif
  };
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, peer);
  tavrel::bench::ReportThroughput(state, times, kEncoderBenchSize, "openssl");
}
BENCHMARK(BM_EncoderBase64Decode)->Unit(benchmark::kMillisecond);

}  // namespace
