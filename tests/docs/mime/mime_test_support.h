// Helpers of the MIME tests: streams that split or fail their reads, the Python email peer, and
// hex for comparing bytes with the peer's lines.
#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_stream.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel::test {

// A readable and writable stream over a std::string that hands out at most `piece` bytes per
// read and fails every read once `failAfter` bytes were read (negative: never).
class SplitStream : public DataStream {
 public:
  explicit SplitStream(std::string data = {}, int32_t piece = 7, int64_t failAfter = -1)
      : failAfter(failAfter), data_(std::move(data)), piece_(piece) {}
  int32_t Read(void* buffer, int32_t n) override {
    if (failAfter >= 0 && readTotal_ >= failAfter) return -1;
    int64_t left = static_cast<int64_t>(data_.size()) - position_;
    int32_t take = static_cast<int32_t>(std::min<int64_t>({left, n, piece_}));
    if (failAfter >= 0)
      take = static_cast<int32_t>(std::min<int64_t>(take, failAfter - readTotal_));
    if (take <= 0) return 0;
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(take));
    position_ += take;
    readTotal_ += take;
    return take;
  }
  int32_t Write(const void* data, int32_t n) override {
    int32_t take = std::min(n, writePiece);
    written.append(static_cast<const char*>(data), static_cast<size_t>(take));
    return take;
  }
  int Close() override {
    ++closes;
    return 0;
  }
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  int64_t Seek(int64_t offset, int origin) override {
    int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : static_cast<int64_t>(data_.size());
    position_ = base + offset;
    return position_;
  }
  std::string written;
  int32_t writePiece = 5;
  int64_t failAfter;
  int closes = 0;

 private:
  std::string data_;
  int32_t piece_;
  int64_t position_ = 0;
  int64_t readTotal_ = 0;
};

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return bytes.empty() ? "=" : out;
}

inline std::string PeerScript() {
  return std::string("/usr/bin/python3 ") + TAVREL_SOURCE_DIR + "/tests/docs/mime/mime_peer.py";
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The peer's description of a message (see mime_peer.py "describe"); empty when it failed.
inline std::vector<std::string> PeerDescribe(const PeerDir& dir, const std::string& message,
                                             const std::string& name) {
  WriteBytes(dir.Host(name), message);
  std::vector<std::string> lines;
  if (RunPeerCommand(PeerScript() + " describe " + dir.Unix(name) + " " +
                     dir.Unix(name + ".out")) != 0)
    return lines;
  std::ifstream in(dir.Host(name + ".out"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> SplitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace tavrel::test
