// LineReader: reads a file line by line through a 4096-byte line buffer. A line ends at CR, LF,
// CR LF or LF CR. The last line of a file is handed out even without a line end, and a line
// longer than the buffer comes out in buffer-sized chunks, so no byte of the file is lost.
#pragma once

#include <cstdint>

#include "core/file_handle.h"
#include "core/text/line_buffer.h"

namespace tavrel {

class LineReader {
 public:
  static constexpr uint32_t kBufferSize = 4096;

  // 0, 200 when the buffer cannot be allocated, or the open's result.
  int Open(const char* name, uint32_t codePage);
  // The next line (not zero-terminated; valid until the next call). A null line at the end of
  // the file. 5 when the file is not open, 6 when a read fails (the file is then closed).
  int ReadLine(const char** line, uint32_t* length);
  void Close() { File.Close(); }

 private:
  FileHandle File;
  LineBuffer Buffer;
  bool AtEnd = false;
};

}  // namespace tavrel
