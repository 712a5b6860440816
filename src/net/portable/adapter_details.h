// The network adapters of the machine as the resolver object describes them: the neutral form
// of the system's adapter records (the platform layer fills it from GetAdaptersInfo or
// GetAdaptersAddresses), the 21 detail texts of the adapter selected, and the selection over a
// snapshot.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "platform/network_records.h"

namespace tavrel {

constexpr int kResultBadAdapterIndex = 169;
constexpr uint32_t kInfiniteLifetime = 0xFFFFFFFFu;
using plat::AdapterAddressesView;
using plat::AdapterAddressView;
using plat::AdapterInfoView;
using plat::AdapterSource;
using plat::kAdapterAddressesExtendedLength;

struct AdapterDetails {
  uint32_t InterfaceIndex = 0, DHCPEnabled = 0, ZoneIndex = 0, WINSEnabled = 0;
  TextString Description, DHCPServer, Gateways, LeaseObtained, LeaseExpires, Name, IPAddress,
      OtherIPAddresses, PhysicalAddress, PrimaryWINSServer, SecondaryWINSServer, SubnetMask, Type,
      DNSServers, IPv6Address, IPv6LinkLocalAddress, DadState, IPv6DadState, IPv6LinkLocalDadState,
      OtherDadStates, Status;
  void Clear();
};

const char* DadStateName(uint32_t state);
const char* OperStatusName(uint32_t status);
// The type name of the older (IP_ADAPTER_INFO) or newer table; another number as decimal text
// in buffer (12 bytes).
const char* AdapterTypeName(bool newerInterface, uint32_t type, char* buffer);
// "%02d/%02d/%04d %02d:%02d:%02d" (month, day, year, ...) of the local time that many seconds
// after 1970-01-01 UTC.
int FormatLeaseTime(TextString& text, int64_t seconds);
// The dotted text of the mask with prefixLength leading ones (buffer of 16 bytes).
const char* PrefixMaskText(uint32_t prefixLength, char* buffer);

int ApplyAdapterInfo(AdapterDetails& d, const AdapterInfoView& r);
// numericMissing is set when an IPv6 text could not be made (getnameinfo missing).
int ApplyAdapterAddresses(AdapterDetails& d, const AdapterAddressesView& r, int64_t refreshTime,
                          bool* numericMissing);

// The selection over a snapshot and the detail texts of the selected adapter.
class AdapterState {
 public:
  // The count of the new snapshot; an AdapterIndex outside it goes back to 0 with the details
  // emptied.
  int32_t RefreshAdapters();
  // 0, or 169. A per-adapter DNS failure of the older interface is left in perAdapterFailure.
  int SelectAdapter(int32_t position, int32_t count, uint32_t* perAdapterFailure,
                    bool* numericMissing);

  AdapterSource* Source = nullptr;
  bool UseOldAPI = false;
  int32_t AdapterIndex = 0;
  int64_t RefreshTime = 0;
  AdapterDetails Details;
};

}  // namespace tavrel
