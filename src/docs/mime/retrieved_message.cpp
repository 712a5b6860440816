#include "docs/mime/retrieved_message.h"

#include <cstring>

#include "core/codec/iso2022jp.h"
#include "core/text/text_utils.h"
#include "docs/mime/header_words.h"
#include "platform/text.h"

namespace tavrel {

namespace {

bool IsDecodedField(const ByteString& name) {
  for (const char* field : {"Subject", "From", "To", "Cc", "Reply-To"})
    if (plat::lstrcmpiA(name.CStr(), field) == 0) return true;
  return false;
}

}  // namespace

int RetrievedMessageHandler::OnLine(const char* bytes, int32_t length, bool lineEnd) {
  if (!bytes || length < 0) length = 0;
  if (!bytes) bytes = "";
  switch (State) {
    case kStateHeaders:
      return HeaderLine(bytes, length, lineEnd);
    case kStateBody:
      return BodyLine(bytes, length, lineEnd);
    default:
      ISO2022JPSeen = false;
      return owner_.OnDataIn(bytes, length, lineEnd);
  }
}

int RetrievedMessageHandler::WriteTarget(const char* data, int32_t length) {
  if (length <= 0) return 0;
  if (Target) {
    while (length > 0) {
      const int32_t took = Target->Write(data, length);
      if (took <= 0) return kFileWriteFailed;
      data += took;
      length -= took;
    }
    return 0;
  }
  if (!LocalFile.IsOpen()) return 0;
  return LocalFile.WriteAll(data, static_cast<uint32_t>(length));
}

int RetrievedMessageHandler::HeaderLine(const char* bytes, int32_t length, bool lineEnd) {
  ReceivedCount += length + (lineEnd ? 2 : 0);
  const bool loneDot = length == 1 && bytes[0] == '.';
  if (length == 0 || loneDot) {
    if (WriteMessage) {
      if (AccumulateMessage) MessageText.AppendCStr("\r\n");
      if (int r = WriteTarget("\r\n", 2)) owner_.ReportError(r, "Error writing to LocalFile");
    }
    State = kStateBody;
    const int result = owner_.OnEndOfHeaders();
    if (loneDot) {
      ReceivedCount -= length + (lineEnd ? 2 : 0);
      return BodyLine(bytes, length, lineEnd);
    }
    return result;
  }
  if (AccumulateHeaders) {
    HeaderText.Append(bytes, length);
    HeaderText.AppendCStr("\r\n");
  }
  ByteString name;
  ByteString value;
  if (bytes[0] == ' ' || bytes[0] == '\t') {
    int32_t start = 0;
    while (start < length && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
    value.Assign(bytes + start, length - start);
  } else {
    bool quoted = false;
    int32_t colon = -1;
    for (int32_t i = 0; i < length; ++i) {
      if (bytes[i] == '"') quoted = !quoted;
      if (bytes[i] == ':' && !quoted) {
        colon = i;
        break;
      }
    }
    if (colon < 0) {
      name.Assign(bytes, length);
    } else {
      name.Assign(bytes, colon);
      int32_t start = colon + 1;
      while (start < length && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
      value.Assign(bytes + start, length - start);
    }
  }
  ByteString shown;
  bool decoded = false;
  if (CharsetMode == 1) {
    if (value.Contains("=?iso-2022-jp?") || value.Contains("=?ISO-2022-JP?")) ISO2022JPSeen = true;
    if (IsDecodedField(name) || (name.IsEmpty() && InDecodedHeader)) {
      decoded = DecodeISO2022JPWordsInto(shown, value.CStr()) == 0;
      InDecodedHeader = true;
    } else {
      InDecodedHeader = false;
    }
  }
  if (!decoded) shown = value;
  if (WriteMessage) {
    if (AccumulateMessage) {
      MessageText.Append(bytes, length);
      MessageText.AppendCStr("\r\n");
    }
    int r = WriteTarget(bytes, length);
    if (!r) r = WriteTarget("\r\n", 2);
    if (r) owner_.ReportError(r, "Error writing to LocalFile");
  }
  owner_.OnHeader(name.CStr(), shown.CStr());
  return owner_.OnHeaderRaw(name.CStr(), value.CStr());
}

int RetrievedMessageHandler::BodyLine(const char* bytes, int32_t length, bool lineEnd) {
  const bool loneDot = length == 1 && bytes[0] == '.';
  if (loneDot && !(KeepLoneDot && KeepLoneDotToo)) {
    State = kStateReplies;
    LocalFile.Close();
    return owner_.OnEndOfMessage();
  }
  if (length > 0 && bytes[0] == '.' && !loneDot) {
    ++bytes;
    --length;
  }
  ByteString line(bytes, length);
  if (CharsetMode == 1 && ISO2022JPSeen) {
    ByteString converted;
    if (ISO2022JPDecode(converted, line.CStr()) == 0) line = std::move(converted);
  }
  ReceivedCount += line.Length() + (lineEnd ? 2 : 0);
  if (AccumulateMessage) {
    int r = MessageText.AppendString(line);
    if (!r && lineEnd) r = MessageText.AppendCStr("\r\n");
    if (r) owner_.ReportError(200, "Out of memory while accumulating body text.");
  }
  int written = 0;
  if (WriteMessage) {
    written = WriteTarget(line.Data(), line.Length());
    if (!written && lineEnd) written = WriteTarget("\r\n", 2);
    if (written) owner_.ReportError(written, "Error writing to LocalFile");
  }
  const int64_t size = owner_.MessageSize();
  const int32_t percent =
      ReceivedCount > 0 && size > 0 ? static_cast<int32_t>(ReceivedCount * 100 / size) : 0;
  const int result =
      owner_.OnTransfer(1, ReceivedCount, percent, line.CStr(), line.Length(), lineEnd);
  return written ? written : result;
}

}  // namespace tavrel
