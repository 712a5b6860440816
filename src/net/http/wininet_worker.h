// WinINetWorker: a request run by the system's WinINet on a worker thread. The worker reports
// to its client's window with message 1147: the code in wParam and, in lParam, the address of
// an array of intptr_t parameters:
//   1 Connected, 2 Disconnected, 4 Error: code, text
//   3 EndTransfer, 8 StartTransfer: direction
//   5 Header: name, value
//   6 SSLStatus: text
//   7 SSLServerAuthentication: certificate, length, subject, issuer, status, address of accept
//   9 Transfer: direction, byte count (32-bit), percent, text, length
// The array stays valid until the client has handled the message.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr uint32_t kMsgWinINetStatus = 1147;

class WinINetWorker {
 public:
  virtual ~WinINetWorker() = default;
  // Whether the thread has ended, and then its result.
  virtual bool Finished() = 0;
  virtual int ExitCode() = 0;
  // Closes the WinINet handles the worker runs on, which makes a blocked call return.
  virtual void CloseHandles() {}
};

}  // namespace tavrel
