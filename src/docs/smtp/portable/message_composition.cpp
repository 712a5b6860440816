#include "docs/smtp/portable/message_composition.h"

#include <cstdlib>

#include "core/codec/iso2022jp.h"
#include "core/file_names.h"

namespace tavrel {

const char kTextTempFileFailed[] = "Can't create temp file.";
const char kTextMIMEPreamble[] = "\r\nThis is a message encoded in MIME format.\r\n\r\n";

void MessageComposition::ResetComposition(uint8_t useTempFile) {
  Composed = 0;
  OverrideFilename = 0;
  UseTempFile = useTempFile;
  MessageTextEncoding = 1;
  Codec.Reset();
}

int MessageComposition::SetBodyText(const char* text, int32_t charsetMode) {
  if (!text) text = "";
  if (Composed && *text) {
    SetAttachmentError(kResultComposerBusy, kTextComposerBusy);
    return kResultComposerBusy;
  }
  if (charsetMode == 1) return ISO2022JPEncode(BodyText, text);
  return BodyText.AssignCStr(text);
}

int MessageComposition::SetHeadersText(const char* text) {
  int r = SavedHeaderLines.AssignCStr(text ? text : "");
  if (!r && !SavedHeaderLines.IsEmpty() && !SavedHeaderLines.EndsWith("\r\n"))
    r = SavedHeaderLines.AppendCStr("\r\n");
  return r;
}

int MessageComposition::ComposeAttachment(int32_t index) {
  const int32_t part = index + 1;
  int r = 0;
  if (GetAttachmentDataLength(index) > 0) {
    r = Codec.SetPartDecodedString(part, GetAttachmentData(index), GetAttachmentDataLength(index));
    if (!r) r = Codec.SetAttachmentDefaults(part, GetAttachmentName(index));
    if (!r) r = Codec.SetPartFilename(part, GetAttachmentDataName(index));
  } else if (DataStream* stream = GetAttachmentStream(index)) {
    r = Codec.SetPartFromStream(part, stream);
    if (!r && !*GetAttachmentName(index)) r = SetAttachmentName(index, GetAttachmentFile(index));
  } else {
    r = Codec.SetPartFile(part, GetAttachmentFile(index));
  }
  if (!r) r = Codec.SetPartName(part, GetAttachmentName(index));
  if (!r && OverrideFilename) r = Codec.SetPartFilename(part, GetAttachmentName(index));
  if (!r && *GetAttachmentType(index)) r = Codec.SetPartContentType(part, GetAttachmentType(index));
  if (!r && *GetAttachmentEncoding(index)) {
    ByteString encoding(GetAttachmentEncoding(index));
    r = Codec.SetPartEncoding(part, static_cast<int32_t>(std::atoi(encoding.CStr())));
  }
  return r;
}

int MessageComposition::ComposeParts(const MessageHeaders& headers, int32_t charsetMode,
                                     const char* firstPartHeaders) {
  int r = Codec.DoAction(kMIMEClear);
  if (!r) r = Codec.SetPartCount(AttachmentCount() + 1);
  if (!r) r = Codec.SetPartDecodedString(0, BodyText.Data(), BodyText.Length());
  if (r) return r;
  if (firstPartHeaders && *firstPartHeaders) {
    r = Codec.SetPartHeaders(0, firstPartHeaders);
  } else if (charsetMode == 1) {
    r = Codec.SetPartEncoding(0, 0);
    if (!r) r = Codec.SetPartContentType(0, "text/plain; charset=\"iso-2022-jp\"");
  } else {
    ByteString type("text/plain");
    if (!headers.Charset.IsEmpty()) {
      r = type.AppendCStr("; charset=\"");
      if (!r) r = type.AppendString(headers.Charset);
      if (!r) r = type.AppendByte('"');
    }
    if (!r) r = Codec.SetPartEncoding(0, MessageTextEncoding);
    if (!r) r = Codec.SetPartContentType(0, type.CStr());
  }
  for (int32_t i = 0; !r && i < AttachmentCount(); ++i) r = ComposeAttachment(i);
  return r;
}

int MessageComposition::ComposeMessage(MessageHeaders& headers, MessageContent& content,
                                       int32_t& charsetMode, uint32_t codePage,
                                       ByteString& tempFileName, const char* firstPartHeaders,
                                       TextString& errorText) {
  if (Composed) return 0;
  int r = Codec.TempFilePath.AssignString(TempFilePath);
  if (!r) r = Codec.Charset.AssignString(headers.Charset);
  Codec.CodePage = static_cast<int32_t>(codePage);
  TextString lines;
  if (!r) r = lines.AssignString(SavedHeaderLines);
  if (r) return r;
  content.MessageFileName.Clear();
  const int32_t savedMode = charsetMode;
  // The body text was converted when it was set; the parts go out as they are.
  charsetMode = 0;
  if (AttachmentCount() == 0) {
    r = content.SetMessageText(BodyText.Data(), BodyText.Length());
  } else {
    r = ComposeParts(headers, savedMode, firstPartHeaders);
    if (!r) r = content.MessageText.AssignCStr(kTextMIMEPreamble);
    if (!r && UseTempFile) {
      if (MakeTempFileName(tempFileName, "fml", TempFilePath.CStr(), codePage) != 0) {
        r = kResultTempFileFailed;
        if (errorText.IsEmpty()) errorText.AssignCStr(kTextTempFileFailed);
      } else {
        r = Codec.Message.AssignString(tempFileName);
        if (!r) r = Codec.DoAction(kMIMEEncodeFile);
        if (!r) r = content.MessageFileName.AssignString(tempFileName);
      }
    } else if (!r) {
      r = Codec.DoAction(kMIMEEncodeText);
      if (!r) r = content.AppendMessageText(Codec.Message.Data(), Codec.Message.Length());
    }
    if (!r) r = lines.AppendString(Codec.MessageHeaders);
  }
  if (!r) {
    Composed = 1;
    r = headers.OtherHeaders.AssignString(lines);
  }
  charsetMode = savedMode;
  if (r && errorText.IsEmpty()) {
    errorText.AssignString(Codec.LastErrorText.IsEmpty() && r == kResultOutOfMemory
                               ? TextString(kTextOutOfMemory)
                               : Codec.LastErrorText);
  }
  return r;
}

}  // namespace tavrel
