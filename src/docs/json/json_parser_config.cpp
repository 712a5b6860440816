// Configuration keys of JSONParser: the reading options of its document and the writer's own.
#include "core/config_setting.h"
#include "docs/json/json_parser.h"

namespace tavrel {

namespace {
constexpr const char kBadInputFormat[] = "Invalid InputFormat value.";
constexpr const char kInputFormatWithExtraChars[] =
    "IgnoreExtraChars must be False when InputFormat is set to a non-zero value.";
}  // namespace

// Compares the name with one group of keys after another. The branch that matches either answers
// the query or stores the value, and returns; a name that matches none goes to EngineBase.
int JSONParser::Config(ConfigSetting& setting, const char** answer) {
  JSONDocument& doc = document_;
  const bool query = setting.IsQuery != 0;

  // Flags answered "True" / "False".
  struct BoolKey {
    const char* key;
    bool* value;
  };
  // Built anew at each call because the entries hold addresses of this object's own members.
  const BoolKey boolKeys[] = {
      {"CloseInputStreamAfterProcess", &CloseInputStreamAfterProcess},
      {"CloseOutputStreamAfterProcess", &CloseOutputStreamAfterProcess},
      {"PrettyPrint", &PrettyPrint},
  };
  for (const BoolKey& k : boolKeys) {
    if (!setting.NameIs(k.key)) continue;
    if (query) return AnswerConfigBool(*k.value, answer);
    *k.value = setting.ValueIsTrue();
    return 0;
  }
  if (setting.NameIs("EscapeForwardSlashes")) {
    if (query) return AnswerConfigBool(EscapeForwardSlashes, answer);
    // The parser and the document each have this flag. Both are set together so that they agree; a
    // query reads the parser's.
    EscapeForwardSlashes = doc.EscapeForwardSlashes = setting.ValueIsTrue();
    return 0;
  }

  // Flags of the document answered as integers.
  const BoolKey docFlags[] = {
      {"IgnoreExtraChars", &doc.IgnoreExtraChars},
      {"FireEventsOnBrackets", &doc.FireEventsOnBrackets},
      {"ShowXTextForComplexElement", &doc.ShowXTextForComplexElement},
  };
  for (const BoolKey& k : docFlags) {
    if (!setting.NameIs(k.key)) continue;
    // Answered as 1 or 0, unlike the flags above, though values are read the same way.
    if (query) return AnswerConfigInt(*k.value ? 1 : 0, answer);
    *k.value = setting.ValueIsTrue();
    return 0;
  }
  if (setting.NameIs("CacheContent")) {
    if (query) return AnswerConfigInt(doc.CacheContent ? 1 : 0, answer);
    doc.CacheContent = setting.ValueIsTrue();
    // Runs at every assignment, even one that leaves the flag as it was.
    doc.DiscardInput();
    return 0;
  }
  if (setting.NameIs("ReturnRawString")) {
    // A second view of StringProcessingOptions: 3 reads as 0 and every other value as 1. Setting
    // the key stores 0 or 3, so a value such as 1 set earlier is lost.
    if (query) return AnswerConfigInt(doc.StringProcessingOptions == 3 ? 0 : 1, answer);
    doc.StringProcessingOptions = setting.ValueIsTrue() ? 0 : 3;
    return 0;
  }

  struct IntKey {
    const char* key;
    int32_t* value;
  };
  const IntKey intKeys[] = {
      {"StringProcessingOptions", &doc.StringProcessingOptions},
      {"XpathNotation", &doc.XpathNotation},
  };
  for (const IntKey& k : intKeys) {
    if (!setting.NameIs(k.key)) continue;
    if (query) return AnswerConfigInt(*k.value, answer);
    *k.value = setting.ValueAsInt();
    return 0;
  }
  if (setting.NameIs("InputFormat")) {
    if (query) return AnswerConfigInt(doc.InputFormat, answer);
    const int32_t value = setting.ValueAsInt();
    // Formats 0 to 3 are accepted. A refused value leaves the current format in place.
    if (value < 0 || value >= 4) {
      SetLastErrorAndCode(kJSONErrorBadArgument, kBadInputFormat);
      return kJSONErrorBadArgument;
    }
    // IgnoreExtraChars has to be switched off before a non-zero format is set. The conflict with
    // BuildDOM is left to Parse, so those two can be set in either order.
    if (value != 0 && doc.IgnoreExtraChars) {
      SetLastErrorAndCode(kJSONErrorBadArgument, kInputFormatWithExtraChars);
      return kJSONErrorBadArgument;
    }
    doc.InputFormat = value;
    return 0;
  }
  if (setting.NameIs("RecordStartDelimiter") || setting.NameIs("RecordEndDelimiter")) {
    ByteString& text =
        setting.NameIs("RecordStartDelimiter") ? doc.RecordStartDelimiter : doc.RecordEndDelimiter;
    if (query) return AnswerConfigText(text.CStr(), answer);
    return text.AssignString(setting.Value);
  }
  if (setting.NameIs("ElementXPath")) {
    // A path that follows the reading: a value given to it is ignored.
    if (!query) return 0;
    ByteString path;
    // When a tree is built the name stack is not consulted and the answer is an empty text.
    if (!doc.BuildDOM) {
      if (int r = ElementPath(path)) return r;
    }
    return AnswerConfigText(path.CStr(), answer);
  }
  return EngineBase::Config(setting, answer);
}

}  // namespace tavrel
