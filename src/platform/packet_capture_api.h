// The packet-capture library "wpcap.dll" and the two IP Helper functions of the raw sending
// path (SendARP, GetAdaptersInfo), loaded on first use. The pcap functions use the C calling
// convention; the device list has the library's published layout.
#pragma once

#include <cstdint>

namespace plat {

struct PcapInterface {
  PcapInterface* next;
  char* name;
  char* description;
  void* addresses;
  uint32_t flags;
};

constexpr int kPcapErrorBufferSize = 256;

struct PcapFunctions {
  int (*findAllDevsEx)(const char*, void*, PcapInterface**, char*) = nullptr;
  void* (*open)(const char*, int, int, int, void*, char*) = nullptr;
  void (*close)(void*) = nullptr;
  int (*sendPacket)(void*, const uint8_t*, int) = nullptr;
  void (*freeAllDevs)(PcapInterface*) = nullptr;
  void* loop = nullptr;       // loaded, not used
  void* breakLoop = nullptr;  // loaded, not used
};

// 0; 1 when wpcap.dll is missing (or pretended so), 2 when iphlpapi.dll is. A loaded library is
// kept.
int LoadPacketCaptureLibraries(bool pretendWpcapMissing);
void UnloadPacketCaptureLibraries();
const PcapFunctions& Pcap();
bool HaveSendARP();
bool HaveGetAdaptersInfo();

// SendARP of an IPv4 address (network order): 0 with the six bytes, else the system's answer.
uint32_t SendARPTo(uint32_t destination, uint8_t mac[6]);

// Tests: answers the look-ups of SendARPTo in place of the system's SendARP (null: the
// system's again), for systems whose SendARP does not look up.
using NeighbourAnswer = uint32_t (*)(uint32_t destination, uint8_t mac[6]);
void SetNeighbourAnswerForTest(NeighbourAnswer answer);

struct RawAdapterAddresses {
  uint32_t address = 0, mask = 0, gateway = 0;
  uint8_t mac[6] = {};
};
// GetAdaptersInfo (31104 bytes): the first adapter whose name occurs in deviceName. 0 found,
// 1 none, 2 GetAdaptersInfo failed.
int AdapterForDevice(const char* deviceName, RawAdapterAddresses* out);

}  // namespace plat
