// Reading a message into the codec's parts (actions 0, 1, 2 and 6). The source is read once,
// line by line; a part's body is only located (offset and length), never stored.
#include <cstring>
#include <memory>
#include <new>

#include "core/codec/encoder_sizes.h"
#include "docs/mime/encoded_words.h"
#include "docs/mime/header_fields.h"
#include "docs/mime/mime_codec.h"
#include "docs/mime/mime_file_stream.h"
#include "docs/mime/mime_reader.h"
#include "platform/text.h"

namespace tavrel {

namespace {

// A line longer than this reaches the body loop of Decode in pieces, which is why that loop tracks
// whether a piece begins a line.
constexpr int32_t kLineBuffer = 2048;

// Gives null instead of throwing when memory runs out, so the caller must test the result. The
// cast forwards each argument as std::forward would.
template <class T, class... Args>
std::unique_ptr<CodecStream> Make(Args&&... args) {
  return std::unique_ptr<CodecStream>(new (std::nothrow) T(static_cast<Args&&>(args)...));
}

bool IsEmptyLine(const char* line, int32_t n) {
  return (n == 1 && line[0] == '\n') || (n == 2 && line[0] == '\r' && line[1] == '\n');
}

// Appends the line with its line break made CR LF (a line without one gets it).
template <class Text>
int AppendHeaderLine(Text& headers, const char* line, int32_t n) {
  // LF is dropped before CR, so "A: b\r\n", "A: b\n" and "A: b" are all stored as "A: b\r\n".
  int32_t body = n;
  if (body > 0 && line[body - 1] == '\n') --body;
  if (body > 0 && line[body - 1] == '\r') --body;
  int r = headers.Append(line, body);
  if (!r) r = headers.AppendCStr("\r\n");
  return r;
}

bool NameIs(const ByteString& name, const char* key) {
  return plat::lstrcmpiA(name.CStr(), key) == 0;
}

// Value and parameter text as one display value: "value; parameters".
int DisplayValue(const HeaderField& field, ByteString& display) {
  int r = display.AssignString(field.Value);
  if (!r && !field.Parameters.IsEmpty()) {
    r = display.AppendCStr("; ");
    if (!r) r = display.AppendString(field.Parameters);
  }
  return r;
}

// Every parameter of the name that is not the end of a longer name; the last one wins.
bool FindLastParameter(const ByteString& parameters, const char* nameWithEquals,
                       ByteString& value) {
  const int32_t nameLength = static_cast<int32_t>(std::strlen(nameWithEquals));
  bool found = false;
  for (int32_t at = parameters.FindNoCase(nameWithEquals, 0); at >= 0;
       at = parameters.FindNoCase(nameWithEquals, at + 1)) {
    // In "filename=a; name=b" the search for "name=" first hits inside "filename=", where the
    // letter before it rules it out; the second hit follows a space and counts.
    if (at > 0 && !IsNotAsciiLetter(static_cast<uint8_t>(parameters[at - 1]))) continue;
    const int32_t start = at + nameLength;
    ExtractParameterValue(parameters.Data() + start, parameters.Length() - start, value);
    found = true;
  }
  return found;
}

// A missing parameter is no error: the result is 0 and target keeps its value, so a name found
// earlier in another field survives. The text is decoded into a local first, so a decoding error
// leaves target alone as well.
int DecodedParameter(const ByteString& parameters, const char* key, bool last, PartText& target,
                     int32_t codePage) {
  ByteString value;
  const bool found =
      last ? FindLastParameter(parameters, key, value) : FindParameter(parameters, key, value);
  if (!found) return 0;
  ByteString decoded;
  int r = DecodeHeaderValueInto(decoded, value.CStr(), codePage);
  return r ? r : target.AssignString(decoded);
}

// The value of a (decoded) RFC 2231 parameter from the lists: the first or the last of the name.
int ListParameter(const StringList& names, const StringList& values, const char* key, bool last,
                  PartText& target) {
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (plat::lstrcmpiA(names.Item(i), key) != 0) continue;
    // With last set, each further hit overwrites the one before; without a hit target is left
    // alone.
    if (int r = target.Assign(values.Item(i), values.ItemLength(i))) return r;
    if (!last) return 0;
  }
  return 0;
}

}  // namespace

