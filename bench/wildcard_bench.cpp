// The wildcard matcher beside POSIX fnmatch on patterns made of long runs of '*' (where every
// star of a run stands for the same thing) and on a host-name pattern of the certificate check.
// Only patterns on which both follow the same rules: stars and plain bytes.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <string>

#include "bench_compare.h"
#include "core/text/wildcard.h"

namespace {

struct Input {
  std::string text;
  std::string pattern;
};

// range(0): 0 a run of 5001 stars on 20,000 bytes; 1 the same run followed by a byte that is not
// in the text; 2 a run of 801 stars and that byte on 4,000 bytes; 3 a host-name pattern.
Input MakeInput(int64_t kind) {
  switch (kind) {
    case 0:
      return {std::string(20000, 'a'), std::string(5001, '*')};
    case 1:
      return {std::string(20000, 'a'), std::string(5000, '*') + "b"};
    case 2:
      return {std::string(4000, 'a'), std::string(801, '*') + "b"};
    default:
      return {"mail.eu-west-1.example.com", "*.eu-west-1.example.com"};
  }
}

void BM_WildcardStarRuns(benchmark::State& state) {
  const Input in = MakeInput(state.range(0));
  const auto ours = [&] {
    return tavrel::WildcardMatchNoCase(in.text.data(), static_cast<int32_t>(in.text.size()),
                                       in.pattern.data(), static_cast<int32_t>(in.pattern.size()),
                                       false);
  };
  const auto peer = [&] { return fnmatch(in.pattern.c_str(), in.text.c_str(), 0) == 0; };
  if (ours() != peer()) {
    state.SkipWithError("the matchers disagree");
    return;
  }
  tavrel::bench::ReportTimes(state, tavrel::bench::TimePair(state, ours, peer), "fnmatch");
}

}  // namespace

BENCHMARK(BM_WildcardStarRuns)->DenseRange(0, 3);
