// Component: the object behind one handle of an exported component. It owns the boundary state
// (result buffers, the event delivery with its writable-text records, the method output buffer,
// the host streams) and implements the rules every component's Get, Set, Do and CheckIndex
// share: the UTF-16 index variants, the version and code-page indexes, the Config method with
// its build answers, the code-page conversion method 2003, and the result mapping after every
// method and property write. A component plugs in its core engine, its property and method
// tables and the operations that read, write and run them.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/events/event_delivery.h"
#include "core/events/host_stream.h"
#include "core/events/result_buffer.h"
#include "core/text/byte_string.h"

namespace tavrel {

constexpr const char kComponentVersionText[] = "TAVREL_VERSION_24_0_9717";
constexpr const char kComponentBuildInfo[] = "24.0.9717";
constexpr const char kComponentMajorVersion[] = "24";
constexpr const char kComponentVersionTag[] = "9717";
constexpr const char kComponentProductName[] = "Tavrel";

constexpr int32_t kIndexWideText = 10000;   // text crosses the boundary as UTF-16
constexpr int32_t kIndexWideBytes = 20000;  // Get: a byte array handed back as UTF-16
constexpr int32_t kIndexCodePage = 8000;
constexpr int32_t kMethodConvertCodePage = 2003;
constexpr int kResultArrayIndexOutOfRange = 280;  // CheckIndex

// kInt64: Get stores the value through the caller's 64-bit pointer and returns 0.
enum class PropertyKind : uint8_t { kText, kBytes, kInt, kBool, kInt64 };

struct PropertyInfo {
  int32_t index;
  PropertyKind kind;
  bool writable;
  bool isArray;
};

// A property value crossing the boundary: texts and bytes by pointer and length (texts
// zero-terminated), integers and booleans in number.
struct PropertyValue {
  const char* data = nullptr;
  int32_t length = 0;
  int32_t number = 0;
  // A text read whose content may hold any byte: length counts it, and the narrow Get also
  // hands that count back through its length argument.
  bool counted = false;
  int64_t number64 = 0;  // kInt64
};

// A property's start value, written through the component's own WriteProperty.
struct PropertyDefault {
  int32_t index;
  int32_t number;
  const char* text;
};

struct MethodInfo {
  int32_t index;
  uint32_t textInputs;  // bit i: parameter i is a text the method reads
  int32_t textOutput;   // the parameter that receives the text output, or -1
};

struct ComponentTables {
  int32_t configMethod;
  int32_t errorEventId;
  int32_t eventSlots;
  const PropertyInfo* properties;
  int32_t propertyCount;
  const MethodInfo* methods;
  int32_t methodCount;
};

// How a component plugs in (tests/dll/probe/probe_component.cpp is a complete one):
//   class MailComponent : public Component, public MailEvents {   // MailEvents: the core's sink
//    public:
//     MailComponent(HostCallback cb, void* context, uint32_t flags)
//         : Component(core_, kTables, cb, context, flags) { core_.Sink = this; }
//     int Log(int32_t* level, const char** text) override {     // one per event
//       EventArg args[] = {EventArg::Int(level), EventArg::Text(text)};
//       return Deliver(kLogId, "Log", args, 2);
//     }
//     ... ReadProperty, WriteProperty, RunMethod, and RaiseErrorEvent through the core's
//     own Error fire method ...
//    private:
//     MailCore core_;
//   };
//   TAVREL_COMPONENT_EXPORTS(Mail, MailComponent)   // in the component's *_exports.cpp
// plus the names in tavrel.h (TAVREL_DECLARE_COMPONENT) and both .def files.
// CreateComponent runs Init after the constructor, so the core may be a member.
class Component {
 public:
  // The core may still be unconstructed here (it is usually a member of the derived class):
  // the constructor only keeps its address; Init prepares it.
  Component(EngineBase& core, const ComponentTables& tables, HostCallback callback, void* context,
            uint32_t flags);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Sets the core's product name and version tag and allocates the boundary state: 0, or 200.
  int Init();
  int32_t ConfigMethod() const { return tables_.configMethod; }
  EngineBase& Core() { return core_; }

