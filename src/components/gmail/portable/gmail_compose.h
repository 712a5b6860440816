// The raw-message body of a send, an import or a draft: the message composed from the engine's
// composition fields with the MIME codec (or the host's whole message), base64url-encoded in
// {"raw": ...}, wrapped in {"message": ...} for a draft.
#pragma once

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "docs/json/json_parser.h"
#include "docs/mime/mime_codec.h"

namespace tavrel {

struct GmailComposition {
  const char* subject = "";
  const char* from = "";
  const char* to = "";
  const char* cc = "";
  const char* bcc = "";
  const char* replyTo = "";
  const char* otherHeaders = "";  // "Name: value" items separated by ","
  const char* body = "";
  const char* bodyContentType = "";  // "html" (any case) for text/html
  const char* attachments = "";      // file names separated by ";"
  const char* mimeMessage = "";      // a whole message sent as it is
};

// Appends the body; the composed message stays in the codec. headerWords is the engine's
// scratch text of encoded words. 0, the codec's failure (283 for a missing file, with its text
// on engine) or another error code.
int GmailBuildRawMessage(EngineBase& engine, MIMECodec& codec, JSONParser& writer,
                         ByteString& headerWords, const GmailComposition& message, bool draft,
                         ByteString& body);

// The header line "Name: value\r\n" for a composition field: CR and LF that would start a line
// of their own are neutralised; a value with bytes from 128 is written as "utf8" encoded words
// (an address field encodes only its display names). Appended to out.
int GmailAppendHeaderLine(ByteString& out, const char* name, const char* value, bool addresses,
                          ByteString& words);

}  // namespace tavrel
