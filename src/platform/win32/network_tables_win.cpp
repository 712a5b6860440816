#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/network_tables.h"
#include "platform/startup.h"
#include "platform/win32/win.h"

#include <iphlpapi.h>
#include <windns.h>

namespace plat {
namespace {

HMODULE g_iphlpapi = nullptr;
HMODULE g_dnsapi = nullptr;
IPHelperTable g_ipHelper;
DnsApiTable g_dnsApi;
std::atomic<uint32_t> g_forcedNeighbourFailure{0};
std::atomic<DnsCacheTableFunction> g_cacheTableForTest{nullptr};

void* Find(HMODULE module, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

template <typename Fn>
Fn As(void* entry) {
  return reinterpret_cast<Fn>(entry);
}

void LoadIPHelper() {
  if (g_iphlpapi) return;
  g_iphlpapi = ::LoadLibraryA("iphlpapi.dll");
  if (!g_iphlpapi) return;
  g_ipHelper.GetInterfaceInfo = Find(g_iphlpapi, "GetInterfaceInfo");
  g_ipHelper.GetNetworkParams = Find(g_iphlpapi, "GetNetworkParams");
  g_ipHelper.GetAdaptersInfo = Find(g_iphlpapi, "GetAdaptersInfo");
  g_ipHelper.IpReleaseAddress = Find(g_iphlpapi, "IpReleaseAddress");
  g_ipHelper.IpRenewAddress = Find(g_iphlpapi, "IpRenewAddress");
  g_ipHelper.SendARP = Find(g_iphlpapi, "SendARP");
  g_ipHelper.GetPerAdapterInfo = Find(g_iphlpapi, "GetPerAdapterInfo");
  g_ipHelper.GetAdaptersAddresses = Find(g_iphlpapi, "GetAdaptersAddresses");
  g_ipHelper.ResolveIpNetEntry2 = Find(g_iphlpapi, "ResolveIpNetEntry2");
}

void LoadDnsApi() {
  if (g_dnsapi) return;
  g_dnsapi = ::LoadLibraryA("dnsapi.dll");
  g_dnsApi = DnsApiTable();
  if (!g_dnsapi) return;
  g_dnsApi.DnsFlushResolverCache = Find(g_dnsapi, "DnsFlushResolverCache");
  g_dnsApi.DnsGetCacheDataTable = Find(g_dnsapi, "DnsGetCacheDataTable");
  g_dnsApi.DnsRecordListFree = Find(g_dnsapi, "DnsRecordListFree");
  g_dnsApi.DnsQuery_W = Find(g_dnsapi, "DnsQuery_W");
  g_dnsApi.DnsFree = Find(g_dnsapi, "DnsFree");
}

void* Allocate(uint32_t size) {
  return ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
}
void Release(void* block) {
  if (block) ::HeapFree(::GetProcessHeap(), 0, block);
}

// The numeric text of a socket address (getnameinfo); null without the function.
const char* NumericText(const SOCKET_ADDRESS& a, std::vector<char>& store) {
  const NameResolutionFunctions& f = NameResolution();
  if (!f.getNameInfo) return nullptr;
  char text[60] = {};
  f.getNameInfo(a.lpSockaddr, a.iSockaddrLength, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
  store.assign(text, text + std::strlen(text) + 1);
  return store.data();
}

}  // namespace

void InitNetworkInfoTables() {
  EnterProcessLock();
  LoadIPHelper();
  LoadDnsApi();
  LeaveProcessLock();
}

void ShutdownNetworkInfoTables() {
  if (g_iphlpapi) ::FreeLibrary(g_iphlpapi);
  g_iphlpapi = nullptr;
  g_ipHelper = IPHelperTable();
  if (g_dnsapi) ::FreeLibrary(g_dnsapi);
  g_dnsapi = nullptr;
  g_dnsApi = DnsApiTable();
}

const IPHelperTable& IPHelper() {
  return g_ipHelper;
}
const DnsApiTable& DnsApi() {
  return g_dnsApi;
}
void ForgetIPHelper() {
  g_iphlpapi = nullptr;
  g_ipHelper = IPHelperTable();
}
void ForgetDnsApi() {
  g_dnsapi = nullptr;
  g_dnsApi = DnsApiTable();
}

int32_t GetNetworkParamsThunk(void* buffer, uint32_t* size) {
  auto fn = As<DWORD(WINAPI*)(void*, ULONG*)>(g_ipHelper.GetNetworkParams);
  return fn ? static_cast<int32_t>(fn(buffer, reinterpret_cast<ULONG*>(size))) : -1;
}
int32_t GetAdaptersInfoThunk(void* buffer, uint32_t* size) {
  auto fn = As<DWORD(WINAPI*)(void*, ULONG*)>(g_ipHelper.GetAdaptersInfo);
  return fn ? static_cast<int32_t>(fn(buffer, reinterpret_cast<ULONG*>(size))) : -1;
}
int32_t GetPerAdapterInfoThunk(uint32_t index, void* buffer, uint32_t* size) {
  auto fn = As<DWORD(WINAPI*)(ULONG, void*, ULONG*)>(g_ipHelper.GetPerAdapterInfo);
  return fn ? static_cast<int32_t>(fn(index, buffer, reinterpret_cast<ULONG*>(size))) : -1;
}
int32_t GetAdaptersAddressesThunk(uint32_t family, uint32_t flags, void* reserved, void* buffer,
                                  uint32_t* size) {
  auto fn = As<ULONG(WINAPI*)(ULONG, ULONG, void*, void*, ULONG*)>(g_ipHelper.GetAdaptersAddresses);
  return fn ? static_cast<int32_t>(
                  fn(family, flags, reserved, buffer, reinterpret_cast<ULONG*>(size)))
            : -1;
}
int32_t SendARPThunk(uint32_t destination, uint32_t source, void* mac, uint32_t* length) {
  auto fn = As<DWORD(WINAPI*)(IPAddr, IPAddr, void*, ULONG*)>(g_ipHelper.SendARP);
  return fn ? static_cast<int32_t>(fn(destination, source, mac, reinterpret_cast<ULONG*>(length)))
            : -1;
}

// ---- adapter snapshots

struct SystemAdapterSource::Snapshot {
  void* block = nullptr;
  std::vector<AdapterInfoView> infos;
  std::vector<AdapterAddressesView> records;
  // Per record: its address entries (unicast, gateways, DNS, WINS, DHCP server) and texts.
  std::vector<std::vector<AdapterAddressView>> entries;
  std::vector<std::vector<const char*>> texts;
  std::vector<std::vector<std::vector<char>>> store;
  ~Snapshot() { Release(block); }
};

SystemAdapterSource::~SystemAdapterSource() {
  Free();
}

void SystemAdapterSource::Free() {
  delete older_;
  delete newer_;
  older_ = newer_ = nullptr;
}

int32_t SystemAdapterSource::TakeSnapshot(bool older, int64_t* refreshTime) {
  Snapshot*& held = older ? older_ : newer_;
  delete held;
  held = nullptr;
  auto* s = new (std::nothrow) Snapshot;
  if (!s) return 0;
  uint32_t size = 0;
  if (older) {
    if (!g_ipHelper.GetAdaptersInfo) {
      delete s;
      return 0;
    }
    GetAdaptersInfoThunk(nullptr, &size);
    s->block = Allocate(size);
    if (!s->block || GetAdaptersInfoThunk(s->block, &size) != 0) {
      delete s;
      return 0;
    }
    for (auto* a = static_cast<IP_ADAPTER_INFO*>(s->block); a; a = a->Next) {
      s->texts.emplace_back();
      std::vector<const char*>& t = s->texts.back();
      for (IP_ADDR_STRING* e = &a->IpAddressList; e; e = e->Next) t.push_back(e->IpAddress.String);
      const size_t ipCount = t.size();
      for (IP_ADDR_STRING* e = &a->IpAddressList; e; e = e->Next) t.push_back(e->IpMask.String);
      for (IP_ADDR_STRING* e = &a->GatewayList; e; e = e->Next) t.push_back(e->IpAddress.String);
      AdapterInfoView v;
      v.index = a->Index;
      v.dhcpEnabled = a->DhcpEnabled;
      v.haveWins = a->HaveWins;
      v.type = a->Type;
      v.leaseObtained = static_cast<int32_t>(a->LeaseObtained);
      v.leaseExpires = static_cast<int32_t>(a->LeaseExpires);
      v.adapterName = a->AdapterName;
      v.description = a->Description;
      v.dhcpServer = a->DhcpServer.IpAddress.String;
      v.primaryWins = a->PrimaryWinsServer.IpAddress.String;
      v.secondaryWins = a->SecondaryWinsServer.IpAddress.String;
      v.ipCount = static_cast<uint32_t>(ipCount);
      v.gatewayCount = static_cast<uint32_t>(t.size() - 2 * ipCount);
      v.addressLength = a->AddressLength > 8 ? 8 : a->AddressLength;
      std::memcpy(v.address, a->Address, v.addressLength);
      s->infos.push_back(v);
    }
    for (size_t i = 0; i < s->infos.size(); ++i) {
      const std::vector<const char*>& t = s->texts[i];
      s->infos[i].ipAddresses = t.data();
      s->infos[i].ipMasks = t.data() + s->infos[i].ipCount;
      s->infos[i].gateways = t.data() + 2 * s->infos[i].ipCount;
    }
    held = s;
    return static_cast<int32_t>(s->infos.size());
  }
  const uint32_t flags = 0xD0;  // prefixes, WINS servers, gateways
  if (!g_ipHelper.GetAdaptersAddresses ||
      GetAdaptersAddressesThunk(0, flags, nullptr, nullptr, &size) != ERROR_BUFFER_OVERFLOW) {
    delete s;
    return 0;
  }
  s->block = Allocate(size);
  if (!s->block || GetAdaptersAddressesThunk(0, flags, nullptr, s->block, &size) != 0) {
    delete s;
    return 0;
  }
  uint64_t now = 0;
  // Seconds since 1970-01-01 UTC from the file time (100 ns units since 1601).
  *refreshTime = GetSystemFileTime(&now) ? static_cast<int64_t>(now / 10000000u) - 11644473600 : 0;
  struct Ranges {
    size_t unicast, unicastN, gateways, gatewaysN, dns, dnsN, wins, winsN, dhcp;
  };
  std::vector<Ranges> ranges;
  for (auto* a = static_cast<IP_ADAPTER_ADDRESSES*>(s->block); a; a = a->Next) {
    s->entries.emplace_back();
    s->store.emplace_back();
    std::vector<AdapterAddressView>& e = s->entries.back();
    std::vector<std::vector<char>>& store = s->store.back();
    auto add = [&](const SOCKET_ADDRESS& sa) {
      AdapterAddressView v;
      if (sa.lpSockaddr) {
        v.family = sa.lpSockaddr->sa_family;
        if (v.family == AF_INET)
          v.ipv4 = reinterpret_cast<const sockaddr_in*>(sa.lpSockaddr)->sin_addr.s_addr;
        store.emplace_back();
        v.numericText = NumericText(sa, store.back());
      }
      e.push_back(v);
      return e.size() - 1;
    };
    Ranges r = {};
    r.unicast = e.size();
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const size_t k = add(u->Address);
      e[k].onLinkPrefixLength = u->OnLinkPrefixLength;
      e[k].dadState = static_cast<uint32_t>(u->DadState);
      e[k].validLifetime = u->ValidLifetime;
      e[k].leaseLifetime = u->LeaseLifetime;
    }
    r.unicastN = e.size() - r.unicast;
    const bool extended = a->Length >= kAdapterAddressesExtendedLength;
    r.gateways = e.size();
    if (extended)
      for (auto* g = a->FirstGatewayAddress; g; g = g->Next) add(g->Address);
    r.gatewaysN = e.size() - r.gateways;
    r.dns = e.size();
    for (auto* d = a->FirstDnsServerAddress; d; d = d->Next) add(d->Address);
    r.dnsN = e.size() - r.dns;
    r.wins = e.size();
    if (extended)
      for (auto* w = a->FirstWinsServerAddress; w; w = w->Next) add(w->Address);
    r.winsN = e.size() - r.wins;
    r.dhcp = SIZE_MAX;
    if (extended && a->Dhcpv4Server.lpSockaddr) r.dhcp = add(a->Dhcpv4Server);
    ranges.push_back(r);
    AdapterAddressesView v;
    v.length = a->Length;
    v.adapterName = a->AdapterName;
    v.description = reinterpret_cast<const char16_t*>(a->Description);
    v.operStatus = static_cast<uint32_t>(a->OperStatus);
    v.ifIndex = a->IfIndex;
    v.flags = a->Flags;
    v.ifType = a->IfType;
    v.zoneIndex = a->ZoneIndices[1];
    v.physicalLength = a->PhysicalAddressLength > 8 ? 8 : a->PhysicalAddressLength;
    std::memcpy(v.physical, a->PhysicalAddress, v.physicalLength);
    s->records.push_back(v);
  }
  for (size_t i = 0; i < s->records.size(); ++i) {
    AdapterAddressView* base = s->entries[i].data();
    const Ranges& r = ranges[i];
    AdapterAddressesView& v = s->records[i];
    v.unicast = base + r.unicast;
    v.unicastCount = static_cast<uint32_t>(r.unicastN);
    v.gateways = base + r.gateways;
    v.gatewayCount = static_cast<uint32_t>(r.gatewaysN);
    v.dnsServers = base + r.dns;
    v.dnsCount = static_cast<uint32_t>(r.dnsN);
    v.wins = base + r.wins;
    v.winsCount = static_cast<uint32_t>(r.winsN);
    v.dhcpv4Server = r.dhcp == SIZE_MAX ? nullptr : base + r.dhcp;
  }
  held = s;
  return static_cast<int32_t>(s->records.size());
}

int32_t SystemAdapterSource::Count(bool older) const {
  const Snapshot* s = older ? older_ : newer_;
  if (!s) return 0;
  return static_cast<int32_t>(older ? s->infos.size() : s->records.size());
}

const AdapterInfoView* SystemAdapterSource::InfoAt(int32_t i) const {
  if (!older_ || i < 0 || static_cast<size_t>(i) >= older_->infos.size()) return nullptr;
  return &older_->infos[static_cast<size_t>(i)];
}

const AdapterAddressesView* SystemAdapterSource::AddressesAt(int32_t i) const {
  if (!newer_ || i < 0 || static_cast<size_t>(i) >= newer_->records.size()) return nullptr;
  return &newer_->records[static_cast<size_t>(i)];
}

uint32_t SystemAdapterSource::PerAdapterDNSServers(uint32_t index, std::string& out) {
  out.clear();
  if (!g_ipHelper.GetPerAdapterInfo) return 1;
  uint32_t size = 0;
  if (GetPerAdapterInfoThunk(index, nullptr, &size) != ERROR_BUFFER_OVERFLOW) return 1;
  void* block = Allocate(size);
  if (!block) return 1;
  const int32_t answer = GetPerAdapterInfoThunk(index, block, &size);
  if (answer != 0) {
    Release(block);
    return static_cast<uint32_t>(answer) > 1 ? static_cast<uint32_t>(answer) : 2;
  }
  for (IP_ADDR_STRING* e = &static_cast<IP_PER_ADAPTER_INFO*>(block)->DnsServerList; e;
       e = e->Next) {
    if (!out.empty()) out += ' ';
    out += e->IpAddress.String;
  }
  Release(block);
  return 0;
}

bool TakeNetworkParams(std::string* hostName, std::string* domainName) {
  if (!g_ipHelper.GetNetworkParams) return false;
  uint32_t size = 0;
  if (GetNetworkParamsThunk(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return false;
  void* block = Allocate(size);
  if (!block) return false;
  const bool ok = GetNetworkParamsThunk(block, &size) == 0;
  if (ok) {
    const FIXED_INFO* info = static_cast<const FIXED_INFO*>(block);
    if (hostName) *hostName = info->HostName;
    if (domainName) *domainName = info->DomainName;
  }
  Release(block);
  return ok;
}

// ---- neighbours

int32_t ResolveNeighbour(const SockAddrIn6& address, const SockAddrIn6* source, uint8_t* mac,
                         uint32_t* macLength) {
  *macLength = 0;
  if (uint32_t forced = g_forcedNeighbourFailure) return static_cast<int32_t>(forced);
  if (!g_ipHelper.ResolveIpNetEntry2) return kNotLoaded;
  MIB_IPNET_ROW2 row;
  std::memset(&row, 0, sizeof row);
  std::memcpy(&row.Address, &address, sizeof(SockAddrIn6));
  SOCKADDR_INET from;
  if (source) std::memcpy(&from, source, sizeof(SockAddrIn6));
  auto fn =
      As<DWORD(WINAPI*)(MIB_IPNET_ROW2*, const SOCKADDR_INET*)>(g_ipHelper.ResolveIpNetEntry2);
  const DWORD answer = fn(&row, source ? &from : nullptr);
  if (answer != 0) return static_cast<int32_t>(answer);
  *macLength = row.PhysicalAddressLength > 8 ? 8 : row.PhysicalAddressLength;
  std::memcpy(mac, row.PhysicalAddress, *macLength);
  return 0;
}

void ForceNeighbourFailureForTest(uint32_t code) {
  g_forcedNeighbourFailure = code;
}

// ---- DNS records

DnsQueryResult::~DnsQueryResult() {
  Free();
}

void DnsQueryResult::Free() {
  delete[] views_;
  views_ = nullptr;
  count_ = 0;
  if (list_ && g_dnsApi.DnsRecordListFree)
    As<void(WINAPI*)(void*, int)>(g_dnsApi.DnsRecordListFree)(list_, 1);
  list_ = nullptr;
}

int DnsQueryResult::Query(const char16_t* name, uint16_t type, uint32_t options) {
  Free();
  if (!g_dnsApi.DnsQuery_W) return kNotLoaded;
  DNS_RECORDW* list = nullptr;
  auto fn = As<DNS_STATUS(WINAPI*)(PCWSTR, WORD, DWORD, PVOID, DNS_RECORDW**, PVOID*)>(
      g_dnsApi.DnsQuery_W);
  const DNS_STATUS status =
      fn(reinterpret_cast<PCWSTR>(name), type, options, nullptr, &list, nullptr);
  list_ = list;
  if (status != 0) return static_cast<int>(status);
  uint32_t n = 0;
  for (DNS_RECORDW* r = list; r; r = r->pNext) ++n;
  views_ = new (std::nothrow) DnsRecordView[n ? n : 1];
  if (!views_) return 8;  // not enough memory
  for (DNS_RECORDW* r = list; r; r = r->pNext) {
    DnsRecordView& v = views_[count_++];
    v.name = reinterpret_cast<const char16_t*>(r->pName);
    v.type = r->wType;
    v.ttl = r->dwTtl;
    v.dataLength = r->wDataLength;
    switch (r->wType) {
      case DNS_TYPE_A:
        v.address = r->Data.A.IpAddress;
        break;
      case DNS_TYPE_WKS:
        v.address = r->Data.WKS.IpAddress;
        v.wksProtocol = r->Data.WKS.chProtocol;
        v.wksBitMask = r->Data.WKS.BitMask;
        break;
      case DNS_TYPE_MINFO:
      case DNS_TYPE_RP:
        v.names[0] = reinterpret_cast<const char16_t*>(r->Data.MINFO.pNameMailbox);
        v.names[1] = reinterpret_cast<const char16_t*>(r->Data.MINFO.pNameErrorsMailbox);
        break;
      case DNS_TYPE_HINFO:
      case DNS_TYPE_X25:
      case DNS_TYPE_ISDN:
        v.strings = reinterpret_cast<const char16_t* const*>(r->Data.TXT.pStringArray);
        v.stringCount = r->Data.TXT.dwStringCount;
        break;
      case DNS_TYPE_SRV:
        v.names[0] = reinterpret_cast<const char16_t*>(r->Data.SRV.pNameTarget);
        v.priority = r->Data.SRV.wPriority;
        v.weight = r->Data.SRV.wWeight;
        v.port = r->Data.SRV.wPort;
        break;
      case DNS_TYPE_WINSR:
        v.mappingFlag = r->Data.WINSR.dwMappingFlag;
        v.lookupTimeout = r->Data.WINSR.dwLookupTimeout;
        v.cacheTimeout = r->Data.WINSR.dwCacheTimeout;
        v.names[0] = reinterpret_cast<const char16_t*>(r->Data.WINSR.pNameResultDomain);
        break;
      default:
        // The name-first records (NS .. PTR, MX, AFSDB, RT, SOA): the name leads the data.
        v.names[0] = reinterpret_cast<const char16_t*>(r->Data.PTR.pNameHost);
        break;
    }
  }
  return 0;
}

struct SystemDnsCache::CacheEntry : DnsCacheEntryRecord {};

bool SystemDnsCache::Available() {
  return g_dnsApi.DnsGetCacheDataTable && g_dnsApi.DnsQuery_W && g_dnsApi.DnsRecordListFree &&
         g_dnsApi.DnsFree;
}

SystemDnsCache::SystemDnsCache() {
  DnsCacheEntryRecord* first = nullptr;
  if (DnsCacheTableFunction test = g_cacheTableForTest)
    test(&first);
  else if (g_dnsApi.DnsGetCacheDataTable)
    As<BOOL(WINAPI*)(DnsCacheEntryRecord**)>(g_dnsApi.DnsGetCacheDataTable)(&first);
  first_ = current_ = static_cast<CacheEntry*>(first);
}

SystemDnsCache::~SystemDnsCache() {
  auto dnsFree = As<void(WINAPI*)(void*, int)>(g_dnsApi.DnsFree);
  for (DnsCacheEntryRecord* e = first_; e;) {
    DnsCacheEntryRecord* next = e->next;
    if (dnsFree) {
      dnsFree(e->name, 0);
      dnsFree(e, 0);
    }
    e = next;
  }
}

bool SystemDnsCache::Entry(uint32_t i, const char16_t** name, uint16_t* type) {
  if (i < currentIndex_) {
    current_ = first_;
    currentIndex_ = 0;
  }
  while (current_ && currentIndex_ < i) {
    current_ = static_cast<CacheEntry*>(current_->next);
    ++currentIndex_;
  }
  if (!current_) return false;
  *name = current_->name;
  *type = current_->type;
  return true;
}

int SystemDnsCache::Query(uint32_t i, const DnsRecordView** records, uint32_t* count) {
  const char16_t* name = nullptr;
  uint16_t type = 0;
  if (!Entry(i, &name, &type)) return -1;
  const int answer = result_.Query(name, type, 0x10);  // DNS_QUERY_NO_WIRE_QUERY
  if (answer != 0) return answer;
  *records = result_.Records();
  *count = result_.Count();
  return 0;
}

void SetDnsCacheTableForTest(DnsCacheTableFunction function) {
  g_cacheTableForTest = function;
}

void* AllocateDnsBlock(uint32_t size) {
  return Allocate(size);
}

int FlushResolverCache() {
  if (!g_dnsApi.DnsFlushResolverCache) return 0;
  return As<BOOL(WINAPI*)()>(g_dnsApi.DnsFlushResolverCache)();
}

}  // namespace plat
