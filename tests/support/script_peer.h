// A Python peer of the tests that runs for the whole test program: the script writes its
// numbers (ports, then its pid last) to a port file, which is read once it is complete.
#pragma once

#include <string>
#include <vector>

namespace tavrel::test {

class ScriptPeer {
 public:
  // script is relative to the tree; count is how many numbers the port file holds.
  ScriptPeer(const std::string& script, int count);
  ~ScriptPeer();
  ScriptPeer(const ScriptPeer&) = delete;
  ScriptPeer& operator=(const ScriptPeer&) = delete;

  // The i-th number of the port file (0 when the peer did not start).
  int Value(int i) const { return i < static_cast<int>(values_.size()) ? values_[i] : 0; }

 private:
  std::vector<int> values_;
};

}  // namespace tavrel::test
