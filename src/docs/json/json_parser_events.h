// The events of a JSONParser: what its document reports while reading and every piece of text
// its writer produces. The owner implements the operations it wants to see; each receives the
// addresses of its parameters (texts zero-terminated, never null) and answers a code that never
// stops the parser: a non-zero answer becomes the parser's event error.
#pragma once

#include <cstdint>

#include "core/events/event_sink.h"

namespace tavrel {

class JSONParserSink : public EventSink {
 public:
  void SetEventCodePage(int32_t) override {}
  // Reserved: nothing in the parser fires it.
  virtual int Hook(int32_t* a, int32_t* b, int32_t c, int32_t d) {
    (void)a, (void)b, (void)c, (void)d;
    return 0;
  }
  // Reserved: the document never reports a text pair.
  virtual int TextPair(const char** first, const char** second) {
    (void)first, (void)second;
    return 0;
  }
  // A value ended; its processed text.
  virtual int Value(const char** text) {
    (void)text;
    return 0;
  }
  // An element ended: its name, or "]" / "}" for a closing bracket with FireEventsOnBrackets.
  virtual int EndElement(const char** name) {
    (void)name;
    return 0;
  }
  // The bytes skipped between two tokens.
  virtual int Whitespace(const char** text) {
    (void)text;
    return 0;
  }
  // An element started: "json" for the root, a member's raw name, the empty text for an array
  // item, or "[" / "{" for an opening bracket with FireEventsOnBrackets.
  virtual int StartElement(const char** name) {
    (void)name;
    return 0;
  }
  // A piece of writer output, before it is appended to the output text.
  virtual int Output(const char** text) {
    (void)text;
    return 0;
  }
  virtual int StartDocument() { return 0; }
  virtual int EndDocument() { return 0; }
};

}  // namespace tavrel
