// The raw UDP sending path: whole Ethernet frames handed to the packet-capture library
// "wpcap.dll" on the adapter that leads to the network. The library, the adapter and its
// gateway's MAC are found on first use and kept for the process (used from the thread of a UDP
// socket). Every failure leaves its message in PacketCaptureErrorText.
#pragma once

#include <cstdint>

namespace tavrel {

// 0, or 1 with "Failed to load library 'wpcap.dll'." / "... 'iphlpapi.dll'.".
int LoadPacketCapture();
// Forgets the adapter, frees the device list and both libraries.
void UnloadPacketCapture();
// Sends one datagram of n bytes as a frame; sourceMAC null: the adapter's own; sourceIP 0: the
// adapter's. Addresses in network order (memory order), ports in host order. 0 or 1.
int SendUDPFrame(uint32_t n, const uint8_t* sourceMAC, uint32_t sourceIP, uint32_t destinationIP,
                 uint16_t sourcePort, uint16_t destinationPort, const void* data);
const char* PacketCaptureErrorText();

// Test hook: the next load finds wpcap.dll missing.
void SetPacketCaptureMissingForTest(bool missing);

}  // namespace tavrel
