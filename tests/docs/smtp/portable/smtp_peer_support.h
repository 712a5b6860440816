// The mail-reader peer of the mailer tests: header blocks written to files, read by Python's
// email package (tests/docs/smtp/header_peer.py), its lines handed back per block.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/peer_lines.h"

namespace tavrel::test {

inline std::string HeaderPeerScript() {
  return std::string("/usr/bin/python3 ") + TAVREL_SOURCE_DIR + "/tests/docs/smtp/header_peer.py";
}

// Writes each text to a file of its own (prefix, index, ".eml"), runs the command with the files'
// names after it and splits the peer's lines at its "=== " lines: one answer per file, in order.
inline std::vector<std::vector<std::string>> AnswersPerFile(PeerDir& dir, std::string command,
                                                            const std::vector<std::string>& texts,
                                                            const char* prefix) {
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string name = std::string(prefix).append(std::to_string(i)).append(".eml");
    std::ofstream(dir.Host(name), std::ios::binary) << texts[i];
    command.append(" ").append(dir.Unix(name));
  }
  std::vector<std::vector<std::string>> result;
  for (const std::string& line : PeerLines(dir, command)) {
    if (line.rfind("=== ", 0) == 0) {
      result.emplace_back();
    } else if (!result.empty()) {
      result.back().push_back(line);
    }
  }
  return result;
}

// The peer's lines for each block, in the order of the blocks.
inline std::vector<std::vector<std::string>> ReadBlocksWithPeer(
    const std::vector<std::string>& blocks, const char* mode = "") {
  PeerDir dir(CurrentTestName());
  std::string command = HeaderPeerScript();
  if (*mode) command.append(" ").append(mode);
  return AnswersPerFile(dir, command, blocks, "block");
}

// The part trees GMime 3 reads from the messages, in the lines of the Python peer's tree mode.
// The dumper is built with the system's compiler and pkg-config on first use.
inline std::vector<std::vector<std::string>> ReadTreesWithGMime(
    const std::vector<std::string>& messages) {
  PeerDir dir(CurrentTestName());
  const std::string command =
      std::string("cc ") + TAVREL_SOURCE_DIR +
      "/tests/peers/gmime_tree.c $(pkg-config --cflags --libs gmime-3.0) -o " +
      dir.Unix("gmime_tree") + " && " + dir.Unix("gmime_tree");
  return AnswersPerFile(dir, command, messages, "message");
}

// The "H" lines of one block's answer as name and value.
inline std::vector<std::pair<std::string, std::string>> PeerHeaders(
    const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const std::string& line : lines) {
    if (line.rfind("H ", 0) != 0) continue;
    const size_t tab = line.find('\t');
    headers.emplace_back(line.substr(2, tab - 2),
                         tab == std::string::npos ? "" : line.substr(tab + 1));
  }
  return headers;
}

inline std::vector<std::string> PeerLinesStarting(const std::vector<std::string>& lines,
                                                  const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) kept.push_back(line.substr(prefix.size()));
  return kept;
}

}  // namespace tavrel::test
