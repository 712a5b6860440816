// A root certificate placed in the Wine prefix's machine Root store (the registry store that the
// system's chain engine reads), and taken out again. The system's engine reads its stores once
// per process: a root goes in before the process asks the engine anything.
#pragma once

#include <string>
#include <vector>

namespace tavrel::test {

// reg.exe of the prefix with the arguments given; its exit status.
int RunReg(const std::vector<std::string>& arguments);

class MachineRoot {
 public:
  // derFile: the root's DER as the test opens it; sha1: its upper-case hex SHA-1.
  MachineRoot(const std::string& derFile, const std::string& sha1);
  ~MachineRoot();
  MachineRoot(const MachineRoot&) = delete;
  MachineRoot& operator=(const MachineRoot&) = delete;
  bool Placed() const { return placed_; }

 private:
  std::string key_;
  bool placed_ = false;
};

}  // namespace tavrel::test
