#include "core/text/record_helpers.h"

#include <new>

#include "platform/heap.h"

namespace tavrel {

Triple* CloneTriple(const Triple& record) {
  void* block = plat::HeapAlloc(sizeof(Triple));
  return block ? ::new (block) Triple(record) : nullptr;
}

bool CounterReached(const CounterPair& record) {
  return record.count >= record.limit;
}

int SetAttachedField(AttachedField& object, int32_t value) {
  if (object.attached) {
    object.attached->third = value;
  } else {
    object.own = value;
  }
  return 0;
}

int64_t GetFileSize64(plat::FileRef file) {
  // GetFileSize's 0xFFFFFFFF cannot tell a failure from a size with that low word; the 64-bit
  // call can.
  int64_t size = 0;
  return plat::GetFileSizeEx(file, &size) ? size : -1;
}

int32_t LeastCommonMultiple(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  int32_t x = a > b ? a : b;
  int32_t y = a > b ? b : a;
  while (y != 0) {
    int32_t r = y == -1 ? 0 : x % y;
    x = y;
    y = r;
  }
  // Callers keep the product within 32 bits (the n-fold's lengths are small); forming it in 64
  // bits keeps an overflow defined.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) * b / x));
}

void DefaultNoOp() {}
int DefaultReturnZero() {
  return 0;
}
int DefaultReturnOne() {
  return 1;
}

}  // namespace tavrel
