// UDPSocket: a datagram socket, unconnected (every datagram goes to RemoteHost:RemotePort and
// every datagram received reports its sender) or connected (UseConnection: one remote address
// only). It can report the local destination address of each datagram received, send from a
// chosen source address, and send whole Ethernet frames through the packet-capture library when
// a source MAC address is set. Notifications arrive on the hidden window as message 1126.
#pragma once

#include <cstdint>

#include "core/text/line_buffer.h"
#include "net/socket_base.h"
#include "platform/datagram_api.h"

namespace tavrel {

constexpr uint32_t kUDPDefaultPacketSize = 8192;
constexpr uint32_t kUDPMaxPacketSize = 0x10000;

class UDPSocket : public SocketBase {
 public:
  UDPSocket();
  ~UDPSocket() override;

  int SetLogLevel(int32_t level) override;
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int Config(ConfigSetting& setting, const char** answer) override;
  const char* GetLocalAddress() override;
  int SetLocalHost(const char* text) override;
  int WaitEvents(uint32_t waitMillis, void* window) override;

  virtual bool IsActive() const { return Socket != plat::kInvalidSocket; }
  virtual int SetActive(bool on);
  virtual int Send(const void* data, uint32_t n);
  virtual int FireDataIn(const char* data, uint32_t n, const char* sourceAddress,
                         uint32_t sourcePort) {
    return OnDataIn(data, n, sourceAddress, sourcePort);
  }
  // ---- events (overridden by the owner); a non-zero OnDataIn result stops the reading
  virtual int OnDataIn(const char*, uint32_t, const char*, uint32_t) { return 0; }
  virtual int OnError(int, const char*) { return 0; }
  virtual int OnReadyToSend() { return 0; }
  virtual int FireError(int code, const char* description) { return OnError(code, description); }

  int Reset();
  int Deactivate();
  int CloseSocket();
  // Reads the datagrams waiting; drain: the final reading of a deactivation.
  int OnReadable(bool drain);

  // ---- properties (each clears the last error first)
  int SetRemoteHost(const char* text);
  const char* GetRemoteHost();
  int SetRemotePort(uint32_t port);
  uint32_t GetRemotePort() const { return RemotePort; }
  int SetLocalPort(uint32_t port);
  uint32_t GetLocalPort();
  int SetUseConnection(bool on);
  int SetMaxPacketSize(uint32_t n);
  uint32_t GetMaxPacketSize() const { return Datagram.Capacity(); }
  int SetTOS(uint32_t value);
  uint32_t GetTOS();
  int SetTimeToLive(uint32_t value);
  uint32_t GetTimeToLive() const { return TimeToLive; }

  uint32_t RemoteIPv4 = 0;  // network order; all ones for the broadcast address
  plat::SockAddrIn6 RemoteIPv6;
  char RemoteIPv6Text[60] = {};
  uint32_t RemotePort = 0;
  uint32_t LocalPort = 0;
  uint32_t QOSFlags = 0;
  uint32_t TimeToLive = 0;
  LineBuffer Datagram;
  uint8_t InDataIn = 0;
  uint8_t CloseRequested = 0;
  uint8_t PumpDataInDoEvents = 0;
  uint8_t UseConnection = 0;
  uint8_t ShareLocalPort = 0;
  uint8_t CaptureIPPacketInfo = 0;
  TextString DestinationAddress;
  TextString SourceMACAddress;
  TextString SourceIPAddress;
  uint8_t AcceptData = 1;
  uint8_t DontFragment = 0;
  int32_t UDPLogLevel = 1;

 private:
  int Activate();
  int SendRaw(const void* data, uint32_t n);
  // The remote address as the socket API takes it.
  void RemotePeer(plat::DatagramPeer* out) const;
  char RemoteHostText[60] = {};
  char LocalAddressOut[60] = {};
};

}  // namespace tavrel
