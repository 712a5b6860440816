#include "docs/smtp/portable/html_body.h"

#include "core/codec/iso2022jp.h"
#include "core/codec/url_coding.h"
#include "core/file_by_name.h"
#include "core/file_paths.h"

namespace tavrel {

namespace {

// "text/plain" or "text/html" with the charset parameter (or the Japanese one).
int TextType(const char* type, const MessageHeaders& headers, bool japanese, ByteString& out) {
  int r = out.AssignCStr(type);
  if (!r && japanese) return out.AppendCStr("; charset=\"iso-2022-jp\"");
  if (!r && !headers.Charset.IsEmpty()) {
    r = out.AppendCStr("; charset=\"");
    if (!r) r = out.AppendString(headers.Charset);
    if (!r) r = out.AppendByte('"');
  }
  return r;
}

int URLDecodedName(const char* name, ByteString& out) {
  if (int r = out.AssignCStr(name)) return r;
  const int64_t n = URLDecodeInto(out.Data(), out.CStr(), out.Length(), true);
  return n >= 0 && n <= out.Length() ? out.SetLength(static_cast<int32_t>(n)) : 0;
}

// A part from a file the HTML named; the codec refuses what is not a regular file.
int SetPartFromNamedFile(HTMLBodyParts& parts, int32_t part, const char* name) {
  ByteString decoded;
  ByteString path;
  int r = URLDecodedName(name, decoded);
  if (!r) r = ResolveImageFileName(decoded.CStr(), parts.codePage, path);
  if (r) return r;
  return parts.related.SetPartFile(part, path.CStr());
}

}  // namespace

int ResolveImageFileName(const char* name, uint32_t codePage, ByteString& path) {
  ByteString trimmed(name ? name : "");
  int32_t start = 0;
  int32_t end = trimmed.Length();
  while (start < end && (trimmed.CharAt(start) == ' ' || trimmed.CharAt(start) == '\t')) ++start;
  while (end > start && (trimmed.CharAt(end - 1) == ' ' || trimmed.CharAt(end - 1) == '\t')) --end;
  ByteString piece(trimmed.Data() + start, end - start);
  ByteString joined;
  if (int r = JoinPath("", piece.CStr(), joined)) return r;
  return GetFullPathByName(joined.CStr(), path, codePage);
}

int BuildHTMLBody(HTMLBodyParts& parts, ByteString& tempFileName, bool multipart) {
  MIMECodec& alternative = parts.alternative;
  MIMECodec& related = parts.related;
  HTMLImport& html = parts.html;
  const bool japanese = parts.charsetMode == 1;
  const int32_t encoding = parts.composition.MessageTextEncoding;
  for (MIMECodec* codec : {&alternative, &related}) {
    if (int r = codec->TempFilePath.AssignString(parts.composition.TempFilePath)) return r;
    if (int r = codec->Charset.AssignString(parts.headers.Charset)) return r;
    codec->CodePage = static_cast<int32_t>(parts.codePage);
  }
  const bool hasHTML = !html.HTMLText.IsEmpty();
  ByteString plainType;
  ByteString htmlType;
  ByteString plain;
  int r = alternative.DoAction(kMIMEClear);
  if (!r) r = alternative.SetPartCount(hasHTML ? 2 : 1);
  alternative.MultipartAlways = multipart ? 1 : 0;
  if (!r) r = alternative.ContentType.AssignCStr("multipart/alternative");
  if (!r)
    r = japanese ? ISO2022JPEncode(plain, html.PlainText.CStr())
                 : plain.AssignString(html.PlainText);
  if (!r) r = TextType("text/plain", parts.headers, japanese, plainType);
  if (!r) r = TextType("text/html", parts.headers, japanese, htmlType);
  if (!r) r = alternative.SetPartDecodedString(0, plain.Data(), plain.Length());
  if (!r) r = alternative.SetPartEncoding(0, encoding);
  if (!r) r = alternative.SetPartContentType(0, plainType.CStr());
  // In the Japanese mode the HTML goes out in ISO-2022-JP like the plain text, so its bytes
  // match the charset its part is labelled with.
  ByteString htmlBytes;
  if (!r)
    r = japanese ? ISO2022JPEncode(htmlBytes, html.HTMLText.CStr())
                 : htmlBytes.AssignString(html.HTMLText);
  if (!r && hasHTML) {
    r = alternative.SetPartDecodedString(1, htmlBytes.Data(), htmlBytes.Length());
    if (!r) r = alternative.SetPartEncoding(1, encoding);
    if (!r) r = alternative.SetPartContentType(1, htmlType.CStr());
  }
  if (!r) r = alternative.DoAction(kMIMEEncodeText);
  if (!r) r = related.DoAction(kMIMEClear);
  if (!r) r = related.ContentType.AssignCStr("multipart/related");
  related.MultipartAlways = 0;
  if (!r) r = related.SetPartCount(1 + html.ImageCount() + html.LinkedFileCount());
  if (r) return r;
  const bool alternativeFirst =
      !parts.skipEmptyPlaintextPart || !html.PlainText.IsEmpty() || !hasHTML;
  // The HTML alone with nothing beside it is a single-part body: no preamble goes before it, or
  // it would become part of the HTML.
  const bool singlePart = !alternativeFirst && html.ImageCount() + html.LinkedFileCount() == 0;
  if (alternativeFirst) {
    ByteString headerBlock("Content-Type: multipart/alternative; ");
    r = related.SetPartDecodedString(0, alternative.Message.Data(), alternative.Message.Length());
    if (!r) r = related.SetPartEncoding(0, 4);
    if (!r) r = headerBlock.AppendString(alternative.ContentTypeAttr);
    if (!r) r = headerBlock.AppendCStr("\r\n\r\n");
    if (!r) r = related.SetPartHeaders(0, headerBlock.CStr());
  } else {
    r = related.SetPartDecodedString(0, htmlBytes.Data(), htmlBytes.Length());
    if (!r) r = related.SetPartEncoding(0, encoding);
    if (!r) r = related.SetPartContentType(0, htmlType.CStr());
  }
  int32_t part = 1;
  for (int32_t i = 0; !r && i < html.ImageCount(); ++i, ++part) {
    ByteString id("<");
    r = id.AppendCStr(html.GetImageId(i));
    if (!r) r = id.AppendByte('>');
    const char* data;
    int32_t length;
    html.GetImageData(i, &data, &length);
    if (!r) {
      r = length ? related.SetPartDecodedString(part, data, length)
                 : SetPartFromNamedFile(parts, part, html.GetImageFile(i));
    }
    if (!r) r = related.SetPartContentId(part, id.CStr());
    if (!r) r = related.SetPartEncoding(part, 2);
    if (!r && *html.GetImageType(i)) r = related.SetPartContentType(part, html.GetImageType(i));
    if (!r) r = related.SetPartContentDisposition(part, "inline");
  }
  for (int32_t j = 0; !r && j < html.LinkedFileCount(); ++j, ++part) {
    ByteString id("<");
    r = id.AppendCStr(html.GetLinkedFileId(j));
    if (!r) r = id.AppendByte('>');
    if (!r) r = SetPartFromNamedFile(parts, part, html.GetLinkedFile(j));
    if (!r) r = related.SetPartContentId(part, id.CStr());
  }
  if (!r) r = related.DoAction(kMIMEEncodeText);
  parts.charsetMode = 0;
  if (!r && parts.composition.AttachmentCount() > 0) {
    ByteString firstPart(related.MessageHeaders);
    r = firstPart.AppendCStr("\r\n\r\n");
    // The related body is not needed again: it moves.
    if (!r) r = parts.composition.BodyText.TakeString(related.Message);
    if (!r) {
      int32_t mode = 0;
      r = parts.composition.ComposeMessage(parts.headers, parts.content, mode, parts.codePage,
                                           tempFileName, firstPart.CStr(), parts.errorText);
    }
  } else if (!r) {
    r = parts.content.BodyPreamble.AssignCStr(singlePart ? "" : kTextMIMEPreamble);
    if (!r) r = parts.content.SetMessageText(related.Message.Data(), related.Message.Length());
    if (!r) r = parts.headers.OtherHeaders.AssignString(parts.composition.SavedHeaderLines);
    if (!r) r = parts.headers.OtherHeaders.AppendString(related.MessageHeaders);
  }
  if (parts.errorText.IsEmpty()) {
    const TextString& codecText =
        alternative.LastErrorText.IsEmpty() ? related.LastErrorText : alternative.LastErrorText;
    parts.errorText.AssignString(codecText);
  }
  return r;
}

}  // namespace tavrel
