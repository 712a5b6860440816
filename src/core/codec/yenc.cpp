#include "core/codec/yenc.h"

#include <cstdio>
#include <cstring>

#include "core/codec/encoder_sizes.h"
#include "core/codec/stream_coder_rules.h"

namespace tavrel {
namespace {

constexpr int32_t kPiece = 1021;
constexpr int32_t kLineLength = 128;

bool IsTrimmed(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The part of a name after its last "\" (else its last "/"), without surrounding blanks.
int BareName(const char* name, int32_t length, TextString& out) {
  const char* end = name + length;
  const char* start = name;
  for (const char* p = name; p < end; ++p)
    if (*p == '\\') start = p + 1;
  if (start == name)
    for (const char* p = name; p < end; ++p)
      if (*p == '/') start = p + 1;
  while (start < end && IsTrimmed(*start)) ++start;
  while (end > start && IsTrimmed(end[-1])) --end;
  return out.Assign(start, static_cast<int32_t>(end - start));
}

const char* Find(const char* text, int32_t length, const char* what) {
  size_t n = std::strlen(what);
  for (int32_t i = 0; i + static_cast<int32_t>(n) <= length; ++i)
    if (std::memcmp(text + i, what, n) == 0) return text + i;
  return nullptr;
}

}  // namespace

int YEncBeginLine(ByteString& target, int32_t part, int32_t lineLength, int64_t size,
                  const char* name) {
  char head[96];
  int n = part > 0 ? std::snprintf(head, sizeof head, "=ybegin part=%d line=%d size=%lld", part,
                                   lineLength, static_cast<long long>(size))
                   : std::snprintf(head, sizeof head, "=ybegin line=%d size=%lld", lineLength,
                                   static_cast<long long>(size));
  if (int result = target.Append(head, n)) return result;
  if (!name || !*name) return 0;
  if (int result = target.AppendCStr(" name=")) return result;
  return target.AppendCStr(name);
}

int YEncEncode(CodecStream& source, CodecStream& sink, const char* name, int32_t) {
  BeginCoding(source);
  ByteString data;
  uint8_t piece[kPiece + 1];
  for (;;) {
    int32_t n = source.ReadLine(piece, kPiece + 1);
    if (n <= 0) break;
    if (int result = data.Append(piece, n)) return FailCoding(source, result);
  }
  TextString bare;
  ByteString header;
  int result = BareName(name ? name : "", name ? static_cast<int32_t>(std::strlen(name)) : 0, bare);
  if (!result) result = YEncBeginLine(header, 0, kLineLength, data.Length(), bare.CStr());
  if (!result) result = header.Append("\r\n", 2);
  if (result) return FailCoding(source, result);
  if (sink.ErrorCode || sink.Write(header.CStr(), header.Length()) != 0)
    return FinishCoding(source, sink, false);
  const uint32_t crc = Crc32Update(0, data.CStr(), data.Length());

  // Output goes out a line at a time.
  char line[kLineLength + 4];
  int32_t column = 0;
  const uint8_t* bytes = data.Bytes();
  for (int32_t i = 0; i < data.Length(); ++i) {
    uint8_t v = static_cast<uint8_t>(bytes[i] + 42);
    if (v == 0 || v == '\n' || v == '\r' || v == '=' || v == '.') {
      line[column++] = '=';
      v = static_cast<uint8_t>(v + 64);
    }
    line[column++] = static_cast<char>(v);
    if (column >= kLineLength) {
      line[column++] = '\r';
      line[column++] = '\n';
      if (sink.Write(line, column) != 0) return FinishCoding(source, sink, false);
      column = 0;
    }
  }
  if (column > 0) {
    line[column++] = '\r';
    line[column++] = '\n';
    if (sink.Write(line, column) != 0) return FinishCoding(source, sink, false);
  }
  char trailer[64];
  int n = std::snprintf(trailer, sizeof trailer, "=yend size=%d crc32=%x", data.Length(), crc);
  sink.Write(trailer, n);
  return FinishCoding(source, sink, false);
}

int YEncDecodeLine(CodecStream& sink, const char* line, int32_t length, CRC32Object& crc,
                   CRC32Object& partCrc) {
  uint8_t out[kPiece + 1];
  int32_t produced = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(line[i]);
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // An escape needs its character on the same line.
      if (i + 1 >= length || line[i + 1] == '\r' || line[i + 1] == '\n')
        return kEncoderYEncEscapeAtEnd;
      c = static_cast<uint8_t>(static_cast<uint8_t>(line[++i]) - 64);
    }
    out[produced++] = static_cast<uint8_t>(c - 42);
  }
  crc.Update(out, 0, produced);
  partCrc.Update(out, 0, produced);
  return WriteBytes(sink, out, produced) ? (sink.ErrorCode ? sink.ErrorCode : -1) : 0;
}

