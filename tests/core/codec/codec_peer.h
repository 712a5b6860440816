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

// Runs shell commands in dir through a script file there, so that their quoting reaches the
// shell as written (under Wine the command line of the peer runner takes no quotes).
inline int RunPeerScript(const std::string& dir, const std::string& commands) {
  WriteWholeFile(dir + "/run.sh", "cd " + PeerPath(dir) + " || exit 99\n" + commands + "\n");
  return RunPeerCommand("sh " + PeerPath(dir) + "/run.sh");
}

// Writes input to "in" of a fresh directory, runs the shell command there and returns what it
// wrote to "out"; status receives the exit status.
inline std::string RunPeerOnFile(const std::string& command, const std::string& input,
                                 int* status = nullptr) {
  std::string dir = PeerTempDir(CurrentTestName());
  WriteWholeFile(dir + "/in", input);
  int rc = RunPeerScript(dir, command);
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
