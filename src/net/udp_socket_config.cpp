// The configuration keys of UDPSocket; every other key goes on to SocketBase.
#include "core/config_setting.h"
#include "net/udp_socket.h"

namespace tavrel {

int UDPSocket::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  auto flag = [&](uint8_t& value) {
    if (query) return AnswerConfigBool(value, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  auto text = [&](TextString& value) {
    if (query) return AnswerConfigText(value.CStr(), answer);
    return value.AssignString(s.Value);
  };
  if (s.NameIs("UseConnection")) {
    if (query) return AnswerConfigBool(UseConnection, answer);
    return SetUseConnection(s.ValueIsTrue());
  }
  if (s.NameIs("ShareLocalPort")) return flag(ShareLocalPort);
  if (s.NameIs("MaxPacketSize")) {
    if (query) return AnswerConfigUInt(GetMaxPacketSize(), answer);
    return SetMaxPacketSize(s.ValueAsUInt());
  }
  if (s.NameIs("QOSFlags")) {
    if (query) return AnswerConfigUInt(GetTOS(), answer);
    return SetTOS(s.ValueAsUInt());
  }
  if (s.NameIs("SocketHandle")) {
    if (!query) return 0;
    return AnswerConfigInt64(Socket == plat::kInvalidSocket ? -1 : static_cast<int64_t>(Socket),
                             answer);
  }
  if (s.NameIs("InBufferSize")) {
    if (query) return AnswerConfigUInt(InBufferSize, answer);
    return SetInBufferSize(s.ValueAsUInt());
  }
  if (s.NameIs("OutBufferSize")) {
    if (query) return AnswerConfigUInt(OutBufferSize, answer);
    return SetOutBufferSize(s.ValueAsUInt());
  }
  if (s.NameIs("TimeToLive") || s.NameIs("TTL")) {
    if (query) return AnswerConfigUInt(TimeToLive, answer);
    return SetTimeToLive(s.ValueAsUInt());
  }
  if (s.NameIs("PumpDataInDoEvents")) return flag(PumpDataInDoEvents);
  if (s.NameIs("CaptureIPPacketInfo")) {
    if (query) return AnswerConfigInt(CaptureIPPacketInfo, answer);
    CaptureIPPacketInfo = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("DestinationAddress")) {
    if (!query) return 0;
    return AnswerConfigText(DestinationAddress.CStr(), answer);
  }
  if (s.NameIs("LocalHost")) {
    if (query) return AnswerConfigText(GetLocalAddress(), answer);
    return SetLocalHost(s.Value.CStr());
  }
  if (s.NameIs("LocalPort")) {
    if (query) return AnswerConfigUInt(GetLocalPort(), answer);
    return SetLocalPort(s.ValueAsUInt());
  }
  if (s.NameIs("LogLevel")) {
    if (query) return AnswerConfigInt(UDPLogLevel, answer);
    return SetLogLevel(s.ValueAsInt());
  }
  if (s.NameIs("SourceMACAddress")) return text(SourceMACAddress);
  if (s.NameIs("SourceIPAddress")) return text(SourceIPAddress);
  if (s.NameIs("DontFragment")) return flag(DontFragment);
  if (s.NameIs("AcceptData")) return flag(AcceptData);
  return SocketBase::Config(s, answer);
}

}  // namespace tavrel
