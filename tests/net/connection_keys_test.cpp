#include <string>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "platform/startup.h"

namespace tavrel {
namespace {

std::string Query(EngineBase& e, const char* key) {
  const char* answer = nullptr;
  EXPECT_EQ(0, e.ConfigText(key, &answer)) << key;
  return answer ? answer : "(null)";
}

TEST(ConnectionKeys, Defaults) {
  test::RecordingClient c;
  const bool modern = plat::GetOSMajorVersion() >= 6;
  struct Case {
    const char* key;
    std::string answer;
  } cases[] = {
      {"UseExtendedDST", "1"},
      {"CloseStreamAfterTransfer", "True"},
      {"ConnectionTimeout", "0"},
      {"ALPNExtension", ""},
      {"MaskSensitiveData", "1"},
      {"MaskSensitive", "1"},
      {"ParseSSLServerCert", "False"},
      {"ShareLocalPort", "False"},
      {"ConnectFromSecurePort", "False"},
      {"MaxTransferRate", "0"},
      {"SplitCRLF", "False"},
      {"MaxLineLength", "2048"},
      {"SocketHandle", "-1"},
      {"LocalPort", "0"},
      {"FirewallAutoDetect", "False"},
      {"FirewallHost", ""},
      {"FirewallPort", "0"},
      {"FirewallType", "0"},
      {"FirewallUser", ""},
      {"FirewallPassword", ""},
      {"FirewallTunnelDigestAuthURI", ""},
      {"FirewallTunnelAuthScheme", "3"},
      {"FirewallHTTPVersion", "HTTP/1.0"},
      {"InBufferSize", modern ? "1048576" : "65536"},
      {"OutBufferSize", modern ? "262144" : "65536"},
      {"TcpNoDelay", "False"},
      {"TCPKeepAlive", "0"},
      {"KeepAliveTime", "0"},
      {"KeepAliveInterval", "0"},
      {"MaxReceiveDataTime", "50"},
      {"MaxReadTime", "50"},
      {"LingerTime", "0"},
      {"Linger", "1"},
      {"GracefullyShutDownSSL", "False"},
      {"ProxyExceptionsList", ""},
      {"BindIPv6Address", "True"},
      {"TLS12SupportedGroups", "ecdhe_secp256r1,ecdhe_secp384r1,ecdhe_secp521r1"},
      {"TLS13KeyShareGroups", "ecdhe_x25519,ecdhe_secp256r1,ecdhe_secp384r1,ffdhe_2048,ffdhe_3072"},
      {"CheckCRL", "0"},
      {"SSLCheckOCSP", "0"},
      {"LogSSLPackets", "0"},
      {"SSLKeyLogFile", ""},
      {"CACerts", ""},
      {"SSLExcludedCACerts", "6d99fb265eb1c5b3744765fcbc648f3cd8e1bffafdc4c2f99b9d47cf7ff1c24f"},
      {"RemoteHostName", ""},
      {"IgnoreUnsupportedTLSVersions", "False"},
      {"SSLUseExtendedMasterSecret", "True"},
      {"MaxEarlyDataSize", "0"},
      {"SSLEnabledCipherSuites", "*"},
      {"SSLAlgorithmList", "*"},
      {"SelectWaitMillis", "20"},
      {"AbsoluteTimeout", "False"},
      {"TimeoutInMilliseconds", "0"},
      {"WinsockStatus", "0"},
      {"WinsockVersion", "2.2"},
      {"IgnoreExternalEvents", "False"},
      {"IgnoreOtherWindowEvents", "False"},
      {"QOSTrafficType", "0"},
      {"QOSDSCPValue", "0"},
      {"UseWindowsMessages", "1"},
      {"UseIOCP", "0"},
      {"SSLProvider", "Microsoft Unified Security Protocol Provider"},
      {"SSLCipherStrength", "40"},
      {"UseDefaultCredentials", "False"},
      {"ReuseSSLSession", "False"},
      {"SSLSecurityFlags", "0"},
      {"SSLIncludeCertChain", "False"},
      {"SSLEnabledProtocols", "4032"},
      {"SSLEnableRenegotiation", "True"},
      {"UseIPv6", "False"},
      {"UseIPv6Int", "0"},
      {"UseGetAddrInfo", "True"},
      {"KerberosSPN", ""},
      {"RecordToFile", ""},
      {"RecordToString", ""},
      {"UseInternalSecurityAPI", "False"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.answer, Query(c, k.key)) << k.key;
  EXPECT_EQ(2048u, c.Buffer.Capacity());
  const char* answer = nullptr;
  EXPECT_EQ(-1, c.ConfigText("NoSuchKey", &answer));
  EXPECT_STREQ("Unknown config setting.", c.LastErrorText.CStr());
}

TEST(ConnectionKeys, SetThenQuery) {
  test::RecordingClient c;
  struct Case {
    const char* set;
    const char* key;
    std::string answer;
  } cases[] = {
      {"UseIPv6=3", "UseIPv6", "False"},
      {"UseIPv6=3", "UseIPv6Int", "3"},
      {"UseIPv6=2", "UseIPv6", "True"},
      {"UseIPv6Int=yes", "UseIPv6Int", "1"},
      {"UseIPv6=false", "UseIPv6Int", "0"},
      {"RecordToString=true", "RecordToString", ""},
      {"FirewallTunnelAuthScheme=1", "FirewallType", "6"},
      {"FirewallTunnelAuthScheme=1", "FirewallTunnelAuthScheme", "1"},
      {"FirewallTunnelAuthScheme=4", "FirewallPort", "80"},
      {"FirewallTunnelAuthScheme=3", "FirewallType", "0"},
      {"FirewallTunnelAuthScheme=3", "FirewallTunnelAuthScheme", "3"},
      {"FirewallType=3", "FirewallPort", "1080"},
      {"FirewallHost=10.1.2.3", "FirewallHost", "10.1.2.3"},
      {"FirewallUser=alice", "FirewallUser", "alice"},
      {"FirewallPassword=s3cret", "FirewallPassword", ""},
      {"FirewallData=anything", "FirewallData", ""},
      {"QOSTrafficType=voice", "QOSTrafficType", "4"},
      {"QOSTrafficType=7", "QOSTrafficType", "7"},
      {"KeepAliveTime=5000", "TCPKeepAlive", "1"},
      {"MaxTransferRate=0x10", "MaxTransferRate", "16"},
      {"InBufferSize=0x2000", "InBufferSize", "8192"},
      {"SSLEnabledProtocols=0x3000", "SSLEnabledProtocols", "12288"},
      {"SplitCRLF=yes", "SplitCRLF", "True"},
      {"MaxReadTime=7", "MaxReceiveDataTime", "7"},
      {"SSLCheckCRL=2", "CheckCRL", "2"},
      {"MaskSensitive=0", "MaskSensitiveData", "0"},
      {"LocalHost=127.0.0.1", "LocalHost", "127.0.0.1"},
      {"Linger=false", "Linger", "0"},
      // Keys whose effect lies in a layer not built here keep their value.
      {"UseIOCP=true", "UseIOCP", "1"},
      {"FirewallAutoDetect=true", "FirewallAutoDetect", "True"},
      {"ProxyExceptionsList=a.example;b.example", "ProxyExceptionsList", "a.example;b.example"},
      {"TLS12SignatureAlgorithms=sha256-rsa", "TLS12SignatureAlgorithms", "sha256-rsa"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(0, c.ConfigText(k.set, nullptr)) << k.set;
    EXPECT_EQ(k.answer, Query(c, k.key)) << k.set;
  }
  EXPECT_EQ(1, c.NeedsInternalTLS);
  EXPECT_STREQ("s3cret", c.Firewall.Password.CStr());
}

TEST(ConnectionKeys, Errors) {
  test::RecordingClient c;
  EXPECT_EQ(202, c.ConfigText("FirewallTunnelAuthScheme=2", nullptr));
  EXPECT_STREQ("Invalid FirewallTunnelAuthScheme value", c.LastErrorText.CStr());
  const std::string longText(300, 'u');
  EXPECT_EQ(0, c.ConfigText(test::Cat("FirewallUser=", longText).c_str(), nullptr));
  EXPECT_EQ(255, c.Firewall.User.Length());
}

TEST(ConnectionKeys, TimeoutInMillisecondsKeepsTheTimeoutsNumberAndTheIdleTimeout) {
  test::RecordingClient c;
  c.SetTimeout(30, true);
  c.SetIdleTimeout(5, true);  // seconds: 5000 ms
  c.ArmTimeout();
  ASSERT_EQ(0, c.ConfigText("TimeoutInMilliseconds=true", nullptr));
  EXPECT_EQ(30u, c.TimeoutMillis);
  EXPECT_EQ(0u, c.TimeoutDeadline);
  EXPECT_EQ(5000u, c.IdleTimeoutMillis);
  EXPECT_EQ(5000u, c.GetIdleTimeout());
  ASSERT_EQ(0, c.ConfigText("TimeoutInMilliseconds=false", nullptr));
  EXPECT_EQ(30000u, c.TimeoutMillis);
  EXPECT_EQ(5000u, c.IdleTimeoutMillis);
  EXPECT_EQ(5u, c.GetIdleTimeout());
}

TEST(ConnectionKeys, MaxLineLengthBelowOneIsRefused) {
  test::RecordingClient c;
  for (const char* value : {"MaxLineLength=0", "MaxLineLength=-1", "MaxLineLength=-2048"}) {
    EXPECT_EQ(202, c.ConfigText(value, nullptr)) << value;
    EXPECT_STREQ("Invalid MaxLineLength value. It must be at least 1.", c.LastErrorText.CStr());
    EXPECT_EQ(2048u, c.GetMaxLineLength()) << value;
  }
  EXPECT_EQ(0, c.ConfigText("MaxLineLength=1", nullptr));
  EXPECT_EQ(1u, c.GetMaxLineLength());
  ASSERT_EQ(0, c.SetSSLActive(true));  // the decrypted buffer refuses the same
  EXPECT_EQ(202, c.ConfigText("MaxLineLength=0", nullptr));
  EXPECT_EQ(1u, c.GetMaxLineLength());
}

TEST(ConnectionKeys, LocalAddressWithoutLocalHostIsTheHostNameInEveryMode) {
  for (const char* mode : {"UseIPv6=false", "UseIPv6=true", "UseIPv6=2", "UseIPv6=3"}) {
    test::RecordingClient c;
    ASSERT_EQ(0, c.ConfigText(mode, nullptr));
    const std::string address = Query(c, "LocalHost");
    EXPECT_FALSE(address.empty()) << mode;
    EXPECT_NE("::", address) << mode;
    EXPECT_EQ(std::string::npos, address.find(':')) << mode << ": " << address;
  }
  test::RecordingClient six;
  six.ConfigText("UseIPv6=true", nullptr);
  ASSERT_EQ(0, six.ConfigText("LocalHost=::1", nullptr));
  EXPECT_EQ("::1", Query(six, "LocalHost"));
}

TEST(ConnectionKeys, FirewallTypeKeepsTheRemoteHostUnresolved) {
  test::RecordingClient c;
  c.ConfigText("FirewallType=1", nullptr);
  EXPECT_EQ(0, c.SetRemoteHost("no-such-host.invalid"));
  EXPECT_STREQ("no-such-host.invalid", c.GetRemoteHost());
  EXPECT_EQ(0u, c.RemoteIPv4);
}

}  // namespace
}  // namespace tavrel
