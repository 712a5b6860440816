// The network records of the system in a neutral form: the adapter records of GetAdaptersInfo
// and GetAdaptersAddresses, the DNS records of DnsQuery_W, and the sources the platform layer
// fills them from. The texts built from them live above (net/portable/).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The size of an IP_ADAPTER_ADDRESSES record that carries the fields of Windows 6 on.
constexpr uint32_t kAdapterAddressesExtendedLength = 368;

// One socket address of an adapter record.
struct AdapterAddressView {
  uint16_t family = 0;  // 2 IPv4, 23 IPv6
  uint32_t ipv4 = 0;    // network order in memory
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
  virtual uint32_t PerAdapterDNSServers(uint32_t interfaceIndex, std::string& out) = 0;
};

// The fields of one record that the texts read (names and texts in UTF-16, zero-terminated;
// a null one reads as empty).
struct DnsRecordView {
  const char16_t* name = nullptr;
  uint16_t type = 0;
  uint32_t ttl = 0;
  uint16_t dataLength = 0;
  uint32_t address = 0;  // A and WKS: IPv4 in network order (memory order)
  // The record's names: the host, server or exchange first; MINFO and RP: mailbox, errors
  // mailbox; SRV: target; WINSR: result domain.
  const char16_t* names[2] = {};
  const char16_t* const* strings = nullptr;  // HINFO, X25, ISDN
  uint32_t stringCount = 0;
  uint8_t wksProtocol = 0;
  const uint8_t* wksBitMask = nullptr;          // first byte of the service bit mask; null: none
  uint16_t priority = 0, weight = 0, port = 0;  // SRV
  uint32_t mappingFlag = 0, lookupTimeout = 0, cacheTimeout = 0;  // WINSR
};

// The resolver cache as the listing reads it: its entries, each looked up for its records.
class DnsCacheSource {
 public:
  virtual ~DnsCacheSource() = default;
  // Entry i (0 upwards): false past the last. Name in UTF-16.
  virtual bool Entry(uint32_t i, const char16_t** name, uint16_t* type) = 0;
  // The records of entry i: 0 with the count (the views stay valid until the next call), or a
  // non-zero answer for a query that failed.
  virtual int Query(uint32_t i, const DnsRecordView** records, uint32_t* count) = 0;
};

}  // namespace plat
