// ConnectionTable operation sequences against a map, and host-list matching of arbitrary lists
// and addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "net/portable/connection_table.h"
#include "net/portable/host_list.h"

// The low bit of the first byte picks host-list matching, where only a crash or memory error
// counts, or table operations, where every result must agree with the map.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  if (size < 2) return 0;
  if (data[0] & 1) {
    // A list text and an address text, split at the first zero byte.
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    // Without a zero byte, substr(0, npos) takes the whole input as the list and the address is
    // empty.
    const size_t cut = input.find('\0');
    const std::string list = input.substr(0, cut);
    const std::string address = cut == std::string::npos ? "" : input.substr(cut + 1);
    HostList hosts;
    if (hosts.Set(list.c_str(), nullptr, nullptr) != 0) return 0;
    IsHostAllowed(hosts, address.c_str());
    IsHostDenied(hosts, address.c_str());
    return 0;
  }
  ConnectionTable table;
  const int32_t n = data[1] % 120;
  if (table.Init(n) != 0) abort();
  std::unordered_map<uint32_t, uint32_t> model;
  // Three bytes make one operation, an opcode and a two-byte key; one or two left over are
  // ignored.
  for (size_t i = 2; i + 2 < size; i += 3) {
    // With 400 possible keys and at most 119 as the requested size, both repeated keys and a full
    // table can be reached.
    const uint32_t key = (uint32_t(data[i + 1]) << 8 | data[i + 2]) % 400;
    switch (data[i] % 3) {
      case 0: {
        // The offset i differs for each operation, so a later Find can tell a stale value from the
        // current one. A duplicate must leave the first value in place, and kTableFull is accepted
        // only once the map holds at least Size() entries.
        const int result = table.Insert(key, static_cast<uint32_t>(i));
        if (model.count(key)) {
          if (result != kTableDuplicate) abort();
        } else if (result == 0) {
          model[key] = static_cast<uint32_t>(i);
        } else if (result != kTableFull || model.size() < static_cast<size_t>(table.Size())) {
          abort();
        }
        break;
      }
      case 1:
        if (table.Remove(key) != (model.erase(key) ? 0 : kTableNotFound)) abort();
        break;
      default: {
        uint32_t id = 0;
        const auto it = model.find(key);
        const int result = table.Find(key, &id);
        if (result != (it != model.end() ? 0 : kTableNotFound)) abort();
        if (it != model.end() && id != it->second) abort();
      }
    }
  }
  return 0;
}
