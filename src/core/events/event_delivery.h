// EventDelivery: the component side of an event. It packs the parameters of one event into the
// arrays of the host callback, converts texts to UTF-16 when the host asked for it, passes
// writable texts through the EventText records of their slots, copies the host's changes back,
// and turns a host failure into the core's event error and an Error event.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/events/event_param_slots.h"
#include "core/events/host_callback.h"
#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

enum class EventArgKind : uint8_t { kInt, kBool, kInt64, kText, kWritableText, kBytes };

// One parameter of an event, by the address of the engine's variable.
struct EventArg {
  EventArgKind kind;
  bool writable = false;
  void* value = nullptr;      // int32_t*, bool*, int64_t*, const char** or ByteString*
  int32_t* length = nullptr;  // kBytes: the byte count
  int32_t slot = 0;           // kWritableText: the EventParamSlots index

  static EventArg Int(int32_t* v, bool writable = false) {
    return {EventArgKind::kInt, writable, v, nullptr, 0};
  }
  static EventArg Bool(bool* v, bool writable = false) {
    return {EventArgKind::kBool, writable, v, nullptr, 0};
  }
  static EventArg Int64(int64_t* v, bool writable = false) {
    return {EventArgKind::kInt64, writable, v, nullptr, 0};
  }
  static EventArg Text(const char** v) { return {EventArgKind::kText, false, v, nullptr, 0}; }
  // A text that may hold any byte: the narrow form also carries its byte count.
  static EventArg CountedText(const char** v, int32_t* length) {
    return {EventArgKind::kText, false, v, length, 0};
  }
  // The text is handed over from and read back into the string.
  static EventArg WritableText(ByteString* v, int32_t slot) {
    return {EventArgKind::kWritableText, true, v, nullptr, slot};
  }
  static EventArg Bytes(const char** data, int32_t* length) {
    return {EventArgKind::kBytes, false, data, length, 0};
  }
};

// The event id of PlatformRequest in every component (the others count from 1 in the
// alphabetical order of the component's event names).
constexpr int32_t kPlatformRequestEventId = 2004;

// The text of the event error a failing handler leaves; %s is the event's name.
extern const char
    kUnhandledEventErrorFormat[];  // "An unhandled error occurred in the %s event handler"

class EventDelivery {
 public:
  static constexpr int32_t kMaxParams = 16;
  static constexpr uint32_t kWideTextFlag = 1;  // bit 0 of the Create flags

  EventDelivery(EngineBase& core, HostCallback callback, void* context, uint32_t flags,
                int32_t errorEventId)
      : core_(core),
        callback_(callback),
        context_(context),
        wide_(flags & kWideTextFlag),
        errorEventId_(errorEventId) {}
  virtual ~EventDelivery() = default;

  // The records of the writable texts; the owner sizes them (Create) before the first event.
  EventParamSlots& Slots() { return slots_; }
  HostCallback Callback() const { return callback_; }
  void* Context() const { return context_; }
  bool WideTexts() const { return wide_; }

  // Delivers one event; the host's code (0 when there is no callback).
  int Deliver(int32_t eventId, const char* name, EventArg* args, int32_t count);

  // An Error event with the parameters (code, description).
  void DeliverError(int32_t code, const char* description);

  // PlatformRequest (id 2004): the request, the n value pointers and their lengths. A value
  // whose length was -1 and that the host filled is copied into the delivery's own list, the
  // value pointer is pointed at the copy, and the host is called again with (2000, its
  // pointer) so that it can release its buffer. The failure rule applies to the first call.
  int DeliverPlatformRequest(int32_t request, void** values, int32_t* lengths, int32_t n);
  static constexpr int32_t kPlatformRequestRelease = 2000;
  const StringList& RequestCopies() const { return requestCopies_; }

 protected:
  // Raises the owner's Error event after a failing handler; by default DeliverError.
  virtual void RaiseErrorEvent(int32_t code, const char* description) {
    DeliverError(code, description);
  }

 private:
  int AfterHandler(int32_t eventId, const char* name, int code);

  EngineBase& core_;
  HostCallback callback_;
  void* context_;
  bool wide_;
  int32_t errorEventId_;
  EventParamSlots slots_;
  StringList requestCopies_;  // item 0: the lengths on entry; then the copied values
};

}  // namespace tavrel
