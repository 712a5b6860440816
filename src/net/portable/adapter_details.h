// The network adapters of the machine as the resolver object describes them: the neutral form
// of the system's adapter records (the platform layer fills it from GetAdaptersInfo or
// GetAdaptersAddresses), the 21 detail texts of the adapter selected, and the selection over a
// snapshot.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultBadAdapterIndex = 169;
constexpr uint32_t kInfiniteLifetime = 0xFFFFFFFFu;
// The size of an IP_ADAPTER_ADDRESSES record that carries the fields of Windows 6 on.
constexpr uint32_t kAdapterAddressesExtendedLength = 368;

// One socket address of an adapter record.
struct AdapterAddressView {
  uint16_t family = 0;     // 2 IPv4, 23 IPv6
  uint32_t ipv4 = 0;       // network order in memory
  // The numeric text (getnameinfo, NI_NUMERICHOST); null when getnameinfo is missing.
  const char* numericText = nullptr;
  uint8_t onLinkPrefixLength = 0;
  uint32_t dadState = 0;
  uint32_t validLifetime = 0;
  uint32_t leaseLifetime = 0;
};

// An IP_ADAPTER_ADDRESSES record.
struct AdapterAddressesView {
  uint32_t length = 0;
  const char* adapterName = nullptr;
  const char16_t* description = nullptr;
  uint32_t operStatus = 0, ifIndex = 0, flags = 0, ifType = 0;
  uint32_t zoneIndex = 0;  // ZoneIndices[1], the interface scope
  const AdapterAddressView* dhcpv4Server = nullptr;
  const AdapterAddressView* wins = nullptr;
  uint32_t winsCount = 0;
  const AdapterAddressView* gateways = nullptr;
  uint32_t gatewayCount = 0;
  const AdapterAddressView* dnsServers = nullptr;
  uint32_t dnsCount = 0;
  const AdapterAddressView* unicast = nullptr;
  uint32_t unicastCount = 0;
  uint8_t physical[8] = {};
  uint32_t physicalLength = 0;
};

// An IP_ADAPTER_INFO record (addresses as the record's texts).
struct AdapterInfoView {
  uint32_t index = 0, dhcpEnabled = 0, haveWins = 0, type = 0;
  int32_t leaseObtained = 0, leaseExpires = 0;
  const char* adapterName = nullptr;
  const char* description = nullptr;
  const char* dhcpServer = nullptr;
  const char* primaryWins = nullptr;
  const char* secondaryWins = nullptr;
  const char* const* gateways = nullptr;
  uint32_t gatewayCount = 0;
  const char* const* ipAddresses = nullptr;
  const char* const* ipMasks = nullptr;
  uint32_t ipCount = 0;
  uint8_t address[8] = {};
  uint32_t addressLength = 0;
};

struct AdapterDetails {
  uint32_t InterfaceIndex = 0, DHCPEnabled = 0, ZoneIndex = 0, WINSEnabled = 0;
  TextString Description, DHCPServer, Gateways, LeaseObtained, LeaseExpires, Name, IPAddress,
      OtherIPAddresses, PhysicalAddress, PrimaryWINSServer, SecondaryWINSServer, SubnetMask,
      Type, DNSServers, IPv6Address, IPv6LinkLocalAddress, DadState, IPv6DadState,
      IPv6LinkLocalDadState, OtherDadStates, Status;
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

// A snapshot of the adapters through one of the two interfaces.
class AdapterSource {
 public:
  virtual ~AdapterSource() = default;
  // A new snapshot replacing the held one of that interface: the count, 0 when none could be
  // taken (the held one is gone then). refreshTime gets the time of a newer-interface snapshot.
  virtual int32_t TakeSnapshot(bool olderInterface, int64_t* refreshTime) = 0;
  // The held snapshot of an interface: its count and records (null beyond the last).
  virtual int32_t Count(bool olderInterface) const = 0;
  virtual const AdapterInfoView* InfoAt(int32_t i) const = 0;
  virtual const AdapterAddressesView* AddressesAt(int32_t i) const = 0;
  // The DNS servers of the older interface's adapter (GetPerAdapterInfo) joined by spaces into
  // out. 0 with the list; 1 for "no data" (nothing reported); else the failing answer.
  virtual uint32_t PerAdapterDNSServers(uint32_t interfaceIndex, TextString& out) = 0;
};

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
