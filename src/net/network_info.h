// NetworkInfo: the resolver and network-information object. It turns host names into
// addresses (blocking, or asynchronously with the answers arriving on its window as messages
// 1131 and 1132), looks up names of addresses and services, lists and flushes the DNS resolver
// cache, and describes the machine's network adapters.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "net/portable/adapter_details.h"
#include "net/socket_base.h"
#include "platform/host_lookup_api.h"
#include "platform/network_tables.h"

namespace tavrel {

constexpr uint32_t kMsgHostAnswer = 1131;
constexpr uint32_t kMsgServiceAnswer = 1132;
constexpr int kResolverMaxRequests = 96;
constexpr uint32_t kResolverBufferSize = 1024;
constexpr int kResultNoResultBuffer = 200;

// The pending asynchronous look-ups and their result buffers.
struct RequestTable {
  int32_t count = 0;
  uintptr_t handles[kResolverMaxRequests] = {};
  int32_t bufferNumbers[kResolverMaxRequests] = {};
  alignas(8) uint8_t buffers[kResolverMaxRequests][kResolverBufferSize] = {};

  void Clear();
  // Appends when fewer than 96 are pending: true.
  bool Add(uintptr_t handle, int32_t buffer);
  void Remove(uintptr_t handle);
  // The result buffer of a pending request; null when none.
  uint8_t* FindBuffer(uintptr_t handle);
  // The first buffer no pending request uses; -1 when none.
  int32_t FreeBuffer() const;
};

class NetworkInfo : public SocketBase {
 public:
  NetworkInfo();
  ~NetworkInfo() override;

  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int Config(ConfigSetting& setting, const char** answer) override;

  // ---- events (overridden by the owner)
  virtual int OnRequestComplete(uintptr_t, int, const char*) { return 0; }
  virtual int ReportRequestComplete(uintptr_t request, int code);
  virtual int OnError(int, const char*) { return 0; }
  virtual int OnDNSRecord(const char*, int32_t, int32_t, int32_t, const char*, const char*,
                          const char*) {
    return 0;
  }

  int Init();

  // ---- look-ups
  int ResolveName(const char* name);
  int ResolveAddress(const char* text);
  int SetServiceProtocol(const char* text) { return ServiceProtocol.AssignCStr(text ? text : ""); }
  int ResolvePort(uint32_t port);
  int ResolveService(const char* name);
  int CancelRequests(int32_t from);
  const char* GetHostAddress() const { return HostAddress.CStr(); }

  // ---- the DNS resolver cache
  int GetDNSCache(const char** out);
  int FlushDNSCache(int* result);

  // ---- adapters
  int Refresh();
  int RefreshAdapters();
  bool RefreshNetworkParams();
  int SelectAdapter(int32_t position, int32_t count);
  int ResolveMACAddress(const plat::SockAddrIn6& address, const char** out);

  RequestTable Requests;
  uint8_t OldSystem = 0;
  uint8_t BlockingResolve = 0;
  uint8_t DefaultToMachineSettings = 1;
  uintptr_t LastRequest = 0;
  TextString HostAddress, OtherAddresses, HostName, HostAliases;
  uint32_t ServicePort = 0;
  TextString ServiceProtocol, ServiceName, ServiceAliases;
  TextString ARPAddress, DNSCache, MACAddress;
  plat::SystemAdapterSource SystemAdapters;
  AdapterState Adapters;
  bool HaveNetworkParams = false;

  int OnHostAnswer(uintptr_t handle, uint32_t status, const plat::HostEntry* blockingAnswer);
  int OnServiceAnswer(uintptr_t handle, uint32_t status);

 private:
  // The numeric text of an IPv6 answer with its scope ("%n" appended unless the text holds a
  // "%") as the host address.
  int TakeIPv6Answer(const plat::SockAddrIn6& address);
  // Starts an asynchronous look-up into a free result buffer: 0, 200 or the Winsock error.
  template <typename Start>
  int StartAsync(Start start);
  int32_t CountAdapters() const;
};

template <typename Start>
int NetworkInfo::StartAsync(Start start) {
  const int32_t buffer = Requests.FreeBuffer();
  if (buffer < 0) return kResultNoResultBuffer;
  EnsureWindow();
  const uintptr_t handle = start(Requests.buffers[buffer]);
  LastRequest = handle;
  if (!handle) return plat::SocketLastError();
  Requests.Add(handle, buffer);
  return 0;
}

// "%" and the scope id appended to an IPv6 address text unless it already holds a "%".
int AppendScope(TextString& text, uint32_t scopeId);

}  // namespace tavrel
