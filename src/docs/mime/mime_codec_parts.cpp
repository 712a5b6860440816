// Filling the codec's parts with data, streams and files.
#include <cstring>

#include "core/codec/encoder_sizes.h"
#include "core/codec_stream.h"
#include "core/file_by_name.h"
#include "core/file_handle.h"
#include "docs/mime/mime_codec.h"
#include "docs/mime/mime_types.h"

namespace tavrel {

namespace {

// Transfer encoding and type of in-memory bytes: binary bytes make base64 octets, a DEL makes
// quoted-printable text, anything else is 7-bit text.
void Classify(const uint8_t* bytes, int32_t length, int32_t& encoding, const char*& type) {
  // Text is the default: tab, LF and CR are the control bytes the test below lets through, and an
  // empty buffer skips the loop and ends as 7-bit text/plain.
  bool del = false;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b <= 0x08 || b == 0x0B || b == 0x0C || (b >= 0x0E && b <= 0x1F) || b >= 0x80) {
      encoding = kEncodingBase64;
      type = "application/octet-stream";
      return;
    }
    // A DEL is only noted here, because a later byte can still force base64: 41 7F gives
    // quoted-printable, 41 7F 80 gives base64.
    if (b == 0x7F) del = true;
  }
  encoding = del ? kEncodingQuotedPrintable : kEncoding7Bit;
  type = "text/plain";
}

// The file-name part of a path: after the last backslash or slash; in the Japanese mode a
// backslash that is the second byte of a Shift_JIS character does not count.
const char* FileNamePart(const char* path, int32_t charsetMode) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    const uint8_t b = static_cast<uint8_t>(*p);
    // A lead byte takes its second byte with it, so in the bytes 83 5C the 5C is not seen as a
    // backslash. The test of p[1] keeps a lead byte at the very end from carrying the scan past
    // the terminator.
    if (charsetMode == 1 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && p[1]) {
      ++p;
      continue;
    }
    if (b == '\\' || b == '/') name = p + 1;
  }
  return name;
}

}  // namespace

// Stops at the first setter that fails and clears File last, so after an error the part still
// counts as a file part. DecodedData and Size are left to the caller.
int MIMECodec::ClearFilePart(int32_t index) {
  int r = SetPartEncoding(index, kEncoding7Bit);
  if (!r) r = SetPartContentType(index, "");
  if (!r) r = SetPartName(index, "");
  if (!r) r = SetPartContentDisposition(index, "");
  if (!r) r = SetPartFilename(index, "");
  if (!r) Part(index)->File.Clear();
  return r;
}

int MIMECodec::SetPartDecodedString(int32_t index, const void* bytes, int32_t length) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  if (!bytes || length < 0) length = 0;
  // Equal data leaves the part untouched, its type and encoding included. The length is tested for
  // 0 first because bytes may then be null.
  if (part->DecodedData.Length() == length &&
      (length == 0 ||
       std::memcmp(part->DecodedData.Data(), bytes, static_cast<size_t>(length)) == 0))
    return 0;
  if (!part->File.IsEmpty()) {
    if (int r = ClearFilePart(index)) return r;
  }
  if (int r = part->DecodedData.Assign(bytes, length)) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  part->Size = length;
  // Only a part with encoding 0 and no type is classified; settings made by the caller, or by an
  // earlier call, survive new data.
  if (part->Encoding != 0 || !part->ContentType.IsEmpty()) return 0;
  int32_t encoding = 0;
  const char* type = nullptr;
  Classify(part->DecodedData.Bytes(), length, encoding, type);
  int r = SetPartEncoding(index, encoding);
  if (!r) r = SetPartContentType(index, type);
  return r;
}

