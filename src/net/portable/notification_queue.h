// NotificationQueue: the socket notifications that completion-port workers collect for the
// owner's thread, in the order they were queued. The queue itself takes no lock: the engine
// holds its own lock around Push and TakeAll.
#pragma once

#include <cstdint>

namespace tavrel {

// Delivers one notification to its object (the object's window-message operation).
using NotifyCallback = int (*)(void* context, uintptr_t socket, uint32_t message, int32_t event);

struct SocketNotification {
  NotifyCallback callback;
  void* context;
  uint32_t message;
  uintptr_t socket;
  uintptr_t extra;  // the accepted socket of an accept notification
  int32_t event;
  const void* source = nullptr;  // the engine's record of the socket when it was queued
};

class NotificationQueue {
 public:
  NotificationQueue() = default;
  ~NotificationQueue();
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // Appends one; 0, or 200 when the heap is exhausted (the notification is lost).
  int Push(const SocketNotification& notification);
  int32_t Count() const { return count_; }
  // Moves every queued notification into out, in order, leaving this queue empty.
  void TakeAll(NotificationQueue* out);
  const SocketNotification& At(int32_t i) const { return items_[i]; }
  void Clear() { count_ = 0; }
  // Drops the notifications of one context (an object that goes away before delivery).
  void DropContext(const void* context);
  // Drops the notifications of one socket.
  void DropSocket(uintptr_t socket);

 private:
  SocketNotification* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace tavrel
