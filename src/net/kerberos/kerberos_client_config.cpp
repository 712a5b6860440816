// The configuration keys of KerberosClient. Every other key goes to the engine's root keys: the
// socket keys other than LocalHost, LocalPort and LogLevel do not apply to this client.
#include "core/config_setting.h"
#include "net/kerberos/kerberos_client.h"

namespace tavrel {

namespace {

// The TestGSS* operations, named in any case.
bool IsGSSTestSetting(const char* name) {
  const char prefix[] = "testgss";
  for (int i = 0; prefix[i]; ++i)
    if (!name[i] || (name[i] | 0x20) != prefix[i]) return false;
  return true;
}

}  // namespace

int KerberosClient::SetLogLevel(int32_t level) {
  if (int rc = UDPSocket::SetLogLevel(level)) return rc;
  KerberosSession::LogLevel = level;
  return KDCChannel.Connection.SetLogLevel(level);
}

int KerberosClient::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  const char* value = s.Value.CStr();
  auto flag = [&](int32_t& field) {
    if (query) return AnswerConfigInt(field, answer);
    field = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  auto number = [&](int32_t& field) {
    if (query) return AnswerConfigInt(field, answer);
    field = s.ValueAsInt();
    return 0;
  };
  if (s.NameIs("LogKerberosPackets")) return flag(LogKerberosPackets);
  if (s.NameIs("UsePlatformKerberosAPI")) return flag(UsePlatformKerberosAPI);
  if (s.NameIs("EncodeAuthToken")) return flag(EncodeAuthToken);
  if (s.NameIs("KDCOptions")) return number(KDCOptions);
  if (s.NameIs("MaxAuthRetryCount")) return number(MaxAuthRetryCount);
  if (s.NameIs("EncryptionTypes")) {
    if (!query) return SetEncryptionTypes(value);
    TextString names;
    if (int rc = GetEncryptionTypes(names)) return rc;
    return AnswerConfigText(names.CStr(), answer);
  }
  if (s.NameIs("LocalHost")) {
    if (query) return AnswerConfigText(GetLocalHost(), answer);
    return SetLocalHost(value);
  }
  if (s.NameIs("LocalPort")) {
    if (query) return AnswerConfigUInt(GetLocalPort(), answer);
    return SetLocalPort(s.ValueAsUInt());
  }
  if (s.NameIs("LogLevel")) {
    if (query) return AnswerConfigInt(KerberosSession::LogLevel, answer);
    return SetLogLevel(s.ValueAsInt());
  }
  if (s.NameIs("KerberosKeytabFile") || s.NameIs("KeytabFile")) {
    if (query) return AnswerConfigText(KeytabFile.FileName.CStr(), answer);
    return LoadKeytab(value);
  }
  if (s.NameIs("CredentialsCacheFile")) {
    if (query) return AnswerConfigText(CredentialsCacheFile.CStr(), answer);
    return CredentialsCacheFile.AssignCStr(value);
  }
  if (s.NameIs("UseTCP")) {
    if (query) return AnswerConfigInt(UseTCP, answer);
    return SetUseTCP(s.ValueIsTrue());
  }
  if (s.NameIs("IncludePAC")) {
    if (query) return AnswerConfigBool(IncludePAC != 0, answer);
    IncludePAC = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("Krb5Config")) {
    if (query) return AnswerConfigText(KerberosSession::Config.FileName.CStr(), answer);
    return KerberosSession::Config.Parse(value);
  }
  if (IsGSSTestSetting(s.Name.CStr())) {
    TextString result;
    const int rc = RunGSSTestSetting(s.Name.CStr(), value, result);
    if (rc != 1) return rc ? rc : AnswerConfigText(result.CStr(), answer);
  }
  return EngineBase::Config(s, answer);
}

}  // namespace tavrel
