// The configuration keys that every network object answers.
#include "core/config_setting.h"
#include "net/socket_base.h"
#include "platform/system_tables.h"

namespace tavrel {
namespace {

struct NamedValue {
  const char* name;
  uint32_t value;
};

constexpr NamedValue kQOSTrafficTypes[] = {
    {"BestEffort", 0}, {"Background", 1}, {"ExcellentEffort", 2},
    {"AudioVideo", 3}, {"Voice", 4},      {"Control", 5},
};

}  // namespace

int SocketBase::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  auto flag = [&](uint8_t& value, bool numeric) {
    if (query) return numeric ? AnswerConfigInt(value, answer) : AnswerConfigBool(value, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  auto text = [&](InlineBuffer<20>& value) {
    if (query) return AnswerConfigText(value.CStr(), answer);
    return value.AssignString(s.Value);
  };
  if (s.NameIs("SelectWaitMillis")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(SelectWaitMillis), answer);
    SelectWaitMillis = static_cast<uint32_t>(s.ValueAsInt());
    return 0;
  }
  if (s.NameIs("AbsoluteTimeout")) return flag(AbsoluteTimeout, false);
  if (s.NameIs("TimeoutInMilliseconds")) {
    if (query) return AnswerConfigInt(TimeoutInMilliseconds ? 1 : 0, answer);
    // The Timeout keeps its number in the new unit; the idle timeout keeps its length.
    const uint32_t current = GetTimeout();
    TimeoutInMilliseconds = s.ValueIsTrue();
    SetTimeout(current, true);
    return 0;
  }
  if (s.NameIs("WinsockStatus")) {
    if (query) return AnswerConfigInt(plat::WinsockStartupResult(), answer);
    return 0;
  }
  if (s.NameIs("IgnoreExternalEvents")) return flag(IgnoreExternalEvents, false);
  if (s.NameIs("IgnoreOtherWindowEvents")) return flag(IgnoreOtherWindowEvents, false);
  if (s.NameIs("WinsockVersion")) {
    if (!query) return 0;
    const uint16_t v = plat::WinsockVersion();
    TextString out;
    out.AppendInt(v & 0xFF);
    out.AppendByte('.');
    out.AppendInt(v >> 8);
    return AnswerConfigText(out.CStr(), answer);
  }
  if (s.NameIs("QOSTrafficType")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(QOSTrafficType), answer);
    for (const NamedValue& entry : kQOSTrafficTypes)
      if (s.Value.EqualsNoCase(entry.name)) {
        QOSTrafficType = entry.value;
        return 0;
      }
    QOSTrafficType = static_cast<uint32_t>(s.ValueAsInt());
    return 0;
  }
  if (s.NameIs("QOSDSCPValue")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(QOSDSCPValue), answer);
    QOSDSCPValue = static_cast<uint32_t>(s.ValueAsInt());
    return 0;
  }
  if (s.NameIs("UseWindowsMessages")) {
    if (query) return AnswerConfigInt(UseWindowsMessages ? 1 : 0, answer);
    return SetUseWindowsMessages(s.ValueIsTrue());
  }
  if (s.NameIs("UseIOCP")) {
    // The completion-port engine comes with the listener; until then the switch is kept as
    // set and the window path stays.
    if (query) return AnswerConfigInt(IOCPEngine || UseIOCP ? 1 : 0, answer);
    UseIOCP = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("SSLProvider")) return text(SSLProvider);
  if (s.NameIs("SSLCipherStrength")) {
    if (query) return AnswerConfigUInt(SSLCipherStrength, answer);
    SSLCipherStrength = s.ValueAsUInt();
    return 0;
  }
  if (s.NameIs("UseDefaultCredentials")) return flag(UseDefaultCredentials, false);
  if (s.NameIs("ReuseSSLSession")) return flag(ReuseSSLSession, false);
  if (s.NameIs("ExtendedProtection")) {
    if (query) return AnswerConfigBool(Auth.ExtendedProtection != 0, answer);
    Auth.ExtendedProtection = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("SSLSecurityFlags")) {
    if (query) return AnswerConfigUInt(SSLSecurityFlags, answer);
    SSLSecurityFlags = s.ValueAsUInt();
    return 0;
  }
  if (s.NameIs("SSLIncludeCertChain")) return flag(SSLIncludeCertChain, false);
  if (s.NameIs("SSLEnabledProtocols")) {
    if (query) return AnswerConfigUInt(SSLEnabledProtocols, answer);
    SSLEnabledProtocols = s.ValueAsUInt();
    NeedsInternalTLS = (SSLEnabledProtocols & 0x3000) == 0x3000 ? 1 : 0;
    return 0;
  }
  if (s.NameIs("SSLEnableRenegotiation")) {
    if (query) return AnswerConfigBool(SSLEnableRenegotiation != 0, answer);
    SSLEnableRenegotiation = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("UseIPv6") || s.NameIs("UseIPv6Int")) {
    if (query)
      return s.NameIs("UseIPv6") ? AnswerConfigBool(IPv6 != 0, answer)
                                 : AnswerConfigInt(static_cast<int32_t>(IPMode), answer);
    if (s.Value.EqualsBytes("2", 1)) {
      IPMode = 2;
      IPv6 = 1;
    } else if (s.Value.EqualsBytes("3", 1)) {
      IPMode = 3;
      IPv6 = 0;
    } else {
      IPv6 = s.ValueIsTrue() ? 1 : 0;
      IPMode = IPv6;
    }
    return 0;
  }
  if (s.NameIs("UseGetAddrInfo")) return flag(UseGetAddrInfo, false);
  if (s.NameIs("KerberosSPN")) return text(KerberosSPN);
  if (s.NameIs("UseSystemSSPI")) {
    if (query) return AnswerConfigBool(Auth.UseSystemSSPI != 0, answer);
    Auth.UseSystemSSPI = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("RecordToFile")) return text(RecordToFile);
  if (s.NameIs("RecordToString")) {
    if (query) return AnswerConfigText(RecordedText.CStr(), answer);
    RecordToString = s.Value.EqualsNoCase("on") ? 1 : 0;
    return 0;
  }
  if (s.NameIs("UseInternalSecurityAPI")) {
    if (query) return AnswerConfigBool(UseInternalSecurityAPI != 0, answer);
    UseInternalSecurityAPI = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  return EngineBase::Config(s, answer);
}

}  // namespace tavrel
