#include "docs/smtp/portable/smtp_reply.h"

namespace tavrel {

namespace {
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

bool ParseSMTPReplyLine(const char* line, size_t length, SMTPReplyLine* out) {
  *out = SMTPReplyLine();
  if (length < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return false;
  if (length > 3 && line[3] != ' ' && line[3] != '-') return false;
  for (size_t i = 0; i < length; ++i)
    if (line[i] == '\r' || line[i] == '\n' || line[i] == '\0') return false;
  out->code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  out->continued = length > 3 && line[3] == '-';
  if (length > 4) {
    out->text = line + 4;
    out->textLength = length - 4;
  }
  return true;
}

SMTPReplyReader::State SMTPReplyReader::Add(const char* data, size_t n, bool lineEnded) {
  if (state_ != State::kPartial) Clear();
  if (refused_ == State::kPartial) {
    for (size_t i = 0; i < n && refused_ == State::kPartial; ++i)
      if (data[i] == '\0' || data[i] == '\r' || data[i] == '\n') refused_ = State::kBadByte;
    if (refused_ == State::kPartial &&
        (n > kMaxSMTPReplyLine - static_cast<size_t>(line_.Length()) ||
         line_.Append(data, static_cast<int64_t>(n)) != 0))
      refused_ = State::kTooLong;
    if (refused_ != State::kPartial) line_.Clear();
  }
  if (!lineEnded) return state_;
  state_ = refused_ == State::kPartial ? State::kLine : refused_;
  refused_ = State::kPartial;
  return state_;
}

void SMTPReplyReader::Clear() {
  line_.Clear();
  state_ = State::kPartial;
  refused_ = State::kPartial;
}

}  // namespace tavrel
