// The raw RFC 822 text of a mailer's message, as the mail services take it: the mailer's header
// block immediately followed by its composed body. The message goes as base64 unless the
// mailer's extra headers already name a transfer encoding; the added line stays in the extra
// headers, so a second composition finds it there and does not add it twice; a multipart
// message goes out without it, as a multipart entity takes no base64 encoding.
#pragma once

#include "core/text/byte_string.h"
#include "docs/smtp/html_mailer.h"

namespace tavrel {

// textEncoding: the mailer's MessageTextEncoding for the composition, or -1 to keep its own.
// 0 or the failing step's code (its text on the mailer); out holds what was built so far.
int ComposeMailerRawMessage(HTMLMailer& mailer, int32_t textEncoding, ByteString& out);

}  // namespace tavrel
