// JSONParser events: what a sink sees while a document is read (with and without the bracket
// events) and while text is written, and that a failing sink never stops the parser.
#include <gtest/gtest.h>

#include <string>

#include "docs/json/json_parser.h"
#include "docs/json/json_parser_events.h"

namespace tavrel {
namespace {

// Writes each event as a short mark: "start", "<name", ">name", "value text", "ws text",
// "out text", "end"; every event answers `answer`.
class RecordingSink : public JSONParserSink {
 public:
  void SetEventCodePage(int32_t codePage) override { lastCodePage = codePage; }
  int Value(const char** text) override { return Add("value ", *text); }
  int EndElement(const char** name) override { return Add(">", *name); }
  int Whitespace(const char** text) override { return Add("ws[", *text, "]"); }
  int StartElement(const char** name) override { return Add("<", *name); }
  int Output(const char** text) override { return Add("out ", *text); }
  int StartDocument() override { return Add("start", ""); }
  int EndDocument() override { return Add("end", ""); }

  int Add(const char* mark, const char* text, const char* close = "") {
    events.append(mark).append(text).append(close).append("|");
    return answer;
  }
  std::string events;
  int32_t lastCodePage = -1;
  int answer = 0;
};

struct ReadCase {
  const char* input;
  bool brackets;
  const char* events;
};

class JSONParserReadEvents : public testing::TestWithParam<ReadCase> {};

TEST_P(JSONParserReadEvents, ReachTheSinkInDocumentOrder) {
  const ReadCase& c = GetParam();
  RecordingSink sink;
  JSONParser p;
  p.ResetToDefaults();
  p.SetEvents(&sink);
  p.CodePage = 1252;
  p.Document().FireEventsOnBrackets = c.brackets;
  p.Document().StringProcessingOptions = 3;  // values unquoted and unescaped
  p.InputText.AssignCStr(c.input);
  ASSERT_EQ(p.Parse(), 0) << p.LastErrorText.CStr();
  EXPECT_EQ(sink.events, c.events) << c.input;
  EXPECT_EQ(sink.lastCodePage, 1252);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JSONParserReadEvents,
    testing::Values(
        ReadCase{"{\"a\":[1,\"x\"]}", false,
                 "start|<json|<a|<|value 1|>|<|value x|>|>a|>json|end|"},
        ReadCase{"{\"a\":[1,\"x\"]}", true,
                 "start|<json|<{|<a|<[|value 1|>|value x|>|>]|>a|>}|>json|end|"},
        ReadCase{"{\"a\":{\"b\":null}}", false, "start|<json|<a|<b|value null|>b|>a|>json|end|"},
        ReadCase{"{\"a\":{\"b\":null}}", true,
                 "start|<json|<{|<a|<{|<b|value null|>b|>}|>a|>}|>json|end|"},
        ReadCase{"{\"k\": \"v\"\n}", false, "start|<json|<k|ws[ ]|value v|>k|ws[\n]|>json|end|"},
        ReadCase{"\"text\"", false, "start|value text|end|"}));

TEST(JSONParserEvents, WriterOutputReachesTheSinkPieceByPiece) {
  RecordingSink sink;
  JSONParser p;
  p.ResetToDefaults();
  p.SetEvents(&sink);
  ASSERT_EQ(p.StartObject(), 0);
  ASSERT_EQ(p.WriteProperty("a", "1", 3), 0);
  ASSERT_EQ(p.WriteProperty("b", "x", 2), 0);
  ASSERT_EQ(p.EndObject(), 0);
  EXPECT_EQ(sink.events, "out {|out \"a\":|out 1|out ,|out \"b\":|out \"x\"|out }|");
  EXPECT_STREQ(p.Output().CStr(), "{\"a\":1,\"b\":\"x\"}");
}

TEST(JSONParserEvents, AFailingSinkLeavesTheEventErrorAndReadingGoesOn) {
  RecordingSink sink;
  sink.answer = 5;
  JSONParser p;
  p.ResetToDefaults();
  p.SetEvents(&sink);
  p.Document().BuildDOM = true;  // with a tree, a failing end would otherwise stop the parse
  p.InputText.AssignCStr("{\"a\":[1,2]}");
  ASSERT_EQ(p.Parse(), 0);
  EXPECT_EQ(p.Document().CheckEndState(), 0);
  EXPECT_EQ(sink.events.substr(sink.events.size() - 4), "end|");
  EXPECT_EQ(p.EventErrorCode, 5);
  EXPECT_STREQ(p.EventErrorText.CStr(),
               "An unhandled error occurred in the StartDocument event handler");
  ASSERT_EQ(p.SetXPath("/json/a/[2]"), 0);
  EXPECT_STREQ(p.GetXText(), "2");
  EXPECT_EQ(p.LastErrorCode, 0);
}

TEST(JSONParserEvents, WithoutASinkNothingFires) {
  JSONParser p;
  p.ResetToDefaults();
  p.InputText.AssignCStr("[true]");
  ASSERT_EQ(p.Parse(), 0);
  ASSERT_EQ(p.WriteValue("1", 3), 0);
  EXPECT_EQ(p.EventErrorCode, 0);
}

// While the tree is built the events are the same as without one: through a sink, and through
// the hooks of a derived parser that has no sink.
class HookParser : public JSONParser {
 public:
  std::string events;
  int OnValueEvent(const char* text, int32_t length) override {
    events.append("value ").append(text, static_cast<size_t>(length)).append("|");
    return 0;
  }
  int OnStartElementEvent(const char* name) override {
    events.append("<").append(name).append("|");
    return 0;
  }
  int OnEndElementEvent(const char* name) override {
    events.append(">").append(name).append("|");
    return 0;
  }
};

TEST(JSONParserReadEventsWithTree, ReachTheSinkAndTheHooks) {
  const char* const kInput = "{\"a\":[1,{\"b\":true}],\"c\":\"x\"}";
  const char* const kEvents = "<json|<a|<|value 1|>|<|<b|value true|>b|>|>a|<c|value x|>c|>json|";
  RecordingSink sink;
  JSONParser withSink;
  withSink.ResetToDefaults();
  withSink.SetEvents(&sink);
  HookParser withHooks;
  withHooks.ResetToDefaults();
  for (JSONParser* p : {&withSink, static_cast<JSONParser*>(&withHooks)}) {
    p->Document().BuildDOM = true;
    p->Document().StringProcessingOptions = 3;
    p->InputText.AssignCStr(kInput);
    ASSERT_EQ(p->Parse(), 0) << p->LastErrorText.CStr();
  }
  EXPECT_EQ(sink.events, std::string("start|") + kEvents + "end|");
  EXPECT_EQ(withHooks.events, kEvents);

  // A sink set after a reading nobody listened to sees the next one, however it is started.
  JSONParser later;
  later.ResetToDefaults();
  later.Document().BuildDOM = true;
  later.InputText.AssignCStr(kInput);
  ASSERT_EQ(later.Parse(), 0);
  RecordingSink lateSink;
  later.SetEvents(&lateSink);
  later.Reset();
  later.Document().BuildDOM = true;
  later.Document().StringProcessingOptions = 3;
  ASSERT_EQ(later.Document().Parse(kInput), 0);
  EXPECT_EQ(lateSink.events, std::string("start|") + kEvents + "end|");
}

}  // namespace
}  // namespace tavrel
