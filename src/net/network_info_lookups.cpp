// NetworkInfo: address-to-name and service look-ups, and the DNS resolver cache.
#include <cstring>

#include "net/network_info.h"
#include "net/portable/dns_record_text.h"
#include "platform/system_tables.h"

namespace tavrel {

namespace {

constexpr int kResultQueueFull = 131;
constexpr int kResultNoSuchHost = 134;

constexpr char kTextQueueFull[] = "Request queue is full.";
constexpr int kAiCanonName = 2;

// Fires DNSRecord on the object for every record listed.
class RecordEvents : public DnsRecordReceiver {
 public:
  explicit RecordEvents(NetworkInfo& owner) : owner_(owner) {}
  void OnDnsRecord(const char* name, int32_t type, int32_t ttl, int32_t dataLength,
                   const char* section, const char* data, const char* text) override {
    owner_.OnDNSRecord(name, type, ttl, dataLength, section, data, text);
  }

 private:
  NetworkInfo& owner_;
};

uint16_t NetworkOrder(uint32_t port) {
  return static_cast<uint16_t>((port & 0xFF) << 8 | (port >> 8 & 0xFF));
}

}  // namespace

int NetworkInfo::ResolveAddress(const char* text) {
  SetLastErrorAndCode(0, "");
  if (Requests.count >= kResolverMaxRequests) {
    SetLastErrorText(kTextQueueFull);
    return kResultQueueFull;
  }
  HostAddress.Clear();
  OtherAddresses.Clear();
  HostName.Clear();
  HostAliases.Clear();
  if (!text || !*text) return 0;
  if (!IPv6 && !std::strchr(text, ':')) {
    const uint32_t address = plat::InetAddr(text);
    if (address == plat::kInaddrNone) {
      SetLastErrorText("Could not resolve remote host: No such host is known.");
      return kResultNoSuchHost;
    }
    if (BlockingResolve) {
      plat::HostEntry answer;
      const int result = plat::BlockingHostByAddr(&address, 4, plat::kAfInet, &answer);
      if (result != 0) return plat::SocketLastError();
      OnHostAnswer(0, 0, &answer);
      return 0;
    }
    return StartAsync([&](uint8_t* buffer) {
      return plat::AsyncHostByAddr(Window, kMsgHostAnswer, address, buffer, kResolverBufferSize);
    });
  }
  plat::SockAddrIn6 address;
  char canonical[256] = {};
  int result = plat::LookUpIPv6(text, kAiCanonName, &address, canonical, sizeof canonical);
  if (result == plat::kNotLoaded) {
    SetLastErrorText(plat::kInitializationFailedText);
    result = kResultNotStarted;
  }
  if (result == 0) {
    TakeIPv6Answer(address);
    if (canonical[0]) {
      HostName.AssignCStr(canonical);
      plat::HostEntry answer;
      if (std::strchr(canonical, ':') &&
          plat::BlockingHostByAddr(address.address, 16, plat::kAfInet6, &answer) == 0 &&
          answer.name)
        HostName.AssignCStr(answer.name);
    }
    OnRequestComplete(0, 0, "");
    return 0;
  }
  DescribeSocketError(result);
  OnRequestComplete(0, result, LastErrorText.CStr());
  return result;
}

int NetworkInfo::ResolvePort(uint32_t port) {
  SetLastErrorAndCode(0, "");
  if (Requests.count >= kResolverMaxRequests) {
    SetLastErrorText(kTextQueueFull);
    return kResultQueueFull;
  }
  ServiceName.Clear();
  ServiceAliases.Clear();
  ServicePort = NetworkOrder(port);
  if ((port & 0xFFFF) == 0) return 0;
  const char* protocol = ServiceProtocol.Length() ? ServiceProtocol.CStr() : nullptr;
  return StartAsync([&](uint8_t* buffer) {
    return plat::AsyncServiceByPort(Window, kMsgServiceAnswer, NetworkOrder(port), protocol,
                                    buffer, kResolverBufferSize);
  });
}

int NetworkInfo::ResolveService(const char* name) {
  SetLastErrorAndCode(0, "");
  if (!name || !*name) return 0;
  if (Requests.count >= kResolverMaxRequests) {
    SetLastErrorText(kTextQueueFull);
    return kResultQueueFull;
  }
  ServiceAliases.Clear();
  ServicePort = 0;
  ServiceName.AssignCStr(name);
  const char* protocol = ServiceProtocol.Length() ? ServiceProtocol.CStr() : nullptr;
  return StartAsync([&](uint8_t* buffer) {
    return plat::AsyncServiceByName(Window, kMsgServiceAnswer, ServiceName.CStr(), protocol,
                                    buffer, kResolverBufferSize);
  });
}

int NetworkInfo::GetDNSCache(const char** out) {
  if (!plat::SystemDnsCache::Available()) return 0;
  plat::SystemDnsCache cache;
  RecordEvents events(*this);
  const int result = ListDnsCache(cache, static_cast<uint32_t>(CodePage), DNSCache, &events);
  if (result) return result;
  if (out) *out = DNSCache.CStr();
  return 0;
}

int NetworkInfo::FlushDNSCache(int* result) {
  *result = plat::FlushResolverCache();
  return 0;
}

}  // namespace tavrel
