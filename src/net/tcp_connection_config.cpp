// The configuration keys of TCPConnection.
#include "core/config_setting.h"
#include "net/tcp_connection.h"

namespace tavrel {

// Keys are tested in order and the first match returns, so a key handled here never reaches
// SocketBase::Config. Where a key supports both uses, a query fills answer ahead of the
// assignment, and a set returns 0 or the error of the setter it calls. Keys whose change must
// reach an open socket or be checked go through a setter; the others write the field directly.
int TCPConnection::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  // The numeric flag shapes only the answer to a query, as a number or in the boolean form. A set
  // stores 1 or 0 either way.
  auto boolKey = [&](uint8_t& value, bool numeric) {
    if (query) return numeric ? AnswerConfigInt(value, answer) : AnswerConfigBool(value, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  auto bool32 = [&](uint32_t& value, bool numeric) {
    // The numeric answer is reduced to 1 or 0, so a field that other code left at 5 still answers
    // 1.
    if (query)
      return numeric ? AnswerConfigInt(value ? 1 : 0, answer) : AnswerConfigBool(value, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  // The field is unsigned but the key is signed to its user: setting -1 stores 4294967295, and the
  // query casts it back and answers -1.
  auto int32 = [&](uint32_t& value) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(value), answer);
    value = static_cast<uint32_t>(s.ValueAsInt());
    return 0;
  };
  auto text = [&](TextString& value) {
    if (query) return AnswerConfigText(value.CStr(), answer);
    // The result of the assignment is passed on, so a text that could not be stored shows up as a
    // failed set.
    return value.AssignString(s.Value);
  };
  if (s.NameIs("ShareLocalPort")) {
    if (query) return AnswerConfigBool(ShareLocalPort, answer);
    return SetShareLocalPort(s.ValueIsTrue());
  }
  if (s.NameIs("ConnectFromSecurePort")) return bool32(ConnectFromSecurePort, false);
  if (s.NameIs("MaxTransferRate")) {
    if (query) return AnswerConfigInt64(MaxTransferRate, answer);
    MaxTransferRate = s.ValueAsInt64();
    return 0;
  }
  // The mode is kept by the receive buffer alone; there is no field here to hold in step with it.
  if (s.NameIs("SplitCRLF")) {
    if (query) return AnswerConfigBool(Buffer.IsLineMode(), answer);
    Buffer.SetLineMode(s.ValueIsTrue());
    return 0;
  }
  if (s.NameIs("MaxLineLength")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(GetMaxLineLength()), answer);
    // A negative number wraps in the cast, -1 to 4294967295, and relies on the range check in
    // SetMaxLineLength for its refusal. The same call refuses a change while a socket is open.
    return SetMaxLineLength(static_cast<uint32_t>(s.ValueAsInt()));
  }
  if (s.NameIs("SocketHandle")) {
    // Read-only key: a set reports success and changes nothing.
    if (!query) return 0;
    // No socket is answered as -1, so the caller need not know the platform's own invalid handle
    // value.
    return AnswerConfigInt64(Socket == plat::kInvalidSocket ? -1 : static_cast<int64_t>(Socket),
                             answer);
  }
  if (s.NameIs("LocalHost")) {
    // Once connected this is the address the socket is really bound to, which can differ from the
    // text that was set.
    if (query) return AnswerConfigText(GetLocalAddress(), answer);
    return SetLocalHost(s.Value.CStr());
  }
  if (s.NameIs("LocalPort")) {
    if (query) return AnswerConfigInt(GetLocalPort(), answer);
    return SetLocalPort(s.ValueAsInt());
  }
  if (s.NameIs("FirewallAutoDetect")) {
    // Only the query half of boolKey is used here; a set has to go through SetAutoDetect on the
    // next line.
    if (query) return boolKey(Firewall.AutoDetect, false);
    return Firewall.SetAutoDetect(s.ValueIsTrue());
  }
  if (s.NameIs("FirewallHost")) {
    char dotted[20];
    if (query) return AnswerConfigText(Firewall.GetHost(dotted), answer);
    return Firewall.SetHost(s.Value.CStr());
  }
  if (s.NameIs("FirewallPort")) {
    if (query) return AnswerConfigInt(Firewall.Port, answer);
    Firewall.Port = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("FirewallType")) {
    if (query) return AnswerConfigInt(Firewall.Type, answer);
    // A nonzero result is kept as the error code and only gains the message text, so callers still
    // see the code SetType chose.
    if (int result = Firewall.SetType(s.ValueAsInt()))
      return SetErrorAndReturn(result, kInvalidFirewallTypeText);
    return 0;
  }
  if (s.NameIs("FirewallUser")) {
    if (query) return AnswerConfigText(Firewall.User.CStr(), answer);
    return Firewall.SetUser(s.Value.CStr());
  }
  if (s.NameIs("FirewallPassword")) {
    // A stored password is never given back.
    if (query) return AnswerConfigText("", answer);
    return Firewall.SetPassword(s.Value.CStr());
  }
  if (s.NameIs("FirewallTunnelDigestAuthURI")) return text(Firewall.TunnelDigestAuthURI);
  // This key has no field of its own; it is another view of Firewall.Type. It and FirewallType
  // therefore overwrite each other, and the one set last wins.
  if (s.NameIs("FirewallTunnelAuthScheme")) {
    if (query) {
      const int32_t t = Firewall.Type;
      // Scheme 1 stands for type 6, while 4 and 5 are the same in both. Every other type answers
      // 3: type 0 does, and so does type 2, so reading the scheme and setting it again can change
      // the type.
      return AnswerConfigInt(t == 6 ? 1 : t == 4 ? 4 : t == 5 ? 5 : 3, answer);
    }
    switch (s.ValueAsInt()) {
      case 3:
        // Scheme 3 sets type 0, the value for which SetRemoteHost resolves the remote host itself.
        Firewall.SetType(0);
        return 0;
      case 1:
        Firewall.SetType(6);
        return 0;
      case 4:
        Firewall.SetType(4);
        return 0;
      case 5:
        Firewall.SetType(5);
        return 0;
      default:
        // Firewall.Type is left as it was, so a rejected value does not disturb the earlier
        // choice.
        return SetErrorAndReturn(202, "Invalid FirewallTunnelAuthScheme value");
    }
  }
  if (s.NameIs("FirewallHTTPVersion")) {
    if (query) return AnswerConfigText(Firewall.HTTPVersion.CStr(), answer);
    return Firewall.HTTPVersion.AssignString(s.Value);
  }
  // Accepted without effect. A query also returns 0 and leaves answer untouched.
  if (s.NameIs("FirewallData")) return 0;
  if (s.NameIs("InBufferSize")) {
    // Both directions use the unsigned conversions, so a size above 2147483647 does not turn
    // negative on the way.
    if (query) return AnswerConfigUInt(InBufferSize, answer);
    return SetInBufferSize(s.ValueAsUInt());
  }
  if (s.NameIs("OutBufferSize")) {
    if (query) return AnswerConfigUInt(OutBufferSize, answer);
    return SetOutBufferSize(s.ValueAsUInt());
  }
  if (s.NameIs("TcpNoDelay")) {
    if (query) return AnswerConfigBool(TcpNoDelay, answer);
    return SetTcpNoDelay(s.ValueIsTrue());
  }
  if (s.NameIs("TCPKeepAlive")) {
    if (query) return AnswerConfigInt(KeepAlive, answer);
    return SetKeepAlive(s.ValueIsTrue());
  }
  if (s.NameIs("KeepAliveTime")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(KeepAliveTime), answer);
    // More than a store: any nonzero time also switches keep-alive on. After TCPKeepAlive is set
    // false, KeepAliveTime 60000 turns it on again, so the order of these keys matters.
    // KeepAliveInterval behaves the same way.
    return SetKeepAliveTime(static_cast<uint32_t>(s.ValueAsInt()));
  }
  if (s.NameIs("KeepAliveInterval")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(KeepAliveInterval), answer);
    return SetKeepAliveInterval(static_cast<uint32_t>(s.ValueAsInt()));
  }
  // Two names for one field. The receive loop compares it with elapsed milliseconds, and 0 means
  // no limit.
  if (s.NameIs("MaxReceiveDataTime") || s.NameIs("MaxReadTime")) return int32(MaxReceiveDataTime);
  if (s.NameIs("LingerTime")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(LingerTime), answer);
    // The setter applies the linger option again, so a new time also reaches a socket that is
    // already open.
    return SetLingerTime(static_cast<uint32_t>(s.ValueAsInt()));
  }
  if (s.NameIs("Linger")) {
    if (query) return AnswerConfigInt(Linger, answer);
    return SetLinger(s.ValueIsTrue());
  }
  if (s.NameIs("GracefullyShutDownSSL")) return boolKey(GracefullyShutDownSSL, false);
  if (s.NameIs("ProxyExceptionsList")) return text(ProxyExceptionsList);
  if (s.NameIs("BindIPv6Address")) return boolKey(BindIPv6Address, false);
  if (s.NameIs("TLS13SignatureAlgorithms")) return text(TLS13SignatureAlgorithms);
  if (s.NameIs("TLS12SignatureAlgorithms")) return text(TLS12SignatureAlgorithms);
  if (s.NameIs("TLS13KeyShareGroups")) return text(TLS13KeyShareGroups);
  if (s.NameIs("TLS13SupportedGroups")) return text(TLS13SupportedGroups);
  if (s.NameIs("TLS12SupportedGroups")) return text(TLS12SupportedGroups);
  // Kept as a number and not reduced to 1 or 0, so other values survive a set and a later query.
  if (s.NameIs("CheckCRL") || s.NameIs("SSLCheckCRL")) return int32(CheckCRL);
  if (s.NameIs("CheckOCSP") || s.NameIs("SSLCheckOCSP")) return int32(CheckOCSP);
  // The one key here that asks for the numeric answer, so a query gives 1 or 0 through
  // AnswerConfigInt.
  if (s.NameIs("LogSSLPackets")) return bool32(LogSSLPackets, true);
  if (s.NameIs("SSLKeyLogFile")) return text(SSLKeyLogFile);
  if (s.NameIs("CACerts") || s.NameIs("SSLCACerts")) return text(CACerts);
  if (s.NameIs("CACertFilePaths") || s.NameIs("SSLCACertFilePaths")) return text(CACertFilePaths);
  // The negotiated values are results, not settings. The query test comes before the helper
  // because text would otherwise overwrite the field on a set; a set returns 0 and is ignored.
  if (s.NameIs("SSLNegotiatedVersion")) return query ? text(SSLNegotiatedVersion) : 0;
  if (s.NameIs("SSLNegotiatedCipher") || s.NameIs("SSLNegotiatedCipherEncAlg"))
    return query ? text(SSLNegotiatedCipher) : 0;
  if (s.NameIs("SSLNegotiatedCipherSuite")) return query ? text(SSLNegotiatedCipherSuite) : 0;
  if (s.NameIs("SSLNegotiatedKeySize"))
    return query ? AnswerConfigInt(static_cast<int32_t>(SSLNegotiatedKeySize), answer) : 0;
  if (s.NameIs("SSLNegotiatedKeyExchange")) return query ? text(SSLNegotiatedKeyExchange) : 0;
  if (s.NameIs("SSLNegotiatedKeyExchangeSize"))
    return query ? AnswerConfigInt(static_cast<int32_t>(SSLNegotiatedKeyExchangeSize), answer) : 0;
  if (s.NameIs("SSLExcludedCACerts")) return text(SSLExcludedCACerts);
  if (s.NameIs("SSLServerCACerts")) return text(SSLServerCACerts);
  // Answers the host text as it was given, not the resolved address, and ignores a set.
  if (s.NameIs("RemoteHostName")) return query ? text(RemoteHostText) : 0;
  if (s.NameIs("IgnoreUnsupportedTLSVersions")) return bool32(IgnoreUnsupportedTLSVersions, false);
  if (s.NameIs("SSLUseExtendedMasterSecret")) return bool32(SSLUseExtendedMasterSecret, false);
  if (s.NameIs("MaxEarlyDataSize")) return int32(MaxEarlyDataSize);
  if (s.NameIs("SSLEnabledCipherSuites") || s.NameIs("SSLAlgorithmList"))
    return text(SSLEnabledCipherSuites);
  return SocketBase::Config(s, answer);
}

}  // namespace tavrel
