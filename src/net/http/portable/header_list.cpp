#include "net/http/portable/header_list.h"

#include <cstring>

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

bool IsSpace(char c) {
  return c == ' ';
}

// The name ends at the first colon outside double quotes; the value starts after the blanks
// that follow it. A line starting with a byte below 33 is a continuation (empty name).
void SplitLine(const char* line, int32_t length, int32_t& nameEnd, int32_t& valueStart) {
  if (length > 0 && static_cast<uint8_t>(line[0]) < 33) {
    nameEnd = 0;
    valueStart = 1;
    return;
  }
  bool quoted = false;
  int32_t i = 0;
  for (; i < length; ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) break;
  }
  nameEnd = i;
  valueStart = i < length ? i + 1 : length;
  while (valueStart < length && (line[valueStart] == ' ' || line[valueStart] == '\t')) ++valueStart;
}

void TrimSpaces(const char*& text, int32_t& length) {
  while (length > 0 && IsSpace(text[0])) ++text, --length;
  while (length > 0 && IsSpace(text[length - 1])) --length;
}

}  // namespace

void HeaderList::Clear() {
  StringList::Clear();
  spare.Clear();
}

int HeaderList::Add(const char* name, int32_t nameLength, const char* value, int32_t valueLength) {
  if (nameLength > 0) {
    int result = Append(name, nameLength);
    if (result) return result;
    result = Append(value, valueLength);
    if (result) SetCount(Count() - 1);
    return result;
  }
  if (valueLength <= 0 || Count() < 2) return 0;
  int32_t last = Count() - 1;
  ByteString joined(Item(last), ItemLength(last));
  int result = joined.IsEmpty() ? 0 : joined.AppendByte(' ');
  if (!result) result = joined.Append(value, valueLength);
  return result ? result : SetItem(last, joined.Data(), joined.Length());
}

int HeaderList::Add(const char* name, const char* value) {
  return Add(name, static_cast<int32_t>(std::strlen(name)), value,
             static_cast<int32_t>(std::strlen(value)));
}

int HeaderList::ParseText(const char* text, int32_t length) {
  int32_t position = 0;
  while (position < length) {
    int32_t end = position;
    while (end + 1 < length && !(text[end] == '\r' && text[end + 1] == '\n')) ++end;
    int32_t lineEnd = end + 1 < length ? end : length;
    const char* line = text + position;
    int32_t lineLength = lineEnd - position;
    position = lineEnd + 2;
    if (lineLength == 0) break;
    int32_t nameEnd = 0;
    int32_t valueStart = 0;
    SplitLine(line, lineLength, nameEnd, valueStart);
    const char* name = line;
    int32_t nameLength = nameEnd;
    const char* value = line + valueStart;
    int32_t valueLength = lineLength - valueStart;
    TrimSpaces(name, nameLength);
    TrimSpaces(value, valueLength);
    int result = Add(name, nameLength, value, valueLength);
    if (result) return result;
  }
  return 0;
}

int HeaderList::Find(const char* name, ByteString& value) const {
  int32_t nameLength = static_cast<int32_t>(std::strlen(name));
  for (int32_t i = 0; i + 1 < Count(); i += 2) {
    if (http::EqualsNoCase(Item(i), ItemLength(i), name, nameLength))
      return value.Assign(Item(i + 1), ItemLength(i + 1));
  }
  return kResultHeaderNotFound;
}

const char* HeaderList::Get(const char* name) const {
  int32_t nameLength = static_cast<int32_t>(std::strlen(name));
  for (int32_t i = 0; i + 1 < Count(); i += 2) {
    if (http::EqualsNoCase(Item(i), ItemLength(i), name, nameLength)) return Item(i + 1);
  }
  return "";
}

int NormalizeTrailingCRLF(ByteString& text) {
  int32_t end = text.Length();
  const char* data = text.Data();
  while (end > 0 && data[end - 1] == '\n') {
    --end;
    if (end > 0 && data[end - 1] == '\r') --end;
  }
  int result = text.SetLength(end);
  return result ? result : text.Append("\r\n", 2);
}

const char* HTTPStatusText(int32_t code) {
  struct Row {
    int16_t code;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {306, "Switch Proxy"},
      {307, "Temporary Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request-URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "There are too many connections from your internet address"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Unordered Collection"},
      {426, "Upgrade Required"},
      {449, "Retry With"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {509, "Bandwidth Limit Exceeded"},
      {510, "Not Extended"},
  };
  for (const Row& row : kRows)
    if (row.code == code) return row.text;
  return "Unknown";
}

bool FindHeaderInText(const char* text, int32_t length, const char* name, ByteString& value,
                      int* result) {
  int32_t nameLength = static_cast<int32_t>(std::strlen(name));
  int32_t lineStart = 0;
  while (lineStart < length) {
    int32_t lineEnd = lineStart;
    while (lineEnd + 1 < length && !(text[lineEnd] == '\r' && text[lineEnd + 1] == '\n')) ++lineEnd;
    bool hasCRLF = lineEnd + 1 < length;
    int32_t colon = lineStart;
    while (colon < (hasCRLF ? lineEnd : length) && text[colon] != ':') ++colon;
    if (colon < (hasCRLF ? lineEnd : length) &&
        http::EqualsNoCase(text + lineStart, colon - lineStart, name, nameLength)) {
      if (!hasCRLF) return false;
      int32_t start = colon + 1;
      while (start < lineEnd && text[start] == ' ') ++start;
      int code = value.Assign(text + start, lineEnd - start);
      if (result) *result = code;
      return true;
    }
    if (!hasCRLF) break;
    lineStart = lineEnd + 2;
  }
  return false;
}

}  // namespace tavrel
