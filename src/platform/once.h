// One-time initialisation of process-wide tables. Unlike std::call_once, it keeps no per-thread
// state: with the toolchain of the DLL, std::call_once records its callable in emulated
// thread-locals, which stay behind (a thread record, handles and a TLS slot) each time a host
// unloads the library. Initialisers here do not throw.
#pragma once

#include <atomic>
#include <thread>

namespace plat {

class OnceFlag {
 public:
  constexpr OnceFlag() = default;
  OnceFlag(const OnceFlag&) = delete;
  OnceFlag& operator=(const OnceFlag&) = delete;

 private:
  template <class F>
  friend void CallOnce(OnceFlag& flag, F&& init);
  enum : int { kNotRun = 0, kRunning = 1, kDone = 2 };
  std::atomic<int> state_{kNotRun};
};

// Runs `init` the first time any thread gets here with `flag`; the other threads wait until it
// has finished, and later calls return at once.
template <class F>
void CallOnce(OnceFlag& flag, F&& init) {
  if (flag.state_.load(std::memory_order_acquire) == OnceFlag::kDone) return;
  int expected = OnceFlag::kNotRun;
  if (flag.state_.compare_exchange_strong(expected, OnceFlag::kRunning,
                                          std::memory_order_acq_rel)) {
    init();
    flag.state_.store(OnceFlag::kDone, std::memory_order_release);
    return;
  }
  while (flag.state_.load(std::memory_order_acquire) != OnceFlag::kDone) std::this_thread::yield();
}

}  // namespace plat
