// Probe: a small component that exists only for the tests of the exported boundary. Its engine
// fires one event of every parameter kind on request, and its properties and methods cover the
// kinds of the shared Get, Set and Do rules. It is built into tavrel_probe.dll, never into
// tavrel.dll.
#include <cstring>

#include "core/api/component.h"
#include "core/api/component_exports.h"
#include "core/engine_base.h"
#include "core/events/event_fire.h"
#include "core/text/byte_string.h"

namespace tavrel {
namespace {

// The events of the probe engine, in the alphabetical order of their names.
class ProbeEvents : public EventSink {
 public:
  virtual int DataIn(const char** data, int32_t* length) = 0;
  virtual int Error(int32_t* code, const char** description) = 0;
  virtual int Log(int32_t* level, const char** message, const char** logType) = 0;
  virtual int Query(TextString* answer, bool* accept, int64_t* size, int32_t* note) = 0;
};

class ProbeEngine : public EngineBase {
 public:
  int FireDataIn(const void* data, int32_t length) {
    EventBytes bytes(data, length);
    return FireEvent<ProbeEvents>(
        *this, [&](ProbeEvents& s) { s.DataIn(bytes.DataRef(), bytes.LengthRef()); });
  }
  int FireError(int32_t code, const char* description) {
    const char* text = EventTextArg(description);
    return FireEvent<ProbeEvents>(*this, [&](ProbeEvents& s) { s.Error(&code, &text); });
  }
  int FireLog(int32_t level, const char* message, const char* logType) {
    const char* m = EventTextArg(message);
    const char* t = EventTextArg(logType);
    return FireEvent<ProbeEvents>(*this, [&](ProbeEvents& s) { s.Log(&level, &m, &t); });
  }
  int FireQuery(TextString& answer, bool& accept, int64_t& size, int32_t& note) {
    return FireEvent<ProbeEvents>(*this,
                                  [&](ProbeEvents& s) { s.Query(&answer, &accept, &size, &note); });
  }

  TextString Name;
  ByteString Data;
  int32_t Count = 0;
  bool Enabled = false;
  TextString Answer;
  bool Accepted = false;
  int64_t Size = 0;
  int32_t Note = 0;
  TextString Item;
};

enum ProbeEventId { kDataIn = 1, kError = 2, kLog = 3, kQuery = 4 };

const PropertyInfo kProperties[] = {
    {1, PropertyKind::kText, true, false},     // Name
    {2, PropertyKind::kBytes, true, false},    // Data
    {3, PropertyKind::kInt, true, false},      // Count
    {4, PropertyKind::kBool, true, false},     // Enabled
    {5, PropertyKind::kText, false, true},     // Items (Count of them)
    {6, PropertyKind::kText, false, false},    // Answer (of the last Query event)
    {7, PropertyKind::kBool, false, false},    // Accepted
    {8, PropertyKind::kInt, false, false},     // Size (low word)
    {9, PropertyKind::kInt, false, false},     // Note
    {10, PropertyKind::kBytes, false, false},  // Broken: its read fails
};

const MethodInfo kMethods[] = {
    {3, 1u, 1},   // Echo(text) -> "echo:" text
    {4, 1u, -1},  // Fire(event name)
    {5, 0u, -1},  // Fail(code)
    {6, 0u, -1},  // SetStream(index, flag): installs or removes host stream index
    {7, 0u, -1},  // UseStream(index, operation, argument) -> 3 result
};

const ComponentTables kTables = {2,
                                 kError,
                                 2,
                                 kProperties,
                                 sizeof kProperties / sizeof kProperties[0],
                                 kMethods,
                                 sizeof kMethods / sizeof kMethods[0]};

class ProbeComponent : public Component, public ProbeEvents {
 public:
  ProbeComponent(HostCallback callback, void* context, uint32_t flags)
      : Component(engine_, kTables, callback, context, flags) {
    engine_.Sink = static_cast<ProbeEvents*>(this);
  }
  ~ProbeComponent() override { engine_.Sink = nullptr; }

  // The component object ignores the firing engine's code page.

  void SetEventCodePage(int32_t) override {}

  int DataIn(const char** data, int32_t* length) override {
    EventArg args[] = {EventArg::Bytes(data, length)};
    return Deliver(kDataIn, "DataIn", args, 1);
  }
  int Error(int32_t* code, const char** description) override {
    EventArg args[] = {EventArg::Int(code), EventArg::Text(description)};
    return Deliver(kError, "Error", args, 2);
  }
  int Log(int32_t* level, const char** message, const char** logType) override {
    EventArg args[] = {EventArg::Int(level), EventArg::Text(message), EventArg::Text(logType)};
    return Deliver(kLog, "Log", args, 3);
  }
  int Query(TextString* answer, bool* accept, int64_t* size, int32_t* note) override {
    EventArg args[] = {EventArg::WritableText(answer, 0), EventArg::Bool(accept, true),
                       EventArg::Int64(size, true), EventArg::Int(note, true)};
    return Deliver(kQuery, "Query", args, 4);
  }

