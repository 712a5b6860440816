#include "core/codec/stream_coder_rules.h"

namespace tavrel {

int FinishCoding(CodecStream& source, CodecStream& sink, bool decoder) {
  int code = source.ErrorCode;
  if (decoder && code == kCodecNoMoreParts) code = 0;
  if (!code) code = sink.ErrorCode;
  source.ErrorCode = 0;
  sink.ErrorCode = 0;
  if (code) source.FinalReports = 0;
  return code;
}

int FailCoding(CodecStream& source, int code) {
  source.FinalReports = 0;
  return code;
}

int NextPartPast(CodecStream& sink, int64_t limit, int64_t threshold) {
  if (limit == 0 || sink.Processed <= threshold) return 0;
  return sink.NextPart();
}

int PutHexByte(CodecStream& sink, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (sink.PutChar(static_cast<uint8_t>(kDigits[byte >> 4])) != 0) return -1;
  return sink.PutChar(static_cast<uint8_t>(kDigits[byte & 15]));
}

int WriteBytes(CodecStream& sink, const void* data, int32_t length) {
  return length > 0 ? sink.Write(data, length) : 0;
}

}  // namespace tavrel
