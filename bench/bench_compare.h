// Times our code and a well-known peer doing the same work in the same benchmark, one after the
// other in every iteration so that the noise of a shared machine falls on both sides alike.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tavrel::bench {

struct PairTimes {
  double ours = 0;  // seconds over all iterations
  double peer = 0;
};

// Runs ours() and peer() once per iteration; their results go through DoNotOptimize.
template <class Ours, class Peer>
PairTimes TimePair(benchmark::State& state, Ours&& ours, Peer&& peer) {
  using Clock = std::chrono::steady_clock;
  PairTimes times;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ours());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(peer());
    const auto t2 = Clock::now();
    times.ours += std::chrono::duration<double>(t1 - t0).count();
    times.peer += std::chrono::duration<double>(t2 - t1).count();
  }
  return times;
}

// Our throughput / the peer's, that is the peer's time / ours (above 1: we are faster; 0 when
// either side did not run). Every benchmark prints it as "ratio".
inline double SpeedRatio(const PairTimes& times) {
  return times.ours > 0 && times.peer > 0 ? times.peer / times.ours : 0;
}

// Counters ours_ns and <peer>_ns per iteration, and "ratio" = SpeedRatio.
inline void ReportTimes(benchmark::State& state, const PairTimes& times, const std::string& peer) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ns"] = benchmark::Counter(times.ours * 1e9 / n);
  state.counters[peer + "_ns"] = benchmark::Counter(times.peer * 1e9 / n);
  state.counters["ratio"] = benchmark::Counter(SpeedRatio(times));
}

// Counters ours_MBps and <peer>_MBps for bytesPerIteration (0 for a side that did not run).
inline void ReportRates(benchmark::State& state, const PairTimes& times, double bytesPerIteration,
                        const std::string& peer) {
  const double bytes = bytesPerIteration * static_cast<double>(state.iterations());
  state.counters["ours_MBps"] = benchmark::Counter(times.ours > 0 ? bytes / times.ours / 1e6 : 0);
  state.counters[peer + "_MBps"] =
      benchmark::Counter(times.peer > 0 ? bytes / times.peer / 1e6 : 0);
}

// ReportRates, and "ratio" = SpeedRatio.
inline void ReportThroughput(benchmark::State& state, const PairTimes& times,
                             double bytesPerIteration, const std::string& peer) {
  ReportRates(state, times, bytesPerIteration, peer);
  state.counters["ratio"] = benchmark::Counter(SpeedRatio(times));
}

}  // namespace tavrel::bench
