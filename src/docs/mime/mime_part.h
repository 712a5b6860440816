// MIMEPart: one body part of a MIME message, as the codec composes or decodes it.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

// Transfer encodings of a part.
constexpr int32_t kEncoding7Bit = 0;
constexpr int32_t kEncodingQuotedPrintable = 1;
constexpr int32_t kEncodingBase64 = 2;
constexpr int32_t kEncoding8Bit = 3;
constexpr int32_t kEncodingBinary = 4;
constexpr int32_t kEncodingUUEncode = 5;
constexpr int32_t kEncodingUnknown = 6;

// The header text of a transfer encoding code followed by CR LF ("7bit\r\n" ... "unknown\r\n");
// codes outside 0 to 6 give "unknown\r\n".
const char* TransferEncodingLine(int32_t code);

// A text member of a part. A decoded message may hold thousands of parts whose members are
// mostly empty or header-sized, so the inline area is tiny: an empty member costs a few words and
// a set one a heap block of its own length, which keeps a part's cost in line with what it holds.
class PartText : public InlineBuffer<3> {
 public:
  using InlineBuffer<3>::InlineBuffer;
  PartText() = default;
};

class MIMEPart {
 public:
  MIMEPart() = default;
  MIMEPart(const MIMEPart&) = delete;
  MIMEPart& operator=(const MIMEPart&) = delete;
  // Deletes the decoded file the codec made for the part, when it is still at its path.
  virtual ~MIMEPart();

  // Rebuilds Headers from the fields: Content-Type (with the name parameter), Content-Id,
  // Content-Disposition (name and filename parameters) and Content-Transfer-Encoding. Name and
  // Filename are taken from the code page to UTF-8 and written as UTF-8 encoded words when they
  // are not ASCII (charsetMode 1: ISO-2022-JP words). Line breaks inside the fields become
  // spaces. 0 or 200.
  int BuildHeaders(int32_t codePage, int32_t charsetMode, const char* charset);

  int32_t Encoding = 0;
  int64_t Size = 0;
  int64_t SourceOffset = 0;
  int64_t SourceLength = 0;
  PartText ContentType;
  PartText ContentId;
  PartText ContentTypeAttr;
  PartText ContentDisposition;
  PartText ContentDispositionAttr;
  PartText File;
  PartText DecodedData;
  // Received names are untrusted: nothing in the library writes a file under them.
  PartText Filename;
  PartText Name;
  PartText Headers;
  DataStream* InputStream = nullptr;  // not owned

  // The decoded file the codec created for this part, and the code page of its name. A caller
  // keeps the file by moving it elsewhere before the part goes.
  PartText DecodedFile;
  uint32_t DecodedFileCodePage = 0;
};

}  // namespace tavrel
