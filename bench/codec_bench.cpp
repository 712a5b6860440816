// The string coders and code-page conversions on 64 MB, each beside a well-known peer doing the
// same work in the same iterations: OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock for base64 and
// iconv for the code pages. Each prints "ratio", our speed / the peer's.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "bench_compare.h"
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

#if TAVREL_BENCH_HAVE_OPENSSL
constexpr bool kOpenSSLRuns = true;
#else
constexpr bool kOpenSSLRuns = false;
#endif

// Ours beside an OpenSSL call; without OpenSSL the peer's side counts as not run.
template <class Ours, class Peer>
void CompareWithOpenSSL(benchmark::State& state, Ours&& ours, Peer&& peer) {
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, peer);
  if (!kOpenSSLRuns) times.peer = 0;
  tavrel::bench::ReportTimes(state, times, "openssl");
}

void BM_Base64Encode(benchmark::State& state) {
  const auto& d = RandomBytes();
  std::string out(static_cast<std::size_t>(tavrel::Base64EncodedLength(kSize, false, 0, false)),
                  '\0');
  std::vector<unsigned char> peerOut(kSize / 3 * 4 + 8);
  auto ours = [&] {
    tavrel::Base64EncodeInto(out.data(), d.data(), kSize, false, 0, false);
    return out.data();
  };
  auto peer = [&] {
#if TAVREL_BENCH_HAVE_OPENSSL
    return EVP_EncodeBlock(peerOut.data(), d.data(), static_cast<int>(kSize));
#else
    return 0;
#endif
  };
  CompareWithOpenSSL(state, ours, peer);
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
  const std::string& text = Base64Text();
  std::vector<uint8_t> out(text.size());
  std::vector<unsigned char> peerOut(text.size());
  auto ours = [&] {
    // Strict, as EVP_DecodeBlock refuses any character outside the alphabet.
    return tavrel::Base64DecodeInto(out.data(), text.data(), static_cast<int64_t>(text.size()),
                                    false, true, false);
  };
  auto peer = [&] {
#if TAVREL_BENCH_HAVE_OPENSSL
    return EVP_DecodeBlock(peerOut.data(), reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<int>(text.size()));
#else
    return 0;
#endif
  };
  CompareWithOpenSSL(state, ours, peer);
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

// Code page to UTF-8: ours as the library converts (ConvertCodePage, from the page's table), beside
// iconv from the code page's name.
void ToUtf8(benchmark::State& state, const std::string& text, int32_t codePage, const char* name) {
  tavrel::ByteString out;
  iconv_t cd = iconv_open("UTF-8", name);
  std::vector<char> peerOut(text.size() * 3 + 16);
  auto ours = [&] {
    tavrel::ConvertCodePage(text.data(), static_cast<int32_t>(text.size()), codePage, 65001, out);
    return out.CStr();
  };
  auto peer = [&] {
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = peerOut.data();
    std::size_t outLeft = peerOut.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &inLeft, &o, &outLeft);
    return o;
  };
  const tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, peer);
  iconv_close(cd);
  tavrel::bench::ReportTimes(state, times, "iconv");
}

void BM_Cp1252ToUtf8(benchmark::State& s) {
  ToUtf8(s, Cp1252Text(), 1252, "CP1252");
}
void BM_Cp932ToUtf8(benchmark::State& s) {
  ToUtf8(s, Cp932Text(), 932, "CP932");
}
BENCHMARK(BM_Cp1252ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932ToUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
