#include "docs/smtp/portable/queue_file.h"

#include <cstring>

namespace tavrel {

namespace {

bool StartsWithNoCase(const char* line, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool HasControlBreak(const char* line, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (line[i] == '\r' || line[i] == '\n' || line[i] == '\0') return true;
  return false;
}

}  // namespace

bool IsQueueSenderLine(const char* line, size_t length) {
  if (HasControlBreak(line, length)) return false;
  for (const char* verb : {"MAIL FROM:", "SAML FROM:", "SOML FROM:", "SEND FROM:"})
    if (StartsWithNoCase(line, length, verb)) return true;
  return false;
}

bool IsQueueRecipientLine(const char* line, size_t length) {
  return !HasControlBreak(line, length) && StartsWithNoCase(line, length, "RCPT TO:");
}

bool QueueDataEndsWithFinalLine(const char* tail, size_t n) {
  const size_t k = sizeof kQueueDataEnd - 1;
  return n >= k && std::memcmp(tail + n - k, kQueueDataEnd, k) == 0;
}

QueueEnvelopeReader::State QueueEnvelopeReader::EndLine() {
  const char* text = line_.CStr();
  const size_t length = static_cast<size_t>(line_.Length());
  if (length == 4 && std::memcmp(text, "DATA", 4) == 0) {
    // The data needs a sender line before it; recipients are optional (AllowEmptyTo).
    if (lines_.empty()) return state_ = State::kInvalid;
    dataOffset_ = offset_;
    return state_ = State::kDone;
  }
  const bool valid =
      lines_.empty() ? IsQueueSenderLine(text, length) : IsQueueRecipientLine(text, length);
  if (!valid) return state_ = State::kInvalid;
  lines_.emplace_back();
  if (lines_.back().TakeString(line_) != 0) return state_ = State::kInvalid;
  line_.Clear();
  return state_;
}

QueueEnvelopeReader::State QueueEnvelopeReader::Add(const char* data, size_t n) {
  for (size_t i = 0; i < n && state_ == State::kMore; ++i) {
    const char c = data[i];
    ++offset_;
    if (afterCR_) {
      // The writer ends every line with CRLF; a CR alone is not its work.
      if (c != '\n') return state_ = State::kInvalid;
      afterCR_ = false;
      EndLine();
      continue;
    }
    if (c == '\r') {
      afterCR_ = true;
      continue;
    }
    if (c == '\n' || c == '\0' || static_cast<size_t>(line_.Length()) >= kMaxQueueEnvelopeLine)
      return state_ = State::kInvalid;
    if (line_.AppendByte(static_cast<uint8_t>(c)) != 0) return state_ = State::kInvalid;
  }
  return state_;
}

QueueEnvelopeReader::State QueueEnvelopeReader::Finish() {
  if (state_ == State::kMore) state_ = State::kInvalid;
  return state_;
}

}  // namespace tavrel
