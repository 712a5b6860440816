// The local redirect server of an OAuth client. It holds its place in the client now: it is
// reset with the client, stopped on request and never listening until the browser flow
// gives it its socket.
#pragma once

#include <cstdint>

namespace tavrel {

class OAuthClient;

class OAuthWebServer {
 public:
  int Reset() {
    listening_ = false;
    return 0;
  }
  int Stop() {
    listening_ = false;
    return 0;
  }
  bool IsListening() const { return listening_; }
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)message, (void)wParam, (void)lParam;
    return 0;
  }

  OAuthClient* Owner = nullptr;

 private:
  bool listening_ = false;
};

}  // namespace tavrel
