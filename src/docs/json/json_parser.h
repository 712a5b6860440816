// JSONParser: the JSON object the mail engines hold. It reads its input text with an embedded
// JSONEventDocument (paths and accessors are those of the document), writes JSON text token by
// token with state checks, separators, escaping and optional indentation, and wraps the edits
// of the document. Its Config answers the reading and writing options.
#pragma once

#include <cstdint>
#include <vector>

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "docs/json/json_document.h"
#include "docs/json/json_parser_events.h"

namespace tavrel {

class JSONParser;

// A JSONDocument whose callback slots reach the parser that owns it.
class JSONEventDocument : public JSONDocument {
 public:
  JSONEventDocument() : JSONDocument(true) {}
  JSONParser* Owner = nullptr;

 protected:
  int OnValue(const char* text, int32_t length) override;
  int OnEndElement(const char* name) override;
  int OnTextPair(const char* first, const char* second) override;
  int OnWhitespace(const char* text, int32_t length) override;
  int OnStartElement(const char* name) override;
  int OnStartDocument() override;
  int OnEndDocument() override;
  bool ReportsTokens() const override;
};

enum JSONWriterState : int32_t {
  kWriterEmpty = 0,
  kWriterObjectName = 1,
  kWriterPropertyValue = 2,
  kWriterArrayItem = 3,
  kWriterDone = 4,
};

// Token kinds of JSONParser::WriteToken; 5 to 9 are values, kinds above 9 are written like raw
// text but count neither as values nor as brackets.
enum JSONTokenKind : int32_t {
  kTokenStartObject = 0,
  kTokenEndObject = 1,
  kTokenStartArray = 2,
  kTokenEndArray = 3,
  kTokenPropertyName = 4,
  kTokenString = 5,
  kTokenNumber = 6,
  kTokenBool = 7,
  kTokenNull = 8,
  kTokenRaw = 9,
};

class JSONParser : public EngineBase {
 public:
  JSONParser();
  ~JSONParser() override = default;

  int Config(ConfigSetting& setting, const char** answer) override;

  // ---- setup and reading
  // Clears the error state, links the document, resets both; 1, or 0 when a step fails.
  int ResetToDefaults();
  // Resets the document and empties the input, the output and the writer stack.
  int Reset();
  // Parses InputText with the document (no reset, no end check). 0 or the document's code.
  int Parse();
  int SetXPath(const char* path);
  int TrySetXPath(const char* path, bool* found);
  const char* GetXText() { return document_.GetXText(); }
  JSONEventDocument& Document() { return document_; }
  // The path of the element being read when no tree is built ("/json/items/[3]").
  int ElementPath(ByteString& out) const;

  // ---- writing
  int WriteToken(const char* text, int32_t kind);
  int StartObject() { return WriteToken("{", kTokenStartObject); }
  int EndObject() { return WriteToken("}", kTokenEndObject); }
  int WritePropertyName(const char* name) { return WriteToken(name, kTokenPropertyName); }
  // Value types: 2 string, 3 number, 4 bool, 5 null; anything else is written raw.
  int WriteValue(const char* text, int32_t valueType);
  int WriteProperty(const char* name, const char* text, int32_t valueType);
  int WriteRaw(const char* text) { return WriteToken(text, kTokenRaw); }
  int WritePropertyIfNotEmpty(const char* name, const char* text, int32_t valueType);
  int WriteStringProperty(const char* name, const char* text) {
    return WritePropertyIfNotEmpty(name, text, 2);
  }
  int WriteStringIfNotEmpty(const char* name, const char* text) {
    return WritePropertyIfNotEmpty(name, text, 2);
  }
  int WritePropertyOptional(const char* name, const char* text, int32_t valueType, bool always);
  int WriteBoolProperty(const char* name, bool flag);
  int WriteIntProperty(const char* name, int32_t value);

  // Properties of a record that are written only when the record lists the field as changed
  // (the message and contact records answer IsFieldChanged).
  template <class Record>
  int WriteFieldBool(const Record& record, const char* name, bool value) {
    return record.IsFieldChanged(name) ? WriteBoolProperty(name, value) : 0;
  }
  template <class Record>
  int WriteFieldInt(const Record& record, const char* name, int32_t value) {
    return record.IsFieldChanged(name) ? WriteIntProperty(name, value) : 0;
  }
  template <class Record>
  int WriteFieldString(const Record& record, const char* name, const char* value) {
    return record.IsFieldChanged(name) ? WriteProperty(name, value, 2) : 0;
  }
  template <class Record>
  int WriteFieldKind(const Record& record, const char* name, const char* value, int32_t valueType) {
    return record.IsFieldChanged(name) ? WriteProperty(name, value, valueType) : 0;
  }
  template <class Record>
  int WriteFieldStringAlt(const Record& record, const char* name, const char* value) {
    return record.IsFieldChanged(name) ? WriteProperty(name, value, 2) : 0;
  }

  // Copies the output to out and empties it unless keep is set. 0 or 200.
  int TakeOutput(bool keep, ByteString& out);
  void ClearWriterStack();

  // ---- edits of the document and writing it whole
  int SetValue(const char* text, int32_t type);
  int InsertValue(const char* text, int32_t type, int32_t position);
  int InsertProperty(const char* name, const char* text, int32_t type, int32_t position);
  int WriteDocument();

  // ---- members
  ByteString InputText;  // what Parse reads; owners assign it before parsing
  bool PrettyPrint = false;
  bool EscapeForwardSlashes = true;
  bool CloseInputStreamAfterProcess = true;
  bool CloseOutputStreamAfterProcess = true;

  const ByteString& Output() const { return output_; }
  JSONWriterState WriterState() const;

  // ---- events, fed by the document and the writer and handed to the sink (a JSONParserSink);
  // without one they do nothing. Each returns 0 whatever the sink answers.
  void SetEvents(JSONParserSink* sink) { Sink = sink; }
  // Whether anything sees the events of a reading: a sink, or the hooks of a derived class.
  bool ListensToReading() const;
  virtual int OnHook(int32_t a, int32_t b, int32_t c, int32_t d);
  virtual int OnTextPairEvent(const char* first, const char* second);
  virtual int OnValueEvent(const char* text, int32_t length);
  virtual int OnEndElementEvent(const char* name);
  virtual int OnWhitespaceEvent(const char* text, int32_t length);
  virtual int OnStartElementEvent(const char* name);
  virtual int OnOutputEvent(const char* text, int32_t length);
  virtual int OnStartDocumentEvent();
  virtual int OnEndDocumentEvent();

 private:
  struct Container {
    bool array;
    int32_t count;
    JSONWriterState state;
  };
  int Emit(const char* data, int32_t length);
  int CopyDocumentError(int result);

  JSONEventDocument document_;
  std::vector<Container> writerStack_;
  JSONWriterState rootState_ = kWriterEmpty;
  ByteString output_;
  ByteString token_;
};

}  // namespace tavrel
