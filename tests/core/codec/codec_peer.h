// Running a command-line peer over files of one test's own directory, for the codec tests.
#pragma once

#include <fstream>
#include <random>
#include <string>

#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel::test {

inline bool WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

// Writes input to "in" of a fresh directory, runs the shell command there (as "cd DIR && ...")
// and returns what it wrote to "out"; status receives the exit status.
inline std::string RunPeerOnFile(const std::string& command, const std::string& input,
                                 int* status = nullptr) {
  std::string dir = PeerTempDir(CurrentTestName());
  WriteWholeFile(dir + "/in", input);
  int rc = RunPeerCommand("cd '" + PeerPath(dir) + "' && " + command);
  if (status) *status = rc;
  std::string out;
  ReadFile(dir + "/out", out);
  return out;
}

inline std::string RandomBytes(std::mt19937& random, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

}  // namespace tavrel::test
