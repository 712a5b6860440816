// Reading an AWS answer: the body parsed as XML or JSON by its content type, texts at paths of
// either document, and the service's error text ("Code:Message") of an error answer.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "docs/json/json_document.h"
#include "docs/xml/xml_parser.h"

namespace tavrel {

// "/json" or "x-amz-json" in the content type; "/xml".
bool IsJSONContentType(const char* contentType);
bool IsXMLContentType(const char* contentType);

class AWSResponse {
 public:
  enum Kind : int32_t { kXML = 0, kJSON = 1 };

  AWSResponse();

  // Both documents ready for a new answer, the kind XML.
  void ResetDocuments();
  // Parses a body by its content type (JSON, else XML, else nothing); 0 or the parser's code
  // with its text in errorText.
  int ParseBody(const char* contentType, const char* body, int32_t length, ByteString& errorText);
  // The element text at the path (the JSON text without the quotes around it and with "null"
  // as empty); a path that selects nothing gives 0 and the empty text.
  int GetResponseText(const char* path, ByteString& out, ByteString& errorText);
  // The text at prefix "[" index + 1 "]/" suffix.
  int GetResponseTextIndexed(const char* prefix, int32_t index, const char* suffix, ByteString& out,
                             ByteString& errorText);
  // The child count at the path; -1 when the path selects nothing (code with errorText).
  int MoveTo(const char* path, int32_t& children, ByteString& errorText);
  // The service's error of an error answer: "Code:Message", the message alone, "Code:", or
  // the empty text when the body holds neither or has no known type.
  int ServiceErrorText(const char* contentType, const char* body, int32_t length,
                       const char* codePath, const char* messagePath, ByteString& out);

  XMLParser& XML() { return xml_; }
  JSONDocument& JSON() { return json_; }
  int32_t kind = kXML;

 private:
  XMLParser xml_;
  JSONDocument json_;
};

}  // namespace tavrel
