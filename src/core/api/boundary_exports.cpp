// The exports a host calls from inside its event handler or on its own stream objects.
#include "core/events/event_text.h"
#include "core/events/stream_object.h"
#include "tavrel.h"

extern "C" {

void* TAVREL_CALL Tavrel_EvtStr(void* handle, int mode, void* value, int kind) {
  return tavrel::EventTextCommand(static_cast<tavrel::EventText*>(handle), mode, value, kind);
}

int TAVREL_CALL Tavrel_Stream(void* stream, int operation, void* args[], void* result) {
  return tavrel::StreamCommand(static_cast<tavrel::StreamObject*>(stream), operation, args, result);
}
}
