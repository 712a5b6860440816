// FileArchive: compresses one file, memory block or stream into a gzip member, and extracts the
// members of gzip files and of Unix compress (".Z") files. A member is written under its file
// name in TargetDirectory, or in the current folder when none is set; names from an archive
// header are reduced to their file-name part, so extraction never writes outside that folder.
#pragma once

#include <cstdint>

#include "core/archive/archive_base.h"
#include "core/compression/crc32.h"

namespace tavrel {

constexpr int32_t kArchiveMethodGzip = 0;
constexpr int32_t kArchiveMethodUnixCompress = 1;

class FileArchive : public ArchiveBase {
 public:
  FileArchive() = default;
  ~FileArchive() override;

  int Config(ConfigSetting& setting, const char** answer) override;

  int Compress(bool append);
  int ExtractAll();
  int ExtractUnixCompress();

  // Busy-checked setters.
  int SetCompressionMethod(int32_t method);
  int SetInputFile(const char* name);
  int SetInputData(const void* data, int32_t length);
  int SetFileComment(const char* text);

  // A name matches patterns separated by "|" when it equals one, lies in a folder one names
  // (with IncludeSubfolders), or matches one with wildcards.
  bool NameMatches(const char* name, const char* patterns) const;
  // True when the file has one of the ExcludedAttributes (A, H, R, S).
  bool IsExcludedByAttributes(const char* name);

  // Default member names, file-name part only.
  int SuggestDecompressedName(int32_t index, TextString& target) const;
  int SuggestCompressedNameFor(TextString& target) const;

  // A member name from a header, reduced to its file-name part; empty when nothing usable is left.
  static int SafeMemberName(const char* headerName, TextString& target);

  int32_t Method = kArchiveMethodGzip;
  Stream* ArchiveStream = nullptr;
  int32_t MemberIndex = 0;
  int32_t MemberCount = 0;
  TextString FileComment;
  TextString MemberName;
  TextString MemberComment;
  int64_t MemberModifiedMs = 0;
  int64_t MemberSize = -1;
  CRC32Object Crc;
  TextString InputData;
  int32_t SuggestCompressedName = 0;
  TextString InputFileName;

 private:
  int OpenArchiveForRead();
  void CloseArchive();
  int ReadMemberHeader(int32_t index);
  int ExtractMember(int32_t index);
  int OpenInput(Stream*& input, bool& owned);
  int CompressGzip(Stream& input, Stream& output);
  int CompressUnix(Stream& input, Stream& output);
  int OpenMemberOutput(const TextString& path, int32_t index, Stream*& output);
  int WriteOut(Stream* output, const uint8_t* data, uint32_t length);
  int MapLzwStatus(int status, int stopCode, bool compressing);

  bool OwnsArchiveStream = false;
};

}  // namespace tavrel
