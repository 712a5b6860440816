// ProxyQueryRecord: the hand-off between an asynchronous proxy query's completion (on a system
// worker thread) and the client that waits for it. The record is shared by the two and freed
// by the last one to let go; the worker only ever writes the record, never the client, so a
// completion that comes after the client stopped waiting reaches nothing but the record.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/proxy/proxy_list.h"

namespace tavrel {

class ProxyQueryRecord {
 public:
  // One reference for the client and one for the completion.
  static ProxyQueryRecord* Create();
  void Release();

  // The worker: the answer (found or not), then the done flag (release).
  void Publish(const ProxyChoice& choice, int32_t winhttpScheme, const char* list = "");
  // The client: whether the answer is there (acquire); then the fields may be read.
  bool Done() const { return done_.load(std::memory_order_acquire); }

  // Takes the handle to close, once: whoever comes first closes it.
  void* TakeResolver() { return resolver_.exchange(nullptr, std::memory_order_acq_rel); }
  void SetResolver(void* resolver) { resolver_.store(resolver, std::memory_order_release); }

  ProxyChoice choice;
  int32_t scheme = 0;
  bool answered = false;  // the query itself succeeded (found or not)
  TextString list;        // the proxy list of a blocking query's answer

 private:
  ProxyQueryRecord() = default;
  std::atomic<int> references_{2};
  std::atomic<bool> done_{false};
  std::atomic<void*> resolver_{nullptr};
};

}  // namespace tavrel
