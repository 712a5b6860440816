// How the owning containers (PtrArray, PtrList, CountedPtrList) create, copy and delete their
// elements. Each element type is fixed to one of four deletion kinds; ElementTraits<T, K> gives
// the matching creation and cloning, so an element is always released by the allocator that
// made it. A custom traits class (other defaults, a Clone member) keeps the same contract:
//   static T* Create();            a new default element, or null
//   static T* Clone(const T&);     a new copy, or null
//   static void Destroy(T*);       gives the element back (null is ignored)
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "platform/heap.h"

namespace tavrel {

enum class Deletion {
  kFreeOnly,         // plain records: the memory is released, no destructor runs
  kVirtualDestroy,   // the virtual destructor of the dynamic type, then the memory
  kDestroyThenFree,  // the element type's own destructor (never a subclass's), then the memory
  kDelete,           // C++ delete of an element made with new (types with their own Clone)
};

// Constructs a T in a process-heap block; null when the heap is exhausted.
template <class T, class... Args>
T* HeapNew(Args&&... args) {
  void* block = plat::HeapAlloc(sizeof(T));
  if (!block) return nullptr;
  return ::new (block) T(std::forward<Args>(args)...);
}

template <class T, Deletion K>
void DestroyElement(T* element) {
  if (!element) return;
  if constexpr (K == Deletion::kFreeOnly) {
    static_assert(std::is_trivially_destructible_v<T>, "kFreeOnly is for plain records");
    plat::HeapFree(element);
  } else if constexpr (K == Deletion::kVirtualDestroy) {
    static_assert(std::has_virtual_destructor_v<T>, "kVirtualDestroy needs a virtual destructor");
    void* block = dynamic_cast<void*>(element);  // the start of the most derived object
    element->~T();
    plat::HeapFree(block);
  } else if constexpr (K == Deletion::kDestroyThenFree) {
    element->T::~T();
    plat::HeapFree(element);
  } else {
    delete element;
  }
}

template <class T, Deletion K>
struct ElementTraits {
  static constexpr Deletion kDeletion = K;

  static T* Create() {
    if constexpr (K == Deletion::kDelete) {
      return new (std::nothrow) T();
    } else {
      return HeapNew<T>();
    }
  }
  static T* Clone(const T& source) {
    if constexpr (K == Deletion::kDelete) {
      return new (std::nothrow) T(source);
    } else {
      return HeapNew<T>(source);
    }
  }
  static void Destroy(T* element) { DestroyElement<T, K>(element); }
};

}  // namespace tavrel
