// The line handler of a retrieved message: a mail-retrieval client hands it each line of a
// dot-terminated message. It separates headers from body, undoes dot stuffing, ends at the "."
// line, decodes ISO-2022-JP headers and text in the Japanese mode, copies the message to a
// stream or a local file, keeps header and message text on request, and reports through the
// operations of the owning client.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/file_handle.h"
#include "core/text/byte_string.h"

namespace tavrel {

// What the owning client does for the handler.
class RetrievedMessageOwner {
 public:
  virtual ~RetrievedMessageOwner() = default;
  // A protocol reply line (state 0).
  virtual int OnDataIn(const char* line, int32_t length, bool lineEnd) = 0;
  virtual int ReportError(int32_t code, const char* text) = 0;
  virtual int64_t MessageSize() = 0;
  // The value as shown (decoded in the Japanese mode) and as received.
  virtual int OnHeader(const char* name, const char* value) = 0;
  virtual int OnHeaderRaw(const char* name, const char* value) = 0;
  virtual int OnEndOfHeaders() = 0;
  virtual int OnTransfer(int32_t direction, int64_t received, int32_t percent, const char* line,
                         int32_t length, bool lineEnd) = 0;
  virtual int OnEndOfMessage() = 0;
};

class RetrievedMessageHandler {
 public:
  static constexpr int kStateReplies = 0;
  static constexpr int kStateHeaders = 1;
  static constexpr int kStateBody = 2;

  explicit RetrievedMessageHandler(RetrievedMessageOwner& owner) : owner_(owner) {}
  int OnLine(const char* bytes, int32_t length, bool lineEnd);

  int32_t State = kStateReplies;
  int64_t ReceivedCount = 0;
  bool AccumulateHeaders = false;
  bool AccumulateMessage = false;
  bool WriteMessage = false;
  DataStream* Target = nullptr;  // not owned; the local file is used when null
  FileHandle LocalFile;
  bool ISO2022JPSeen = false;
  bool InDecodedHeader = false;
  bool KeepLoneDot = false;
  bool KeepLoneDotToo = false;
  int32_t CharsetMode = 0;
  TextString HeaderText;
  TextString MessageText;

 private:
  int HeaderLine(const char* bytes, int32_t length, bool lineEnd);
  int BodyLine(const char* bytes, int32_t length, bool lineEnd);
  // Writes to the stream or the local file; the file's code on failure.
  int WriteTarget(const char* data, int32_t length);

  RetrievedMessageOwner& owner_;
};

}  // namespace tavrel
