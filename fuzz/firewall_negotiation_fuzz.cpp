// The firewall negotiation of every type fed any bytes, cut into pieces of any size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/net/proxy/firewall_test_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const int kTypes[] = {1, 2, 3, 4, 5, 6, 10};
  const int type = kTypes[data[0] % 7];
  const size_t step = 1 + data[1] % 64;
  const bool credentials = (data[2] & 1) != 0;
  tavrel::FirewallNegotiation n;
  tavrel::test::FirewallTestOwner owner(n);
  owner.remoteHost = (data[2] & 2) ? "*name.example" : "192.0.2.1";
  n.SetType(type);
  if (credentials) {
    n.User.AssignCStr("user");
    n.Password.AssignCStr("pass");
  }
  if (data[2] & 4) n.SetOwner(&owner);  // the same owner, set again
  if (data[2] & 8) owner.SetEOL("\r\n", 2);
  n.FirewallConnect(0);
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  for (size_t i = 0; i < bytes.size(); i += step) owner.Receive(bytes.substr(i, step));
  owner.Drain();
  return 0;
}
