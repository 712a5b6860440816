/*
 * Compresses one input into a gzip member or an LZW file, and extracts both formats. Compress
 * checks the output, announces the file, opens input and output, runs CompressGzip or CompressUnix
 * and then cleans up in one place. ExtractAll opens ArchiveStream and alternates ReadMemberHeader
 * and ExtractMember, which share its position: each must leave the stream exactly where the other
 * starts, or the next member is lost. Method picks the format in both directions. Interrupted is
 * set by handlers or the message loop, is polled between blocks and turns into kResultInterrupted,
 * which also governs whether partial output is deleted.
 */
#include "core/archive/file_archive.h"

#include <cstring>
#include <ctime>

#include "core/archive/unix_compress.h"
#include "core/compression/deflate_writer.h"
#include "core/compression/gzip_header.h"
#include "core/compression/zstream.h"
#include "core/config_setting.h"
#include "core/file_by_name.h"
#include "core/file_names.h"
#include "core/file_paths.h"
#include "core/text/wildcard.h"

namespace tavrel {
namespace {

// Also sets how often gzip compression polls for messages and interrupts, which is once per block
// of this size.
constexpr uint32_t kCopyBlock = 65536;
constexpr uint32_t kInflateRead = 16384;
constexpr uint32_t kInflateOut = 32768;
// Limit in bytes for the name and for the comment of a gzip header, counted separately.
constexpr int32_t kMaxHeaderName = 500;

int64_t NowMs() {
  return static_cast<int64_t>(std::time(nullptr)) * 1000;
}

// Folds ASCII letters only. A text shorter than the suffix is refused first, as the index would
// otherwise be negative; for "backup.GZ" and ".gz" the comparison starts at 9 - 3 = 6.
bool EndsWithNoCase(const TextString& text, const char* suffix) {
  int32_t n = static_cast<int32_t>(std::strlen(suffix));
  if (text.Length() < n) return false;
  for (int32_t i = 0; i < n; ++i) {
    char a = text[text.Length() - n + i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

bool SameText(const char* a, const char* b, bool caseSensitive) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (!caseSensitive) {
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    }
    // Tested before the end check, so a text that is merely the beginning of the other one fails
    // here, where its terminator meets a letter.
    if (x != y) return false;
    if (!x) return true;
  }
}

// Hands the coder's progress to the engine and stops the coder once the engine is interrupted.
class ArchiveLzwSink : public LzwSink {
 public:
  explicit ArchiveLzwSink(ArchiveBase& owner) : owner_(owner) {}
  // Interrupted is set even when the stop came from the message loop, so code that runs after the
  // coder sees one flag for both causes.
  int BetweenBlocks() override {
    if (owner_.Interrupted || owner_.DoEvents() == 0) {
      owner_.Interrupted = 1;
      return kResultInterrupted;
    }
    return 0;
  }
  // The coder gives a running total, so ProgressDone is replaced here, whereas the gzip loops add
  // to it. No data is attached.
  void Progress(int64_t bytes) override {
    owner_.ProgressDone = bytes;
    owner_.ReportProgress(owner_.CurrentName.CStr(), 0, nullptr, 0);
  }

 private:
  ArchiveBase& owner_;
};

}  // namespace

FileArchive::~FileArchive() {
  CloseArchive();
}

// The method also decides how ExtractAll reads an archive; the content is not examined to choose
// it.
int FileArchive::SetCompressionMethod(int32_t method) {
  if (int busy = CheckBusy()) return busy;
  Method = method;
  return 0;
}

int FileArchive::SetInputFile(const char* name) {
  if (int busy = CheckBusy()) return busy;
  return InputFileName.AssignCStr(name);
}

// While this data is not empty it takes precedence over InputStream and over the file names, for
// compressing and extracting alike.
int FileArchive::SetInputData(const void* data, int32_t length) {
  if (int busy = CheckBusy()) return busy;
  return InputData.Assign(data, length);
}

int FileArchive::SetFileComment(const char* text) {
  if (int busy = CheckBusy()) return busy;
  return FileComment.AssignCStr(text);
}

// Reduces a name stored in an archive to a bare file name, so that folders in it do not steer
// where the member lands. "C:a.txt" becomes "a.txt" and ".." becomes empty. An empty result still
// returns 0, and ExtractMember then falls back to the archive's name.
int FileArchive::SafeMemberName(const char* headerName, TextString& target) {
  TextString name;
  int result = FileNamePart(headerName, name);
  if (result != 0) return result;
  // A drive prefix such as "C:" without a separator after it.
  const char* colon = std::strrchr(name.CStr(), ':');
  if (colon) {
    // Copied into a separate string first, because colon points into the buffer that the
    // assignment replaces.
    TextString rest(colon + 1);
    name = rest;
  }
  // Only dots and blanks: "." and "..", and forms such as ".. " that Windows trims into them.
  if (std::strspn(name.CStr(), ". ") == static_cast<size_t>(name.Length())) name.Clear();
  return target.AssignString(name);
}

// The name in the header comes first, then the archive's own. For "data.gz" without a header name,
// member 0 becomes "data" and member 2 becomes "data.gz.2.unzipped"; "data.bin" gives
// "data.bin.unzipped". The number keeps later members from sharing one name.
int FileArchive::SuggestDecompressedName(int32_t index, TextString& target) const {
  if (!MemberName.IsEmpty()) return SafeMemberName(MemberName.CStr(), target);
  TextString base;
  FileNamePart(ArchiveFileName.CStr(), base);
  if (base.IsEmpty()) base.AssignCStr("temp");
  if (EndsWithNoCase(base, ".gz") && index == 0)
    return target.Assign(base.CStr(), base.Length() - 3);
  target = base;
  if (index > 0) {
    target.AppendByte('.');
    // Large enough for any 32-bit number: at most 11 characters with the sign, plus the
    // terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%d", index);
    target.AppendCStr(number);
  }
  return target.AppendCStr(".unzipped");
}

// Works from ArchiveFileName: "data.gz" gives "data" and "data.bin" gives "data.bin.zipped".
int FileArchive::SuggestCompressedNameFor(TextString& target) const {
  TextString base;
  FileNamePart(ArchiveFileName.CStr(), base);
  if (EndsWithNoCase(base, ".gz")) return target.Assign(base.CStr(), base.Length() - 3);
  target = base;
  return target.AppendCStr(".zipped");
}

// The patterns are separated by '|', and one match is enough. A pattern matches as the whole name,
// as a leading folder or as a wildcard; empty parts, as in "a||b", match nothing.
bool FileArchive::NameMatches(const char* name, const char* patterns) const {
  // Only the value 1 asks for exact case; the default of 2 compares without it.
  bool caseSensitive = FilenamesCaseSensitive == 1;
  TextString list(patterns);
  const char* start = list.CStr();
  for (;;) {
    const char* bar = std::strchr(start, '|');
    TextString pattern(
        start, bar ? static_cast<int32_t>(bar - start) : static_cast<int32_t>(std::strlen(start)));
    if (!pattern.IsEmpty()) {
      if (SameText(name, pattern.CStr(), caseSensitive)) return true;
      // A pattern that ends in a separator stands for a folder: "docs\" matches "docs\a.txt" while
      // IncludeSubfolders is on. The name must be longer than the pattern, so that something
      // follows the folder.
      if (IncludeSubfolders && EndsWithPathSeparator(pattern) &&
          std::strlen(name) > static_cast<size_t>(pattern.Length())) {
        TextString head(name, pattern.Length());
        if (SameText(head.CStr(), pattern.CStr(), caseSensitive)) return true;
      }
      if (HasWildcards(pattern.CStr()) && WildcardMatchCStr(name, pattern.CStr(), !caseSensitive))
        return true;
    }
    if (!bar) return false;
    start = bar + 1;
  }
}

// Builds a mask from the letters, so "HS" excludes a file that is hidden or system; one shared
// attribute is enough. Other letters are ignored, and with an empty mask the file is not looked
// up.
bool FileArchive::IsExcludedByAttributes(const char* name) {
  uint32_t excluded = 0;
  for (int32_t i = 0; i < ExcludedAttributes.Length(); ++i) {
    switch (ExcludedAttributes[i]) {
      case 'A':
      case 'a':
        excluded |= kFileAttrArchive;
        break;
      case 'H':
      case 'h':
        excluded |= kFileAttrHidden;
        break;
      case 'R':
      case 'r':
        excluded |= kFileAttrReadOnly;
        break;
      case 'S':
      case 's':
        excluded |= kFileAttrSystem;
        break;
      default:
        break;
    }
  }
  return excluded && (FileAttributesByName(name, NameCodePage()) & excluded) != 0;
}

// ---------------------------------------------------------------- compressing

int FileArchive::OpenInput(Stream*& input, bool& owned) {
  owned = true;
  // Data in memory wins over the stream, and the stream over the file. Compress tests the same
  // order when it decides whether InputFileName is really the source.
  if (!InputData.IsEmpty()) {
    input = new MemoryStream(&InputData);
    return 0;
  }
  if (InputStream) {
    input = new StreamOverDataStream(InputStream, CloseStreamAfterCompress != 0);
    return 0;
  }
  FileStream* file = new FileStream(InputFileName.CStr(), false, NameCodePage());
  // Handed out before the open, so that Compress closes and deletes the object even when opening
  // fails.
  input = file;
  if (file->OpenRead() != 0)
    return FailWithSystemError(kArchiveFileFailed, "Cannot open file to be compressed",
                               InputFileName.CStr());
  return 0;
}

// The header and trailer go straight to output because they must stay uncompressed around the
// deflate data; only the data passes through writer and progress. Output is not owned here and
// stays open for Compress to close. An empty input skips the loop but still gets a header, the
// finished deflate stream and a trailer.
int FileArchive::CompressGzip(Stream& input, Stream& output) {
  ProgressStream progress(this, &output, false);
  DeflateWriter writer(&progress, CompressionLevel);
  if (writer.OpenWrite() != 0) return Fail(kArchiveFileFailed, "Could not initialize compression.");

  TextString name;
  if (!HeaderFileName.IsEmpty())
    name = HeaderFileName;
  else
    FileNamePart(InputFileName.CStr(), name);
  int64_t modified = 0;
  // The file's time counts only when the file is the actual source. For data in memory or a
  // stream, modified stays 0 and the current time is used.
  if (!InputFileName.IsEmpty() && InputData.IsEmpty() && !InputStream)
    GetFileTimesByName(InputFileName.CStr(), &modified, nullptr, nullptr, NameCodePage());
  if (modified <= 0) modified = NowMs();
  ByteString header;
  WriteGzipHeader(name.CStr(), FileComment.CStr(), modified, header);
  if (output.Write(header.Data(), static_cast<uint32_t>(header.Length())) != 0)
    return Fail(kArchiveFileFailed, "Error writing gzip header.");

  ByteString block;
  if (block.SetData(kCopyBlock, nullptr) != 0) return Fail(kResultOutOfMemory, kTextOutOfMemory);
  for (;;) {
    // Recomputed on each pass, so the last block shrinks to fit: 150000 bytes are read as 65536,
    // 65536 and 18928.
    int64_t left = input.Size() - input.Position();
    if (left <= 0) break;
    uint32_t n = left < kCopyBlock ? static_cast<uint32_t>(left) : kCopyBlock;
    if (input.Read(block.Data(), n) != 0)
      return Fail(kArchiveFileFailed, "Could not read file for compression.");
    // Raised before the write, so the progress event fired from inside it includes this block. The
    // percentage follows the input read, while the data in the event is the compressed output.
    ProgressDone += n;
    if (writer.Write(block.Data(), n) != 0)
      return Fail(kArchiveFileFailed, "Unable to write to output file");
    if (Interrupted || DoEvents() == 0) {
      Interrupted = 1;
      return Fail(kResultInterrupted, "Interrupted");
    }
  }
  // Brings out what the coder still holds; the trailer must come after the last deflate byte.
  if (writer.Finish() != 0) return Fail(kArchiveFileFailed, "Unable to write to output file");
  ByteString trailer;
  // The gzip length field has 32 bits and holds the size modulo 2^32, so the cast drops the upper
  // part on purpose: 5368709120 bytes are stored as 1073741824.
  WriteGzipTrailer(writer.Deflate().Crc.Value, static_cast<uint32_t>(writer.Deflate().TotalIn),
                   trailer);
  writer.Close();
  if (output.Write(trailer.Data(), static_cast<uint32_t>(trailer.Length())) != 0)
    return Fail(kArchiveFileFailed, "Error writing gzip footer.");
  return 0;
}

// Turns a coder status into an engine code and text, with compressing choosing the wording for
// read and write failures. A stop returns stopCode itself, which lets callers recognise an
// interrupt and clean up. A status not listed reaches the last line.
int FileArchive::MapLzwStatus(int status, int stopCode, bool compressing) {
  switch (static_cast<LzwStatus>(status)) {
    case LzwStatus::kOK:
      return 0;
    case LzwStatus::kNoMagic:
      return Fail(kArchiveBadFormat, "Unable to read magic number.");
    case LzwStatus::kBadMagic:
      return Fail(kArchiveBadFormat, "Invalid input magic number.");
    case LzwStatus::kNoHeader:
      return Fail(kArchiveBadFormat, "Unable to read header.");
    case LzwStatus::kTooManyBits:
      return Fail(kArchiveBadFormat, "Data compressed with maxBits > 16.");
    case LzwStatus::kExtensionBit:
      return Fail(kArchiveBadFormat, "Header extension bit set.");
    case LzwStatus::kBit6Set:
      return Fail(kArchiveBadFormat, "Header bit 6 set.");
    case LzwStatus::kBadCode:
      return Fail(kArchiveBadFormat, "Error while decompressing content.");
    case LzwStatus::kReadFailed:
      return Fail(kArchiveFileFailed, compressing ? "Could not read file for compression."
                                                  : "Can't read from archive file");
    case LzwStatus::kWriteFailed:
      return Fail(kArchiveFileFailed, compressing ? "Could not write compressed file chunk."
                                                  : "Could not write to decompressed file");
    case LzwStatus::kStopped:
      return Fail(stopCode, "Interrupted");
  }
  return Fail(kArchiveFileFailed, "Unable to write to output file");
}

// ProgressDone is updated through sink, while the compressed bytes are reported through progress
// on their way to output.
int FileArchive::CompressUnix(Stream& input, Stream& output) {
  ProgressStream progress(this, &output, false);
  ArchiveLzwSink sink(*this);
  int stopCode = 0;
  LzwStatus status = LzwCompress(input, progress, sink, &stopCode);
  return MapLzwStatus(static_cast<int>(status), stopCode, true);
}

int FileArchive::Compress(bool append) {
  if (int busy = CheckBusy()) return busy;
  // A gzip file may hold several members one after another, which is what an append produces; the
  // LZW format has no such sequence.
  if (append && Method == kArchiveMethodUnixCompress)
    return Fail(kArchiveFileFailed,
                "Append is not supported by the UnixCompress compression method.");
  int32_t proceed = 1;
  int result = PrepareOutput(&proceed);
  // Proceed at 0 with result 0 means the replacement was refused or the error passed over;
  // Compress then ends with success and writes nothing.
  if (result != 0 || !proceed) return result;
  uint32_t codePage = NameCodePage();
  // Concerns only a file compressed to a file. Full paths are compared without case, so "a.txt"
  // and ".\A.TXT" count as the same file. It runs after PrepareOutput, which may have renamed the
  // archive, and before the archive is opened for writing.
  if (!ArchiveFileName.IsEmpty() && !InputFileName.IsEmpty() && InputData.IsEmpty() &&
      !InputStream) {
    TextString archivePath, inputPath;
    GetFullPathByName(ArchiveFileName.CStr(), archivePath, codePage);
    GetFullPathByName(InputFileName.CStr(), inputPath, codePage);
    if (SameText(archivePath.CStr(), inputPath.CStr(), false))
      return Fail(kArchiveFileFailed, "File cannot be compressed to itself.");
  }
  FileNamePart(InputFileName.CStr(), CurrentName);
  // Cleared before the event, so that an interrupt asked for in its handler counts.
  Interrupted = 0;
  int32_t skip = 0;
  FireFileStart(0, CurrentName.CStr(), &skip);
  // State has not changed yet, so a skipped file needs no cleanup and gets no FileDone.
  if (skip) return 0;

  // From here setters are refused until State becomes finished at the end. The steps below
  // therefore carry result along instead of returning early, which would leave the engine busy and
  // the streams open.
  State = kArchiveCompressing;
  Stream* input = nullptr;
  bool ownsInput = false;
  result = OpenInput(input, ownsInput);
  ProgressDone = 0;
  ProgressTotal = input ? input->Size() : 0;
  if (result == 0 && Interrupted) result = Fail(kResultInterrupted, "Interrupted");

  Stream* output = nullptr;
  FileStream* archiveFile = nullptr;  // the archive file once it is open for writing
  int64_t lengthBefore = 0;           // its length before an append
  if (result == 0) {
    // An append goes to the archive file even when an output stream is set.
    if (OutputStream && !append) {
      output = new StreamOverDataStream(OutputStream, CloseStreamAfterCompress != 0);
    } else {
      FileStream* file = new FileStream(ArchiveFileName.CStr(), !append, codePage);
      output = file;
      // For an append, SeekEnd both positions the file and yields its old length. archiveFile
      // stays null unless this succeeds, so the cleanup below does not touch a file that could not
      // be opened.
      if (file->OpenWrite() == 0 && (!append || (lengthBefore = file->SeekEnd(0)) >= 0))
        archiveFile = file;
      else
        result = FailWithSystemError(kArchiveFileFailed, "Cannot open archive file for writing",
                                     ArchiveFileName.CStr());
    }
  }
  if (result == 0)
    result = Method == kArchiveMethodUnixCompress ? CompressUnix(*input, *output)
                                                  : CompressGzip(*input, *output);
  // An interrupt asked for while the last bytes went out still stops the operation.
  if (result == 0 && Interrupted) result = Fail(kResultInterrupted, "Interrupted");

  // An interrupted operation removes what it wrote unless DeleteOnAbort is off; a failed append
  // leaves the archive as it was, its earlier members untouched.
  bool discard = result == kResultInterrupted ? DeleteOnAbort != 0 : result != 0;
  // Done while the file is still open. If an archive of 1000 bytes had grown to 1200 when the
  // append failed, it is cut back to 1000.
  if (archiveFile && append && discard) archiveFile->Truncate(lengthBefore);
  if (output) {
    output->Close();
    delete output;
  }
  if (input) {
    // A stream set by the caller is closed only when CloseStreamAfterCompress asks for it; the
    // wrapper around it is deleted either way.
    if (!InputStream || CloseStreamAfterCompress) input->Close();
    delete input;
  }
  // Comes after the output is closed, as Windows may refuse to delete an open file.
  if (archiveFile && !append && result == kResultInterrupted && DeleteOnAbort)
    DeleteFileByName(ArchiveFileName.CStr(), codePage);
  // Set before the event, so a FileDone handler finds the engine free. The event fires after a
  // failure as well.
  State = kArchiveFinished;
  FireFileDone(0);
  return result;
}

// ---------------------------------------------------------------- extracting

int FileArchive::OpenArchiveForRead() {
  // Drops a stream left from an earlier run, so reading starts at the beginning of the source.
  CloseArchive();
  if (!InputData.IsEmpty()) {
    ArchiveStream = new MemoryStream(&InputData);
  } else if (InputStream) {
    ArchiveStream = new StreamOverDataStream(InputStream, CloseStreamAfterExtract != 0);
  } else {
    FileStream* file = new FileStream(ArchiveFileName.CStr(), false, NameCodePage());
    ArchiveStream = file;
    // Set before the open, so that CloseArchive frees the object when opening fails.
    OwnsArchiveStream = true;
    if (file->OpenRead() != 0)
      return FailWithSystemError(kArchiveReadFailed, "Could not open file for read.",
                                 ArchiveFileName.CStr());
  }
  OwnsArchiveStream = true;
  return 0;
}

// May be called repeatedly: the pointer is cleared, and a null stream is passed over.
void FileArchive::CloseArchive() {
  if (ArchiveStream && OwnsArchiveStream) {
    ArchiveStream->Close();
    delete ArchiveStream;
  }
  ArchiveStream = nullptr;
  OwnsArchiveStream = false;
}

// Needs an open ArchiveStream that stands at the start of a member. On 0 it stands at the first
// deflate byte; -1 ends the archive without an error, and another value is the error code.
int FileArchive::ReadMemberHeader(int32_t index) {
  MemberName.Clear();
  MemberComment.Clear();
  Stream& in = *ArchiveStream;
  uint8_t fixed[10];
  const char* invalid =
      index == 0 ? "The GZIP header is invalid." : "Trailing garbage data detected.";
  // A header the sink passes over ends the archive (-1).
  auto passOver = [&](const char* text) {
    return ReportError(kArchiveBadFormat, text, index, ArchiveFileName.CStr()) == 0 ? -1
                                                                                    : LastErrorCode;
  };
  // The fixed part is 10 bytes: the two magic bytes, method 8 for deflate, the flags, four bytes
  // of time and two more that are not used here. Flags of 32 and above use bits the format
  // reserves.
  if (in.Size() - in.Position() < 10 || in.Read(fixed, 10) != 0 || fixed[0] != 0x1F ||
      fixed[1] != 0x8B || fixed[2] != 8 || fixed[3] >= 32)
    return passOver(invalid);
  uint8_t flags = fixed[3];
  // The time is stored in seconds with the low byte first. The cast on the top byte makes the
  // whole sum unsigned, so 00 00 00 80 gives 2147483648 and not a negative time.
  MemberModifiedMs = static_cast<int64_t>(fixed[4] | (fixed[5] << 8) | (fixed[6] << 16) |
                                          (static_cast<uint32_t>(fixed[7]) << 24)) *
                     1000;
  if (flags & kGzipFlagExtra) {
    // The extra field is read and dropped: a seek could not tell a field that runs to the end.
    uint16_t extra = in.ReadUInt16();
    uint8_t skipped[512];
    // Dropped in pieces of the buffer's size: 1200 bytes go as 512, 512 and 176.
    while (extra > 0) {
      uint32_t n = extra < sizeof skipped ? extra : static_cast<uint32_t>(sizeof skipped);
      if (in.Read(skipped, n) != 0) return passOver("The GZIP header is invalid.");
      extra = static_cast<uint16_t>(extra - n);
    }
  }
  // The name precedes the comment in the format, so this order is fixed. Each text ends with a
  // zero byte.
  for (int field = 0; field < 2; ++field) {
    uint8_t bit = field == 0 ? kGzipFlagName : kGzipFlagComment;
    if (!(flags & bit)) continue;
    TextString& text = field == 0 ? MemberName : MemberComment;
    bool tooLong = false;
    for (;;) {
      int b = in.ReadByte();
      if (b == 0) break;
      if (b < 0) return passOver("File name unreadable.");
      // Reading goes on up to the zero byte, because the next field or the deflate data starts
      // right behind it.
      if (tooLong) continue;
      // Reached by the 501st byte. Unlike the other failures here, one that is passed over does
      // not end the archive.
      if (text.Length() >= kMaxHeaderName) {
        if (int failed = ReportError(kArchiveBadFormat, "File name unreadable.", index,
                                     ArchiveFileName.CStr()))
          return failed;
        // Passed over: the rest of the field is skipped and the member gets its default name.
        tooLong = true;
        text.Clear();
        continue;
      }
      text.AppendByte(static_cast<uint8_t>(b));
    }
  }
  // Read to bring the stream to the deflate data that follows.
  if (flags & kGzipFlagHeaderCrc) in.ReadUInt16();
  return 0;
}

// No output counts as success, so a member that is skipped or no longer written can still be
// decoded to its end.
int FileArchive::WriteOut(Stream* output, const uint8_t* data, uint32_t length) {
  if (!output || length == 0) return 0;
  return output->Write(data, length);
}

// A return of 0 with output still null means decode without writing: WriteToFile is off, the
// replacement was refused or an error was passed over.
int FileArchive::OpenMemberOutput(const TextString& path, int32_t index, Stream*& output) {
  output = nullptr;
  if (OutputStream) {
    // The wrapper must not close the caller's stream, since later members go to it too; ExtractAll
    // closes it once at the end.
    output = new StreamOverDataStream(OutputStream, false);
    return 0;
  }
  if (!WriteToFile) return 0;
  // A copy, because CheckOutputFile may let the sink rename it while path is constant.
  TextString name(path);
  int32_t proceed = 1;
  int result = CheckOutputFile(name, index, &proceed, false);
  if (result != 0 || !proceed) return result;
  CurrentName = name;
  FileStream* file = new FileStream(name.CStr(), true, NameCodePage());
  if (file->OpenWrite() != 0) {
    delete file;
    // Called for the text it builds with the system error, which is then offered to the sink as
    // the description.
    FailWithSystemError(kArchiveFileFailed, "Could not open file for writing", name.CStr());
    return ReportError(kArchiveFileFailed, LastErrorText.CStr(), index, name.CStr());
  }
  output = file;
  return 0;
}

// Decodes one member from the position ReadMemberHeader left, checks its CRC and leaves the stream
// behind the trailer. State turns busy here, and returns on failure leave it so; ExtractAll sets
// it to finished after its loop.
int FileArchive::ExtractMember(int32_t index) {
  State = kArchiveExtracting;
  TextString memberFile;
  SuggestDecompressedName(index, memberFile);
  if (memberFile.IsEmpty()) {
    // A header name such as ".." reduces to nothing. MemberName is emptied for a moment so that
    // the archive's name is used instead, then restored.
    TextString saved(MemberName);
    MemberName.Clear();
    SuggestDecompressedName(index, memberFile);
    MemberName = saved;
  }
  // The member's own file name, in TargetDirectory when one is set.
  TextString path;
  if (!TargetDirectory.IsEmpty()) {
    int result = CreateFolders(TargetDirectory.CStr());
    if (result != 0) return result;
    path = TargetDirectory;
  }
  path.AppendString(memberFile);
  CurrentName = path;

  int32_t skip = 0;
  FireFileStart(index, path.CStr(), &skip);
  if (Interrupted) return Fail(kResultInterrupted, "Interrupted");
  Stream* output = nullptr;
  int result = 0;
  // A skipped member is not opened but is still decoded below, as that is how the start of the
  // next member is found.
  if (!skip) result = OpenMemberOutput(path, index, output);
  if (result != 0) return result;
  // Noted now because closeOutput may clear output before the cleanup needs to know.
  bool toFile = output && !OutputStream;
  auto closeOutput = [&]() {
    if (!output) return;
    output->Close();
    delete output;
    output = nullptr;
  };

  // A failure the sink passes over ends this member (what was written stays) or, for the
  // output, only its writing; the archive then goes on with the next member.
  bool memberEnded = false;
  auto failure = [&](int32_t code, const char* text) {
    int failed = ReportError(code, text, index, path.CStr());
    if (failed == 0) memberEnded = true;
    return failed;
  };
  ZStream inflater;
  // Raw mode, because the gzip header has already been read and the trailer is read by hand below.
  if (!RawInflateInit(inflater)) {
    result = failure(kArchiveReadFailed, "Could not read gzip file");
    closeOutput();
    return result;
  }
  Crc.Reset();
  uint64_t produced = 0;
  ByteString inBlock, outBlock;
  if (inBlock.SetData(kInflateRead, nullptr) != 0 || outBlock.SetData(kInflateOut, nullptr) != 0) {
    closeOutput();
    return Fail(kResultOutOfMemory, kTextOutOfMemory);
  }
  Stream& in = *ArchiveStream;
  while (result == 0 && !memberEnded && !inflater.Finished) {
    int64_t left = in.Size() - in.Position();
    // A size of 0 here means the archive ended before the deflate data did, which is reported as a
    // read error.
    uint32_t n = left < kInflateRead ? static_cast<uint32_t>(left > 0 ? left : 0) : kInflateRead;
    if (n == 0 || in.Read(inBlock.Data(), n) != 0) {
      result = failure(kArchiveReadFailed, "Error while reading gzip file content.");
      break;
    }
    ProgressDone += n;
    inflater.SetInput(inBlock.Data(), n);
    // One input block can expand to more than the output block holds, so the inflater is called
    // until it has nothing more to give.
    do {
      uint32_t count = 0;
      if (inflater.Inflate(outBlock.Bytes(), 0, kInflateOut, &count) != 0) {
        result = failure(kArchiveReadFailed, "Error while decompressing content.");
        break;
      }
      if (count == 0 && !inflater.HasMore()) break;
      Crc.Update(outBlock.Data(), 0, count);
      produced += count;
      ReportProgress(path.CStr(), index, outBlock.Data(), static_cast<int32_t>(count));
      int written = WriteOut(output, outBlock.Bytes(), count);
      if (written != 0) {
        // Passed over, the member is still read to its end; only the writing stops.
        result = ReportError(written, "Error while writing decompressed file.", index, path.CStr());
        closeOutput();
        if (result != 0) break;
      }
    } while (inflater.HasMore());
    // The last block usually reaches past the end of the deflate data. If 100 of its bytes were
    // not used, the stream goes back by 100 and stands at the trailer.
    if (result == 0 && !memberEnded && inflater.Finished && inflater.LastAvailIn > 0)
      in.SeekCurrent(-static_cast<int64_t>(inflater.LastAvailIn));
    if (result == 0 && !memberEnded && !inflater.Finished && (Interrupted || DoEvents() == 0))
      Interrupted = 1;
    // Also an interrupt asked for during the member's last block.
    if (result == 0 && Interrupted) result = Fail(kResultInterrupted, "Interrupted");
  }
  // Must precede the deletion and the setting of file times, since closing a written file can
  // still change its modified time.
  closeOutput();
  if (result == kResultInterrupted) {
    if (DeleteOnAbort && toFile) DeleteFileByName(path.CStr(), NameCodePage());
    return result;
  }
  if (result != 0) return result;
  // A header time of 0 means none was stored, and the file then keeps the time of its writing.
  if (toFile && PreserveModifiedTime && MemberModifiedMs > 0)
    SetFileTimesByName(path.CStr(), MemberModifiedMs, MemberModifiedMs, MemberModifiedMs,
                       NameCodePage());
  if (!memberEnded) {
    // The trailer is 8 bytes, the CRC and then the length. It is read only after a complete
    // member, as otherwise the stream does not stand at it.
    if (in.Size() - in.Position() < 8) {
      result = failure(kArchiveReadFailed, "Error while reading gzip file content.");
      if (result != 0) return result;
    } else {
      uint32_t storedCrc = in.ReadUInt32();
      in.ReadUInt32();  // the length word is not checked
      if (storedCrc != Crc.Value) {
        result = ReportError(kArchiveCrcMismatch, "The CRC-32 checksum is incorrect.", index,
                             path.CStr());
        if (result != 0) return result;
      }
    }
  }
  MemberSize = static_cast<int64_t>(produced);
  FireFileDone(index);
  MemberIndex = index + 1;
  // Set after FileDone, so setters are still refused in that handler, unlike in the one Compress
  // fires.
  State = kArchiveFinished;
  return 0;
}

int FileArchive::ExtractAll() {
  if (int busy = CheckBusy()) return busy;
  if (!ArchiveStream && ArchiveFileName.IsEmpty() && !InputStream && InputData.IsEmpty())
    return Fail(kArchiveNoOutput, "A valid archive stream or filename must be specified.");
  if (Method == kArchiveMethodUnixCompress) return ExtractUnixCompress();
  Interrupted = 0;
  int result = OpenArchiveForRead();
  if (result != 0) {
    CloseArchive();
    return result;
  }
  ProgressDone = 0;
  ProgressTotal = ArchiveStream->Size();
  MemberCount = 0;
  for (int32_t index = 0;; ++index) {
    // The first member is tried even at the end of the data, so an empty archive is reported as
    // invalid and does not pass as one with no members.
    if (index > 0 && ArchiveStream->Position() >= ArchiveStream->Size()) break;
    int header = ReadMemberHeader(index);
    if (header < 0) break;  // trailing bytes the sink chose to pass over
    if (header != 0) {
      result = header;
      break;
    }
    result = ExtractMember(index);
    if (result != 0) break;
    ++MemberCount;
    if (Interrupted) break;
  }
  CloseArchive();
  // Closed once here, as the wrappers made for the members leave it open.
  if (OutputStream && CloseStreamAfterExtract) OutputStream->Close();
  State = kArchiveFinished;
  return result;
}

int FileArchive::ExtractUnixCompress() {
  if (int busy = CheckBusy()) return busy;
  Interrupted = 0;
  int result = OpenArchiveForRead();
  if (result != 0) {
    CloseArchive();
    // Replaces the code and text that the open stored with those of this format.
    return Fail(kArchiveFileFailed, "Could not open file for read.");
  }
  State = kArchiveExtracting;
  ProgressDone = 0;
  ProgressTotal = ArchiveStream->Size();
  TextString name;
  if (InputStream || !InputData.IsEmpty()) {
    name.AssignCStr("temp.uncompressed");
  } else {
    FileNamePart(ArchiveFileName.CStr(), name);
    // The suffix is matched without case: "log.tar.Z" becomes "log.tar", while "log" becomes
    // "log.uncompressed".
    if (EndsWithNoCase(name, ".Z"))
      name.SetData(name.Length() - 2, nullptr);
    else
      name.AppendCStr(".uncompressed");
  }
  TextString path;
  if (!TargetDirectory.IsEmpty()) {
    result = CreateFolders(TargetDirectory.CStr());
    // Without a target directory the file goes beside the archive, whereas ExtractMember uses the
    // bare member name.
    path = TargetDirectory;
  } else if (InputData.IsEmpty() && !InputStream) {
    DirectoryPart(ArchiveFileName.CStr(), path);
    if (!path.IsEmpty() && !EndsWithPathSeparator(path)) path.AppendByte('\\');
  }
  path.AppendString(name);
  CurrentName = path;
  int32_t skip = 0;
  if (result == 0) FireFileStart(0, path.CStr(), &skip);
  if (result == 0 && Interrupted) result = Fail(kResultInterrupted, "Interrupted");
  Stream* output = nullptr;
  if (result == 0 && !skip) result = OpenMemberOutput(path, 0, output);
  // A skipped file is not decoded at all, since no further member depends on the position. A null
  // output does get decoded, with progress reported.
  if (result == 0 && !skip) {
    ProgressStream progress(this, output, false);
    ArchiveLzwSink sink(*this);
    int stopCode = 0;
    LzwStatus status = LzwDecompress(*ArchiveStream, progress, sink, &stopCode);
    result = MapLzwStatus(static_cast<int>(status), stopCode, false);
    // Also an interrupt asked for while the last bytes went out.
    if (result == 0 && Interrupted) result = Fail(kResultInterrupted, "Interrupted");
  }
  bool toFile = output && !OutputStream;
  if (output) {
    output->Close();
    delete output;
  }
  // The output is closed by now, and toFile keeps the deletion away from a caller's stream.
  if (result == kResultInterrupted && DeleteOnAbort && toFile)
    DeleteFileByName(path.CStr(), NameCodePage());
  CloseArchive();
  if (OutputStream && CloseStreamAfterExtract) OutputStream->Close();
  State = kArchiveFinished;
  // Fired only on success, which includes a skipped file, and with the engine already free.
  if (result == 0) FireFileDone(0);
  return result;
}

// ---------------------------------------------------------------- configuration

int FileArchive::Config(ConfigSetting& setting, const char** answer) {
  const bool query = setting.IsQuery != 0;
  if (setting.NameIs("FileComment")) {
    if (query) return AnswerConfigText(FileComment.CStr(), answer);
    return SetFileComment(setting.Value.CStr());
  }
  // Setting it is accepted and has no effect. A query gives the size of the last member extracted,
  // or while that is negative the size of the archive file, or -1 without such a file.
  if (setting.NameIs("FileDecompressedSize")) {
    if (!query) return 0;
    if (MemberSize >= 0) return AnswerConfigInt64(MemberSize, answer);
    if (!ArchiveFileName.IsEmpty() && FileExistsNamed(ArchiveFileName.CStr()))
      return AnswerConfigInt64(FileSizeByName(ArchiveFileName.CStr(), NameCodePage()), answer);
    return AnswerConfigInt64(-1, answer);
  }
  if (setting.NameIs("SuggestCompressedName")) {
    if (query) return AnswerConfigBool(SuggestCompressedName != 0, answer);
    if (int busy = CheckBusy()) return busy;
    SuggestCompressedName = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  // Other names go to the shared settings, which pass what they do not know to EngineBase.
  return ArchiveBase::Config(setting, answer);
}

}  // namespace tavrel
