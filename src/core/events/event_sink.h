// EventSink: what an engine hands its events to. Each engine class declares its own events as
// the operations of a sink interface derived from this one; the owner (for a component core, the
// component object) implements them. An engine whose sink is null drops every event.
#pragma once

#include <cstdint>

namespace tavrel {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // The firing engine's code page, given before every event.
  virtual void SetEventCodePage(int32_t codePage) = 0;
};

}  // namespace tavrel