int YEncCheckCRC(const char* line, const char* key, uint32_t crc) {
  const char* at = std::strstr(line, key);
  if (!at) return kEncoderYEncBadCRC;
  at += std::strlen(key);
  // A number in hex: writers differ in case and in leading zeros ("%x", "%08X").
  uint64_t value = 0;
  size_t n = 0;
  for (; at[n] && at[n] != ' ' && at[n] != '\t' && at[n] != '\r' && at[n] != '\n'; ++n) {
    const char c = at[n];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return kEncoderYEncBadCRC;
    value = value << 4 | static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return kEncoderYEncBadCRC;
  }
  return n > 0 && value == crc ? 0 : kEncoderYEncBadCRC;
}

int YEncDecode(CodecStream& source, CodecStream& sink, TextString& name) {
  BeginCoding(source);
  // 0 looking for a header, 1 looking for the part line, 2 in the data.
  int state = 0;
  CRC32Object crc, partCrc;
  // Room for a carried "=" before the piece.
  char buffer[kPiece + 3];
  bool carriedEscape = false;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    char* piece = buffer + 1;
    int32_t n = source.ReadLine(piece, kPiece + 1);
    if (n <= 0) break;
    piece[n] = '\0';
    if (state == 0) {
      const char* begin = Find(piece, n, "=ybegin ");
      if (!begin) continue;
      int32_t length = n - static_cast<int32_t>(begin - piece);
      if (const char* field = Find(begin, length, " name=")) {
        field += 6;
        if (int result = BareName(field, static_cast<int32_t>(piece + n - field), name))
          return FailCoding(source, result);
      }
      state = Find(begin, length, " part=") ? 1 : 2;
      continue;
    }
    if (state == 1) {
      if (Find(piece, n, "=ypart ")) state = 2;
      continue;
    }
    if (!carriedEscape && std::strncmp(piece, "=yend ", 6) == 0) {
      int result = Find(piece, n, " part=") ? YEncCheckCRC(piece, " pcrc32=", partCrc.Value)
                                            : YEncCheckCRC(piece, " crc32=", crc.Value);
      if (result) return FailCoding(source, result);
      partCrc.Reset();
      state = 0;
      continue;
    }
    if (carriedEscape) {
      --piece;
      *piece = '=';
      ++n;
      carriedEscape = false;
    }
    // A piece cut inside a long line may end in the "=" of an escape: it joins the next piece.
    if (piece[n - 1] == '=' && n >= kPiece) {
      carriedEscape = true;
      --n;
    }
    if (int result = YEncDecodeLine(sink, piece, n, crc, partCrc)) {
      if (result == kEncoderYEncEscapeAtEnd) return FailCoding(source, result);
      break;
    }
  }
  if (int result = FinishCoding(source, sink, true)) return result;
  if (carriedEscape) return FailCoding(source, kEncoderYEncEscapeAtEnd);
  if (state != 0) return FailCoding(source, kEncoderNoYEnd);
  return 0;
}

}  // namespace tavrel
