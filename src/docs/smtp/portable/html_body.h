// The body of an HTML message: a "multipart/alternative" of the plain text and the HTML, inside a
// "multipart/related" with the embedded images and linked files, inside the composer's
// "multipart/mixed" when the message has attachments.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "docs/mime/mime_codec.h"
#include "docs/smtp/portable/html_import.h"
#include "docs/smtp/portable/message_composition.h"

namespace tavrel {

// What the assembly reads and writes; every member belongs to the mailer.
struct HTMLBodyParts {
  HTMLImport& html;
  MessageComposition& composition;
  MessageHeaders& headers;
  MessageContent& content;
  MIMECodec& alternative;
  MIMECodec& related;
  int32_t& charsetMode;  // 0 after the build; the caller restores it
  uint32_t codePage;
  uint8_t skipEmptyPlaintextPart;
  TextString& errorText;
};

// The name trimmed, joined to the (empty) base directory and made a full path.
int ResolveImageFileName(const char* name, uint32_t codePage, ByteString& path);

// Builds the body into the message text (or, with attachments and UseTempFile, the composer's
// temporary file, whose name goes to tempFileName).
int BuildHTMLBody(HTMLBodyParts& parts, ByteString& tempFileName, bool multipart);

}  // namespace tavrel
