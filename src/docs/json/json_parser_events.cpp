// The fire methods of JSONParser: each hands its event to the parser's sink (a JSONParserSink)
// and returns 0, so that nothing a sink answers stops the reading or the writing.
#include "docs/json/json_parser_events.h"
#include "core/events/event_fire.h"
#include "docs/json/json_parser.h"

namespace tavrel {

int JSONParser::OnHook(int32_t a, int32_t b, int32_t c, int32_t d) {
  return FireEvent<JSONParserSink>(*this, "Hook",
                                   [&](JSONParserSink& s) { return s.Hook(&a, &b, c, d); });
}

int JSONParser::OnTextPairEvent(const char* first, const char* second) {
  const char* a = EventTextArg(first);
  const char* b = EventTextArg(second);
  return FireEvent<JSONParserSink>(*this, "TextPair",
                                   [&](JSONParserSink& s) { return s.TextPair(&a, &b); });
}

int JSONParser::OnValueEvent(const char* text, int32_t length) {
  if (!Sink) return 0;  // no copy of the text for nobody
  EventBytes value(text, length);
  return FireEvent<JSONParserSink>(*this, "Value",
                                   [&](JSONParserSink& s) { return s.Value(value.DataRef()); });
}

int JSONParser::OnEndElementEvent(const char* name) {
  const char* n = EventTextArg(name);
  return FireEvent<JSONParserSink>(*this, "EndElement",
                                   [&](JSONParserSink& s) { return s.EndElement(&n); });
}

int JSONParser::OnWhitespaceEvent(const char* text, int32_t length) {
  if (!Sink) return 0;
  // A slice of the input cache: the copy ends it without touching the cache.
  EventBytes space(text, length);
  return FireEvent<JSONParserSink>(
      *this, "Whitespace", [&](JSONParserSink& s) { return s.Whitespace(space.DataRef()); });
}

int JSONParser::OnStartElementEvent(const char* name) {
  const char* n = EventTextArg(name);
  return FireEvent<JSONParserSink>(*this, "StartElement",
                                   [&](JSONParserSink& s) { return s.StartElement(&n); });
}

int JSONParser::OnOutputEvent(const char* text, int32_t length) {
  if (!Sink) return 0;
  EventBytes piece(text, length);
  return FireEvent<JSONParserSink>(*this, "Output",
                                   [&](JSONParserSink& s) { return s.Output(piece.DataRef()); });
}

int JSONParser::OnStartDocumentEvent() {
  return FireEvent<JSONParserSink>(*this, "StartDocument",
                                   [&](JSONParserSink& s) { return s.StartDocument(); });
}

int JSONParser::OnEndDocumentEvent() {
  return FireEvent<JSONParserSink>(*this, "EndDocument",
                                   [&](JSONParserSink& s) { return s.EndDocument(); });
}

}  // namespace tavrel