int64_t EstimateDecodedSize(int32_t encoding, int64_t n) {
  switch (encoding) {
    case kEncoding7Bit:
    case kEncoding8Bit:
    case kEncodingBinary:
      return n;
    case kEncodingQuotedPrintable: {
      // The estimate has a floor: 1500 encoded bytes give 1600, while 90 give 96 and are raised to
      // 1023.
      const int64_t size = n * 16 / 15;
      return size < 1023 ? 1023 : size;
    }
    case kEncodingBase64:
      return n * 3 / 4 + 10;
    case kEncodingUUEncode:
      // Integer steps from left to right: 920 bytes give 900, then 675, then 676.
      return n * 45 / 46 * 3 / 4 + 1;
    default:
      // A negative result tells the callers to leave the part's Size as it is.
      return -1;
  }
}

// All blanks and line breaks are removed first, inner ones too, and a null text counts as empty.
// The value then matches a name when it is a prefix of it, ignoring case: "quoted" gives
// quoted-printable, while "base64x" is longer than its name and ends as unknown.
int32_t ParseTransferEncoding(const char* text) {
  ByteString value;
  for (const char* p = text ? text : ""; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
      value.AppendByte(static_cast<uint8_t>(*p));
  const int32_t n = value.Length();
  auto prefixOf = [&](const char* name) {
    return static_cast<int32_t>(std::strlen(name)) >= n &&
           (n == 0 || plat::lstrcmpiA(ByteString(name, n).CStr(), value.CStr()) == 0);
  };
  // An empty value is a prefix of every name, so n > 0 keeps it from becoming uuencode here; it
  // falls through to the first table entry, 7bit.
  if (n > 0 && (prefixOf("x-uuencode") || prefixOf("x-uue"))) return kEncodingUUEncode;
  // The position in this table is the code returned, and the order also settles ambiguous
  // prefixes: "b" gives base64 (2), "bi" gives binary (4).
  static constexpr const char* kNames[] = {"7bit",   "quoted-printable", "base64", "8bit",
                                           "binary", "uuencode",         "unknown"};
  for (int32_t code = 0; code <= 6; ++code)
    if (prefixOf(kNames[code])) return code;
  return kEncodingUnknown;
}

namespace {

// Interprets the header block of one part (the fields that give it its type, encoding, names).
int InterpretPartHeaders(MIMECodec& codec, MIMEPart& part) {
  // The cursor points into part.Headers, so that text must not change while the loop runs; the
  // fields are written to other members.
  const char* cursor = part.Headers.CStr();
  const char* end = cursor + part.Headers.Length();
  HeaderField field;
  ByteString display;
  while (SplitHeaderField(&cursor, end, field, true)) {
    if (int r = DisplayValue(field, display)) return r;
    // The event's result is not looked at, so a handler cannot stop the decoding by its return
    // value.
    codec.FireHeader(0, field.Name.CStr(), display);
    const bool type = NameIs(field.Name, "Content-Type");
    const bool disposition = NameIs(field.Name, "Content-Disposition");
    if (NameIs(field.Name, "Content-Transfer-Encoding")) {
      part.Encoding = ParseTransferEncoding(field.Value.CStr());
      continue;
    }
    if (NameIs(field.Name, "Content-Id")) {
      if (int r = part.ContentId.AssignString(field.Value)) return r;
      continue;
    }
    if (!type && !disposition) continue;
    PartText& attr = type ? part.ContentTypeAttr : part.ContentDispositionAttr;
    // Value and raw parameters are stored first; the parameters are replaced below only when they
    // turn out to use RFC 2231.
    int r = (type ? part.ContentType : part.ContentDisposition).AssignString(field.Value);
    if (!r) r = attr.AssignString(field.Parameters);
    ByteString rebuilt;
    bool rfc2231 = false;
    StringList names;
    StringList values;
    if (!r)
      r = ParseHeaderParameters(field.Parameters.CStr(), rebuilt, codec.CodePage, rfc2231, &names,
                                &values);
    if (r) return r;
    if (rfc2231) {
      r = attr.AssignString(rebuilt);
      // These names come from the parsed lists already decoded, so they do not pass through the
      // header value decoder as the plain ones do. Only a disposition supplies Filename, and there
      // the first entry wins.
      if (!r) r = ListParameter(names, values, "name", true, part.Name);
      if (!r && disposition) r = ListParameter(names, values, "filename", false, part.Filename);
    } else if (type) {
      r = DecodedParameter(field.Parameters, "name=", false, part.Name, codec.CodePage);
    } else {
      r = DecodedParameter(field.Parameters, "filename=", false, part.Filename, codec.CodePage);
      // "name=" also occurs inside "filename=", hence the search that skips hits inside longer
      // names. When the disposition has no such parameter, a name taken from Content-Type stays.
      if (!r) r = DecodedParameter(field.Parameters, "name=", true, part.Name, codec.CodePage);
    }
    if (r) return r;
    // Works in place on the decoded text, so it has to come after both ways of filling Filename.
    // Name is not altered.
    if (disposition && !part.Filename.IsEmpty() && codec.SanitizeFilename)
      SanitizeFileName(part.Filename.Data(), part.Filename.Length());
  }
  return 0;
}

// Records where a body lies once the delimiter after it is found. The line break before a
// delimiter belongs to the delimiter: a body read as "hello\r\nabc\r\n" counts 12 bytes with a
// lineBreak of 2, so SourceLength is 10. Size is estimated from all 12.
void FinishPart(MIMEPart& part, int64_t bodyStart, int64_t bodyBytes, int32_t lineBreak) {
  const int64_t estimate = EstimateDecodedSize(part.Encoding, bodyBytes);
  if (estimate >= 0) part.Size = estimate;
  const int64_t length = bodyBytes - lineBreak;
  part.SourceLength = length < 0 ? 0 : length;
  part.SourceOffset = bodyStart;
}

}  // namespace

int MIMECodec::Decode(int action) {
  RunningAction = static_cast<uint8_t>(action);
  // Resets RunningAction on every way out, so an early return with an error cannot leave the
  // action marked as running.
  struct Idle {
    uint8_t& running;
    ~Idle() { running = 0; }
  } idle{RunningAction};
  auto fail = [this](int code, const char* text) {
    SetLastErrorAndCode(code, text);
    return code;
  };
  auto failCode = [&](int code) {
    return fail(code, code == kResultOutOfMemory ? kTextOutOfMemory : EncoderErrorText(code));
  };

  std::unique_ptr<CodecStream> source;
  // The source is opened before the old parts are touched: if the file cannot be opened, the parts
  // of the previous message and the record of their source remain.
  if (action == kMIMEDecodeFile) {
    std::unique_ptr<MIMEFileStream> file(new (std::nothrow)
                                             MIMEFileStream(&ReportCodecProgress, this, 1));
    if (!file) return failCode(kResultOutOfMemory);
    if (int open = file->OpenRead(Message.CStr(), static_cast<uint32_t>(CodePage)))
      return failCode(open);
    source = std::move(file);
  } else if (action == kMIMEDecodeStream) {
    source = Make<MIMEReader>(InputStream, false, &ReportCodecProgress, this, 1);
  } else {
    source =
        Make<CodecMemoryStream>(Message.Data(), Message.Length(), &ReportCodecProgress, this, 1);
  }
  if (!source) return failCode(kResultOutOfMemory);
  source->Binary = 1;
  // The offsets stored in the parts refer to this source, so its kind and its text or stream are
  // recorded together with them and must change together.
  SourceKind = static_cast<uint8_t>(action);
  DecodedStream = action == kMIMEDecodeStream ? InputStream : nullptr;
  if (action == kMIMEDecodeStream) {
    DecodedSource.Clear();
  } else if (DecodedSource.AssignString(Message) != 0) {
    return failCode(kResultOutOfMemory);
  }
  CodecStream& in = *source;
  const int64_t sourceSize = in.TotalSize();

  if (int r = Parts.SetCount(0)) return failCode(r);
  // Whether the message is multipart is decided below by Boundary alone, so one left from an
  // earlier message would be taken for this one's.
  Boundary.Clear();

  char line[kLineBuffer];
  // The count of source bytes read so far; every part offset is taken from it, so each line read
  // has to be added.
  int64_t position = 0;
  // If the caller has set the headers already, the source is taken to hold the body alone, and
  // position stays 0.
  if (MessageHeaders.IsEmpty()) {
    for (;;) {
      const int32_t n = in.ReadLine(line, kLineBuffer - 1);
      if (n <= 0) break;
      position += n;
      if (IsEmptyLine(line, n)) break;
      if (int r = AppendHeaderLine(MessageHeaders, line, n)) return failCode(r);
    }
  }
  // The read loop ends alike at the end of the source and on a failure; only ErrorCode tells them
  // apart.
  if (in.ErrorCode) return failCode(in.ErrorCode);

  // ---- the message header fields
  bool versionSeen = false;
  TextString decodedHeaders;
  {
    // The walk uses a copy, so the cursor stays valid even if MessageHeaders changes during a
    // header event.
    const TextString headers(MessageHeaders);
    const char* cursor = headers.CStr();
    const char* end = cursor + headers.Length();
    HeaderField field;
    ByteString display;
    while (SplitHeaderField(&cursor, end, field, true)) {
      if (int r = DisplayValue(field, display)) return failCode(r);
      if (DecodeMessageHeaders) {
        if (int r = DecodeHeaderValue(display, CodePage)) return fail(r, "");
      }
      field.Name.TrimChar(' ');
      FireHeader(0, field.Name.CStr(), display);
      if (DecodeMessageHeaders) {
        // The break goes before each field except the first, so the rebuilt header text has none
        // at its end.
        int r = decodedHeaders.IsEmpty() ? 0 : decodedHeaders.AppendCStr("\r\n");
        if (!r) r = decodedHeaders.AppendString(field.Name);
        if (!r) r = decodedHeaders.AppendCStr(": ");
        if (!r) r = decodedHeaders.AppendString(display);
        if (r) return failCode(r);
      }
      int r = 0;
      if (NameIs(field.Name, "MIME-Version")) {
        versionSeen = true;
        if (RequireVersionHeader) {
          ByteString version;
          // Comments are stripped before the value is compared with exactly "1.0". Without
          // RequireVersionHeader the value is not examined.
          StripHeaderComments(field.Value.CStr(), version);
          if (!version.EqualsBytes("1.0", 3)) return fail(kMIMEUnknownType, "Unknown MIME type.");
        }
      } else if (NameIs(field.Name, "Content-Type")) {
        // The fields may come in any order. A part exists here when a transfer encoding or
        // disposition came first, and it copied a type that was still empty, so the type is filled
        // in now.
        if (Parts.Count() == 1) {
          MIMEPart& part = *Parts.GetAt(0);
          r = part.ContentType.AssignString(field.Value);
          if (!r) r = part.ContentTypeAttr.AssignString(field.Parameters);
        }
        if (!r) r = ContentType.AssignString(field.Value);
        if (!r) r = ContentTypeAttr.AssignString(field.Parameters);
        int32_t at = field.Parameters.FindNoCase("boundary=", 0);
        int32_t valueAt = at >= 0 ? at + 9 : -1;
        // With SpaceAroundBoundary the form "boundary = x" is accepted too: 10 steps over
        // "boundary =", and the loop below skips the blanks before the value, where 9 suffices for
        // "boundary=".
        if (at < 0 && SpaceAroundBoundary) {
          at = field.Parameters.FindNoCase("boundary =", 0);
          valueAt = at >= 0 ? at + 10 : -1;
        }
        if (valueAt >= 0 && SpaceAroundBoundary)
          while (field.Parameters.CharAt(valueAt) == ' ') ++valueAt;
        if (!r && valueAt >= 0) {
          ByteString boundary;
          r = ExtractParameterValue(field.Parameters.Data() + valueAt,
                                    field.Parameters.Length() - valueAt, boundary);
          if (!r) r = Boundary.AssignString(boundary);
        }
      } else if (NameIs(field.Name, "Content-Transfer-Encoding") ||
                 NameIs(field.Name, "Content-Disposition")) {
        // These fields describe the body itself, so they need a part to hold them before any body
        // has been read. It takes over the Content-Type seen so far, possibly none.
        if (Parts.Count() == 0) r = Parts.SetCount(1);
        MIMEPart* part = r ? nullptr : Parts.GetAt(0);
        if (!part) return failCode(kResultOutOfMemory);
        r = part->ContentType.AssignString(ContentType);
        if (!r) r = part->ContentTypeAttr.AssignString(ContentTypeAttr);
        if (!r && NameIs(field.Name, "Content-Transfer-Encoding")) {
          r = DecodedParameter(ContentTypeAttr, "name=", false, part->Name, CodePage);
          part->Encoding = ParseTransferEncoding(field.Value.CStr());
        } else if (!r) {
          r = part->ContentDisposition.AssignString(field.Value);
          if (!r) r = part->ContentDispositionAttr.AssignString(field.Parameters);
          if (!r)
            r = DecodedParameter(field.Parameters, "filename=", false, part->Filename, CodePage);
          if (!r) r = DecodedParameter(field.Parameters, "name=", true, part->Name, CodePage);
        }
      }
      if (r) return failCode(r);
    }
  }
  if (RequireVersionHeader && !versionSeen) return fail(kMIMEUnknownType, "Unknown MIME type.");
  // Replaced only after all fields passed, so an error among the fields leaves the header text
  // undecoded.
  if (DecodeMessageHeaders) MessageHeaders = std::move(decodedHeaders);

  // ---- a single part: the rest of the source is its body
  if (Boundary.IsEmpty()) {
    // No transfer encoding or disposition was seen, so the part is made here from the message's
    // type; one made during the header walk is used as it is.
    if (Parts.Count() == 0 && Parts.SetCount(1) == 0 && Parts.GetAt(0)) {
      MIMEPart& part = *Parts.GetAt(0);
      int r = part.ContentType.AssignString(ContentType);
      if (!r) r = part.ContentTypeAttr.AssignString(ContentTypeAttr);
      if (!r) r = DecodedParameter(ContentTypeAttr, "name=", false, part.Name, CodePage);
      if (r) return failCode(r);
    }
    if (Parts.Count() != 1 || !Parts.GetAt(0))
      return fail(kMIMENoBoundary, "No MIME-boundary found");
    MIMEPart& part = *Parts.GetAt(0);
    // A source of 200 bytes with 80 bytes of header gives offset 80 and length 120. The length is
    // held at 0 when the source reports less than was read.
    part.SourceOffset = position;
    part.SourceLength = sourceSize - position;
    if (part.SourceLength < 0) part.SourceLength = 0;
    const int64_t estimate = EstimateDecodedSize(part.Encoding, part.SourceLength);
    if (estimate >= 0) part.Size = estimate;
    in.FinalReports = in.Completed = 1;
    return 0;
  }

  // ---- a multipart body
  if (Parts.Count() == 0 && Parts.SetCount(1) != 0) return failCode(kResultOutOfMemory);
  int32_t index = -1;
  // State 1 is the text before the first delimiter, 2 a part's headers, 3 its body. index stays -1
  // until a delimiter opens a part.
  int state = 1;
  int64_t bodyStart = 0;
  int64_t bodyBytes = 0;
  int32_t lineBreak = 0;
  bool lineStart = true;
  bool closed = false;
  // Counts the two leading dashes: a Boundary of "abc" makes a delimiter of 5 bytes.
  const int32_t boundaryLength = Boundary.Length() + 2;
  for (;;) {
    const int32_t n = in.ReadLine(line, kLineBuffer);
    if (n <= 0) break;
    position += n;
    // Only a piece that begins a line can be a delimiter; the same text in the middle of a long
    // line is body.
    const bool startedLine = lineStart;
    lineStart = line[n - 1] == '\n';
    // With Boundary "abc", "--abc" followed by a line break, blank or dash is a delimiter, while
    // "--abcd" is not. The comparison of n with boundaryLength comes first so that no byte past
    // the line is read.
    if (startedLine && n >= boundaryLength && line[0] == '-' && line[1] == '-' &&
        std::memcmp(line + 2, Boundary.Data(), static_cast<size_t>(Boundary.Length())) == 0 &&
        (n == boundaryLength || std::strchr("-\r\n \t", line[boundaryLength]) != nullptr)) {
      // A delimiter first ends the part before it, while the counters still describe that part.
      if (state != 1 && index >= 0) {
        MIMEPart* part = Parts.GetAt(index);
        if (part) FinishPart(*part, bodyStart, bodyBytes, lineBreak);
      }
      // The closing form is tested before a new part is counted, so a message with exactly
      // MaxPartCount parts still decodes.
      if (n >= boundaryLength + 2 && line[boundaryLength] == '-' &&
          line[boundaryLength + 1] == '-') {
        closed = true;
        break;
      }
      ++index;
      // index is 0-based: with a limit of 5000 the 5001st part has index 5000 and fails. The parts
      // already made are dropped, which gives back their memory at once.
      if (index >= MaxPartCount) {
        Parts.SetCount(0);
        return fail(kMIMETooManyParts, "The message has more parts than MaxPartCount allows.");
      }
      // The list grows by one part per delimiter; the first slot exists already.
      if (index + 1 > Parts.Count() && Parts.SetCount(index + 1) != 0)
        return failCode(kResultOutOfMemory);
      if (!Parts.GetAt(index)) return failCode(kResultOutOfMemory);
      // Provisional: it moves past the headers when the empty line is found.
      bodyStart = position;
      bodyBytes = 0;
      lineBreak = 0;
      state = 2;
      continue;
    }
    if (state == 1) continue;
    MIMEPart& part = *Parts.GetAt(index);
    if (state == 2) {
      // The end piece of an overlong header line may be just a line break; startedLine keeps it
      // from passing for the empty line.
      if (startedLine && IsEmptyLine(line, n)) {
        bodyStart = position;
        state = 3;
        // Done before the body is read, because FinishPart needs the part's encoding for its size
        // estimate.
        if (int r = InterpretPartHeaders(*this, part)) return failCode(r);
      } else if (int r = AppendHeaderLine(part.Headers, line, n)) {
        return failCode(r);
      }
      continue;
    }
    bodyBytes += n;
    // Worked out anew for each piece, as only the last one before a delimiter matters: "abc\r\n"
    // gives 2, "abc\n" gives 1, a piece without a break 0.
    lineBreak = 0;
    if (line[n - 1] == '\r' || line[n - 1] == '\n') {
      lineBreak = 1;
      if (n >= 2 && (line[n - 2] == '\r' || line[n - 2] == '\n')) lineBreak = 2;
    }
  }
  if (in.ErrorCode) return failCode(in.ErrorCode);
  // With AllowMissingBoundary the open part simply runs to the end of the source, and its last
  // line break is cut off as before a delimiter.
  if (!closed) {
    if (!AllowMissingBoundary) return fail(kMIMENoBoundary, "Could not find final boundary.");
    if (index >= 0 && state != 1) {
      MIMEPart* part = Parts.GetAt(index);
      if (part) FinishPart(*part, bodyStart, bodyBytes, lineBreak);
    }
  }
  // The rest of the source (an epilogue) is not read; the progress still ends at 100.
  in.FinalReports = in.Completed = 1;
  return 0;
}

}  // namespace tavrel
