// The configuration keys of NetworkInfo; every other key goes on to SocketBase.
#include "core/config_setting.h"
#include "net/network_info.h"

namespace tavrel {

int NetworkInfo::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  auto flag = [&](uint8_t& value) {
    if (query) return AnswerConfigBool(value, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  if (s.NameIs("DefaultToMachineSettings")) return flag(DefaultToMachineSettings);
  if (s.NameIs("UseOldAPI")) {
    if (query) return AnswerConfigBool(Adapters.UseOldAPI, answer);
    Adapters.UseOldAPI = s.ValueIsTrue();
    return 0;
  }
  if (s.NameIs("ARPAddress")) {
    if (query) return AnswerConfigText(ARPAddress.CStr(), answer);
    return ARPAddress.AssignString(s.Value);
  }
  if (s.NameIs("BlockingResolve")) return flag(BlockingResolve);
  if (query) {
    if (s.NameIs("AdapterDadState")) return AnswerConfigText(Adapters.Details.DadState.CStr(), answer);
    if (s.NameIs("AdapterIPv6DadState"))
      return AnswerConfigText(Adapters.Details.IPv6DadState.CStr(), answer);
    if (s.NameIs("AdapterOtherDadStates"))
      return AnswerConfigText(Adapters.Details.OtherDadStates.CStr(), answer);
  }
  return SocketBase::Config(s, answer);
}

}  // namespace tavrel