int MIMECodec::SetPartFromStream(int32_t index, DataStream* stream) {
  if (!CheckPart(index)) return kMIMEInvalidPart;
  // The stream is collected whole before the part is touched, so a failed read leaves the part as
  // it was. A null stream gives empty data.
  ByteString collected;
  if (stream) {
    uint8_t block[4096];
    for (;;) {
      const int32_t got = stream->Read(block, sizeof block);
      if (got < 0) {
        SetLastErrorAndCode(kCodecReadFailed, EncoderErrorText(kCodecReadFailed));
        return kCodecReadFailed;
      }
      if (got == 0) break;
      if (int r = collected.Append(block, got)) {
        SetLastErrorAndCode(r, kTextOutOfMemory);
        return r;
      }
    }
  }
  return SetPartDecodedString(index, collected.Data(), collected.Length());
}

int MIMECodec::SetPartInputStream(int32_t index, DataStream* stream) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  // Encode prefers a file over a stream and a stream over memory, so a file left in place would
  // hide the new stream.
  if (!part->File.IsEmpty()) {
    if (int r = ClearFilePart(index)) return r;
  }
  part->InputStream = stream;
  part->Size = stream ? stream->Size() : 0;
  return 0;
}

int MIMECodec::SetPartFile(int32_t index, const char* path) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  // A null or empty path is the way to remove a file: the part becomes an empty in-memory part.
  if (!path || !*path) {
    int r = ClearFilePart(index);
    if (r) return r;
    part->DecodedData.Clear();
    part->Size = 0;
    return 0;
  }
  FileHandle file;
  const uint32_t codePage = static_cast<uint32_t>(CodePage);
  const bool opened = file.OpenForRead(path, 0, codePage) == 0;
  // The opened handle decides, so a name that changes between a look and the open still cannot
  // hand a device or a FIFO to the build, whose read of it would never end.
  const uint32_t attributes = opened ? 0 : FileAttributesByName(path, codePage);
  // When the open fails, the attributes separate a directory from a name that cannot be opened.
  // Both cases return 283; only the text differs.
  if (opened ? plat::GetFileType(file.Handle()) != plat::kFileTypeDisk
             : attributes != plat::kInvalidFileAttributes && (attributes & kFileAttrDirectory)) {
    SetErrorParts(kTextNotRegularFile, path);
    LastErrorCode = kResultNotRegularFile;
    return kResultNotRegularFile;
  }
  if (!opened) {
    SetErrorParts("File not found: ", path);
    LastErrorCode = kMIMEFileNotFound;
    return kMIMEFileNotFound;
  }
  const int64_t size = file.Size();
  // In-memory data gives way to the file. Its encoding and type were about the old bytes, so they
  // are reset too, which lets the test further down choose defaults from the new name.
  if (!part->DecodedData.IsEmpty()) {
    int r = SetPartEncoding(index, kEncoding7Bit);
    if (!r) r = SetPartContentType(index, "");
    if (r) return r;
    part->DecodedData.Clear();
  }
  if (int r = part->File.AssignCStr(path)) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  part->Size = size < 0 ? 0 : size;
  // Only the last component of the path is passed on, so the local directories do not reach the
  // part's name fields.
  if (part->Encoding == 0 && part->ContentType.IsEmpty())
    return SetAttachmentDefaults(index, FileNamePart(path, CharsetMode));
  return 0;
}

int MIMECodec::SetAttachmentDefaults(int32_t index, const char* fileName) {
  if (!CheckPart(index)) return kMIMEInvalidPart;
  if (!fileName) fileName = "";
  int32_t encoding = kEncodingBase64;
  const char* type = "application/octet-stream";
  // The last dot counts: "a.tar.gz" is looked up as "gz". Without a dot or a known extension the
  // part stays base64 application/octet-stream.
  if (const char* dot = std::strrchr(fileName, '.')) {
    if (const AttachmentType* row = FindAttachmentType(dot + 1)) {
      // The table's Class column is used directly as the transfer encoding code.
      encoding = row->Class;
      type = row->ContentType;
    }
  }
  int r = SetPartEncoding(index, encoding);
  if (!r) r = SetPartContentType(index, type);
  if (!r) r = SetPartName(index, fileName);
  if (!r) r = SetPartContentDisposition(index, "attachment");
  if (!r) r = SetPartFilename(index, fileName);
  return r;
}

}  // namespace tavrel
