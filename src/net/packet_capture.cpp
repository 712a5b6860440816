// The raw UDP frame path over the packet-capture library.
#include "net/packet_capture.h"

#include <cstdio>
#include <cstring>

#include "net/portable/udp_frame.h"
#include "platform/packet_capture_api.h"

namespace tavrel {

namespace {

char g_errorText[256] = {};
bool g_pretendMissing = false;
plat::PcapInterface* g_devices = nullptr;
plat::PcapInterface* g_device = nullptr;
RawAdapter g_adapter;

void SetText(const char* text) {
  std::snprintf(g_errorText, sizeof g_errorText, "%s", text);
}

void SetNullFunctionText(const char* function, const char* library) {
  std::snprintf(g_errorText, sizeof g_errorText,
                "Function pointer for '%s' is null. Maybe failed to load the library '%s'.",
                function, library);
}

void FreeDevices() {
  const plat::PcapFunctions& f = plat::Pcap();
  if (g_devices) {
    if (f.freeAllDevs)
      f.freeAllDevs(g_devices);
    else
      SetNullFunctionText("pcap_freealldevs", "wpcap.dll");
  }
  g_devices = g_device = nullptr;
}

bool Neighbour(void*, uint32_t address, uint8_t mac[6]) {
  return plat::SendARPTo(address, mac) == 0;
}

// The first device whose adapter has a gateway that answers ARP. 0 or 1.
int ChooseAdapter() {
  const plat::PcapFunctions& f = plat::Pcap();
  if (!f.findAllDevsEx) {
    SetNullFunctionText("pcap_findalldevs_ex", "wpcap.dll");
    return 1;
  }
  FreeDevices();
  char errorBuffer[plat::kPcapErrorBufferSize] = {};
  if (f.findAllDevsEx("rpcap://", nullptr, &g_devices, errorBuffer) != 0) {
    SetText(errorBuffer);
    g_devices = nullptr;
    return 1;
  }
  for (plat::PcapInterface* d = g_devices; d; d = d->next) {
    if (!plat::HaveGetAdaptersInfo()) {
      SetNullFunctionText("GetAdaptersInfo", "iphlpapi.dll");
      break;
    }
    plat::RawAdapterAddresses found;
    const int answer = plat::AdapterForDevice(d->name, &found);
    if (answer == 2) {
      SetText("Failed to get adapters information with the api 'GetAdaptersInfo'.");
      continue;
    }
    if (answer != 0) continue;
    if (!plat::HaveSendARP()) {
      SetNullFunctionText("SendARP", "iphlpapi.dll");
      break;
    }
    RawAdapter a;
    a.address = found.address;
    a.subnetMask = found.mask;
    a.gateway = found.gateway;
    std::memcpy(a.adapterMAC, found.mac, 6);
    if (plat::SendARPTo(a.gateway, a.gatewayMAC) != 0) {
      SetText("Failed to send ARP with the api 'SendARP'.");
      continue;
    }
    a.found = true;
    g_adapter = a;
    g_device = d;
    return 0;
  }
  g_adapter = RawAdapter();
  FreeDevices();
  return 1;
}

}  // namespace

int LoadPacketCapture() {
  const int answer = plat::LoadPacketCaptureLibraries(g_pretendMissing);
  if (answer == 1) SetText("Failed to load library 'wpcap.dll'.");
  if (answer == 2) SetText("Failed to load library 'iphlpapi.dll'.");
  return answer ? 1 : 0;
}

void UnloadPacketCapture() {
  g_adapter = RawAdapter();
  FreeDevices();
  plat::UnloadPacketCaptureLibraries();
}

void SetPacketCaptureMissingForTest(bool missing) {
  g_pretendMissing = missing;
}

const char* PacketCaptureErrorText() {
  return g_errorText;
}

int SendUDPFrame(uint32_t n, const uint8_t* sourceMAC, uint32_t sourceIP, uint32_t destinationIP,
                 uint16_t sourcePort, uint16_t destinationPort, const void* data) {
  if (n > kUDPFrameMaxData) {
    SetText("The sending data is too long, the max length is 1472.");
    return 1;
  }
  if ((!g_device || !g_adapter.found) && ChooseAdapter() != 0) return 1;
  UDPFrameFields fields;
  ChooseDestinationMAC(g_adapter, destinationIP, Neighbour, nullptr, fields.destinationMAC);
  std::memcpy(fields.sourceMAC, sourceMAC ? sourceMAC : g_adapter.adapterMAC, 6);
  fields.sourceIP = sourceIP ? sourceIP : g_adapter.address;
  fields.destinationIP = destinationIP;
  fields.sourcePort = sourcePort;
  fields.destinationPort = destinationPort;
  uint8_t frame[kUDPFrameMaxData + kUDPFrameHeaderSize];
  const uint32_t size = BuildUDPFrame(fields, data, n, frame);

  const plat::PcapFunctions& f = plat::Pcap();
  if (!f.open) {
    SetNullFunctionText("pcap_open", "wpcap.dll");
    return 1;
  }
  char errorBuffer[plat::kPcapErrorBufferSize] = {};
  void* handle = f.open(g_device->name, 65535, 2, 1, nullptr, errorBuffer);
  if (!handle) {
    SetText(errorBuffer);
    return 1;
  }
  int result = 0;
  if (!f.sendPacket) {
    SetNullFunctionText("pcap_sendpacket", "wpcap.dll");
    result = 1;
  } else if (f.sendPacket(handle, frame, static_cast<int>(size)) != 0) {
    SetText("Failed to send packets with the api 'pcap_sendpacket'.");
    result = 1;
  }
  if (f.close)
    f.close(handle);
  else if (!result) {
    SetNullFunctionText("pcap_close", "wpcap.dll");
    result = 1;
  }
  return result;
}

}  // namespace tavrel
