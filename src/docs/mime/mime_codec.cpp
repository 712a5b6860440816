/*
 * Runs the encoding and decoding of one MIME message and guards access to its parts. DoAction
 * clears the last error, then hands control to Decode or Encode, or empties the message state. The
 * part setters look the part up through CheckPart, store the new value and, except for raw
 * headers, call Rebuild so that the built headers follow the fields. Codec progress comes back
 * through ReportCodecProgress, which uses RunningAction, CurrentPart and the part count to scale
 * it before the event sink sees it.
 */
#include "docs/mime/mime_codec.h"

#include "core/codec/encoder_sizes.h"
#include "core/config_setting.h"

namespace tavrel {

MIMECodec::MIMECodec() {
  Reset();
}

MIMECodec::~MIMECodec() {
  for (TextString* text :
       {&Boundary, &Message, &MessageHeaders, &ContentType, &ContentTypeAttr, &TempFilePath,
        &HeaderValueBuffer, &Charset, &HeaderNameBuffer, &DecodedSource})
    text->Clear();
}

void MIMECodec::Reset() {
  SourceKind = 0;
  RunningAction = 0;
  CurrentPart = 0;
  MultipartAlways = 1;
  IncludeHeaders = SpaceAroundBoundary = RequireVersionHeader = IgnoreInvalidQPEncoding =
      AllowMissingBoundary = 0;
  BoundaryPrefix = "--boundary";
  BoundaryCounter = 0;
  SanitizeFilename = DecodeMessageHeaders = 0;
  MaxPartCount = kMIMEDefaultMaxParts;
  // The stream pointers are dropped here, not closed.
  InputStream = OutputStream = DecodedStream = nullptr;
  ResetErrorAndCharset();
}

void MIMECodec::ResetKeepCounter() {
  for (TextString* text : {&Boundary, &Message, &MessageHeaders, &ContentType, &ContentTypeAttr,
                           &TempFilePath, &HeaderValueBuffer, &Charset, &DecodedSource})
    text->Clear();
  // Reset sets the counter to 0, so it is saved around the call and the count goes on from where
  // it was.
  const int32_t counter = BoundaryCounter;
  Reset();
  BoundaryCounter = counter;
}

int MIMECodec::DoAction(int action) {
  LastErrorCode = 0;
  LastErrorText.Clear();
  switch (action) {
    case kMIMEDecodeText:
      // In this switch just this code is refused while an action runs; kMIMEDecodeTextNoBusyCheck
      // enters below the test and reaches the same Decode.
      if (RunningAction != 0) {
        LastErrorCode = kMIMEBusy;
        return kMIMEBusy;
      }
      [[fallthrough]];
    case kMIMEDecodeFile:
    case kMIMEDecodeTextNoBusyCheck:
    case kMIMEDecodeStream:
      return Decode(action);
    case kMIMEEncodeFile:
    case kMIMEEncodeText:
    case kMIMEEncodeStream:
      return Encode(action);
    // Empties the message and its parts but leaves settings such as Charset, TempFilePath and
    // MaxPartCount, so the codec can be used again without configuring it anew.
    case kMIMEClear: {
      for (TextString* text :
           {&Boundary, &Message, &MessageHeaders, &ContentType, &ContentTypeAttr, &DecodedSource})
        text->Clear();
      DecodedStream = nullptr;
      RunningAction = 0;
      const int result = Parts.SetCount(0);
      if (result) SetLastErrorAndCode(result, kTextOutOfMemory);
      return result;
    }
    default:
      // An unknown action succeeds without doing anything except clearing the last error.
      return 0;
  }
}

// Looks the name up table by table; the first match either answers a query or stores the value,
// then returns. Names not found here go on to EngineBase.
int MIMECodec::Config(ConfigSetting& setting, const char** answer) {
  const bool query = setting.IsQuery != 0;
  struct Text {
    const char* key;
    TextString* field;
  };
  for (const Text& t : {Text{"TempFilePath", &TempFilePath}, Text{"Charset", &Charset}}) {
    if (!setting.NameIs(t.key)) continue;
    if (query) return AnswerConfigText(t.field->CStr(), answer);
    return t.field->AssignString(setting.Value);
  }
  struct Flag8 {
    const char* key;
    uint8_t* field;
  };
  for (const Flag8& f : {Flag8{"IncludeHeaders", &IncludeHeaders},
                         Flag8{"SpaceAroundBoundary", &SpaceAroundBoundary},
                         Flag8{"RequireVersionHeader", &RequireVersionHeader},
                         Flag8{"IgnoreInvalidQPEncoding", &IgnoreInvalidQPEncoding},
                         Flag8{"AllowMissingBoundary", &AllowMissingBoundary}}) {
    if (!setting.NameIs(f.key)) continue;
    if (query) return AnswerConfigBool(*f.field != 0, answer);
    *f.field = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  // A second table is needed because these flags are 32 bits wide, and the pointer type must match
  // the field for the store to write all of it.
  struct Flag32 {
    const char* key;
    int32_t* field;
  };
  for (const Flag32& f : {Flag32{"SanitizeFilename", &SanitizeFilename},
                          Flag32{"DecodeMessageHeaders", &DecodeMessageHeaders}}) {
    if (!setting.NameIs(f.key)) continue;
    if (query) return AnswerConfigBool(*f.field != 0, answer);
    *f.field = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (setting.NameIs("MaxPartCount")) {
    if (query) return AnswerConfigInt(MaxPartCount, answer);
    const int32_t cap = setting.ValueAsInt();
    // Zero or a negative number restores the default, so a cap set here is always positive.
    MaxPartCount = cap > 0 ? cap : kMIMEDefaultMaxParts;
    return 0;
  }
  return EngineBase::Config(setting, answer);
}

// Either pointer may be null. The text is not copied: data points into Message and holds only
// until Message changes.
int MIMECodec::GetMessageText(const char** data, int32_t* length) {
  if (data) *data = Message.CStr();
  if (length) *length = Message.Length();
  return 0;
}

MIMEPart* MIMECodec::Part(int32_t index) const {
  // Indexes start at 0: with 3 parts, 0 to 2 are valid and anything else gives null.
  return index >= 0 && index < Parts.Count() ? Parts.GetAt(index) : nullptr;
}

// Clears the last error before the lookup, so after a getter the error tells about that call
// alone.
MIMEPart* MIMECodec::CheckPart(int32_t index) {
  LastErrorCode = 0;
  LastErrorText.Clear();
  MIMEPart* part = Part(index);
  if (!part) SetLastErrorAndCode(kMIMEInvalidPart, kTextInvalidPartIdx);
  return part;
}

int MIMECodec::Rebuild(MIMEPart& part) {
  const int result = part.BuildHeaders(CodePage, CharsetMode, Charset.CStr());
  // This failure gets its own text, as it comes from the part's name or file name and not from the
  // encoder.
  if (result == kResultConversionFailed) {
    SetLastErrorAndCode(
        result, "The part's name or file name cannot be converted from the code page to UTF-8.");
  } else if (result) {
    SetLastErrorAndCode(result,
                        result == kResultOutOfMemory ? kTextOutOfMemory : EncoderErrorText(result));
  }
  return result;
}

namespace {

int StoreText(PartText& field, const char* text) {
  // Null is stored as an empty text, so a caller can pass null to clear a field.
  return field.AssignCStr(text ? text : "");
}

}  // namespace

// Shared body of the text setters; the member pointer picks the field. The text is stored before
// Rebuild runs, so it stays in the part even when Rebuild reports an error.
int MIMECodec::SetPartText(int32_t index, PartText MIMEPart::*field, const char* text) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  if (int r = StoreText(part->*field, text)) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  return Rebuild(*part);
}

int MIMECodec::SetPartContentType(int32_t index, const char* text) {
  return SetPartText(index, &MIMEPart::ContentType, text);
}

int MIMECodec::SetPartContentDisposition(int32_t index, const char* text) {
  return SetPartText(index, &MIMEPart::ContentDisposition, text);
}

int MIMECodec::SetPartContentId(int32_t index, const char* text) {
  return SetPartText(index, &MIMEPart::ContentId, text);
}

int MIMECodec::SetPartFilename(int32_t index, const char* text) {
  return SetPartText(index, &MIMEPart::Filename, text);
}

int MIMECodec::SetPartName(int32_t index, const char* text) {
  return SetPartText(index, &MIMEPart::Name, text);
}

int MIMECodec::SetPartEncoding(int32_t index, int32_t code) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  part->Encoding = code;
  return Rebuild(*part);
}

int MIMECodec::SetPartHeaders(int32_t index, const char* text) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  // Stores the header text as given, without the Rebuild that the other setters end with.
  return StoreText(part->Headers, text);
}

