// MessageContent: the body data of one outgoing message as it is sent after the header block:
// the body preamble, the message text, and the file whose bytes follow it.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Appends length bytes of text to out; with extraDot on, every "." that begins a line is
// doubled. A "." begins a line after an LF, or as the text's first byte when out is empty or
// ends with an LF, so appending a text in pieces gives the same bytes as appending it at once.
int AppendWithLineStartDots(ByteString& out, const char* text, int32_t length, bool extraDot);

// The reverse: the text with the doubled line-start dots made single again.
int RemoveLineStartDots(ByteString& out, const char* text, int32_t length);

class MessageContent {
 public:
  // Replaces the message text (its first byte begins a line).
  int SetMessageText(const char* text, int32_t length);
  int AppendMessageText(const char* text, int32_t length);
  void GetMessageText(const char** text, int32_t* length) const {
    *text = MessageText.CStr();
    *length = MessageText.Length();
  }
  void ClearMessageContent() {
    MessageText.Clear();
    BodyPreamble.Clear();
    MessageFileName.Clear();
  }

  TextString MessageText;
  TextString BodyPreamble;
  TextString MessageFileName;
  int32_t AddExtraDot = 1;
};

}  // namespace tavrel
