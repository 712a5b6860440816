// ServerSocket::Config: the listener's settings and the per-connection queries (the setting's
// index is a ConnectionId); other keys go to the socket chain.
#include "core/config_setting.h"
#include "core/process_switches.h"
#include "net/server_socket.h"
#include "tls/tls_settings.h"

namespace tavrel {

// Answers or stores one named setting per call: IsQuery picks the direction, and the name tests
// run from the top until one returns. The lambdas capture the setting and the answer, so one line
// can serve both directions of a key. An index of 0 or more turns some keys into questions about a
// single connection, and those tests must stand before the server-wide test of the same name.
// Names that no test takes end in SocketBase::Config. TLS lists and options stored here reach a
// connection's own engine through CopyTLSSettings, so a change leaves engines already configured
// as they are.
int ServerSocket::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  const bool indexed = s.Index >= 0;
  // Both aliases are rewritten in the setting itself, so the indexed and the server-wide tests
  // below see one name.
  if (s.NameIs("DefaultSSLEnabledCipherSuites") || s.NameIs("OpenSSLCipherList"))
    s.Name.AssignCStr("SSLEnabledCipherSuites");
  // Leaves the error text and returns null for an unknown id; the caller picks the result, since a
  // query and a store fail differently.
  auto connection = [&]() -> ServerConnection* {
    ServerConnection* c = Connections.Get(s.Index);
    if (!c) SetLastErrorText(kTextInvalidConnectionId);
    return c;
  };
  // A query for an unknown id answers 0, so the error text is what tells it from a real 0.
  auto invalidQuery = [&]() { return AnswerConfigInt(0, answer); };
  auto flag = [&](uint8_t& value) {
    if (query) return AnswerConfigBool(value != 0, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  // Stores like flag, but answers the digit 1 or 0 through the integer form instead of the boolean
  // one.
  auto flag01 = [&](uint8_t& value) {
    if (query) return AnswerConfigInt(value ? 1 : 0, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  auto flag32 = [&](uint32_t& value) {
    if (query) return AnswerConfigInt(value ? 1 : 0, answer);
    value = s.ValueIsTrue() ? 1 : 0;
    return 0;
  };
  // Stored unsigned but answered signed, so a value set as -1 also reads back as -1.
  auto integer = [&](uint32_t& value) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(value), answer);
    value = static_cast<uint32_t>(s.ValueAsInt());
    return 0;
  };
  auto text = [&](TextString& value) {
    if (query) return AnswerConfigText(value.CStr(), answer);
    return value.AssignString(s.Value);
  };
  // A positive value in one of the three fields switches KeepAlive on, and a later zero does not
  // switch it off. KeepAliveTime=30000 gives KeepAlive 1; KeepAliveTime=0 after that leaves it at
  // 1, until the KeepAlive key itself is set false. The signed comparison keeps -1 from counting
  // as positive.
  auto keepAliveValue = [&](uint32_t& value) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(value), answer);
    value = static_cast<uint32_t>(s.ValueAsInt());
    const bool any = static_cast<int32_t>(KeepAliveTime) >= 1 ||
                     static_cast<int32_t>(KeepAliveInterval) >= 1 ||
                     static_cast<int32_t>(KeepAliveProbes) >= 1;
    KeepAlive = KeepAlive || any ? 1 : 0;
    return 0;
  };

