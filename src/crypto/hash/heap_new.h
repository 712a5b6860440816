// Objects of the hash module live on the process heap: allocation failure is a null pointer (the
// callers turn it into 200), and released objects are wiped since they held message or key data.
#pragma once

#include <new>

#include "crypto/hash/hash_bytes.h"
#include "platform/heap.h"

namespace tavrel {

template <class T>
T* HeapNew() {
  void* block = plat::HeapAlloc(sizeof(T));
  return block ? new (block) T() : nullptr;
}

template <class T>
void HeapDelete(T* object) {
  if (!object) return;
  object->~T();
  hashbytes::Wipe(object, sizeof(T));
  plat::HeapFree(object);
}

// Base of the engine classes, so that `new (std::nothrow)` and `delete` use the process heap.
class ProcessHeapObject {
 public:
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return plat::HeapAlloc(size);
  }
  // Sized, so that the whole object (of its dynamic type) is wiped before it goes back.
  static void operator delete(void* block, std::size_t size) noexcept {
    if (block) hashbytes::Wipe(block, size);
    plat::HeapFree(block);
  }
  static void operator delete(void* block, const std::nothrow_t&) noexcept {
    plat::HeapFree(block);
  }
};

}  // namespace tavrel
