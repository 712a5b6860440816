// The IP Helper ("iphlpapi.dll") and DNS client ("dnsapi.dll") functions of the resolver
// object, loaded once by the first NetworkInfo::Init (under the process lock) and unloaded by
// the process tear-down; read without locks afterwards. A missing library or function leaves
// its entry null; the thunks then answer -1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/network_records.h"
#include "platform/socket_api.h"
#include "platform/system_tables.h"

namespace plat {

struct IPHelperTable {
  void* GetInterfaceInfo = nullptr;
  void* GetNetworkParams = nullptr;
  void* GetAdaptersInfo = nullptr;
  void* IpReleaseAddress = nullptr;
  void* IpRenewAddress = nullptr;
  void* SendARP = nullptr;
  void* GetPerAdapterInfo = nullptr;
  void* GetAdaptersAddresses = nullptr;
  void* ResolveIpNetEntry2 = nullptr;
};

struct DnsApiTable {
  void* DnsFlushResolverCache = nullptr;
  void* DnsGetCacheDataTable = nullptr;
  void* DnsRecordListFree = nullptr;
  void* DnsQuery_W = nullptr;
  void* DnsFree = nullptr;
};

// LoadIPHelper, then LoadDnsApi; a loaded module is kept.
void InitNetworkInfoTables();
void ShutdownNetworkInfoTables();
const IPHelperTable& IPHelper();
const DnsApiTable& DnsApi();
// Test hooks: forget a table (entries null, nothing unloaded) until the next load.
void ForgetIPHelper();
void ForgetDnsApi();

// Thunks (the system's answer, or -1 when the entry is null).
int32_t GetNetworkParamsThunk(void* buffer, uint32_t* size);
int32_t GetAdaptersInfoThunk(void* buffer, uint32_t* size);
int32_t GetPerAdapterInfoThunk(uint32_t index, void* buffer, uint32_t* size);
int32_t GetAdaptersAddressesThunk(uint32_t family, uint32_t flags, void* reserved, void* buffer,
                                  uint32_t* size);
int32_t SendARPThunk(uint32_t destination, uint32_t source, void* mac, uint32_t* length);

// The adapter snapshots of the machine through either interface, as neutral records.
class SystemAdapterSource : public AdapterSource {
 public:
  SystemAdapterSource() = default;
  ~SystemAdapterSource() override;
  SystemAdapterSource(const SystemAdapterSource&) = delete;
  SystemAdapterSource& operator=(const SystemAdapterSource&) = delete;
  int32_t TakeSnapshot(bool olderInterface, int64_t* refreshTime) override;
  int32_t Count(bool olderInterface) const override;
  const AdapterInfoView* InfoAt(int32_t i) const override;
  const AdapterAddressesView* AddressesAt(int32_t i) const override;
  uint32_t PerAdapterDNSServers(uint32_t interfaceIndex, std::string& out) override;
  void Free();

 private:
  struct Snapshot;
  Snapshot* older_ = nullptr;
  Snapshot* newer_ = nullptr;
};

// The network-parameters record (FIXED_INFO) of the machine: true when taken; its host and
// domain names.
bool TakeNetworkParams(std::string* hostName, std::string* domainName);

// ResolveIpNetEntry2 of a 28-byte SOCKADDR_INET (source: null or another one): 0 with the
// link-layer bytes; kNotLoaded without the function; else the system's answer.
int32_t ResolveNeighbour(const SockAddrIn6& address, const SockAddrIn6* source, uint8_t* mac,
                         uint32_t* macLength);
// Test hook: ResolveNeighbour answers this code, as a present function that fails would (0:
// the system's answer again).
void ForceNeighbourFailureForTest(uint32_t code);

// DnsQuery_W of one name and type (options given) as record views; DnsRecordListFree when the
// object goes. Answer: the DnsQuery_W result or kNotLoaded.
class DnsQueryResult {
 public:
  DnsQueryResult() = default;
  ~DnsQueryResult();
  DnsQueryResult(const DnsQueryResult&) = delete;
  DnsQueryResult& operator=(const DnsQueryResult&) = delete;
  int Query(const char16_t* name, uint16_t type, uint32_t options);
  const DnsRecordView* Records() const { return views_; }
  uint32_t Count() const { return count_; }

 private:
  void Free();
  void* list_ = nullptr;
  DnsRecordView* views_ = nullptr;
  uint32_t count_ = 0;
};

// The machine's resolver cache (DnsGetCacheDataTable) as a cache source; a test may put a
// fixture table in the system's place (its entries freed by the listing with DnsFree like the
// system's).
class SystemDnsCache : public DnsCacheSource {
 public:
  SystemDnsCache();
  ~SystemDnsCache() override;
  SystemDnsCache(const SystemDnsCache&) = delete;
  SystemDnsCache& operator=(const SystemDnsCache&) = delete;
  bool Entry(uint32_t i, const char16_t** name, uint16_t* type) override;
  int Query(uint32_t i, const DnsRecordView** records, uint32_t* count) override;
  // Every client function is there.
  static bool Available();

 private:
  struct CacheEntry;
  CacheEntry* first_ = nullptr;
  CacheEntry* current_ = nullptr;
  uint32_t currentIndex_ = 0;
  DnsQueryResult result_;
};

// The entry layout of DnsGetCacheDataTable's chain, for the fixture tables of tests.
struct DnsCacheEntryRecord {
  DnsCacheEntryRecord* next;
  char16_t* name;
  uint16_t type;
  uint16_t dataLength;
  uint32_t flags;
};
// Null: the system's table again.
using DnsCacheTableFunction = int(TAVREL_SYSAPI*)(DnsCacheEntryRecord**);
void SetDnsCacheTableForTest(DnsCacheTableFunction function);
// A zero-filled block of the heap that DnsFree (flat) releases, for fixture entries.
void* AllocateDnsBlock(uint32_t size);

// DnsFlushResolverCache: its answer, 0 when missing.
int FlushResolverCache();

}  // namespace plat