  // With an index the list belongs to that connection. A store takes effect only while TLSActive
  // is set; otherwise it returns 0 and changes nothing.
  if (s.NameIs("SSLEnabledCipherSuites") && indexed) {
    ServerConnection* c = connection();
    if (!c) return query ? invalidQuery() : kResultInvalidConnectionId;
    if (query) return AnswerConfigText(c->SSLEnabledCipherSuites.CStr(), answer);
    return c->TLSActive ? c->SSLEnabledCipherSuites.AssignString(s.Value) : 0;
  }
  if (s.NameIs("SSLEnabledCipherSuites") || s.NameIs("SSLAlgorithmList")) {
    // Under the FIPS switch the server offers only FIPS suites: the answer says which.
    if (query && Switches().useFIPSCompliantAPI.load(std::memory_order_relaxed)) {
      // The filter writes to a local copy, so the stored list stays whole and is answered in full
      // again once the switch is off.
      TextString filtered;
      if (int result = FilterFIPSCipherSuites(SSLEnabledCipherSuites.CStr(), filtered))
        return result;
      return AnswerConfigText(filtered.CStr(), answer);
    }
    return text(SSLEnabledCipherSuites);
  }
  if (s.NameIs("MaxConnections")) {
    // This is the number of slots, not the number of clients connected now.
    if (query) return AnswerConfigInt(Connections.Capacity(), answer);
    return SetMaxConnections(s.ValueAsInt());
  }
  if (s.NameIs("ClientSocketHandle") || s.NameIs("ConnectionUID")) {
    // Both values can only be read, and a store is refused with -1.
    if (!query) return -1;
    ServerConnection* c = connection();
    if (!c) return invalidQuery();
    if (s.NameIs("ConnectionUID")) return AnswerConfigUInt(c->ConnectionUID, answer);
    // The handle is cut to 32 bits, the same form RemoveConnection uses as its key in SocketTable.
    return AnswerConfigUInt(static_cast<uint32_t>(c->Socket), answer);
  }
  if (s.NameIs("ConnectionList")) {
    if (!query) return 0;
    // The text is built in a member, so it outlives this call and is replaced by the next query.
    // With connections 1, 2 and 4 it reads "1 2 4".
    ConnectionListText.Clear();
    for (int32_t id = 1; id <= Connections.HighestId(); ++id) {
      ServerConnection* c = Connections.Get(id);
      // A connection that is closed but still busy stays in the list, because its object and id
      // are still in use.
      if (!c || (!c->Connected && !c->IsBusy())) continue;
      if (!ConnectionListText.IsEmpty()) ConnectionListText.AppendByte(' ');
      ConnectionListText.AppendInt(id);
    }
    return AnswerConfigText(ConnectionListText.CStr(), answer);
  }
  if (s.NameIs("MaxTransferRate")) {
    if (query) return AnswerConfigInt64(MaxTransferRate, answer);
    MaxTransferRate = s.ValueAsInt64();
    return 0;
  }
  if (s.NameIs("MaxLineLength")) {
    if (query) return AnswerConfigInt(MaxLineLength, answer);
    MaxLineLength = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("InBufferSize") || s.NameIs("OutBufferSize")) {
    uint32_t& value = s.NameIs("InBufferSize") ? InBufferSize : OutBufferSize;
    if (query) return AnswerConfigUInt(value, answer);
    value = static_cast<uint32_t>(s.ValueAsInt());
    return 0;
  }
  // Without an index these names go on to the socket chain. A store is ignored and returns 0.
  if (indexed && (s.NameIs("SSLNegotiatedVersion") || s.NameIs("SSLNegotiatedCipher") ||
                  s.NameIs("SSLNegotiatedCipherEncAlg") || s.NameIs("SSLNegotiatedCipherSuite") ||
                  s.NameIs("SSLNegotiatedKeySize") || s.NameIs("SSLNegotiatedKeyExchange") ||
                  s.NameIs("SSLNegotiatedKeyExchangeSize"))) {
    if (!query) return 0;
    ServerConnection* c = connection();
    if (!c) return invalidQuery();
    if (s.NameIs("SSLNegotiatedVersion"))
      return AnswerConfigText(c->SSLNegotiatedVersion.CStr(), answer);
    if (s.NameIs("SSLNegotiatedCipherSuite"))
      return AnswerConfigText(c->SSLNegotiatedCipherSuite.CStr(), answer);
    if (s.NameIs("SSLNegotiatedKeySize")) return AnswerConfigUInt(c->SSLNegotiatedKeySize, answer);
    if (s.NameIs("SSLNegotiatedKeyExchange"))
      return AnswerConfigText(c->SSLNegotiatedKeyExchange.CStr(), answer);
    if (s.NameIs("SSLNegotiatedKeyExchangeSize"))
      return AnswerConfigUInt(c->SSLNegotiatedKeyExchangeSize, answer);
    // Two names arrive here, SSLNegotiatedCipher and SSLNegotiatedCipherEncAlg, and both get the
    // same text.
    return AnswerConfigText(c->SSLNegotiatedCipher.CStr(), answer);
  }
  if (s.NameIs("BindExclusively")) return flag(BindExclusively);
  // The inverse view of BindExclusively: there is one stored flag, so the two keys cannot
  // disagree.
  if (s.NameIs("ShareLocalPort")) {
    if (query) return AnswerConfigBool(!BindExclusively, answer);
    BindExclusively = s.ValueIsTrue() ? 0 : 1;
    return 0;
  }
  if (s.NameIs("TcpNoDelay")) return flag(TcpNoDelay);
  if (s.NameIs("KeepAliveTime")) return keepAliveValue(KeepAliveTime);
  if (s.NameIs("KeepAliveInterval")) return keepAliveValue(KeepAliveInterval);
  if (s.NameIs("KeepAliveProbes") || s.NameIs("KeepAliveRetryCount"))
    return keepAliveValue(KeepAliveProbes);
  if (s.NameIs("KeepAlive")) return flag01(KeepAlive);
  if (s.NameIs("MaxReceiveDataTime") || s.NameIs("MaxReadTime")) return integer(MaxReadTime);
  if (s.NameIs("Linger")) {
    // Linger goes by the number rather than by ValueIsTrue; 5 is stored as 1 and read back as 1.
    if (query) return AnswerConfigInt(Linger, answer);
    Linger = s.ValueAsInt() != 0 ? 1 : 0;
    return 0;
  }
  if (s.NameIs("AllowedClients") || s.NameIs("DeniedClients")) {
    const bool allowed = s.NameIs("AllowedClients");
    if (query) return AnswerConfigText((allowed ? AllowedClients : DeniedClients).Text(), answer);
    return allowed ? SetAllowedClients(s.Value.CStr()) : SetDeniedClients(s.Value.CStr());
  }
  // The unit is seconds: OnConnectionAccepted multiplies the value by 1000 for the handshake
  // deadline.
  if (s.NameIs("DefaultConnectionTimeout")) return integer(ConnectionTimeout);
  // The lists are parsed when set: a bad one is refused before the server listens with it.
  auto refuseList = [&](int result) {
    // The validator's own code is replaced by kResultInvalidSetting, and the text names key and
    // value, as in "Invalid TLS13SupportedGroups value 'abc'."
    if (result == 0) return 0;
    ByteString message("Invalid ");
    message.AppendString(s.Name);
    message.AppendCStr(" value '");
    message.AppendString(s.Value);
    message.AppendCStr("'.");
    SetLastErrorText(message.CStr());
    return kResultInvalidSetting;
  };
  if (s.NameIs("TLS13SignatureAlgorithms")) {
    if (query) return text(TLS13SignatureAlgorithms);
    return refuseList(ValidateSignatureSchemes(s.Value.CStr(), TLS13SignatureAlgorithms));
  }
  if (s.NameIs("TLS12SignatureAlgorithms")) {
    if (query) return text(TLS12SignatureAlgorithms);
    // This parser supplies its own message and result, so refuseList is not used here.
    TextString message;
    const int result =
        ParseTLS12SignatureAlgorithms(s.Value.CStr(), TLS12SignatureAlgorithms, message);
    if (result) SetLastErrorText(message.CStr());
    return result;
  }
  if (s.NameIs("TLS13KeyShareGroups") || s.NameIs("TLS13SupportedGroups") ||
      s.NameIs("TLS12SupportedGroups")) {
    const bool tls12 = s.NameIs("TLS12SupportedGroups");
    TextString& list = tls12                             ? TLS12SupportedGroups
                       : s.NameIs("TLS13KeyShareGroups") ? TLS13KeyShareGroups
                                                         : TLS13SupportedGroups;
    if (query) return text(list);
    // The flag is true for the two TLS 1.3 lists and false for the TLS 1.2 list.
    return refuseList(ValidateSupportedGroups(s.Value.CStr(), !tls12, list));
  }
  if (s.NameIs("LogSSLPackets")) return flag32(LogSSLPackets);
  if (s.NameIs("SSLKeyLogFile")) return text(SSLKeyLogFile);
  if (s.NameIs("MaskSensitiveData") || s.NameIs("MaskSensitive")) return flag01(MaskSensitiveData);
  if (s.NameIs("CACerts") || s.NameIs("SSLCACerts")) return text(CACerts);
  if (s.NameIs("CACertFilePaths") || s.NameIs("SSLCACertFilePaths")) return text(CACertFilePaths);
  if (s.NameIs("SSLServerCACerts") || s.NameIs("SSLClientCACerts")) return text(SSLServerCACerts);
  if (s.NameIs("IdleTimeout") && indexed) {
    ServerConnection* c = connection();
    if (query) return c ? AnswerConfigUInt(c->GetIdleTimeout(), answer) : invalidQuery();
    if (!c) return kResultInvalidConnectionId;
    const int result = c->SetIdleTimeout(static_cast<uint32_t>(s.ValueAsInt()), true);
    // The text is copied on success too, so the server's text matches this call and not an earlier
    // failure.
    SetLastErrorText(c->LastErrorText.CStr());
    return result;
  }
  if (s.NameIs("DefaultIdleTimeout")) return integer(DefaultIdleTimeout);
  if (s.NameIs("PreferredDHGroupBits")) return integer(PreferredDHGroupBits);
  if (s.NameIs("SSLUseExtendedMasterSecret")) {
    if (query) return AnswerConfigBool(TLSOptions[2] != 0, answer);
    // CopyTLSSettings hands this slot to the engine as useExtendedMasterSecret, and slot 4 below
    // as maxEarlyDataSize.
    TLSOptions[2] = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("MaxEarlyDataSize")) return integer(TLSOptions[4]);
  if (s.NameIs("SSLAuthenticateClients")) return flag(RequestClientCertificate);
  // Only a store is handled here; a query of UseIOCP falls through to SocketBase.
  if (s.NameIs("UseIOCP") && !query) return SetUseIOCP(s.ValueIsTrue());
  return SocketBase::Config(s, answer);
}

}  // namespace tavrel
