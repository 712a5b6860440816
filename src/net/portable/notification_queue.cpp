#include "net/portable/notification_queue.h"

#include "platform/heap.h"

namespace tavrel {

NotificationQueue::~NotificationQueue() {
  plat::HeapFree(items_);
}

int NotificationQueue::Push(const SocketNotification& notification) {
  if (count_ == capacity_) {
    const int32_t grown = capacity_ < 16 ? 16 : capacity_ * 2;
    if (grown <= capacity_ || grown > 0x1000000) return 200;
    void* block = items_ ? plat::HeapReAlloc(items_, sizeof(SocketNotification) * grown)
                         : plat::HeapAlloc(sizeof(SocketNotification) * grown);
    if (!block) return 200;
    items_ = static_cast<SocketNotification*>(block);
    capacity_ = grown;
  }
  items_[count_++] = notification;
  return 0;
}

void NotificationQueue::TakeAll(NotificationQueue* out) {
  // Swapping the blocks keeps both queues' capacity for the next rounds.
  SocketNotification* items = out->items_;
  const int32_t capacity = out->capacity_;
  out->items_ = items_;
  out->count_ = count_;
  out->capacity_ = capacity_;
  items_ = items;
  capacity_ = capacity;
  count_ = 0;
}

void NotificationQueue::DropContext(const void* context) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i].context != context) items_[kept++] = items_[i];
  count_ = kept;
}

void NotificationQueue::DropSocket(uintptr_t socket) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i].socket != socket) items_[kept++] = items_[i];
  count_ = kept;
}

}  // namespace tavrel
