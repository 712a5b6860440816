// ByteString against std::string doing the same work: appending 1e7 single bytes, appending
// 16-byte pieces to the same length, and finding a text near the end of a 1 MB text. Each
// benchmark times both sides in the same run and reports ours / std as the counter "ratio".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/text/byte_string.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAppends = 10'000'000;

template <class Ours, class Std>
void Compare(benchmark::State& state, Ours&& ours, Std&& peer) {
  double oursSeconds = 0, stdSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(ours());
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(peer());
    auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    stdSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ours_ns"] = benchmark::Counter(oursSeconds * 1e9 / state.iterations());
  state.counters["std_ns"] = benchmark::Counter(stdSeconds * 1e9 / state.iterations());
  state.counters["ratio"] = benchmark::Counter(stdSeconds > 0 ? oursSeconds / stdSeconds : 0);
}

void BM_AppendSingleBytes(benchmark::State& state) {
  Compare(
      state,
      [] {
        tavrel::ByteString s;
        for (int i = 0; i < kAppends; ++i) s.AppendByte(static_cast<uint8_t>('a' + (i & 15)));
        return s.Length();
      },
      [] {
        std::string s;
        for (int i = 0; i < kAppends; ++i) s.push_back(static_cast<char>('a' + (i & 15)));
        return s.size();
      });
}
BENCHMARK(BM_AppendSingleBytes)->Unit(benchmark::kMillisecond);

void BM_AppendPieces(benchmark::State& state) {
  static const char kPiece[17] = "0123456789abcdef";
  Compare(
      state,
      [] {
        tavrel::ByteString s;
        for (int i = 0; i < kAppends / 16; ++i) s.Append(kPiece, 16);
        return s.Length();
      },
      [] {
        std::string s;
        for (int i = 0; i < kAppends / 16; ++i) s.append(kPiece, 16);
        return s.size();
      });
}
BENCHMARK(BM_AppendPieces)->Unit(benchmark::kMillisecond);

// 1 MB of text made of words that share their first letters with the needle.
const std::string& Haystack() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < (1u << 20); ++i) t += "header-value-" + std::to_string(i) + " ";
    t += "header-needle";
    return t;
  }();
  return text;
}

void BM_Find(benchmark::State& state) {
  const std::string& text = Haystack();
  tavrel::ByteString ours(text.data(), static_cast<int32_t>(text.size()));
  Compare(
      state, [&] { return ours.Find("header-needle", 0); },
      [&] { return text.find("header-needle"); });
}
BENCHMARK(BM_Find)->Unit(benchmark::kMicrosecond);

}  // namespace
