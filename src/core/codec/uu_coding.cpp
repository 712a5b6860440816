#include "core/codec/uu_coding.h"

#include <cstdio>
#include <cstring>

#include "core/codec/encoder_sizes.h"
#include "core/codec/stream_coder_rules.h"

namespace tavrel {
namespace {

constexpr int32_t kLineBytes = 45;
constexpr int32_t kBeginPiece = 1022;
constexpr int32_t kDataPiece = 1023;
constexpr int32_t kPartOverhead = 235;
constexpr int32_t kModeDigits = 11;

char UUChar(uint32_t v) {
  v &= 63;
  return v ? static_cast<char>(v + 32) : '`';
}

int32_t ReadFull(CodecStream& source, uint8_t* buffer, int32_t n) {
  int32_t got = 0;
  while (got < n) {
    int32_t read = source.ReadBlock(buffer + got, n - got);
    if (read <= 0) break;
    got += read;
  }
  return got;
}

int WritePartLine(CodecStream& sink, const char* format, uint32_t part, uint32_t parts) {
  char line[96];
  int n = std::snprintf(line, sizeof line, format, part, parts);
  return WriteBytes(sink, line, n);
}

constexpr char kPartHeader[] = "------------ Part %u of %u ------------\r\n";
constexpr char kPartTrailer[] = "-------- End of part %u of %u --------\r\n";

// Reads a line piece and drops the CR of a CR LF that a binary source keeps; the zero-terminated
// piece ends in LF when the line did.
int32_t ReadPiece(CodecStream& source, char* piece, int32_t max) {
  int32_t n = source.ReadLine(piece, max);
  if (n < 0) n = 0;
  if (n >= 2 && piece[n - 1] == '\n' && piece[n - 2] == '\r') {
    piece[n - 2] = '\n';
    --n;
  }
  piece[n] = '\0';
  return n;
}

bool IsDeviceName(const char* name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  // The device part ends at the first dot, or at trailing spaces.
  size_t n = 0;
  while (name[n] && name[n] != '.') ++n;
  while (n > 0 && name[n - 1] == ' ') --n;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  auto same = [&](const char* device) {
    size_t d = std::strlen(device);
    if (d != n) return false;
    for (size_t i = 0; i < n; ++i)
      if (upper(name[i]) != device[i]) return false;
    return true;
  };
  for (const char* device : kDevices)
    if (same(device)) return true;
  if (n == 4) {
    char head[4] = {upper(name[0]), upper(name[1]), upper(name[2]), 0};
    bool numbered = std::strcmp(head, "COM") == 0 || std::strcmp(head, "LPT") == 0;
    if (numbered && name[3] >= '0' && name[3] <= '9') return true;
  }
  return false;
}

}  // namespace

bool IsUULine(const char* line) {
  for (; *line; ++line) {
    uint8_t c = static_cast<uint8_t>(*line);
    if ((c < 32 || c > 96) && c != '\n') return false;
  }
  return true;
}

int UUSafeFileName(const char* name, TextString& out) {
  out.Clear();
  if (!name) return kEncoderCannotCreate;
  const char* start = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  // Windows drops trailing dots and spaces from a name, so a name of nothing else is no name.
  bool onlyDotsAndSpaces = true;
  for (const char* p = start; *p && onlyDotsAndSpaces; ++p)
    onlyDotsAndSpaces = *p == '.' || *p == ' ';
  if (onlyDotsAndSpaces || IsDeviceName(start)) return kEncoderCannotCreate;
  return out.AssignCStr(start);
}

int UUEncodeMultipart(CodecStream& source, CodecStream& sink, const char* name, const char* mode,
                      uint16_t parts, int32_t partSize) {
  if (!name || !*name) return FailCoding(source, kEncoderNeedsUUFileName);
  BeginCoding(source);
  const int64_t limit = int64_t{partSize} - kPartOverhead;
  uint32_t part = 1;
  if (parts > 0 && WritePartLine(sink, kPartHeader, part, parts) != 0)
    return FinishCoding(source, sink, false);
  if (sink.Write("begin ", 6) != 0 ||
      WriteBytes(sink, mode, static_cast<int32_t>(std::strlen(mode))) != 0 ||
      sink.Write(" ", 1) != 0 || sink.Write(name, static_cast<int32_t>(std::strlen(name))) != 0 ||
      sink.Write("\r\n", 2) != 0)
    return FinishCoding(source, sink, false);
  uint8_t piece[kLineBytes + 2];
  char line[2 + kLineBytes / 3 * 4 + 2];
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, false);
    int32_t n = ReadFull(source, piece, kLineBytes);
    if (n <= 0) break;
    // The last group is completed with zero bytes, which decoders do not write.
    piece[n] = piece[n + 1] = 0;
    int32_t length = 0;
    line[length++] = UUChar(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; i += 3) {
      uint32_t bits = (uint32_t{piece[i]} << 16) | (uint32_t{piece[i + 1]} << 8) | piece[i + 2];
      for (int shift = 18; shift >= 0; shift -= 6) line[length++] = UUChar(bits >> shift);
    }
    line[length++] = '\r';
    line[length++] = '\n';
    if (sink.Write(line, length) != 0) break;
    if (parts > 0 && sink.Processed > limit) {
      if (WritePartLine(sink, kPartTrailer, part, parts) != 0) break;
      ++part;
      if (int result = sink.NextPart()) return FailCoding(source, result);
      if (WritePartLine(sink, kPartHeader, part, parts) != 0) break;
    }
  }
  if (!source.ErrorCode && !sink.ErrorCode) {
    if (sink.Write("`\r\nend\r\n", 8) == 0 && parts > 0)
      WritePartLine(sink, kPartTrailer, part, parts);
  }
  return FinishCoding(source, sink, false);
}

