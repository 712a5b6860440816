// WinINetRequestWorker: one request of an HTTPClient run by the system's WinINet on a worker
// thread of its own. The worker reports its events to the client's window with SendMessageA
// (message 1147), so they fire in the waiting thread; the waiting thread stops it by setting
// the client's WorkerAbort and closing the handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/text/byte_string.h"
#include "net/http/wininet_worker.h"

namespace tavrel {

class HTTPClient;

class WinINetRequestWorker : public WinINetWorker {
 public:
  WinINetRequestWorker(HTTPClient& client, int action);
  ~WinINetRequestWorker() override;
  WinINetRequestWorker(const WinINetRequestWorker&) = delete;
  WinINetRequestWorker& operator=(const WinINetRequestWorker&) = delete;

  // Starts the thread; false when it cannot be started.
  bool Start();
  bool Finished() override { return done_.load(); }
  int ExitCode() override { return result_; }
  // Each handle is taken with an exchange, so the worker and the waiting thread close it once.
  void CloseHandles() override;

  // The request itself (steps of the worker thread); public for the thread entry.
  int Run();

 private:
  int Request();
  int Fail(int result);
  int Stopped();
  int JoinUploadBody(ByteString& out);
  int WriteOutput(const char* data, uint32_t length);
  void Post(uintptr_t code, const intptr_t* params);
  static void OnStatus(void* context, uint32_t status, const void* info);

  HTTPClient& client_;
  int action_;
  void* thread_ = nullptr;
  std::atomic<void*> session_{nullptr}, connection_{nullptr}, request_{nullptr};
  std::atomic<bool> done_{false};
  int result_ = 0;
};

// Whether the system's WinINet was loaded.
bool WinINetAvailable();

// A worker for the client's current request, started; null when WinINet is missing or the
// thread cannot start.
std::unique_ptr<WinINetWorker> StartWinINetRequest(HTTPClient& client, int action);

}  // namespace tavrel
