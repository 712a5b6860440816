// Small records and helpers that the containers, encoders and engines share: three-field
// records, (identifier, text) records, a 64-bit counter test, the least common multiple, and
// the shared default bodies of virtual operations a class leaves empty.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "platform/file.h"

namespace tavrel {

// A record of three 32-bit fields.
struct Triple {
  int32_t first = 0;
  int32_t second = 0;
  int32_t third = 0;
};
// A process-heap copy of the record; null when it cannot be allocated.
Triple* CloneTriple(const Triple& record);

// An identifier with a text; Assign copies the identifier, then the text (the text's code).
template <class Id>
struct IdTextRecord {
  Id id{};
  ByteString text;
  int Assign(const IdTextRecord& other) {
    id = other.id;
    return text.AssignString(other.text);
  }
};
using IdString = IdTextRecord<int32_t>;
using PtrIdString = IdTextRecord<intptr_t>;

// Two signed 64-bit counts: a limit and the count so far.
struct CounterPair {
  int64_t limit = 0;
  int64_t count = 0;
};
// True when the count has reached the limit (a multi-part stream's part is full).
bool CounterReached(const CounterPair& record);

// A field that lives in an attached three-field record when there is one.
struct AttachedField {
  Triple* attached = nullptr;
  int32_t own = 0;
};
// Stores value in the attached record's third field, else in the object's own field; 0.
int SetAttachedField(AttachedField& object, int32_t value);

// The 64-bit size of an open file (GetFileSize with its high word); -1 when it cannot be read.
int64_t GetFileSize64(plat::FileRef file);

// a * b / gcd(a, b) in 32-bit signed arithmetic; 0 when either is 0.
int32_t LeastCommonMultiple(int32_t a, int32_t b);

// The shared bodies of virtual operations left empty.
void DefaultNoOp();
int DefaultReturnZero();
int DefaultReturnOne();

}  // namespace tavrel
