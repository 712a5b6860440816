// ByteString against std::string doing the same work: appending 1e7 single bytes, appending
// 16-byte pieces to the same length, and finding a text near the end of a 1 MB text. Each
// benchmark times both sides in the same run and reports our speed / std's as the counter "ratio".
#include <benchmark/benchmark.h>

#include <string>

#include "bench_compare.h"
#include "core/text/byte_string.h"

namespace {

constexpr int kAppends = 10'000'000;

template <class Ours, class Std>
void Compare(benchmark::State& state, Ours&& ours, Std&& peer) {
  tavrel::bench::ReportTimes(state, tavrel::bench::TimePair(state, ours, peer), "std");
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
