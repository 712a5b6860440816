// The string coders and code-page conversions on 64 MB, each beside a well-known peer doing the
// same work in the same run: OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock for base64 and iconv for
// the code pages. Each pair prints the ratio of our time to the peer's.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/codec/base64.h"
#include "core/codec/code_page_convert.h"
#include "core/text/byte_string.h"
#include "platform/codepage.h"

#if TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

constexpr std::size_t kSize = 64u << 20;

const std::vector<uint8_t>& RandomBytes() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kSize);
    uint32_t x = 2463534242u;
    for (auto& b : d) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
    return d;
  }();
  return data;
}

const std::string& Base64Text() {
  static const std::string text = [] {
    const auto& d = RandomBytes();
    std::string t(static_cast<std::size_t>(tavrel::Base64EncodedLength(kSize, false, 0, false)),
                  '\0');
    tavrel::Base64EncodeInto(t.data(), d.data(), kSize, false, 0, false);
    return t;
  }();
  return text;
}

// Western text with accented letters and typographic punctuation in Windows-1252.
const std::string& Cp1252Text() {
  static const std::string text = [] {
    const std::string piece =
        "Gr\xFC\xDF"
        "e aus K\xF6ln \x96 \x93"
        "caf\xE9\x94, na\xEFve \x80"
        "5. ";
    std::string t;
    t.reserve(kSize + piece.size());
    while (t.size() < kSize) t += piece;
    t.resize(kSize);
    return t;
  }();
  return text;
}

// Japanese in Shift_JIS (code page 932) mixed with ASCII.
const std::string& Cp932Text() {
  static const std::string text = [] {
    // "日本語のテキスト, mixed with ASCII. " in Shift_JIS.
    const std::string piece =
        "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67, mixed with ASCII. ";
    std::string t;
    t.reserve(kSize + piece.size());
    while (t.size() < kSize) t += piece;
    t.resize(kSize);  // a character cut at the end is replaced, as any invalid input
    return t;
  }();
  return text;
}

// Times of the pairs, so that each peer's benchmark can print the ratio.
double g_seconds[8];
enum Slot { kOurEncode, kOurDecode, kOur1252, kOur932 };

void Report(benchmark::State& state, Slot slot, double seconds) {
  if (seconds > 0 && g_seconds[slot] > 0)
    state.counters["ratio_ours_to_peer"] = g_seconds[slot] / seconds;
}

double PerIteration(benchmark::State& state, std::chrono::steady_clock::duration total) {
  return std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
}

void BM_Base64Encode_Ours(benchmark::State& state) {
  const auto& d = RandomBytes();
  std::string out(static_cast<std::size_t>(tavrel::Base64EncodedLength(kSize, false, 0, false)),
                  '\0');
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    tavrel::Base64EncodeInto(out.data(), d.data(), kSize, false, 0, false);
    benchmark::DoNotOptimize(out.data());
  }
  g_seconds[kOurEncode] = PerIteration(state, std::chrono::steady_clock::now() - start);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Base64Encode_Ours)->Unit(benchmark::kMillisecond);

void BM_Base64Decode_Ours(benchmark::State& state) {
  const std::string& text = Base64Text();
  std::vector<uint8_t> out(text.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int64_t n = tavrel::Base64DecodeInto(out.data(), text.data(), static_cast<int64_t>(text.size()),
                                         false, false, false);
    benchmark::DoNotOptimize(n);
  }
  g_seconds[kOurDecode] = PerIteration(state, std::chrono::steady_clock::now() - start);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Base64Decode_Ours)->Unit(benchmark::kMillisecond);

#if TAVREL_BENCH_HAVE_OPENSSL
void BM_Base64Encode_OpenSSL(benchmark::State& state) {
  const auto& d = RandomBytes();
  std::vector<unsigned char> out(kSize / 3 * 4 + 8);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int n = EVP_EncodeBlock(out.data(), d.data(), static_cast<int>(kSize));
    benchmark::DoNotOptimize(n);
  }
  Report(state, kOurEncode, PerIteration(state, std::chrono::steady_clock::now() - start));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Base64Encode_OpenSSL)->Unit(benchmark::kMillisecond);

void BM_Base64Decode_OpenSSL(benchmark::State& state) {
  const std::string& text = Base64Text();
  std::vector<unsigned char> out(text.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    benchmark::DoNotOptimize(n);
  }
  Report(state, kOurDecode, PerIteration(state, std::chrono::steady_clock::now() - start));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Base64Decode_OpenSSL)->Unit(benchmark::kMillisecond);
#endif

// Code page to UTF-8 through UTF-16, as the library converts (ConvertCodePage).
void ToUtf8Ours(benchmark::State& state, const std::string& text, int32_t codePage, Slot slot) {
  tavrel::ByteString out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    tavrel::ConvertCodePage(text.data(), static_cast<int32_t>(text.size()), codePage, 65001, out);
    benchmark::DoNotOptimize(out.CStr());
  }
  g_seconds[slot] = PerIteration(state, std::chrono::steady_clock::now() - start);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ToUtf8Iconv(benchmark::State& state, const std::string& text, const char* name, Slot slot) {
  iconv_t cd = iconv_open("UTF-8", name);
  std::vector<char> out(text.size() * 3 + 16);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(o);
  }
  Report(state, slot, PerIteration(state, std::chrono::steady_clock::now() - start));
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Cp1252ToUtf8_Ours(benchmark::State& s) {
  ToUtf8Ours(s, Cp1252Text(), 1252, kOur1252);
}
void BM_Cp1252ToUtf8_Iconv(benchmark::State& s) {
  ToUtf8Iconv(s, Cp1252Text(), "CP1252", kOur1252);
}
void BM_Cp932ToUtf8_Ours(benchmark::State& s) {
  ToUtf8Ours(s, Cp932Text(), 932, kOur932);
}
void BM_Cp932ToUtf8_Iconv(benchmark::State& s) {
  ToUtf8Iconv(s, Cp932Text(), "CP932", kOur932);
}
BENCHMARK(BM_Cp1252ToUtf8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1252ToUtf8_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932ToUtf8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932ToUtf8_Iconv)->Unit(benchmark::kMillisecond);

}  // namespace
