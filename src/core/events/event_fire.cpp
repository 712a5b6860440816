#include "core/events/event_fire.h"

#include "core/events/event_delivery.h"

namespace tavrel {

void RecordEventFailure(EngineBase& engine, const char* eventName, int code) {
  if (code == 0 || !engine.EventErrorText.IsEmpty()) return;
  TextString text;
  text.AssignCStr(kUnhandledEventErrorFormat);
  text.ReplaceAllCStr("%s", eventName ? eventName : "");
  engine.SetEventErrorAndCode(code, text.CStr());
}

}  // namespace tavrel
