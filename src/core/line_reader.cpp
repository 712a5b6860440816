#include "core/line_reader.h"

#include "core/text/inline_buffer.h"

namespace tavrel {

int LineReader::Open(const char* name, uint32_t codePage) {
  if (!Buffer.Reserve(kBufferSize) || !Buffer.SetTerminator("\r\n", 2)) return kResultOutOfMemory;
  Buffer.SetLineMode(true);
  AtEnd = false;
  return File.OpenForRead(name, 0, codePage);
}

int LineReader::ReadLine(const char** line, uint32_t* length) {
  *line = nullptr;
  *length = 0;
  for (;;) {
    if (Buffer.ReadLine(line, length)) return 0;
    if (AtEnd || Buffer.Length() == Buffer.Capacity()) {
      // The rest of the file without a line end, or a line that fills the whole buffer.
      *length = 0;
      if (!Buffer.ReadAvailable(line, length)) *line = nullptr;
      return 0;
    }
    if (!File.IsOpen()) return kFileNotOpen;
    char* space = nullptr;
    uint32_t size = Buffer.Capacity() - Buffer.Length();
    Buffer.GetWriteSpace(&space, &size);
    uint32_t count = 0;
    int result = File.ReadSome(space, size, &count);
    if (result != 0) return result;
    if (count == 0)
      AtEnd = true;
    else
      Buffer.Commit(count);
  }
}

}  // namespace tavrel
