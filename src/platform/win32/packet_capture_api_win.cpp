#include <cstring>

#include "platform/packet_capture_api.h"
#include "platform/win32/win.h"

#include <iphlpapi.h>

namespace plat {
namespace {

HMODULE g_wpcap = nullptr;
HMODULE g_iphlpapi = nullptr;
PcapFunctions g_pcap;
DWORD(WINAPI* g_sendARP)(IPAddr, IPAddr, PVOID, PULONG) = nullptr;
ULONG(WINAPI* g_getAdaptersInfo)(PIP_ADAPTER_INFO, PULONG) = nullptr;
NeighbourAnswer g_neighbourAnswer = nullptr;

constexpr ULONG kAdapterInfoBufferSize = 31104;

template <typename Fn>
void Lookup(HMODULE module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

int LoadPacketCaptureLibraries(bool pretendWpcapMissing) {
  if (!g_wpcap) {
    g_wpcap = pretendWpcapMissing ? nullptr : ::LoadLibraryA("wpcap.dll");
    if (!g_wpcap) return 1;
    Lookup(g_wpcap, "pcap_findalldevs_ex", g_pcap.findAllDevsEx);
    Lookup(g_wpcap, "pcap_open", g_pcap.open);
    Lookup(g_wpcap, "pcap_close", g_pcap.close);
    Lookup(g_wpcap, "pcap_sendpacket", g_pcap.sendPacket);
    Lookup(g_wpcap, "pcap_freealldevs", g_pcap.freeAllDevs);
    Lookup(g_wpcap, "pcap_loop", g_pcap.loop);
    Lookup(g_wpcap, "pcap_breakloop", g_pcap.breakLoop);
  }
  if (!g_iphlpapi) {
    g_iphlpapi = ::LoadLibraryA("iphlpapi.dll");
    if (!g_iphlpapi) return 2;
    Lookup(g_iphlpapi, "SendARP", g_sendARP);
    Lookup(g_iphlpapi, "GetAdaptersInfo", g_getAdaptersInfo);
  }
  return 0;
}

void UnloadPacketCaptureLibraries() {
  if (g_wpcap) ::FreeLibrary(g_wpcap);
  if (g_iphlpapi) ::FreeLibrary(g_iphlpapi);
  g_wpcap = g_iphlpapi = nullptr;
  g_pcap = PcapFunctions();
  g_sendARP = nullptr;
  g_getAdaptersInfo = nullptr;
}

const PcapFunctions& Pcap() {
  return g_pcap;
}
bool HaveSendARP() {
  return g_sendARP != nullptr || g_neighbourAnswer != nullptr;
}
bool HaveGetAdaptersInfo() {
  return g_getAdaptersInfo != nullptr;
}

void SetNeighbourAnswerForTest(NeighbourAnswer answer) {
  g_neighbourAnswer = answer;
}

uint32_t SendARPTo(uint32_t destination, uint8_t mac[6]) {
  if (g_neighbourAnswer) return g_neighbourAnswer(destination, mac);
  if (!g_sendARP) return ERROR_PROC_NOT_FOUND;
  ULONG bytes[2] = {};
  ULONG length = 6;
  const DWORD answer = g_sendARP(destination, 0, bytes, &length);
  if (answer == NO_ERROR) std::memcpy(mac, bytes, 6);
  return answer;
}

int AdapterForDevice(const char* deviceName, RawAdapterAddresses* out) {
  if (!g_getAdaptersInfo) return 2;
  void* block = ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, kAdapterInfoBufferSize);
  if (!block) return 2;
  ULONG size = kAdapterInfoBufferSize;
  auto* info = static_cast<IP_ADAPTER_INFO*>(block);
  int result = 2;
  if (g_getAdaptersInfo(info, &size) == NO_ERROR) {
    result = 1;
    for (const IP_ADAPTER_INFO* a = info; a; a = a->Next) {
      if (!deviceName || !std::strstr(deviceName, a->AdapterName)) continue;
      out->address = ::inet_addr(a->IpAddressList.IpAddress.String);
      out->mask = ::inet_addr(a->IpAddressList.IpMask.String);
      out->gateway = ::inet_addr(a->GatewayList.IpAddress.String);
      std::memcpy(out->mac, a->Address, 6);
      result = 0;
      break;
    }
  }
  ::HeapFree(::GetProcessHeap(), 0, block);
  return result;
}

}  // namespace plat
