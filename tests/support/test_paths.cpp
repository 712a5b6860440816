/*
 * Builds input paths from the two configured roots, converting them for Wine, and reads files as
 * raw bytes.
 */
#include "support/test_paths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrel::test {
namespace {

std::string HostPath(const std::string& unixPath) {
#ifdef _WIN32
  // Wine maps the Unix root to drive Z:.
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
#else
  return unixPath;
#endif
}

}  // namespace

std::string VectorPath(const std::string& relative) {
  return HostPath(std::string(TAVREL_SHARED_DIR) + "/vectors/" + relative);
}

std::string TestDataPath(const std::string& relative) {
  return HostPath(std::string(TAVREL_SOURCE_DIR) + "/tests/data/" + relative);
}

// Clears what an earlier run left under the same name, so two users of one name at a time would
// delete each other's files. Errors are dropped: the path comes back even if the directory could
// not be made.
std::string MakeTempDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tavrel-test-" + name);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

// content is left untouched when the file cannot be opened; an empty file succeeds with empty
// content.
bool ReadFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  content = out.str();
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  std::string content;
  ReadFile(path, content);
  return content;
}

}  // namespace tavrel::test