 protected:
  void RaiseErrorEvent(int32_t code, const char* description) override {
    engine_.FireError(code, description);
  }

  int ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& v) override {
    switch (index) {
      case 1:
        v.data = engine_.Name.CStr();
        return 0;
      case 2:
        v.data = engine_.Data.CStr();
        v.length = engine_.Data.Length();
        return 0;
      case 3:
        v.number = engine_.Count;
        return 0;
      case 4:
        v.number = engine_.Enabled;
        return 0;
      case 5:
        engine_.Item.AssignCStr("item");
        engine_.Item.AppendInt(arrayIndex);
        v.data = engine_.Item.CStr();
        return 0;
      case 6:
        v.data = engine_.Answer.CStr();
        return 0;
      case 7:
        v.number = engine_.Accepted;
        return 0;
      case 8:
        v.number = static_cast<int32_t>(engine_.Size);
        return 0;
      case 9:
        v.number = engine_.Note;
        return 0;
      case 10:
        return 5;
      default:
        return 0;
    }
  }
  int WriteProperty(int32_t index, int32_t, const PropertyValue& v) override {
    switch (index) {
      case 1:
        return engine_.Name.Assign(v.data, v.length);
      case 2:
        return engine_.Data.Assign(v.data, v.length);
      case 3:
        engine_.Count = v.number;
        return v.number < 0 ? 10061 : 0;  // a negative count is refused with a code of its own
      case 4:
        engine_.Enabled = v.number != 0;
        return 0;
      default:
        return 0;
    }
  }
  bool IsArrayIndexValid(int32_t, int32_t arrayIndex) override {
    return arrayIndex >= 0 && arrayIndex < engine_.Count;
  }
  const char* ArrayIndexErrorText(int32_t) override { return "Invalid item index (out of range)."; }

  int RunMethod(int32_t method, int32_t count, void* params[], int32_t[]) override {
    engine_.LastErrorText.Clear();
    switch (method) {
      case 3: {
        echo_.AssignCStr("echo:");
        echo_.AppendCStr(static_cast<const char*>(params[0]));
        if (count > 1) params[1] = echo_.Data();
        return 0;
      }
      case 4:
        return Fire(static_cast<const char*>(params[0]));
      case 5:
        return count > 0 ? static_cast<int>(reinterpret_cast<intptr_t>(params[0])) : 0;
      case 6:
        return count > 1 ? InstallHostStream(6, IntParam(params[0]), IntParam(params[1])) : -1;
      case 7:
        if (count < 4) return -1;
        params[3] = reinterpret_cast<void*>(static_cast<intptr_t>(
            UseStream(IntParam(params[0]), IntParam(params[1]), IntParam(params[2]))));
        return 0;
      default:
        return 0;
    }
  }

 private:
  static int32_t IntParam(void* p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }

  // One operation on a host stream, the way an engine uses the data of a stream method: reads
  // go into Data in small pieces until the host reports the end, writes send Data.
  int32_t UseStream(int32_t index, int32_t operation, int32_t argument) {
    if (operation == 1) return Streams().Resize(argument) == 0 ? Streams().Count() : -1;
    HostStream* stream = Streams().At(index);
    if (!stream) return -2;
    switch (operation) {
      case 500: {
        engine_.Data.Clear();
        char piece[4];
        int32_t total = 0;
        for (int32_t n; (n = stream->Read(piece, sizeof piece)) > 0; total += n)
          engine_.Data.Append(piece, n);
        return total;
      }
      case 501:
        return stream->Write(engine_.Data.CStr(), engine_.Data.Length());
      case 502:
        return static_cast<int32_t>(stream->Seek(argument, 0));
      case 504:
        return stream->Close();
      case 506:
        return static_cast<int32_t>(stream->Size());
      default:
        return -3;
    }
  }

  int Fire(const char* name) {
    if (std::strcmp(name, "DataIn") == 0) {
      // Bytes the library does not own as a string: the event sees a terminated copy.
      char raw[64];
      int32_t n = engine_.Data.Length() < 64 ? engine_.Data.Length() : 64;
      std::memcpy(raw, engine_.Data.CStr(), static_cast<size_t>(n));
      if (n < 64) raw[n] = 'X';
      return engine_.FireDataIn(raw, n);
    }
    if (std::strcmp(name, "Log") == 0)
      return engine_.FireLog(engine_.Count, engine_.Name.CStr(), "probe");
    if (std::strcmp(name, "Error") == 0)
      return engine_.FireError(engine_.Count, engine_.Name.CStr());
    if (std::strcmp(name, "Query") == 0) {
      engine_.Answer.AssignString(engine_.Name);
      engine_.Accepted = engine_.Enabled;
      engine_.Size = engine_.Count;
      engine_.Note = 0;
      return engine_.FireQuery(engine_.Answer, engine_.Accepted, engine_.Size, engine_.Note);
    }
    return 0;
  }

  ProbeEngine engine_;
  TextString echo_;
};

}  // namespace
}  // namespace tavrel

TAVREL_COMPONENT_EXPORTS(Probe, tavrel::ProbeComponent)
