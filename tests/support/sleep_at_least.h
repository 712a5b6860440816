// A pause of at least the given time, measured on the clock. Under Wine a sleep can come back
// at once after a run of child processes; loops that count their sleeps to bound a wait would
// then give up early.
#pragma once

#include <chrono>
#include <thread>

namespace tavrel::test {

inline void SleepAtLeast(std::chrono::steady_clock::duration time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now())
    std::this_thread::sleep_for(until - now);
}

}  // namespace tavrel::test
