// reg.exe of the prefix writes the registry store entry: the certificate property (32), one,
// the length, the DER; under the SHA-1 of the DER.
#ifdef _WIN32
#include <process.h>

#include <cstdio>
#include <vector>

#include "support/machine_root.h"
#include "support/test_paths.h"

namespace tavrel::test {

// _spawnvp wants the program name first and a null pointer last. The pointers borrow from
// arguments, which outlives the call because _P_WAIT blocks until reg.exe ends; -1 means it could
// not be started.
int RunReg(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"reg.exe"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return static_cast<int>(_spawnvp(_P_WAIT, "reg.exe", argv.data()));
}

MachineRoot::MachineRoot(const std::string& derFile, const std::string& sha1) {
  const std::string der = ReadWholeFile(derFile);
  std::string blob = "2000000001000000";
  char hex[3];
  // The length goes in as four bytes, lowest first: 1000 bytes (0x3E8) becomes E8030000.
  for (int shift = 0; shift < 32; shift += 8) {
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>((der.size() >> shift) & 0xFF));
    blob += hex;
  }
  for (unsigned char c : der) {
    std::snprintf(hex, sizeof hex, "%02X", c);
    blob += hex;
  }
  std::string name = sha1;
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  // An unreadable file or a name that is not 40 characters after trimming line ends leaves placed_
  // false, and the destructor then deletes nothing.
  if (der.empty() || name.size() != 40) return;
  key_ = "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + name;
  placed_ = RunReg({"add", key_, "/v", "Blob", "/t", "REG_BINARY", "/d", blob, "/f"}) == 0;
}

MachineRoot::~MachineRoot() {
  if (placed_) RunReg({"delete", key_, "/f"});
}

}  // namespace tavrel::test
#endif
