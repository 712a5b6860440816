// SMTP reply lines as the server sends them: SMTPReplyReader gathers one line from the pieces
// the connection delivers (in any split), refusing a line longer than kMaxSMTPReplyLine or one
// that holds a NUL byte; ParseSMTPReplyLine reads its code and whether more lines follow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Far above the 512 bytes RFC 5321 allows, so real servers pass, and a bound on what one reply
// may make us keep.
constexpr size_t kMaxSMTPReplyLine = 4096;

struct SMTPReplyLine {
  int code = 0;            // the three digits, 0 when the line does not start with them
  bool continued = false;  // the fourth byte is "-"
  const char* text = "";   // after the first four bytes (empty for a bare code)
  size_t textLength = 0;
};

// True for a line (without its line end) that starts with three digits followed by a space, a
// "-" or nothing, and holds no CR, LF or NUL.
bool ParseSMTPReplyLine(const char* line, size_t length, SMTPReplyLine* out);

class SMTPReplyReader {
 public:
  enum class State { kPartial, kLine, kTooLong, kBadByte };
  // Adds a piece of the line; lineEnded marks that the line is complete after this piece. The
  // answer is kPartial until the line ends, then kLine or the reason it was refused (a refused
  // line is read to its end, so that what follows starts a line of its own). The piece after a
  // finished line starts the next one.
  State Add(const char* data, size_t n, bool lineEnded);
  void Clear();
  State state() const { return state_; }
  const TextString& Line() const { return line_; }

 private:
  TextString line_;
  State state_ = State::kPartial;
  State refused_ = State::kPartial;
};

}  // namespace tavrel