int UUDecoder(CodecStream& source, CodecStream& sink, TextString& decodedFile, TextString& fileName,
              bool strict, char mode[12], bool skipOpen) {
  BeginCoding(source);
  char piece[kDataPiece + 2];
  bool anyLine = false;
  for (;;) {
    if (ReadPiece(source, piece, kBeginPiece + 1) == 0) {
      if (int result = FinishCoding(source, sink, true)) return result;
      return anyLine ? FailCoding(source, kEncoderNoUUBegin) : 0;
    }
    anyLine = true;
    if (std::strncmp(piece, "begin ", 6) == 0) break;
  }

  // The begin line: mode digits (the first 11 kept), spaces, the name.
  size_t end = std::strlen(piece);
  while (end > 0 && (piece[end - 1] == '\n' || piece[end - 1] == ' ' || piece[end - 1] == '\r'))
    --end;
  piece[end] = '\0';
  const char* p = piece + 6;
  int32_t digits = 0;
  for (; *p >= '0' && *p <= '7'; ++p)
    if (digits < kModeDigits) mode[digits++] = *p;
  mode[digits] = '\0';
  while (*p == ' ') ++p;
  if (int result = fileName.AssignCStr(p)) return FailCoding(source, result);

  if (!skipOpen) {
    // The name is checked only where it becomes a file's name; memory and streams take any.
    TextString safeName;
    if (!sink.OpensFiles()) {
      if (int result = safeName.AssignCStr(p)) return FailCoding(source, result);
    } else if (int result = UUSafeFileName(p, safeName)) {
      return FailCoding(source, result);
    }
    int32_t length = decodedFile.Length();
    int result = 0;
    if (length == 0)
      result = decodedFile.AssignString(safeName);
    else if (decodedFile[length - 1] == '\\' || decodedFile[length - 1] == '/')
      result = decodedFile.AppendCStr(safeName.CStr());
    if (result) return FailCoding(source, result);
    const uint32_t hint = UUEncodedSize(static_cast<uint32_t>(source.TotalSize()));
    if (int opened = sink.Open(decodedFile.CStr(), kCodecAccessWrite, 1, hint))
      return FailCoding(source, opened);
  }

  // Data lines up to the zero-length line.
  int32_t firstLength = -1;
  bool shorterSeen = false;
  bool lastWasEnd = false;
  uint8_t bytes[kDataPiece];
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    int32_t n = ReadPiece(source, piece, kDataPiece + 1);
    if (n == 0) {
      if (int result = FinishCoding(source, sink, true)) return result;
      return FailCoding(source, kEncoderShortUUFile);
    }
    const int32_t length = (static_cast<uint8_t>(piece[0]) - 32) & 63;
    const bool isEnd = std::strcmp(piece, "end\n") == 0;
    lastWasEnd = isEnd;
    if (strict) {
      const int32_t expected = ((length + 2) & 63) / 3 * 4 + 2;
      bool accepted;
      const uint8_t lead = static_cast<uint8_t>(piece[0]);
      if (n == expected && lead != ' ')
        accepted = IsUULine(piece);
      else if (n < expected && lead > ' ' && lead <= '`' && length > 0)
        // A transport may strip the blanks (zero bits) a line ends in; they are put back.
        accepted = IsUULine(piece);
      else
        accepted = length == 0 && shorterSeen && IsUULine(piece);
      if (!accepted) {
        if (isEnd) break;
        continue;
      }
    }
    if (length == 0) break;
    if (firstLength < 0) firstLength = length;
    if (length < firstLength) shorterSeen = true;
    // Whole groups of four characters after the length character, and only as many bytes as
    // the line says it holds.
    int32_t produced = 0;
    for (int32_t i = 1; produced < length; i += 4) {
      uint32_t v[4];
      for (int32_t k = 0; k < 4; ++k) {
        // A line cut short (trailing blanks lost in transit) counts its missing characters as 0.
        uint8_t c = i + k < n && piece[i + k] != '\n' ? static_cast<uint8_t>(piece[i + k]) : ' ';
        v[k] = (c - 32u) & 63u;
      }
      uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
      for (int shift = 16; shift >= 0 && produced < length; shift -= 8)
        bytes[produced++] = static_cast<uint8_t>(bits >> shift);
    }
    if (WriteBytes(sink, bytes, produced) != 0) break;
  }
  if (!sink.ErrorCode && !lastWasEnd && ReadPiece(source, piece, kDataPiece + 1) == 0) {
    if (int result = FinishCoding(source, sink, true)) return result;
    return FailCoding(source, kEncoderNoUUEnd);
  }
  return FinishCoding(source, sink, true);
}

}  // namespace tavrel
