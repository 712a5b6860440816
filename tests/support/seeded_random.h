// A small repeatable generator for the randomised model tests: the same seed gives the same edit
// sequence on every platform, so a failure can be replayed.
#pragma once

#include <cstdint>

namespace tavrel::test {

class SeededRandom {
 public:
  explicit SeededRandom(uint32_t seed) : state_(seed) {}

  // A number in [0, bound); bound must not be 0.
  uint32_t operator()(uint32_t bound) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % bound;
  }

 private:
  uint32_t state_;
};

}  // namespace tavrel::test
