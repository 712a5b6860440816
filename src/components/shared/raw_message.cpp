#include "components/shared/raw_message.h"

#include <string_view>

#include "net/http/portable/header_list.h"
#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

constexpr char kAddedEncoding[] = "\r\nContent-Transfer-Encoding: base64\r\n";

// A multipart entity takes no base64 transfer encoding (RFC 2045, 6.4): the line goes out only
// on a single-part message, whose body the mailer then writes in base64.
void DropMultipartEncoding(ByteString& head) {
  const std::string_view text(head.CStr(), static_cast<size_t>(head.Length()));
  size_t type = 0;
  bool multipart = false;
  while ((type = text.find("\r\n", type)) != std::string_view::npos) {
    type += 2;
    if (http::StartsWithNoCase(text.data() + type, static_cast<int32_t>(text.size() - type),
                               "Content-Type:")) {
      size_t v = type + 13;
      while (v < text.size() && text[v] == ' ') ++v;
      multipart = http::StartsWithNoCase(text.data() + v, static_cast<int32_t>(text.size() - v),
                                         "multipart/");
      break;
    }
  }
  if (!multipart) return;
  const size_t at = text.find(kAddedEncoding);
  if (at == std::string_view::npos) return;
  ByteString kept;
  if (kept.Append(head.CStr(), static_cast<int32_t>(at + 2)) ||
      kept.Append(head.CStr() + at + sizeof kAddedEncoding - 1,
                  head.Length() - static_cast<int32_t>(at + sizeof kAddedEncoding - 1))) {
    return;
  }
  head.AssignString(kept);
}

}  // namespace

int ComposeMailerRawMessage(HTMLMailer& mailer, int32_t textEncoding, ByteString& out) {
  out.Clear();
  TextString extra;
  int r = extra.AssignString(mailer.SavedHeaderLines);
  HeaderList headers;
  if (!r) r = headers.ParseText(extra.CStr(), extra.Length());
  ByteString found;
  if (!r && headers.Find("Content-Transfer-Encoding", found) == kResultHeaderNotFound) {
    if (!extra.IsEmpty() && !extra.EndsWith("\r\n")) r = extra.AppendCStr("\r\n");
    if (!r) r = extra.AppendCStr("Content-Transfer-Encoding: base64");
    if (!r) r = mailer.SetHeadersText(extra.CStr());
  }
  if (r) return mailer.CheckOutOfMemory(r);
  if (textEncoding >= 0) mailer.MessageTextEncoding = textEncoding;
  mailer.Composing = 1;
  r = mailer.BuildRawMessage();
  mailer.Composing = 0;
  if (r) return r;
  r = out.AppendCStr(mailer.GetMessageHeaders());
  if (!r) DropMultipartEncoding(out);
  if (!r) r = out.AppendString(mailer.BodyPreamble);
  if (!r) r = out.AppendString(mailer.MessageText);
  return r ? mailer.CheckOutOfMemory(r) : 0;
}

}  // namespace tavrel
