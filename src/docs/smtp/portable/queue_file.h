// The reading side of a queue file: the envelope command lines up to "DATA", each checked before
// anything of the file goes to a server, and the check that the data ends with the final line.
// QueueEnvelopeReader takes the file's first bytes in any split and says where the data starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text/byte_string.h"

namespace tavrel {

// An envelope line longer than this is not one the writer made.
constexpr size_t kMaxQueueEnvelopeLine = 2048;
// The bytes every queue file ends with.
constexpr char kQueueDataEnd[] = "\r\n.\r\n";

class QueueEnvelopeReader {
 public:
  enum class State { kMore, kDone, kInvalid };
  // Takes the next bytes of the file; kDone once the "DATA" line was read (DataOffset is then the
  // offset of the first data byte in the file), kInvalid for a file that the writer did not make.
  State Add(const char* data, size_t n);
  State state() const { return state_; }
  uint64_t DataOffset() const { return dataOffset_; }
  // The envelope lines before "DATA", without their line ends.
  const std::vector<TextString>& Lines() const { return lines_; }
  // Whether the file was read to its end without reaching "DATA".
  State Finish();

 private:
  State EndLine();
  std::vector<TextString> lines_;
  TextString line_;
  State state_ = State::kMore;
  uint64_t offset_ = 0;
  uint64_t dataOffset_ = 0;
  bool afterCR_ = false;
};

// Whether a line is one the queue writer puts before "DATA": a sender line (MAIL, SAML, SOML or
// SEND " FROM:") first, then "RCPT TO:" lines; no CR, LF or NUL.
bool IsQueueSenderLine(const char* line, size_t length);
bool IsQueueRecipientLine(const char* line, size_t length);

// Whether the last bytes of a file (at least five) are CRLF "." CRLF.
bool QueueDataEndsWithFinalLine(const char* tail, size_t n);

}  // namespace tavrel
