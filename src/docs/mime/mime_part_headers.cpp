// The part header block every part setter of the codec rebuilds.
#include "docs/mime/header_words.h"
#include "docs/mime/mime_part.h"
#include "platform/codepage.h"

namespace tavrel {

namespace {

// A field value for a header line: no CR or LF outside a fold.
int AppendField(ByteString& out, const PartText& value) {
  ByteString copy(value.Data(), value.Length());
  NeutraliseLineBreaks(copy);
  return out.AppendString(copy);
}

int ToUTF8(ByteString& text, int32_t codePage) {
  if (codePage <= 0 || codePage == static_cast<int32_t>(plat::kCodePageUTF8) || text.IsEmpty())
    return 0;
  return text.ConvertToUTF8(static_cast<uint32_t>(codePage));
}

}  // namespace

int MIMEPart::BuildHeaders(int32_t codePage, int32_t charsetMode, const char* /*charset*/) {
  Headers.Clear();
  ByteString name(Name.Data(), Name.Length());
  ByteString fileName(Filename.Data(), Filename.Length());
  if (charsetMode != 1) {
    if (int r = ToUTF8(name, codePage)) return r;
    if (int r = ToUTF8(fileName, codePage)) return r;
  }
  ByteString h;
  int r = 0;
  auto parameter = [&](const char* key, const ByteString& value) {
    if (!r) r = h.AppendByte(';');
    if (!r)
      r = EncodeHeaderParameter(h, key, value.CStr(), value.Length(), charsetMode, "UTF-8", 0);
  };
  if (!ContentType.IsEmpty()) {
    r = h.AppendCStr("Content-Type: ");
    if (!r) r = AppendField(h, ContentType);
    if (!name.IsEmpty()) parameter("name", name);
    if (!r && !ContentTypeAttr.IsEmpty()) {
      r = h.AppendCStr("; ");
      if (!r) r = AppendField(h, ContentTypeAttr);
    }
    if (!r) r = h.AppendCStr("\r\n");
  }
  if (!r && !ContentId.IsEmpty()) {
    r = h.AppendCStr("Content-Id: ");
    if (!r) r = AppendField(h, ContentId);
    if (!r) r = h.AppendCStr("\r\n");
  }
  if (!r && !ContentDisposition.IsEmpty()) {
    r = h.AppendCStr("Content-Disposition: ");
    if (!r) r = AppendField(h, ContentDisposition);
    if (!name.IsEmpty()) parameter("name", name);
    if (!fileName.IsEmpty()) parameter("filename", fileName);
    if (!r && !ContentDispositionAttr.IsEmpty()) {
      r = h.AppendCStr("; ");
      if (!r) r = AppendField(h, ContentDispositionAttr);
    }
    if (!r) r = h.AppendCStr("\r\n");
  }
  if (!r) r = h.AppendCStr("Content-Transfer-Encoding: ");
  if (!r) r = h.AppendCStr(TransferEncodingLine(Encoding));
  if (r) return r;
  return Headers.AssignString(h);
}

}  // namespace tavrel
