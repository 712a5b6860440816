/*
 * Checks how StreamCommand turns an operation number and an array of arguments into a call through
 * a stream object's method table. The functions below fill such a table for TextStream, and their
 * odd return values let a test see which one was reached. A result travels two ways: the method's
 * return value comes back from StreamCommand, while data goes through the last pointer. Null
 * streams and unknown operations are answered without a method being called.
 */
#include "core/events/stream_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tavrel {
namespace {

TEST(StreamCommand, NullStreamAnswersAsItsTableSays) {
  const char* text = nullptr;
  EXPECT_EQ(StreamCommand(nullptr, kStreamLastErrorText, nullptr, &text), 0);
  EXPECT_STREQ(text, "Invalid stream pointer.");
  int32_t code = 0;
  EXPECT_EQ(StreamCommand(nullptr, kStreamLastErrorCode, nullptr, &code), 0);
  EXPECT_EQ(code, -1);
  // Starts at 9 so that the 0 below must have been written by the call.
  uint8_t flag = 9;
  EXPECT_EQ(StreamCommand(nullptr, kStreamQuery, nullptr, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(StreamCommand(nullptr, kStreamClose, nullptr, nullptr), 0);
  // 600 gives -1 here but 0 on a live stream: the null check comes before the operation is looked
  // at.
  for (int op : {500, 501, 502, 503, 506, 507, 600})
    EXPECT_EQ(StreamCommand(nullptr, op, nullptr, &code), -1) << op;
}

// A host stream object over a fixed text.
struct TextStream : StreamObject {
  std::string data = "hello world";
  int64_t position = 0;
  int closed = 0;
  uint32_t destroyed = 0;
};
// Valid only because the tests pass no other kind of object to these functions.
TextStream& Self(StreamObject* s) {
  return *static_cast<TextStream*>(s);
}

#define CALL TAVREL_STREAMCALL
void CALL Destroy(StreamObject* s, uint32_t flag) {
  // Only notes the flag and frees nothing, since the stream lives on the test's stack.
  Self(s).destroyed = flag;
}
const char* CALL ErrorText(StreamObject*) {
  return "fine";
}
int32_t CALL ErrorCode(StreamObject*) {
  return 33;
}
uint8_t CALL Query(StreamObject*, int32_t arg) {
  return arg == 1;
}
int64_t CALL Get64(StreamObject*) {
  // The two halves differ, 5 above and 6 below, so swapped words would show.
  return int64_t{0x500000006};
}
int32_t CALL Set64(StreamObject* s, int64_t v) {
  Self(s).position = v;
  return 3;
}
int32_t CALL Read(StreamObject* s, void* buffer, int32_t count, void* result) {
  TextStream& t = Self(s);
  int32_t n = std::min<int32_t>(count, static_cast<int32_t>(t.data.size() - t.position));
  std::memcpy(buffer, t.data.data() + t.position, static_cast<size_t>(n));
  t.position += n;
  *static_cast<int32_t*>(result) = n;
  return 0;
}
int32_t CALL Write(StreamObject*, const void*, int32_t length, void* result) {
  *static_cast<int32_t*>(result) = length;
  return 4;
}
int32_t CALL Seek(StreamObject* s, int64_t offset, int32_t origin, void* result) {
  TextStream& t = Self(s);
  // Any origin but 0 counts from the current position.
  t.position = origin == 0 ? offset : t.position + offset;
  *static_cast<int64_t*>(result) = t.position;
  return 0;
}
int32_t CALL Flush(StreamObject*) {
  return 8;
}
int32_t CALL Close(StreamObject* s) {
  Self(s).closed++;
  return 0;
}
#undef CALL

// Filled by position, so the order must follow the fields of StreamObjectMethods. A null entry
// must not be reached by the operations tested here.
const StreamObjectMethods kMethods = {nullptr, nullptr, Destroy, ErrorText, ErrorCode,
                                      nullptr, Query,   Get64,   Set64,     Read,
                                      Write,   Seek,    Flush,   Close};

TEST(StreamCommand, EachOperationReachesTheObject) {
  TextStream t;
  t.methods = &kMethods;
  char buffer[8] = {};
  int32_t count = 0;
  // The count is carried in the pointer value itself, not pointed to. A 64-bit offset is
  // different: seek and set pass its address, while the seek origin is again a plain value, so
  // nullptr means origin 0.
  void* read[2] = {buffer, reinterpret_cast<void*>(intptr_t{5})};
  EXPECT_EQ(StreamCommand(&t, kStreamRead, read, &count), 0);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  void* write[2] = {const_cast<char*>("abc"), reinterpret_cast<void*>(intptr_t{3})};
  // 4 is the method's own return value; the number of bytes written arrives in count.
  EXPECT_EQ(StreamCommand(&t, kStreamWrite, write, &count), 4);
  EXPECT_EQ(count, 3);
  int64_t offset = 6, position = 0;
  void* seek[2] = {&offset, nullptr};
  EXPECT_EQ(StreamCommand(&t, kStreamSeek, seek, &position), 0);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(StreamCommand(&t, kStreamFlush, nullptr, nullptr), 8);
  uint8_t flag = 0;
  void* query[1] = {reinterpret_cast<void*>(intptr_t{1})};
  EXPECT_EQ(StreamCommand(&t, kStreamQuery, query, &flag), 0);
  EXPECT_EQ(flag, 1);
  // Two 32-bit words receive the 64-bit value, low word first: 0x500000006 gives 6, then 5.
  uint32_t words[2] = {};
  EXPECT_EQ(StreamCommand(&t, kStreamGet64, nullptr, words), 0);
  EXPECT_EQ(words[0], 6u);
  EXPECT_EQ(words[1], 5u);
  int64_t value = 2;
  void* set[1] = {&value};
  EXPECT_EQ(StreamCommand(&t, kStreamSet64, set, nullptr), 3);
  EXPECT_EQ(t.position, 2);
  const char* text = nullptr;
  EXPECT_EQ(StreamCommand(&t, kStreamLastErrorText, nullptr, &text), 0);
  EXPECT_STREQ(text, "fine");
  int32_t code = 0;
  EXPECT_EQ(StreamCommand(&t, kStreamLastErrorCode, nullptr, &code), 0);
  EXPECT_EQ(code, 33);
  EXPECT_EQ(StreamCommand(&t, 600, nullptr, nullptr), 0);
  EXPECT_EQ(t.closed, 0);
  // One close command runs two methods: close, then the table's destroy entry with flag 1. The
  // check before it shows that no earlier command closed the stream.
  EXPECT_EQ(StreamCommand(&t, kStreamClose, nullptr, nullptr), 0);
  EXPECT_EQ(t.closed, 1);
  EXPECT_EQ(t.destroyed, 1u);
}

// The host's boolean is one byte of its own: any value but 0 reaches the host as 1.
uint8_t TAVREL_STREAMCALL QueryByte(StreamObject*, int32_t arg) {
  return static_cast<uint8_t>(arg);
}

TEST(StreamCommand, QueryAnswersZeroOrOne) {
  // A copy of the table, so that replacing one entry does not reach the other tests.
  StreamObjectMethods methods = kMethods;
  methods.query = reinterpret_cast<decltype(methods.query)>(&QueryByte);
  TextStream t;
  t.methods = &methods;
  // 2 and 128 have the lowest bit clear, so keeping only that bit would turn them into 0. The
  // answer has to come from a comparison with zero.
  for (int32_t host : {0, 1, 2, 128, 255}) {
    uint8_t flag = 9;
    void* args[1] = {reinterpret_cast<void*>(intptr_t{host})};
    EXPECT_EQ(StreamCommand(&t, kStreamQuery, args, &flag), 0);
    EXPECT_EQ(flag, host != 0 ? 1 : 0) << host;
  }
}

TEST(StreamCommand, UnknownOperationDoesNotTouchTheStream) {
  // No object lives at this address: any read of the stream faults.
  StreamObject* bad = reinterpret_cast<StreamObject*>(uintptr_t{16});
  for (int op : {600, 499, 510, 0, -1}) {
    // 7 must survive: an unknown operation writes no result either.
    int32_t result = 7;
    EXPECT_EQ(StreamCommand(bad, op, nullptr, &result), 0) << op;
    EXPECT_EQ(result, 7) << op;
  }
}

}  // namespace
}  // namespace tavrel
