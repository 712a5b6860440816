// The message header fields of the codec by index, read from and rewritten into MessageHeaders.
#include "docs/mime/header_fields.h"
#include "docs/mime/header_words.h"
#include "docs/mime/mime_codec.h"

namespace tavrel {

namespace {

constexpr const char kTextBadHeaderIndex[] = "Invalid message header index.";

// Walks the fields of the text; visit(index, field) returns false to stop.
template <class Visit>
int32_t WalkFields(const TextString& text, bool wantParameters, Visit visit) {
  const char* cursor = text.CStr();
  const char* end = cursor + text.Length();
  HeaderField field;
  int32_t index = 0;
  while (SplitHeaderField(&cursor, end, field, wantParameters)) {
    if (!visit(index, field, cursor)) return index;
    ++index;
  }
  return index;
}

}  // namespace

int32_t MIMECodec::GetMessageHeaderCount() {
  HeaderNameBuffer = MessageHeaders;
  return WalkFields(HeaderNameBuffer, true,
                    [](int32_t, const HeaderField&, const char*) { return true; });
}

const char* MIMECodec::GetMessageHeaderName(int32_t index) {
  HeaderNameBuffer = MessageHeaders;
  TextString name;
  WalkFields(MessageHeaders, true, [&](int32_t i, const HeaderField& field, const char*) {
    if (i != index) return true;
    name.AssignString(field.Name);
    return false;
  });
  HeaderNameBuffer = std::move(name);
  return HeaderNameBuffer.CStr();
}

const char* MIMECodec::GetMessageHeaderValue(int32_t index) {
  HeaderValueBuffer.Clear();
  WalkFields(MessageHeaders, false, [&](int32_t i, const HeaderField& field, const char*) {
    if (i != index) return true;
    HeaderValueBuffer.AssignString(field.Value);
    return false;
  });
  return HeaderValueBuffer.CStr();
}

int MIMECodec::CheckMessageHeaderIndex(int32_t index) {
  LastErrorCode = 0;
  LastErrorText.Clear();
  if (index < 0 || index >= GetMessageHeaderCount()) {
    SetLastErrorAndCode(kMIMEHeaderIndex, kTextBadHeaderIndex);
    return kMIMEHeaderIndex;
  }
  return 0;
}

namespace {

int RewriteField(MIMECodec& codec, int32_t index, const char* name, const char* value) {
  if (int r = codec.CheckMessageHeaderIndex(index)) return r;
  TextString rebuilt;
  const char* rest = nullptr;
  int r = 0;
  const int32_t reached = WalkFields(
      codec.MessageHeaders, true, [&](int32_t i, const HeaderField& field, const char* next) {
        r = rebuilt.AppendCStr(i == index && name ? name : field.Name.CStr());
        if (!r) r = rebuilt.AppendCStr(": ");
        if (!r) r = rebuilt.AppendCStr(i == index && value ? value : field.Value.CStr());
        if (!r && !field.Parameters.IsEmpty() && !(i == index && value)) {
          ByteString parameters(field.Parameters);
          if (parameters.EndsWith("\r")) parameters.DropLast();
          r = rebuilt.AppendCStr("; ");
          if (!r) r = rebuilt.AppendString(parameters);
        }
        if (!r) r = rebuilt.AppendCStr("\r\n");
        if (i == index) {
          rest = next;
          return false;
        }
        return r == 0;
      });
  if (r) {
    codec.SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  if (!rest || reached != index) {
    codec.SetLastErrorAndCode(kMIMEHeaderIndex, kTextBadHeaderIndex);
    return kMIMEHeaderIndex;
  }
  const char* end = codec.MessageHeaders.CStr() + codec.MessageHeaders.Length();
  r = rebuilt.Append(rest, end - rest);
  if (!r) r = codec.MessageHeaders.AssignString(rebuilt);
  if (r) codec.SetLastErrorAndCode(r, kTextOutOfMemory);
  return r;
}

// The given text made safe for one header line: a name holds no line break at all, a value
// only folds (a line break before a blank), so neither can start a field of its own.
int OneLine(const char* text, bool name, ByteString& out) {
  if (int r = out.AssignCStr(text ? text : "")) return r;
  if (name) {
    char* p = out.Data();
    for (int32_t i = 0; i < out.Length(); ++i)
      if (p[i] == '\r' || p[i] == '\n') p[i] = ' ';
  } else {
    NeutraliseLineBreaks(out);
  }
  return 0;
}

}  // namespace

int MIMECodec::SetMessageHeaderName(int32_t index, const char* name) {
  ByteString line;
  if (int r = OneLine(name, true, line)) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  return RewriteField(*this, index, line.CStr(), nullptr);
}

int MIMECodec::SetMessageHeaderValue(int32_t index, const char* value) {
  ByteString line;
  if (int r = OneLine(value, false, line)) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  return RewriteField(*this, index, nullptr, line.CStr());
}

}  // namespace tavrel
