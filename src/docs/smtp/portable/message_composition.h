// MessageComposition: what the composer adds to an outgoing message: the body text, the
// attachments and the MIME codec that turns them into a "multipart/mixed" body, plus the host's
// saved header lines. ComposeMessage writes the result into the message's text, file and extra
// header lines.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "docs/mime/mime_codec.h"
#include "docs/smtp/portable/attachment_table.h"
#include "docs/smtp/portable/message_content.h"
#include "docs/smtp/portable/message_headers.h"

namespace tavrel {

constexpr int kResultTempFileFailed = 170;
extern const char kTextTempFileFailed[];  // "Can't create temp file."
extern const char kTextMIMEPreamble[];    // "\r\nThis is a message encoded in MIME format.\r\n\r\n"

class MessageComposition : public AttachmentTable {
 public:
  // The settings' defaults; the attachments stay.
  void ResetComposition(uint8_t useTempFile);

  // With charsetMode 1 the text is kept converted to ISO-2022-JP. 166 while composed (an empty
  // text is always accepted).
  int SetBodyText(const char* text, int32_t charsetMode);
  // The host's header lines; a non-empty text gets a closing CRLF when it has none.
  int SetHeadersText(const char* text);

  // Composes the message once: the body text alone, or the codec's multipart body after the MIME
  // preamble (in memory, or with UseTempFile in a new "fml" file whose name goes to
  // tempFileName and the message file). OtherHeaders becomes the saved lines and the codec's
  // header lines. charsetMode is 0 while the build runs and restored after it. A failure leaves
  // its text in errorText (when that is empty).
  int ComposeMessage(MessageHeaders& headers, MessageContent& content, int32_t& charsetMode,
                     uint32_t codePage, ByteString& tempFileName, const char* firstPartHeaders,
                     TextString& errorText);

  TextString BodyText;
  TextString SavedHeaderLines;
  MIMECodec Codec;
  uint8_t UseTempFile = 1;
  uint8_t OverrideFilename = 0;
  TextString TempFilePath;
  int32_t MessageTextEncoding = 1;

 private:
  int ComposeParts(const MessageHeaders& headers, int32_t charsetMode,
                   const char* firstPartHeaders);
  int ComposeAttachment(int32_t index);
};

}  // namespace tavrel
