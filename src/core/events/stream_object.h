// The stream objects a host hands to Tavrel_Stream: an object whose first member points to a
// table of operations in a fixed slot order, each called with the object first (the member-call
// convention on 32-bit Windows). The layout is the host's, so it is spelled out as a C table.
#pragma once

#include <cstdint>

#include "core/data_stream.h"

namespace tavrel {

#if defined(_WIN32)
#define TAVREL_STREAMCALL __attribute__((thiscall))
#else
#define TAVREL_STREAMCALL
#endif

struct StreamObject;

struct StreamObjectMethods {
  void* unused0;
  void* unused1;
  void(TAVREL_STREAMCALL* destroy)(StreamObject* self, uint32_t deleteFlag);
  const char*(TAVREL_STREAMCALL* lastErrorText)(StreamObject* self);
  int32_t(TAVREL_STREAMCALL* lastErrorCode)(StreamObject* self);
  void* unused5;
  // A one-byte boolean as the host's compiler returns it: any value but 0 means true.
  uint8_t(TAVREL_STREAMCALL* query)(StreamObject* self, int32_t arg);
  int64_t(TAVREL_STREAMCALL* get64)(StreamObject* self);
  int32_t(TAVREL_STREAMCALL* set64)(StreamObject* self, int64_t value);
  int32_t(TAVREL_STREAMCALL* read)(StreamObject* self, void* buffer, int32_t count, void* result);
  int32_t(TAVREL_STREAMCALL* write)(StreamObject* self, const void* data, int32_t length,
                                    void* result);
  int32_t(TAVREL_STREAMCALL* seek)(StreamObject* self, int64_t offset, int32_t origin,
                                   void* result);
  int32_t(TAVREL_STREAMCALL* flush)(StreamObject* self);
  int32_t(TAVREL_STREAMCALL* close)(StreamObject* self);
};

struct StreamObject {
  const StreamObjectMethods* methods;
};

// The stream operations of Tavrel_Stream.
enum StreamOperation : int {
  kStreamRead = 500,
  kStreamWrite = 501,
  kStreamSeek = 502,
  kStreamFlush = 503,
  kStreamClose = 504,
  kStreamQuery = 505,
  kStreamGet64 = 506,
  kStreamSize = 506,  // the host stream's name for it
  kStreamSet64 = 507,
  kStreamLastErrorText = 508,
  kStreamLastErrorCode = 509,
};

extern const char kInvalidStreamPointerText[];  // "Invalid stream pointer."

// Tavrel_Stream: runs one operation on the host's stream object. args holds the operation's
// 32-bit arguments (pointers where the operation takes them), result the address of the answer.
int StreamCommand(StreamObject* stream, int operation, void* args[], void* result);

// A stream object of the host's own as the library's DataStream: reads, writes, seeks, the size
// and the close go through the object's table. The host keeps the object; the adapter never
// destroys it.
class StreamObjectDataStream : public DataStream {
 public:
  explicit StreamObjectDataStream(StreamObject* stream) : stream_(stream) {}
  int32_t Read(void* buffer, int32_t n) override;
  int32_t Write(const void* data, int32_t n) override;
  int Close() override;
  int64_t Size() override;
  int64_t Seek(int64_t offset, int origin) override;
  StreamObject* Object() const { return stream_; }

 private:
  StreamObject* stream_;
};

}  // namespace tavrel