const char* MIMECodec::GetPartContentType(int32_t index) {
  MIMEPart* part = CheckPart(index);
  return part ? part->ContentType.CStr() : nullptr;
}

const char* MIMECodec::GetPartFilename(int32_t index) {
  MIMEPart* part = CheckPart(index);
  return part ? part->Filename.CStr() : nullptr;
}

int32_t MIMECodec::GetPartEncoding(int32_t index) {
  MIMEPart* part = CheckPart(index);
  // A part may hold encoding 0 too; LastErrorCode tells that from an invalid index.
  return part ? part->Encoding : 0;
}

int MIMECodec::FireProgress(int32_t percent) {
  if (!Events) return 0;
  // The code page is handed over before each event, so the sink works with the current one even if
  // it changed between events.
  Events->SetEventCodePage(CodePage);
  return Events->OnProgress(&percent);
}

int MIMECodec::FireHeader(int32_t part, const char* name, ByteString& value) {
  if (!Events) return 0;
  Events->SetEventCodePage(CodePage);
  int32_t length = value.Length();
  // The value is NUL-terminated already; the sink sees its bytes and their count.
  return Events->OnHeader(&part, name ? name : "", value.CStr(), &length);
}

// Callback for the codecs: context must be the MIMECodec itself, since it is cast back unchecked.
void MIMECodec::ReportCodecProgress(void* context, int percent) {
  MIMECodec* codec = static_cast<MIMECodec*>(context);
  const int32_t count = codec->Parts.Count();
  // Turns one part's progress into progress over all parts. With CurrentPart 1 of 4, a value of 50
  // becomes 25 + 12 = 37. The test for count > 0 prevents a division by zero.
  if ((codec->RunningAction == kMIMEEncodeFile || codec->RunningAction == kMIMEEncodeText) &&
      count > 0)
    percent = codec->CurrentPart * 100 / count + percent / count;
  codec->FireProgress(percent);
}

}  // namespace tavrel
