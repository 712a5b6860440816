// A UDP socket that records what its events report, for the datagram tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "net/loopback_peer.h"
#include "net/udp_socket.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {

class RecordingUDP : public UDPSocket {
 public:
  int OnDataIn(const char* data, uint32_t n, const char* address, uint32_t port) override {
    datagrams.emplace_back(data, n);
    senders.push_back(Cat(std::string(address), " ", std::to_string(port)));
    if (deactivateInDataIn) {
      deactivateResult = SetActive(false);
      activeInsideEvent = IsActive();
    }
    return 0;
  }
  int OnError(int code, const char* description) override {
    errors.push_back(Cat(std::to_string(code), " ", std::string(description)));
    return 0;
  }
  // Pumps until count datagrams (or errors) arrived or the time passed (on the clock).
  bool WaitFor(size_t count, bool forErrors = false,
               std::chrono::steady_clock::duration limit = std::chrono::seconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if ((forErrors ? errors.size() : datagrams.size()) >= count) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      DoEvents();
      SleepAtLeast(std::chrono::milliseconds(10));
    }
  }
  std::string Query(const char* key) {
    const char* answer = nullptr;
    const int result = ConfigText(key, &answer);
    return result == 0 && answer ? std::string(answer) : Cat("error ", std::to_string(result));
  }
  std::vector<std::string> datagrams, senders, errors;
  bool deactivateInDataIn = false;
  int deactivateResult = -1;
  bool activeInsideEvent = false;
};

}  // namespace tavrel::test
