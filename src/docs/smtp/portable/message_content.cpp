#include "docs/smtp/portable/message_content.h"

#include <cstring>

namespace tavrel {

int AppendWithLineStartDots(ByteString& out, const char* text, int32_t length, bool extraDot) {
  if (!text || length <= 0) return 0;
  if (!extraDot) return out.Append(text, length);
  // Only a dot that starts a line is doubled: the scan goes from line feed to line feed.
  int32_t copied = 0;
  int32_t at = out.IsEmpty() || out.CharAt(out.Length() - 1) == '\n' ? 0 : -1;
  while (at < length) {
    if (at >= 0 && text[at] == '.') {
      // The bytes up to and including the dot, then the dot once more.
      if (int r = out.Append(text + copied, at + 1 - copied)) return r;
      copied = at;
    }
    const int32_t from = at < 0 ? 0 : at;
    const void* feed = std::memchr(text + from, '\n', static_cast<size_t>(length - from));
    if (!feed) break;
    at = static_cast<int32_t>(static_cast<const char*>(feed) - text) + 1;
  }
  return out.Append(text + copied, length - copied);
}

int RemoveLineStartDots(ByteString& out, const char* text, int32_t length) {
  out.Clear();
  bool lineStart = true;
  for (int32_t i = 0; i < length; ++i) {
    if (lineStart && text[i] == '.' && i + 1 < length && text[i + 1] == '.') ++i;
    if (int r = out.AppendByte(static_cast<uint8_t>(text[i]))) return r;
    lineStart = text[i] == '\n';
  }
  return 0;
}

int MessageContent::SetMessageText(const char* text, int32_t length) {
  MessageText.Clear();
  return AppendMessageText(text, length);
}

int MessageContent::AppendMessageText(const char* text, int32_t length) {
  if (text && length < 0) length = static_cast<int32_t>(std::strlen(text));
  return AppendWithLineStartDots(MessageText, text, length, AddExtraDot != 0);
}

}  // namespace tavrel