  // The exported operations.
  // value64 receives a kInt64 property (nothing when it is null).
  void* Get(int32_t index, int32_t arrayIndex, int32_t* length, int64_t* value64 = nullptr);
  int Set(int32_t index, int32_t arrayIndex, void* value, int32_t length);
  int Do(int32_t method, int32_t count, void* params[], int32_t lengths[]);
  int CheckIndex(int32_t index, int32_t arrayIndex);
  // The text GetLastError hands out; by default the core's.
  virtual const char* LastErrorTextForHost() { return core_.LastErrorText.CStr(); }

 protected:
  // Reads a property into value (a text or bytes pointer must stay valid until the next call
  // on the object); a failing read of bytes answers its code.
  virtual int ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& value) = 0;
  // Writes a property (texts arrive in the code page, null as the empty text); the setter's code.
  virtual int WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& value) = 0;
  // Array properties: whether the array index is in range, and the last error text left when
  // it is not (null: the text stays as it is).
  virtual bool IsArrayIndexValid(int32_t, int32_t) { return true; }
  virtual const char* ArrayIndexErrorText(int32_t) { return "Invalid array index (out of range)."; }
  // Runs when a Get, a Set of a writable property or a method of the table starts.
  virtual void OnCallStart() {}
  // Whether Get of a bad array index answers 432 with an empty value (the default); a property
  // that answers false is read anyway, for its own zero and error text, and Get leaves code 0.
  virtual bool IsIndexErrorReported(int32_t) { return true; }
  // Runs a method of the table with its text parameters in the code page; outputs are written
  // into params. Parameters past count read as null.
  virtual int RunMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]) = 0;

  // Writes each start value (array index 0): 0, or the first setter's failure.
  int ApplyDefaults(const PropertyDefault* defaults, int32_t count);
  // Delivers one event of the core to the host (see EventDelivery).
  int Deliver(int32_t eventId, const char* name, EventArg* args, int32_t count) {
    return events_.Deliver(eventId, name, args, count);
  }
  EventDelivery& Events() { return events_; }

  // The stream-installing method of a component: with flag 1 the host streams grow to
  // index + 1 and the stream at index is bound to the host with the tag (index << 16) | method;
  // with 0 the stream at index is removed. 0, 432 for a negative index, or 200.
  int InstallHostStream(int32_t method, int32_t index, int32_t flag);
  HostStreams& Streams() { return streams_; }
  // The same on a stream array of the component's own, with the tag's low bits given whole
  // (a property's stream tag has bits above 16): the bound stream, null with *result set to
  // 432 for a negative index or 200; with flag other than 1 the stream goes and null is
  // returned with *result 0.
  HostStream* InstallHostStreamIn(HostStreams& streams, int32_t index, int32_t flag,
                                  uint32_t tagLow, int* result);

  // Where a component's index rules differ from the common ones; set in its constructor.
  struct IndexRules {
    // CheckIndex takes the UTF-16 variant off the index before it looks the property up.
    bool checkIndexDecodes = true;
  };
  IndexRules indexRules;
  // Raises the core's Error event after a failing handler (through the core's fire method);
  // by default an Error event with the parameters (code, description).
  virtual void RaiseErrorEvent(int32_t code, const char* description) {
    events_.DeliverError(code, description);
  }

 protected:
  // The property of an index of the table (null when the table has none).
  const PropertyInfo* FindProperty(int32_t index) const;

 private:
  const MethodInfo* FindMethod(int32_t index) const;
  int ConvertCodePageMethod(int32_t count, void* params[], int32_t lengths[]);
  int RunConfig(int32_t count, void* params[]);
  int MapAndStore(int result);

  class Delivery : public EventDelivery {
   public:
    Delivery(Component& owner, EngineBase& core, HostCallback callback, void* context,
             uint32_t flags, int32_t errorEventId)
        : EventDelivery(core, callback, context, flags, errorEventId), owner_(owner) {}
    void RaiseErrorEvent(int32_t code, const char* description) override {
      owner_.RaiseErrorEvent(code, description);
    }

   private:
    Component& owner_;
  };

  EngineBase& core_;
  ComponentTables tables_;
  Delivery events_;
  ResultBuffer* results_ = nullptr;  // one per property index, 0 to the highest
  int32_t resultCount_ = 0;
  TextString methodWide_;    // UTF-16 form of a method's text output
  TextString configAnswer_;  // the build answers of Config
  HostStreams streams_;
};

}  // namespace tavrel
