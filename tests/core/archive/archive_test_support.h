// Helpers shared by the archive tests: a recording event sink and file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive/file_archive.h"

namespace tavrel::test {

// Writes the events down as short texts in the order they arrive. With the default settings it
// answers 0 and leaves the skip, ignore and replace values as the archive passed them, so a test
// changes just the field it is about.
class RecordingSink : public ArchiveEventSink {
 public:
  void SetEventCodePage(int32_t codePage) override { lastCodePage = codePage; }
  int FileStart(int32_t* index, const char* fileName, int32_t* skip) override {
    events.push_back("start " + std::to_string(*index) + " " + fileName);
    // Runs after the event is recorded, so the start is in the list even when the callback
    // interrupts the operation.
    if (onFileStart) onFileStart(skip);
    return answer;
  }
  int FileDone(int32_t* index) override {
    events.push_back("done " + std::to_string(*index));
    return answer;
  }
  int ArchiveError(const char** description, int32_t* code, int32_t*, const char**,
                   int32_t* ignore) override {
    errors.push_back(std::to_string(*code) + " " + *description);
    if (ignoreErrors) *ignore = 1;
    return answer;
  }
  int ReplaceQuery(TextString* fileName, int32_t* replace) override {
    queries.push_back(fileName->CStr());
    // The name asked about is recorded first; the new one is then written into the archive's own
    // string.
    if (!renameTo.empty()) fileName->AssignCStr(renameTo.c_str());
    if (replaceAnswer >= 0) *replace = replaceAnswer;
    return answer;
  }
  int ArchiveProgress(const char** data, int32_t* length, const char**, int64_t* processed,
                      int32_t* percent) override {
    progressBytes += *length;
    // Reads the byte just behind the block, so the archive has to pass data with a zero after its
    // length. One block without it keeps the flag false for good.
    progressTerminated = progressTerminated && (*data)[*length] == 0;
    lastPercent = *percent;
    lastProcessed = *processed;
    if (onProgress) onProgress();
    return answer;
  }

  std::vector<std::string> events, errors, queries;
  bool ignoreErrors = false;
  int replaceAnswer = -1;
  std::string renameTo;
  int64_t progressBytes = 0;
  bool progressTerminated = true;
  int32_t lastPercent = -1;
  int64_t lastProcessed = 0;
  int32_t lastCodePage = -1;
  int answer = 0;  // what every event answers
  std::function<void(int32_t*)> onFileStart;
  std::function<void()> onProgress;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  // Binary mode keeps line feeds and archive bytes unchanged on Windows. An existing file is
  // replaced, and the stream's destructor closes it before a test reads it back.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, so a test that must tell missing from
  // empty uses Exists.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

inline std::string Join(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

// Text that compresses but not trivially: words from a small generator.
inline std::string VariedText(size_t size) {
  std::string text;
  uint32_t state = 12345;
  static const char* words[] = {"alpha", "beta",  "gamma", "delta", "mail",  "queue", "token",
                                "oauth", "graph", "inbox", "label", "draft", "send",  "zlib"};
  while (text.size() < size) {
    // Unsigned arithmetic wraps at 32 bits, so the text is the same on each run. The first state
    // is 3554416254: shifted by 16 it is 54236, which is 0 modulo 14, so the text starts with
    // "alpha" and, bit 0x100 being clear, a line feed.
    state = state * 1103515245u + 12345u;
    text += words[(state >> 16) % 14];
    text += (state & 0x100) ? ' ' : '\n';
    if ((state & 0x7000) == 0) text += std::to_string(state % 100000);
  }
  // The last word usually overshoots; the cut gives exactly the size asked for.
  text.resize(size);
  return text;
}

}  // namespace tavrel::test
