// The adapter detail texts over adapter record chains built from the input (exact-size arrays
// of address entries and texts, so a read past a record is caught).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/portable/adapter_details.h"

namespace {

// Reads the fuzz input as big-endian numbers and never fails: once the bytes run out, pos stays at
// size and zeros fill the rest. With only 01 02 left, Take(4) gives 0x01020000.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (pos < size ? data[pos++] : 0);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  Input in{data, size};
  static const char* const kTexts[] = {"fe80::1%12", "2001:db8::1", "FE80::2", "%", "", "::1",
                                       "fe8", "fe80%3"};
  // Owns the address arrays until the function returns, because the records hold plain pointers
  // into them. Growing the vector moves the owning pointers but not the arrays, so pointers handed
  // out earlier stay valid.
  std::vector<std::unique_ptr<AdapterAddressView[]>> lists;
  auto list = [&](uint32_t* count) -> const AdapterAddressView* {
    const uint32_t n = in.Take(1) % 5;
    *count = n;
    // An empty list is a null pointer with a count of 0, already stored above.
    if (!n) return nullptr;
    lists.emplace_back(new AdapterAddressView[n]);
    for (uint32_t i = 0; i < n; ++i) {
      AdapterAddressView& a = lists.back()[i];
      a.family = (in.Take(1) & 1) ? 2 : 23;
      a.ipv4 = in.Take(4);
      const uint32_t t = in.Take(1);
      // The text is chosen independently of family, so the two can disagree.
      a.numericText = t == 0xFF ? nullptr : kTexts[t % 8];
      a.onLinkPrefixLength = static_cast<uint8_t>(in.Take(1));
      a.dadState = in.Take(1) % 7;
      // An odd byte means infinite; an even one is followed by four bytes holding the value.
      a.validLifetime = (in.Take(1) & 1) ? kInfiniteLifetime : in.Take(4);
      a.leaseLifetime = (in.Take(1) & 1) ? kInfiniteLifetime : in.Take(4);
    }
    return lists.back().get();
  };
  const std::u16string description(in.Take(1) % 9, u'\u00e9');
  AdapterDetails details;
  // Each pass takes at least one byte, so the loop ends; a record cut short is completed with
  // zeros.
  while (in.pos < in.size) {
    AdapterAddressesView r;
    r.length = (in.Take(1) & 1) ? kAdapterAddressesExtendedLength : 144;
    r.adapterName = "{fuzz}";
    r.description = description.c_str();
    r.operStatus = in.Take(1) % 9;
    r.flags = in.Take(1);
    r.ifType = in.Take(1);
    r.physicalLength = in.Take(1) % 9;
    uint32_t dhcpCount = 0;
    const AdapterAddressView* dhcp = list(&dhcpCount);
    r.dhcpv4Server = dhcpCount ? dhcp : nullptr;
    r.wins = list(&r.winsCount);
    r.gateways = list(&r.gatewayCount);
    r.dnsServers = list(&r.dnsCount);
    r.unicast = list(&r.unicastCount);
    bool missing = false;
    if (in.Take(1) & 1) details.Clear();  // otherwise the values of one record join the next's
    ApplyAdapterAddresses(details, r, static_cast<int64_t>(in.Take(4)), &missing);
  }
  return 0;
}
