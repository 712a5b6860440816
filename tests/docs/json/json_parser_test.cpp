// JSONParser: the streaming writer (separators, escaping, number texts, pretty-printing and its
// refusals), reading through the embedded document, and the configuration keys.
#include "docs/json/json_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/config_setting.h"

namespace tavrel {
namespace {

// Drives a JSONParser through its writer, its reader and its configuration keys, and checks exact
// output bytes, return codes and error texts. The writer cases are table rows holding a callback:
// the fixture prepares a fresh parser, runs the callback, then compares the code it returned and
// whatever output had been produced by then. Later tests keep one parser through several steps,
// where the order counts because writer state, settings and the embedded document carry over
// between calls. In each test ResetToDefaults comes before any setting, and 0 means success
// throughout.
std::string Out(JSONParser& p) {
  return std::string(p.Output().CStr(), p.Output().Length());
}

// A row of the writer table. The output is what the buffer holds when the callback returns, for
// refused calls as well, and the error text is compared only when result is not 0.
struct WriterCase {
  const char* name;
  std::function<int(JSONParser&)> write;
  const char* output;
  int result;
  const char* error;
};

class JSONWriter : public testing::TestWithParam<WriterCase> {};

TEST_P(JSONWriter, WritesTokens) {
  const WriterCase& c = GetParam();
  JSONParser p;
  p.ResetToDefaults();
  // 65001 is UTF-8. It is set before the callback runs so that a case can still choose another
  // code page, as the 1252 case does.
  p.CodePage = 65001;
  EXPECT_EQ(c.write(p), c.result) << c.name;
  // This is checked after failures too: a refused call must add nothing. In "second top-level
  // value" the buffer still holds just 1 after the second write returns 10232.
  EXPECT_EQ(Out(p), c.output) << c.name;
  if (c.result) {
    EXPECT_STREQ(p.LastErrorText.CStr(), c.error) << c.name;
  }
}

// Each step runs only while r is 0, so the code of the first refused call is what the caller sees.
// Kind 3 writes the text bare as a number and kind 2 writes it as a quoted string, which gives
// "a":1 and "b":"x".
int Pair(JSONParser& p) {
  int r = p.StartObject();
  if (!r) r = p.WriteProperty("a", "1", 3);
  if (!r) r = p.WriteProperty("b", "x", 2);
  if (!r) r = p.EndObject();
  return r;
}

// Mixes the general WriteToken with the dedicated calls, so both have to keep the same nesting
// state: the inner object is opened by a token and closed by EndObject.
int Nested(JSONParser& p) {
  int r = p.StartObject();
  if (!r) r = p.WritePropertyName("l");
  // The array is the value of "l", so it follows the name without a comma. The items after it get
  // their commas from the writer, not from the caller.
  if (!r) r = p.WriteToken("[", kTokenStartArray);
  if (!r) r = p.WriteValue("1", 3);
  if (!r) r = p.WriteValue("2", 3);
  if (!r) r = p.WriteToken("{", kTokenStartObject);
  if (!r) r = p.EndObject();
  if (!r) r = p.WriteToken("]", kTokenEndArray);
  // Closing the array has to bring the writer back to the state of the outer object. That is why a
  // name is accepted here and gets a comma in front of it.
  if (!r) r = p.WriteBoolProperty("t", true);
  if (!r) r = p.EndObject();
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JSONWriter,
    testing::Values(
        WriterCase{"pair", Pair, "{\"a\":1,\"b\":\"x\"}", 0, ""},
        WriterCase{"pretty pair",
                   [](JSONParser& p) {
                     // Has to be on before the first token, because line breaks and indentation
                     // are written along with the tokens. The expected text uses CR LF and two
                     // spaces for each level.
                     p.PrettyPrint = true;
                     return Pair(p);
                   },
                   "{\r\n  \"a\": 1,\r\n  \"b\": \"x\"\r\n}", 0, ""},
        WriterCase{"nested", Nested, "{\"l\":[1,2,{}],\"t\":true}", 0, ""},
        WriterCase{
            "pretty nested",
            [](JSONParser& p) {
              // Shows that an empty object is still broken over two lines when indented: the brace
              // opens at four spaces, and EndObject puts its own brace on a new line at the same
              // depth.
              p.PrettyPrint = true;
              return Nested(p);
            },
            "{\r\n  \"l\": [\r\n    1,\r\n    2,\r\n    {\r\n    }\r\n  ],\r\n  \"t\": true\r\n}",
            0, ""},
        WriterCase{"second top-level value",
                   [](JSONParser& p) {
                     // One complete value ends the run, so the second is refused whatever its
                     // kind. An array would be needed to hold both.
                     int r = p.WriteValue("1", 3);
                     return r ? r : p.WriteValue("2", 3);
                   },
                   "1", 10232, "Invalid Action: Data cannot be written in the current state."},
        WriterCase{"end object in array",
                   [](JSONParser& p) {
                     // EndObject is matched against the innermost open container, here an array,
                     // and is refused without writing a brace.
                     int r = p.WriteToken("[", kTokenStartArray);
                     return r ? r : p.EndObject();
                   },
                   "[", 10232,
                   "Invalid Action: EndObject and Property operations are not allowed in the "
                   "current state."},
        WriterCase{"value where a name belongs",
                   [](JSONParser& p) {
                     // Inside an object a value is accepted only after a name, so the bare 1 is
                     // refused and the output stops at the opening brace.
                     int r = p.StartObject();
                     return r ? r : p.WriteValue("1", 3);
                   },
                   "{", 10232,
                   "Invalid Action: Only properties may be written in the current state."},
        WriterCase{"name at the start", [](JSONParser& p) { return p.WritePropertyName("a"); }, "",
                   10232,
                   "Invalid Action: EndObject, EndArray and Property operations are not permitted "
                   "in the current state."},
        WriterCase{"name after a name",
                   [](JSONParser& p) {
                     // The colon goes out together with the name, so after the first name the
                     // output already ends in a colon and only a value may follow.
                     int r = p.StartObject();
                     if (!r) r = p.WritePropertyName("a");
                     return r ? r : p.WritePropertyName("b");
                   },
                   "{\"a\":", 10232,
                   "Invalid Action: EndObject, EndArray and Property operations are not allowed in "
                   "the current state."},
        WriterCase{"bool trimmed", [](JSONParser& p) { return p.WriteValue(" TRUE ", 4); }, "true",
                   0, ""},
        WriterCase{"bool refused", [](JSONParser& p) { return p.WriteToken("yes", kTokenBool); },
                   "", 10232, "Bool values must be either 'true' or 'false'."},
        WriterCase{"escapes",
                   [](JSONParser& p) { return p.WriteValue("q\"s/n\n\x01\xC3\xA9\\", 2); },
                   "\"q\\\"s\\/n\\n\\u0001\xC3\xA9\\\\\"", 0, ""},
        WriterCase{"no slash escape",
                   [](JSONParser& p) {
                     // Only the slash is affected. With the default setting the case above writes
                     // \/ for it, while the tab is still written as \t here.
                     p.EscapeForwardSlashes = false;
                     return p.WriteValue("a/b\tc", 2);
                   },
                   "\"a/b\\tc\"", 0, ""},
        WriterCase{"code page 1252",
                   [](JSONParser& p) {
                     // In code page 1252 the byte E9 is the character U+00E9, and it is written as
                     // an escape, as is 7F. Under 65001 the "escapes" case passes the bytes C3 A9
                     // through unchanged.
                     p.CodePage = 1252;
                     return p.WriteValue("\xE9\x7F", 2);
                   },
                   "\"\\u00E9\\u007F\"", 0, ""},
        WriterCase{"raw and null",
                   [](JSONParser& p) {
                     int r = p.WriteToken("[", kTokenStartArray);
                     // Raw text goes out as given but still counts as one array item, so the next
                     // value is preceded by a comma.
                     if (!r) r = p.WriteRaw("{\"r\":1}");
                     // Kind 5 writes null and drops the text passed with it.
                     if (!r) r = p.WriteValue("ignored", 5);
                     return r ? r : p.WriteToken("]", kTokenEndArray);
                   },
                   "[{\"r\":1},null]", 0, ""},
        WriterCase{"optional properties",
                   [](JSONParser& p) {
                     // Covers the ways a property can be left out. A skipped property returns 0
                     // and writes neither name nor comma, so "c" comes straight after the brace
                     // although "a" and "b" were offered first.
                     int r = p.StartObject();
                     if (!r) r = p.WritePropertyIfNotEmpty("a", "", 2);
                     if (!r) r = p.WriteStringProperty("b", nullptr);
                     if (!r) r = p.WriteStringIfNotEmpty("c", "x");
                     // The last argument decides what happens to an empty value: true writes "d"
                     // with an empty string, while false below leaves "e" out altogether.
                     if (!r) r = p.WritePropertyOptional("d", "", 2, true);
                     if (!r) r = p.WritePropertyOptional("e", nullptr, 3, false);
                     if (!r) r = p.WriteIntProperty("f", -42);
                     return r ? r : p.EndObject();
                   },
                   "{\"c\":\"x\",\"d\":\"\",\"f\":-42}", 0, ""}));

struct NumberCase {
  const char* in;
  const char* out;
};

class JSONNumberTexts : public testing::TestWithParam<NumberCase> {};

// Surplus leading zeros are dropped while one is kept before a point or an exponent: 00.5 becomes
// 0.5 and 0e5 stays. The sign survives in -007.25, giving -7.25, but -00 becomes plain 0. Text
// that is no number, such as abc, is accepted and written as it stands, so kind 3 does not
// validate.
TEST_P(JSONNumberTexts, NormalisesLeadingZeros) {
  JSONParser p;
  p.ResetToDefaults();
  ASSERT_EQ(p.WriteValue(GetParam().in, 3), 0);
  EXPECT_EQ(Out(p), GetParam().out) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(Cases, JSONNumberTexts,
                         testing::Values(NumberCase{"007", "7"}, NumberCase{"00.5", "0.5"},
                                         NumberCase{"-0.5", "-0.5"}, NumberCase{"-00", "0"},
                                         NumberCase{" 12 ", "12"}, NumberCase{"0e5", "0e5"},
                                         NumberCase{"-007.25", "-7.25"}, NumberCase{"abc", "abc"},
                                         NumberCase{"-.5", "-.5"}, NumberCase{"100", "100"},
                                         NumberCase{"", ""}));

TEST(JSONParser, TakeOutputAndResetStartAnotherRun) {
  JSONParser p;
  p.ResetToDefaults();
  ASSERT_EQ(Pair(p), 0);
  ByteString out;
  ASSERT_EQ(p.TakeOutput(true, out), 0);
  EXPECT_STREQ(out.CStr(), "{\"a\":1,\"b\":\"x\"}");
  // With false the parser's own output is empty afterwards, which the next line checks.
  ASSERT_EQ(p.TakeOutput(false, out), 0);
  EXPECT_EQ(p.Output().Length(), 0);
  // Emptying the output does not rewind the writer: it still counts the finished object as its one
  // top-level value.
  EXPECT_EQ(p.StartObject(), 10232);  // the run is done
  // This call, not TakeOutput, is what lets a new top-level value be written.
  p.ClearWriterStack();
  ASSERT_EQ(p.WriteValue("x", 2), 0);
  EXPECT_EQ(Out(p), "\"x\"");
}

// Records every chunk of writer output through the event slot.
class RecordingParser : public JSONParser {
 public:
  std::string chunks;
  // The length is used rather than a terminator. A bar is added after each call, so the recorded
  // text shows where one chunk ends and the next begins.
  int OnOutputEvent(const char* data, int32_t length) override {
    chunks.append(data, static_cast<size_t>(length));
    chunks += '|';
    return 0;
  }
};

TEST(JSONParser, EveryOutputChunkGoesThroughTheEventSlot) {
  RecordingParser p;
  p.ResetToDefaults();
  ASSERT_EQ(Pair(p), 0);
  // A name and its colon arrive as one chunk, while a comma is a chunk of its own. A handler
  // therefore cannot take each chunk for a complete value.
  EXPECT_EQ(p.chunks, "{|\"a\":|1|,|\"b\":|\"x\"|}|");
}

TEST(JSONParser, ParsesItsInputAndCarriesErrors) {
  JSONParser p;
  p.ResetToDefaults();
  // SetXPath below needs the tree. It is not set again after the later Reset calls, and the final
  // check in this test relies on it still being on.
  p.Document().BuildDOM = true;
  p.Document().StringProcessingOptions = 3;
  p.InputText.AssignCStr("{\"id\":\"m1\",\"labels\":[\"INBOX\"]}");
  ASSERT_EQ(p.Parse(), 0);
  ASSERT_EQ(p.SetXPath("/json/labels/[1]"), 0);
  EXPECT_STREQ(p.GetXText(), "INBOX");
  // An empty path is accepted here, whereas SetXPath on a JSONDocument itself answers 10233 for
  // it.
  EXPECT_EQ(p.SetXPath(""), 0);
  EXPECT_EQ(p.SetXPath("/json/none"), 10233);
  EXPECT_STREQ(p.LastErrorText.CStr(), "Invalid XPath.");
  // Starts as true so that the false checked below must have been stored by the call. A missing
  // node is no error for this variant: it returns 0 and reports only through the flag.
  bool found = true;
  EXPECT_EQ(p.TrySetXPath("/json/none", &found), 0);
  EXPECT_FALSE(found);

  p.Reset();
  p.InputText.AssignCStr("{\"a\":tru}");
  EXPECT_EQ(p.Parse(), 10232);
  EXPECT_STREQ(p.LastErrorText.CStr(), "Invalid JSON markup.");

  p.Reset();
  // No input is given after this Reset. The refusal comes from the two settings contradicting each
  // other, hence 202 instead of the markup code 10232.
  p.Document().InputFormat = 1;
  EXPECT_EQ(p.Parse(), 202);
  EXPECT_STREQ(p.LastErrorText.CStr(),
               "When InputFormat is not SINGLE(0), BuildDOM should be set to false.");
}

TEST(JSONParser, WritesTheWholeDocument) {
  JSONParser p;
  p.ResetToDefaults();
  p.Document().BuildDOM = true;
  p.Document().StringProcessingOptions = 3;
  p.InputText.AssignCStr("{\"a\":[1,\"x\"]}");
  ASSERT_EQ(p.Parse(), 0);
  ASSERT_EQ(p.WriteDocument(), 0);
  EXPECT_EQ(Out(p), "{\"a\":[1,\"x\"]}");
  p.PrettyPrint = true;
  // The second call yields only its own text, not the compact form followed by the indented one,
  // and no ClearWriterStack is needed in between.
  ASSERT_EQ(p.WriteDocument(), 0);
  EXPECT_EQ(Out(p), "{\r\n  \"a\": [\r\n    1,\r\n    \"x\"\r\n  ]\r\n}");
}

// A record that lists its changed fields, as the message and contact records do.
struct ChangedFields {
  std::string changed;  // names between commas
  // Both the list and the name are framed in commas, so only whole names match. With
  // "subject,isRead" the list becomes ",subject,isRead," and a search for ",Read," finds nothing.
  // Case matters.
  bool IsFieldChanged(const char* name) const {
    std::string list(",");
    list += changed;
    list += ',';
    std::string key(",");
    key += name;
    key += ',';
    return list.find(key) != std::string::npos;
  }
};

TEST(JSONParser, RecordFieldsAreWrittenOnlyWhenChanged) {
  JSONParser p;
  p.ResetToDefaults();
  const ChangedFields record{"subject,isRead,importance,categories,displayName"};
  ASSERT_EQ(p.StartObject(), 0);
  // The record is asked through IsFieldChanged, which is all it has to offer. A field it does not
  // list returns 0 and writes nothing, so callers can pass every field without testing first.
  ASSERT_EQ(p.WriteFieldString(record, "subject", "Hi"), 0);
  ASSERT_EQ(p.WriteFieldString(record, "body", "not changed"), 0);
  ASSERT_EQ(p.WriteFieldBool(record, "isRead", true), 0);
  ASSERT_EQ(p.WriteFieldBool(record, "isDraft", true), 0);
  ASSERT_EQ(p.WriteFieldInt(record, "importance", 2), 0);
  ASSERT_EQ(p.WriteFieldInt(record, "size", 2), 0);
  // With kind 1 the text is written as it stands, without quotes, so the caller has to pass a
  // complete array.
  ASSERT_EQ(p.WriteFieldKind(record, "categories", "[\"a\"]", 1), 0);
  ASSERT_EQ(p.WriteFieldStringAlt(record, "displayName", "N"), 0);
  ASSERT_EQ(p.WriteFieldStringAlt(record, "givenName", "G"), 0);
  ASSERT_EQ(p.EndObject(), 0);
  EXPECT_EQ(Out(p),
            "{\"subject\":\"Hi\",\"isRead\":true,\"importance\":2,\"categories\":[\"a\"],"
            "\"displayName\":\"N\"}");
}

// A key without an equals sign asks for the current value. The answer is copied into a string at
// once, and a null answer becomes an empty one, so callers cannot tell the two apart.
std::string Query(JSONParser& p, const char* key) {
  const char* answer = nullptr;
  p.ConfigText(key, &answer);
  return answer ? answer : "";
}

TEST(JSONParserConfig, KeysSetTheDocumentAndTheWriter) {
  JSONParser p;
  p.ResetToDefaults();
  JSONDocument& d = p.Document();
  const char* answer;
  // ReturnRawString is another view of StringProcessingOptions. False stores 3 and reads back as
  // 0, True stores 0 and reads back as 1, and the value 2 also reads back as 1.
  EXPECT_EQ(Query(p, "ReturnRawString"), "1");
  ASSERT_EQ(p.ConfigText("ReturnRawString=False", &answer), 0);
  EXPECT_EQ(d.StringProcessingOptions, 3);
  EXPECT_EQ(Query(p, "ReturnRawString"), "0");
  ASSERT_EQ(p.ConfigText("ReturnRawString=True", &answer), 0);
  EXPECT_EQ(d.StringProcessingOptions, 0);
  ASSERT_EQ(p.ConfigText("StringProcessingOptions=2", &answer), 0);
  EXPECT_EQ(Query(p, "ReturnRawString"), "1");
  EXPECT_EQ(Query(p, "StringProcessingOptions"), "2");

  // Writer and stream switches answer True or False, while the document's switches below answer 1
  // or 0. Code that parses the answers has to know which form a key uses.
  EXPECT_EQ(Query(p, "PrettyPrint"), "False");
  ASSERT_EQ(p.ConfigText("PrettyPrint=true", &answer), 0);
  EXPECT_TRUE(p.PrettyPrint);
  EXPECT_EQ(Query(p, "PrettyPrint"), "True");
  // One key sets two fields, the writer's own and the document's, and both are checked so that
  // they cannot drift apart.
  ASSERT_EQ(p.ConfigText("EscapeForwardSlashes=false", &answer), 0);
  EXPECT_FALSE(p.EscapeForwardSlashes);
  EXPECT_FALSE(d.EscapeForwardSlashes);
  EXPECT_EQ(Query(p, "EscapeForwardSlashes"), "False");
  EXPECT_EQ(Query(p, "CloseInputStreamAfterProcess"), "True");
  ASSERT_EQ(p.ConfigText("CloseOutputStreamAfterProcess=0", &answer), 0);
  EXPECT_EQ(Query(p, "CloseOutputStreamAfterProcess"), "False");

  EXPECT_EQ(Query(p, "CacheContent"), "1");
  ASSERT_EQ(p.ConfigText("CacheContent=false", &answer), 0);
  EXPECT_FALSE(d.CacheContent);
  ASSERT_EQ(p.ConfigText("IgnoreExtraChars=yes", &answer), 0);
  EXPECT_EQ(Query(p, "IgnoreExtraChars"), "1");
  ASSERT_EQ(p.ConfigText("XpathNotation=2", &answer), 0);
  EXPECT_EQ(d.XpathNotation, 2);
  ASSERT_EQ(p.ConfigText("ShowXTextForComplexElement=true", &answer), 0);
  EXPECT_EQ(Query(p, "ShowXTextForComplexElement"), "1");
  ASSERT_EQ(p.ConfigText("FireEventsOnBrackets=1", &answer), 0);
  EXPECT_TRUE(d.FireEventsOnBrackets);
  ASSERT_EQ(p.ConfigText("RecordStartDelimiter=<", &answer), 0);
  EXPECT_EQ(Query(p, "RecordStartDelimiter"), "<");

  // Refused because IgnoreExtraChars was switched on above. The value 2 is itself within range, so
  // that switch has to go off before the range checks below mean anything.
  EXPECT_EQ(p.ConfigText("InputFormat=2", &answer), 202);
  EXPECT_STREQ(p.LastErrorText.CStr(),
               "IgnoreExtraChars must be False when InputFormat is set to a non-zero value.");
  ASSERT_EQ(p.ConfigText("IgnoreExtraChars=false", &answer), 0);
  EXPECT_EQ(p.ConfigText("InputFormat=4", &answer), 202);
  EXPECT_STREQ(p.LastErrorText.CStr(), "Invalid InputFormat value.");
  // With 4 refused as well, this marks both ends of the range; 3 is then accepted.
  EXPECT_EQ(p.ConfigText("InputFormat=-1", &answer), 202);
  ASSERT_EQ(p.ConfigText("InputFormat=3", &answer), 0);
  EXPECT_EQ(Query(p, "InputFormat"), "3");

  // An unknown key gives -1, which keeps it apart from the 202 of a known key with a refused
  // value.
  EXPECT_EQ(p.ConfigText("NoSuchKey=1", &answer), -1);
  EXPECT_STREQ(p.LastErrorText.CStr(), "Unknown config setting.");
}

TEST(JSONParserConfig, ElementXPathFollowsTheReadingWithoutATree) {
  // Stops at each value to ask for the path of the element being read.
  class PathParser : public JSONParser {
   public:
    std::string paths;
    int OnValueEvent(const char*, int32_t) override {
      // The query runs inside the event, while Parse is still at work, so the answer is the path
      // at that moment.
      paths += Query(*this, "ElementXPath") + " ";
      return 0;
    }
  } p;
  p.ResetToDefaults();
  p.InputText.AssignCStr("{\"items\":[1,2,{\"k\":3}],\"x\":4}");
  ASSERT_EQ(p.Parse(), 0);
  // Items count from 1. The path grows to /json/items/[3]/k inside the third item and is back at
  // the top level for x, and the containers add no entries of their own.
  EXPECT_EQ(p.paths, "/json/items/[1] /json/items/[2] /json/items/[3]/k /json/x ");
  p.Reset();
  p.Document().BuildDOM = true;
  // With BuildDOM on and nothing parsed since Reset, the answer is empty.
  EXPECT_EQ(Query(p, "ElementXPath"), "");
}

TEST(JSONParserConfig, ElementXPathIgnoresAValue) {
  JSONParser p;
  p.ResetToDefaults();
  p.LastErrorText.Clear();
  const char* answer = nullptr;
  // The key is known, so this returns 0 rather than -1 and leaves no error text, yet the query
  // below shows that the path given was not stored.
  EXPECT_EQ(p.ConfigText("ElementXPath=/json/x", &answer), 0);
  EXPECT_STREQ(p.LastErrorText.CStr(), "");
  EXPECT_EQ(Query(p, "ElementXPath"), "");
}

}  // namespace
}  // namespace tavrel
