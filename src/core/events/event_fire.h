// Helpers of the fire methods, the small operations through which an engine raises its events.
// A fire method hands its parameters to the engine's sink and returns 0 whatever the sink
// answers: a host handler's failure is kept as the event error, it never fails the operation.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/events/event_sink.h"
#include "core/text/byte_string.h"

namespace tavrel {

// A text parameter: null is handed on as the empty text.
inline const char* EventTextArg(const char* text) {
  return text ? text : kEmptyText;
}

// A byte-array parameter, handed on zero-terminated so that the sink may read it as a text.
// The library's byte strings already keep a zero byte after their content and are passed as
// they are; other data is copied, since the byte after it may not be the library's to write.
// A null or empty array becomes the empty text of length 0 (so does a copy that cannot be had).
class EventBytes {
 public:
  EventBytes(const void* data, int32_t length) {
    if (!data || length <= 0 || copy_.Assign(data, length) != 0) return;
    data_ = copy_.CStr();
    length_ = length;
  }
  template <int N>
  explicit EventBytes(const InlineBuffer<N>& bytes) {
    if (bytes.Length() <= 0) return;
    data_ = bytes.CStr();
    length_ = bytes.Length();
  }
  EventBytes(const EventBytes&) = delete;
  EventBytes& operator=(const EventBytes&) = delete;

  // The addresses a sink operation receives.
  const char** DataRef() { return &data_; }
  int32_t* LengthRef() { return &length_; }

 private:
  const char* data_ = kEmptyText;
  int32_t length_ = 0;
  ByteString copy_;
};

// Runs one event of an engine: nothing when the engine has no sink; otherwise the sink learns
// the engine's code page and `call` invokes the sink operation of the event. Always 0.
template <class Sink, class Call>
int FireEvent(EngineBase& engine, Call&& call) {
  if (!engine.Sink) return 0;
  Sink& sink = static_cast<Sink&>(*engine.Sink);
  sink.SetEventCodePage(engine.CodePage);
  call(sink);
  return 0;
}

// Keeps a sink's failure of the named event as the engine's event error, with the text
// "An unhandled error occurred in the <name> event handler"; the first failure of a sequence
// stays (nothing changes while EventErrorText is set). A code of 0 changes nothing.
void RecordEventFailure(EngineBase& engine, const char* eventName, int code);

// FireEvent for a sink operation whose answer counts: `call` returns the sink's code, and a
// non-zero one becomes the engine's event error. Always 0, so the operation goes on.
template <class Sink, class Call>
int FireEvent(EngineBase& engine, const char* eventName, Call&& call) {
  if (!engine.Sink) return 0;
  Sink& sink = static_cast<Sink&>(*engine.Sink);
  sink.SetEventCodePage(engine.CodePage);
  RecordEventFailure(engine, eventName, call(sink));
  return 0;
}

}  // namespace tavrel
