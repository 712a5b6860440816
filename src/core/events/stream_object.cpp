#include "core/events/stream_object.h"

#include <cstring>

namespace tavrel {

const char kInvalidStreamPointerText[] = "Invalid stream pointer.";

namespace {

int32_t ArgInt(void* arg) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(arg));
}

int64_t Arg64(void* arg) {
  int64_t value = 0;
  if (arg) std::memcpy(&value, arg, sizeof value);
  return value;
}

int NullStream(int operation, void* result) {
  switch (operation) {
    case kStreamClose:
      return 0;
    case kStreamQuery:
      if (result) *static_cast<uint8_t*>(result) = 0;
      return 0;
    case kStreamLastErrorText:
      if (result) *static_cast<const char**>(result) = kInvalidStreamPointerText;
      return 0;
    case kStreamLastErrorCode:
      if (result) *static_cast<int32_t*>(result) = -1;
      return 0;
    default:
      return -1;
  }
}

}  // namespace

int StreamCommand(StreamObject* stream, int operation, void* args[], void* result) {
  if (!stream) return NullStream(operation, result);
  // An unknown operation does nothing: not even the stream's table is read.
  if (operation < kStreamRead || operation > kStreamLastErrorCode) return 0;
  const StreamObjectMethods& m = *stream->methods;
  static void* const kNoArgs[2] = {nullptr, nullptr};
  if (!args) args = const_cast<void**>(kNoArgs);
  switch (operation) {
    case kStreamRead:
      return m.read(stream, args[0], ArgInt(args[1]), result);
    case kStreamWrite:
      return m.write(stream, args[0], ArgInt(args[1]), result);
    case kStreamSeek:
      return m.seek(stream, Arg64(args[0]), ArgInt(args[1]), result);
    case kStreamFlush:
      return m.flush(stream);
    case kStreamClose:
      m.close(stream);
      m.destroy(stream, 1);
      return 0;
    case kStreamQuery: {
      const uint8_t answer = m.query(stream, ArgInt(args[0])) != 0 ? 1 : 0;
      if (result) *static_cast<uint8_t*>(result) = answer;
      return 0;
    }
    case kStreamGet64: {
      int64_t value = m.get64(stream);
      uint32_t words[2] = {static_cast<uint32_t>(value),
                           static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32)};
      if (result) std::memcpy(result, words, sizeof words);
      return 0;
    }
    case kStreamSet64:
      return m.set64(stream, Arg64(args[0]));
    case kStreamLastErrorText:
      if (result) *static_cast<const char**>(result) = m.lastErrorText(stream);
      return 0;
    case kStreamLastErrorCode:
      if (result) *static_cast<int32_t*>(result) = m.lastErrorCode(stream);
      return 0;
    default:
      return 0;
  }
}

// The host's operations answer 0 on success with the count or position in their result.
int32_t StreamObjectDataStream::Read(void* buffer, int32_t n) {
  int32_t got = 0;
  if (stream_->methods->read(stream_, buffer, n, &got) != 0) return -1;
  return got;
}

int32_t StreamObjectDataStream::Write(const void* data, int32_t n) {
  int32_t taken = 0;
  if (stream_->methods->write(stream_, data, n, &taken) != 0) return -1;
  return taken;
}

int StreamObjectDataStream::Close() {
  return stream_->methods->close(stream_);
}

int64_t StreamObjectDataStream::Size() {
  return stream_->methods->get64(stream_);
}

int64_t StreamObjectDataStream::Seek(int64_t offset, int origin) {
  int64_t position = 0;
  if (stream_->methods->seek(stream_, offset, origin, &position) != 0) return -1;
  return position;
}

}  // namespace tavrel
