// The platform TLS path (SChannel through secur32) of TCPClient and HTTPClient against real
// peers on loopback. Wine 8's schannel runs over GnuTLS: TLS 1.0 to 1.2 work, TLS 1.3 does not
// (version 5 credentials are accepted and TLS 1.2 is negotiated), SCHANNEL_ALERT is refused
// (0x80090302) and the peer's close_notify comes as an empty SEC_E_OK record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "daemon_peer.h"
#include "net/http/http_client.h"
#include "platform/platform_version.h"
#include "platform/sspi_calls.h"
#include "support/machine_root.h"
#include "support/test_paths.h"
#include "tls_test_clients.h"

namespace tavrel {
namespace {

using test::Cat;

// The port stays as the @PORT@ mark in the command, and callers ask server.Port() for the real one
// once Start has succeeded. The options come last, so one call can fix the protocol version, ask
// for -rev (s_server answers each line reversed) or add an ALPN list.
std::string SServer(const std::string& options) {
  return Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", PKI().Cert(), " -key ",
             PKI().Key(), " ", options);
}

// A CA of its own that issued nothing the servers here use.
std::string OtherCA() {
  // Generated on the first call and shared by later ones, so the RSA key is made once per process.
  // The string and its folder are left allocated until the process ends.
  static const std::string* pem = [] {
    auto* dir = new test::PeerDir("schannel-other-ca");
    test::RunPeerCommand(Cat("cd ", dir->unix,
                             " && openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj "
                             "'/CN=Tavrel Other CA' -keyout ca.key -out ca.pem 2>/dev/null"));
    return new std::string(test::ReadWholeFile(dir->Host("ca.pem")));
  }();
  return *pem;
}

// Compares at position 0 only: rfind with a start of 0 cannot find a later match. It serves log
// lines whose tail depends on the run, such as the cipher after "Negotiated SSL parameters:
// Protocol: ".
bool HasLine(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// Gives the log as one block for failure messages, a line break after each entry; an empty log
// gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The server's root is not in the prefix's stores: the system's verdict is an untrusted root,
// which the host overrides here to reach the data path.
TEST(TCPClientSChannel, LinesBothWaysOverEachTLSVersionByDefault) {
  // The two older versions need openssl's security level lowered through the cipher string, since
  // newer OpenSSL builds refuse TLS 1.0 and 1.1 handshakes at their default level.
  const struct {
    const char* option;
    // The text expected in SSLNegotiatedVersion. TLS 1.0 is "TLS1" there, while the log line that
    // lists the enabled versions writes "TLS1.0".
    const char* version;
    uint32_t mask;
  } cases[] = {
      {"-tls1_2", "TLS1.2", 0x0FC0},
      {"-tls1_1 -cipher DEFAULT@SECLEVEL=0", "TLS1.1", 0x0FC0},
      {"-tls1 -cipher DEFAULT@SECLEVEL=0", "TLS1", 0x0FC0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.option);
    // The server's option fixes the single version it speaks, so each row needs a server of its
    // own; the client keeps its default settings throughout and has to meet the server at that
    // version.
    test::DaemonPeer server("schannel-rev");
    ASSERT_TRUE(server.Start(SServer(Cat(k.option, " -rev")))) << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    // Answers the certificate event with accept although it starts at 0 (checked below). Without
    // this the connect would end with 276, as in the next test.
    c.decision.forcedAccept = 1;
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port()))
        << c.LastErrorText.CStr() << Joined(c.sslLog) << server.Read("out.txt");
    // No provider was set on this client, so the check also pins the default choice: the platform
    // path, not the own engine.
    EXPECT_FALSE(c.UsesOwnEngine());
    EXPECT_TRUE(c.Logged("Using platform security API.")) << Joined(c.sslLog);
    EXPECT_TRUE(c.Logged("Starting secure channel handshake."));
    // The same three versions are expected in every row, because the peer does the narrowing and
    // not the client. The blank at the end belongs to the logged text.
    EXPECT_TRUE(c.Logged("Enabling TLS versions: TLS1.2 TLS1.1 TLS1.0 "));
    EXPECT_TRUE(HasLine(c.sslLog, "Cipher Suites:\r\n    ")) << Joined(c.sslLog);
    EXPECT_TRUE(HasLine(c.sslLog, "Selected TLS Version: ")) << Joined(c.sslLog);
    EXPECT_TRUE(HasLine(c.sslLog, "Negotiated SSL parameters: Protocol: ")) << Joined(c.sslLog);
    EXPECT_STREQ(k.version, c.SSLNegotiatedVersion.CStr());
    EXPECT_FALSE(c.SSLNegotiatedCipherSuite.IsEmpty());
    EXPECT_GT(c.SSLNegotiatedKeySize, 0u);
    EXPECT_EQ(1, c.decision.calls);
    EXPECT_EQ(0, c.decision.startingAccept);
    // The text in brackets is the same code that the "Error 280" event of the next test carries as
    // its verdict.
    EXPECT_EQ("[0x800b010a] A chain of certificates was not correctly created.", c.decision.status);
    EXPECT_NE(c.decision.subject.find("CN=localhost"), std::string::npos) << c.decision.subject;
    ASSERT_EQ(0, c.SendText("a line over schannel\n"));
    // -rev reverses the characters before the line break and keeps the break at the end, so "a
    // line over schannel" comes back as "lennahcs revo enil a".
    EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "lennahcs revo enil a\n"; }))
        << testing::PrintToString(c.events) << server.Read("out.txt");
  }
}

// The host gives no answer of its own here, so the event's starting accept of 0 stands. Two
// numbers result: 276 is what ConnectTo returns, while the error event carries 280 with the
// system's verdict in hex.
TEST(TCPClientSChannel, AnUntrustedRootThatTheHostDoesNotAcceptEndsWith276) {
  test::DaemonPeer server("schannel-untrusted");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  EXPECT_EQ(276, c.ConnectTo("localhost", server.Port()));
  EXPECT_STREQ("Server certificate verification failed. Connection aborted.",
               c.LastErrorText.CStr());
  EXPECT_TRUE(c.Logged("Server certificate verification failed. Aborting connection..."));
  EXPECT_TRUE(c.Saw("Error 280 Error verifying server certificate: 0x800b010a"))
      << testing::PrintToString(c.events);
}

// The decision rows: the own trust list (SSLServerCACerts) as the own engine checks it, a CA
// that did not issue the certificate, and the accepted certificate that needs no event.
TEST(TCPClientSChannel, TheOwnTrustListAndTheAcceptedCertificateDecide) {
  // One server serves all four clients. s_server handles one connection at a time, so each client
  // lives in its own block and is gone before the next one connects.
  test::DaemonPeer server("schannel-decide");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  {
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    // With a CA list set, the list decides in place of the system's stores: the same server that
    // gave 0x800b010a above now starts with accept 1, and no forced answer is needed.
    c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    EXPECT_EQ("OK", c.decision.status);
    EXPECT_EQ(1, c.decision.startingAccept);
    EXPECT_NE(c.decision.issuer.find("CN=Tavrel Test CA"), std::string::npos);
    // An accepted certificate must leave no error event of any kind, so the whole event list is
    // searched and not just the 280 line.
    for (const std::string& e : c.events) EXPECT_EQ(e.rfind("Error ", 0), std::string::npos) << e;
  }
  {
    // The leaf names 127.0.0.1 as well.
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
    // Connecting by address makes the address the name to be checked, so this passes only because
    // the certificate lists it.
    EXPECT_EQ(0, c.ConnectTo("127.0.0.1", server.Port())) << c.LastErrorText.CStr();
    EXPECT_EQ("OK", c.decision.status);
  }
  {
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    // A list that lacks the issuer refuses with 0x800b0109 (untrusted root). The system's own
    // check of the same leaf gives 0x800b010a, so the code tells which of the two checks decided.
    c.SSLServerCACerts.AssignCStr(OtherCA().c_str());
    EXPECT_EQ(276, c.ConnectTo("localhost", server.Port()));
    EXPECT_EQ(0, c.decision.startingAccept);
    EXPECT_NE(c.decision.status.find("not trusted"), std::string::npos) << c.decision.status;
    EXPECT_TRUE(c.Saw("Error 280 Error verifying server certificate: 0x800b0109"))
        << testing::PrintToString(c.events);
  }
  {
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    const std::string leaf = test::ReadWholeFile(PKI().dir.Host("leaf.pem"));
    // The leaf itself is named as accepted, as PEM. A match settles the matter before the event:
    // calls stays 0 and the connect succeeds, although no CA list is set and nothing forces the
    // answer.
    ASSERT_EQ(0, c.SetAcceptServerCert(leaf.data(), static_cast<int32_t>(leaf.size())));
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    EXPECT_EQ(0, c.decision.calls);
  }
}

// Walks the two refusals without a peer. With no connection the answer is 10057 (WSAENOTCONN);
// with the handshake state set by hand it is 10035 (WSAEWOULDBLOCK).
TEST(TCPClientSChannel, SendingDuringTheHandshakeOrBeforeConnectingIsRefused) {
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  EXPECT_EQ(10057, c.SendData("x", 1));
  c.PlatformTLSOn = 1;
  c.PlatformHandshaking = 1;
  EXPECT_EQ(10035, c.SendData("x", 1));
  // A count of 0 beside 10035 tells the caller that none of the data was taken, so the whole
  // buffer has to be sent again later.
  EXPECT_EQ(0u, c.GetLastSentCount());
  // No handshake stands behind these two flags, so they are cleared before the client is
  // destroyed.
  c.PlatformTLSOn = 0;
  c.PlatformHandshaking = 0;
}

// The echo peer returns the bytes unchanged, so what was sent can be compared whole with what came
// back. Each direction has to split and rejoin protected records on the way.
TEST(TCPClientSChannel, AMegabyteEachWayAndALongLineThroughSmallSocketBuffers) {
  test::DaemonPeer server("schannel-echo");
  ASSERT_TRUE(server.Start(
      Cat("/usr/bin/python3 ",
          test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/tls_peer.py")),
          " echo @PORT@ ", PKI().Cert(), " ", PKI().Key())))
      << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  // 2048 bytes is far less than a full TLS record, which holds up to 16384 bytes of data, so one
  // record needs several socket reads or writes.
  c.InBufferSize = c.OutBufferSize = 2048;
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  // The peer's greeting is awaited first; otherwise it would stand in front of the echoed line and
  // the exact comparison below would fail.
  ASSERT_TRUE(c.PumpUntil([&] { return c.Received() == "ready\r\n"; }));
  // Emptying the units restarts what Received() gives, so each comparison covers one exchange
  // only.
  c.units.clear();
  // A 40000-byte line goes out as three protected records.
  std::string line(40000, 'a');
  // The leading 'z' marks the start of an otherwise uniform line, so a shifted beginning shows.
  // With the line break it is 40001 bytes: records of 16384, 16384 and 7233.
  line[0] = 'z';
  line += "\n";
  ASSERT_EQ(0, c.SendText(line.c_str())) << c.LastErrorText.CStr();
  // Waiting for "at least" the length also ends the wait when too much arrives; the equality check
  // after it then catches surplus or altered bytes.
  EXPECT_TRUE(c.PumpUntil([&] { return c.Received().size() >= line.size(); }, 15000));
  EXPECT_TRUE(line == c.Received()) << c.Received().size();
  c.units.clear();
  std::string megabyte;
  // Counting numbers ("0,1,2,...") make each stretch of the data different, so a lost, doubled or
  // swapped block cannot pass the comparison. The loop adds whole pieces and ends a little past
  // the limit: 1048580 bytes, the last number being 165669.
  for (int i = 0; megabyte.size() < (1u << 20); ++i) megabyte += std::to_string(i) + ",";
  ASSERT_EQ(0, c.SendBytes(megabyte.data(), static_cast<uint32_t>(megabyte.size()), false, false))
      << c.LastErrorText.CStr();
  EXPECT_TRUE(c.PumpUntil([&] { return c.Received().size() >= megabyte.size(); }, 30000));
  EXPECT_TRUE(megabyte == c.Received()) << c.Received().size() << " of " << megabyte.size();
}

// The TCP connection needs a live server, though the failure comes from the client's side: the
// system knows no security package of that name and answers 0x80090305 when credentials are asked
// for.
TEST(TCPClientSChannel, AnUnknownPackageGives273) {
  test::DaemonPeer server("schannel-package");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  ASSERT_EQ(0, c.ConfigText("SSLProvider=No Such Package", nullptr));
  EXPECT_EQ(273, c.ConnectTo("localhost", server.Port()));
  EXPECT_STREQ("Could not acquire security credentials: error 0x80090305.", c.LastErrorText.CStr());
}

TEST(TCPClientSChannel, AMissingSSPICallGives270) {
  test::DaemonPeer server("schannel-missing");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  // A table without any call filled in takes the place of the loaded secur32 functions, which
  // brings about the missing-library case on a system that has them all.
  plat::SSPICalls empty;
  plat::SetSSPICallsForTest(&empty);
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  // EXPECT and not ASSERT, so that a wrong code still reaches the next line. The replaced table
  // serves the whole process and points to a local object, so it has to be undone before this test
  // returns.
  EXPECT_EQ(270, c.ConnectTo("localhost", server.Port()));
  plat::SetSSPICallsForTest(nullptr);
  EXPECT_STREQ("The security library could not be loaded", c.LastErrorText.CStr());
  // The failure is reported through the Connected event with a nonzero code; there was no
  // established connection to report as disconnected.
  EXPECT_TRUE(c.Saw("Connected 270 The security library could not be loaded"));
}

// s_server reading its commands from a file the test appends to ("r" renegotiates).
std::string SServerWithCommands(const std::string& options) {
  // The file is created first so that tail has something to open, and tail -f never ends, so
  // s_server sees no end of input while the test is idle. The server command stands inside single
  // quotes, so the options must not contain one.
  return Cat("sh -c 'touch @DIR@/cmd; tail -f @DIR@/cmd | exec ", SServer(options), "'");
}

TEST(TCPClientSChannel, RenegotiationOnAndOff) {
  // Both settings get the same server script: a renegotiation request, a pause, then a line of
  // data. The question in each case is whether the data still arrives.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "renegotiation on" : "renegotiation off");
    test::DaemonPeer server("schannel-reneg");
    // No -rev here: s_server has to read its standard input, both for its command letters and for
    // the text that it passes on to the client.
    ASSERT_TRUE(server.Start(SServerWithCommands("-tls1_2 -msg"))) << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.decision.forcedAccept = 1;
    c.SSLEnableRenegotiation = on ? 1 : 0;
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    // A line that starts with "r" is a command to s_server and is not sent as data; it makes the
    // server ask the client for a new handshake.
    server.Run("printf 'r\\n' >> @DIR@/cmd");
    // The condition is never true, so this pumps for its full time. The client needs it to receive
    // and answer the server's request before the data line follows.
    c.PumpUntil([] { return false; }, 1500);
    server.Run("printf 'after\\n' >> @DIR@/cmd");
    // The result is kept rather than asserted because the two branches treat it differently: with
    // renegotiation on it is only printed, as the outcome there is the platform's.
    const bool flowed = c.PumpUntil([&] { return c.Received() == "after\n"; }, 5000);
    if (on) {
      // What Wine does with a HelloRequest while renegotiation is allowed.
      std::printf("renegotiation on: data %s; %s\n", flowed ? "continues" : "stops",
                  c.LastErrorText.CStr());
    } else {
      EXPECT_TRUE(c.Logged("Renegotiate is disabled. Send NO_RENEGOTIATION alert message."))
          << Joined(c.sslLog);
      // Wine's schannel refuses the alert token: its status is logged and nothing goes out.
      EXPECT_TRUE(HasLine(c.sslLog, "The control token was refused (0x")) << Joined(c.sslLog);
      // The refused alert token must not cost the connection: data that the server sends after its
      // request still has to be delivered.
      EXPECT_TRUE(flowed) << testing::PrintToString(c.events);
    }
  }
}

// Two directions with a server each: first the client closes and the server's output is searched
// for the alert, then the server closes and the client's events are checked.
TEST(TCPClientSChannel, AGracefulCloseSendsCloseNotifyAndTheServersCloseEndsTheConnection) {
  test::DaemonPeer server("schannel-close");
  ASSERT_TRUE(server.Start(SServerWithCommands("-tls1_2 -msg"))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  c.GracefullyShutDownSSL = 1;
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  EXPECT_EQ(0, c.DisconnectSSL());
  // The server writes its -msg trace in another process, so the output file is read again on every
  // round until the alert appears or the time runs out.
  EXPECT_TRUE(c.PumpUntil(
      [&] { return server.Read("out.txt").find("close_notify") != std::string::npos; }, 5000))
      << server.Read("out.txt");

  // The server quits: its close_notify and the TCP close end the connection with code 0.
  test::DaemonPeer second("schannel-close-server");
  ASSERT_TRUE(second.Start(SServerWithCommands("-tls1_2"))) << second.Read("out.txt");
  TLSLineClient d;
  ASSERT_EQ(0, d.SetSSLActive(true));
  d.decision.forcedAccept = 1;
  ASSERT_EQ(0, d.ConnectTo("localhost", second.Port())) << d.LastErrorText.CStr();
  // "Q" makes s_server end the connection and exit, so the client sees both the TLS close and the
  // end of the TCP stream.
  second.Run("printf 'Q\\n' >> @DIR@/cmd");
  EXPECT_TRUE(d.PumpUntil([&] { return d.disconnected; }, 5000))
      << testing::PrintToString(d.events);
  bool zero = false;
  // Only the start of the event is compared; any text after the code 0 is accepted.
  for (const std::string& e : d.events) zero = zero || e.rfind("Disconnected 0", 0) == 0;
  EXPECT_TRUE(zero) << testing::PrintToString(d.events);
}

TEST(TCPClientSChannel, TLS13GoesToTheSystemOnlyWhereItClaimsIt) {
  test::DaemonPeer server("schannel-tls13");
  ASSERT_TRUE(server.Start(SServer("-tls1_3 -rev"))) << server.Read("out.txt");
  {
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    // The platform is named outright, so the choice of engine is not left to the default and the
    // refusal below is the platform path's own.
    ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderPlatform));
    ASSERT_EQ(0, c.ConfigText("SSLEnabledProtocols=12288", nullptr));
    // The system does not claim TLS 1.3 and no other version is enabled, so the connect ends with
    // 202 and a plain text instead of a failed handshake.
    EXPECT_EQ(202, c.ConnectTo("localhost", server.Port()));
    EXPECT_STREQ("TLS1.3 is not supported on the current version of Windows.",
                 c.LastErrorText.CStr());
  }
  // Claimed: version 5 credentials go to Wine, which negotiates at most TLS 1.2.
  const plat::PlatformFlags kept{plat::PlatformIsWindows81(), plat::PlatformHasTLS13(),
                                 plat::PlatformExtendedProtection()};
  // The copy changes one flag only; the other two keep the values that were really detected, so
  // the run differs from the first in nothing but the TLS 1.3 claim.
  plat::PlatformFlags claimed = kept;
  claimed.hasTLS13 = 1;
  plat::SetPlatformFlags(claimed);
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderPlatform));
  ASSERT_EQ(0, c.ConfigText("SSLEnabledProtocols=12288", nullptr));
  c.decision.forcedAccept = 1;
  // The certificate plays no part in this 276, as the text checked below names the handshake. The
  // client's side can reach TLS 1.2 at most and the server speaks 1.3 only, so the two find no
  // common version.
  EXPECT_EQ(276, c.ConnectTo("localhost", server.Port()));
  // The flags are shared by the whole process; left as claimed, they would send later tests down
  // the TLS 1.3 path too.
  plat::SetPlatformFlags(kept);
  EXPECT_STREQ("error during handshake[2]: 0x80090304", c.LastErrorText.CStr());
}

// Three connects to one server: the first acquires credentials, the second has the same settings
// and must keep them, the third has changed settings and must not.
TEST(TCPClientSChannel, ReuseSSLSessionKeepsAnEqualCredentialsHandle) {
  test::DaemonPeer server("schannel-reuse");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  c.ReuseSSLSession = 1;
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  // A copy of the handle's two halves, taken to compare after the second connect. The flag alone
  // would not show that the number stayed the same.
  const plat::SecHandle first = c.SChannelCredentials;
  EXPECT_TRUE(first.IsHeld());
  EXPECT_FALSE(c.SChannelCredentialsReused);
  // Closing first matters twice: the client connects anew below, and s_server takes the next
  // connection only when this one is over. The credentials have to outlive the close.
  EXPECT_EQ(0, c.DisconnectSSL());
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  EXPECT_TRUE(c.SChannelCredentialsReused);
  EXPECT_EQ(first.lower, c.SChannelCredentials.lower);
  EXPECT_EQ(first.upper, c.SChannelCredentials.upper);
  EXPECT_EQ(0, c.DisconnectSSL());
  // Other enabled protocols mean other credentials, so the kept handle no longer fits although
  // ReuseSSLSession is still on.
  ASSERT_EQ(0, c.ConfigText("SSLEnabledProtocols=3072", nullptr));
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  // Acquired anew (Wine may hand out the freed handle's number again).
  EXPECT_FALSE(c.SChannelCredentialsReused);
}

constexpr char kALPNWarning[] =
    "WARNING: The ALPN extension is not supported on this system. The ALPN extension is only "
    "supported on Windows 8.1/Windows Server 2012 or later.";

// The client offers both names while each server knows one, so the name that comes back is the
// server's choice and not just the first of the offer.
TEST(TCPClientSChannel, ALPNIsOfferedAndTheChosenNameKept) {
  for (const char* name : {"h2", "http/1.1"}) {
    SCOPED_TRACE(name);
    test::DaemonPeer server("schannel-alpn");
    ASSERT_TRUE(server.Start(SServer(Cat("-tls1_2 -rev -alpn ", name)))) << server.Read("out.txt");
    struct ALPNClient : TLSLineClient {
      const char* ALPNOffer() const override { return "h2,http/1.1"; }
    } c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.decision.forcedAccept = 1;
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    // The name has to be negotiated even where the warning below is logged: the warning does not
    // keep the offer from going out.
    EXPECT_STREQ(name, c.NegotiatedALPNText.CStr());
    // The prefix reports Windows 7 unless its version says otherwise.
    EXPECT_EQ(!plat::PlatformIsWindows81(), c.Logged(kALPNWarning));
  }
  // A system that reports 8.1 or later gets no warning.
  const plat::PlatformFlags kept{plat::PlatformIsWindows81(), plat::PlatformHasTLS13(),
                                 plat::PlatformExtendedProtection()};
  plat::PlatformFlags claimed = kept;
  claimed.isWindows81 = 1;
  plat::SetPlatformFlags(claimed);
  test::DaemonPeer server("schannel-alpn-81");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev -alpn h2"))) << server.Read("out.txt");
  struct ALPNClient : TLSLineClient {
    const char* ALPNOffer() const override { return "h2"; }
  } c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  // The result is stored so that the flags are put back before the assertion, which leaves the
  // test on failure.
  const int rc = c.ConnectTo("localhost", server.Port());
  plat::SetPlatformFlags(kept);
  ASSERT_EQ(0, rc) << c.LastErrorText.CStr();
  EXPECT_STREQ("h2", c.NegotiatedALPNText.CStr());
  EXPECT_FALSE(c.Logged(kALPNWarning));
}

// An RSA client certificate under the test CA, as a PFX and as a PEM pair; made once.
const test::PeerDir& ClientCertificates() {
  // Signed with the test CA's key so that a server given that CA can verify it. Both files are
  // made from one certificate and key, so the cases below differ only in how the store is read.
  static const test::PeerDir* dir = [] {
    auto* made = new test::PeerDir("schannel-client-certs");
    test::RunPeerCommand(
        Cat("cd ", made->unix,
            " && printf 'extendedKeyUsage=clientAuth\\n' > client.ext"
            " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=rsa-client -keyout rsa.key "
            "-out rsa.csr && openssl x509 -req -days 2 -set_serial 21 -in rsa.csr -CA ",
            PKI().dir.Unix("ca.pem"), " -CAkey ", PKI().dir.Unix("ca.key"),
            " -extfile client.ext -out rsa.pem && cat rsa.pem rsa.key > rsa-both.pem"
            " && openssl pkcs12 -export -in rsa.pem -inkey rsa.key -passout pass:pfx-pw "
            "-out rsa.pfx"));
    return made;
  }();
  return *dir;
}

// The client certificate goes to SChannel as the system context of SSLCert.
TEST(TCPClientSChannel, AClientCertificatePassesAServerThatDemandsOne) {
  const struct {
    const char* name;
    // The store type has to match the file: 2 goes with the PFX and its password, 6 with the PEM
    // file that holds certificate and key together.
    int32_t storeType;
    const char* file;
    const char* password;
  } cases[] = {{"RSA PFX file", 2, "rsa.pfx", "pfx-pw"}, {"RSA PEM pair", 6, "rsa-both.pem", ""}};
  // The capital -Verify makes the certificate compulsory, where the lower-case form only asks for
  // one. -verify_return_error turns a failed check into a failed handshake, so a successful
  // connect means the server accepted the certificate.
  const std::string verify =
      Cat("-tls1_2 -rev -Verify 1 -verify_return_error -CAfile ", PKI().dir.Unix("ca.pem"));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::DaemonPeer server("schannel-client-cert");
    ASSERT_TRUE(server.Start(SServer(verify))) << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.decision.forcedAccept = 1;
    // Host() gives the path as this process opens it; the openssl commands use the Unix() form of
    // the same folder.
    const std::string file = ClientCertificates().Host(k.file);
    ASSERT_EQ(0, c.SetSSLCertStoreType(k.storeType));
    ASSERT_EQ(0, c.SetSSLCertStore(file.data(), static_cast<int32_t>(file.size())));
    ASSERT_EQ(0, c.SetSSLCertStorePassword(k.password));
    // Set last, when type, file and password are in place, so that a lookup made at this point has
    // the complete store to work with.
    ASSERT_EQ(0, c.SetSSLCertSubject("*")) << c.LastErrorText.CStr();
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port()))
        << c.LastErrorText.CStr() << server.Read("out.txt");
    ASSERT_EQ(0, c.SendText("with a certificate\n"));
    EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "etacifitrec a htiw\n"; }))
        << server.Read("out.txt");
  }
  // Without one the server ends the handshake.
  test::DaemonPeer server("schannel-client-none");
  ASSERT_TRUE(server.Start(SServer(verify))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  // The server's certificate is accepted outright, so the 276 that follows can only come from the
  // missing client certificate.
  c.decision.forcedAccept = 1;
  EXPECT_EQ(276, c.ConnectTo("localhost", server.Port()));
  EXPECT_STREQ("error during handshake[2]: 0x80090304", c.LastErrorText.CStr()) << Joined(c.sslLog);
}

// socat in front of the server with one-byte reads: what the server writes reaches the client a
// byte at a time.
bool StartByteAtATimeRelay(test::DaemonPeer& relay, const test::DaemonPeer& server) {
  // The relay listens on its own port and clients must connect to that one. The server has to be
  // running before this call, since its port is written into the command.
  return relay.Start(Cat("socat -b1 TCP-LISTEN:@PORT@,bind=127.0.0.1,reuseaddr,fork TCP:127.0.0.1:",
                         std::to_string(server.Port())));
}

// socat with one-byte reads before s_server: the server's flight arrives a byte at a time, so
// the handshake waits on SEC_E_INCOMPLETE_MESSAGE with its bytes kept.
TEST(TCPClientSChannel, AFlightThatComesAByteAtATimeCompletesTheHandshake) {
  test::DaemonPeer server("schannel-slow-server");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  test::DaemonPeer relay("schannel-slow-relay");
  ASSERT_TRUE(StartByteAtATimeRelay(relay, server)) << relay.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  ASSERT_EQ(0, c.ConnectTo("localhost", relay.Port())) << c.LastErrorText.CStr();
  // Shows that the relay really split the flight; without this line a handshake that arrived in
  // larger pieces would pass the test as well.
  EXPECT_TRUE(c.Logged("Receiving 1 bytes of handshake data.")) << Joined(c.sslLog);
  ASSERT_EQ(0, c.SendText("slowly\n"));
  EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "ylwols\n"; }));
}

// The decision rows with the own trust list: a leaf out of its validity period (made under
// faketime), a host the leaf does not name, and the same with bit 31 of SSLSecurityFlags.
TEST(TCPClientSChannel, TheOwnTrustListRefusesAnExpiredLeafAndAnotherHost) {
  // The "old" leaf is signed with the clock set back three days and a life of one day, so it ran
  // out about two days ago. Only the signing runs under the changed clock, as a request carries no
  // validity dates.
  static const test::PeerDir* dir = [] {
    auto* made = new test::PeerDir("schannel-decision-leaves");
    test::RunPeerCommand(Cat(
        "cd ", made->unix,
        " && printf 'subjectAltName=DNS:other.example\\n' > other.ext"
        " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=other.example -keyout other.key "
        "-out other.csr && openssl x509 -req -days 2 -set_serial 31 -in other.csr -CA ",
        PKI().dir.Unix("ca.pem"), " -CAkey ", PKI().dir.Unix("ca.key"),
        " -extfile other.ext -out other.pem"
        " && printf 'subjectAltName=DNS:localhost\\n' > old.ext"
        " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost -keyout old.key "
        "-out old.csr && faketime -f '-3d' openssl x509 -req -days 1 -set_serial 32 -in old.csr "
        "-CA ",
        PKI().dir.Unix("ca.pem"), " -CAkey ", PKI().dir.Unix("ca.key"),
        " -extfile old.ext -out old.pem"));
    return made;
  }();
  const struct {
    const char* name;
    const char* leaf;
    // Bit 31 is the only difference between the last two rows: the same leaf and host go from 276
    // to an accepted certificate with the status "OK".
    uint32_t flags;
    int code;
    // These texts come from the own list's check and stand without a code in brackets, unlike the
    // system's verdicts such as "[0x800b010a] ...".
    const char* status;
  } cases[] = {
      {"expired", "old", 0, 276, "A required certificate is not within its validity period."},
      {"other host", "other", 0, 276, "Server name does not match server certificate"},
      {"other host, bit 31", "other", 0x80000000u, 0, "OK"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::DaemonPeer server("schannel-decision");
    ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ",
                                 dir->Unix(Cat(k.leaf, ".pem")), " -key ",
                                 dir->Unix(Cat(k.leaf, ".key")), " -tls1_2 -rev")))
        << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
    c.SSLSecurityFlags = k.flags;
    EXPECT_EQ(k.code, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    EXPECT_EQ(k.status, c.decision.status);
    // The starting accept follows from the expected code: a row that ends with 0 must have started
    // at 1, since no answer is forced here.
    EXPECT_EQ(k.code == 0 ? 1 : 0, c.decision.startingAccept);
  }
}

// ParseSSLServerCert: the certificate read from the server's flight reaches the host before
// the system's check, with "Parsed" and accept preset to false.
TEST(TCPClientSChannel, ParseSSLServerCertDecidesFromTheFlight) {
  test::DaemonPeer server("schannel-parsed");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  {
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.ParseSSLServerCert = 1;
    // Nothing forces an answer, so the preset refusal stands and the connect ends at this first
    // event; the single call shows that the system's check was not reached.
    EXPECT_EQ(276, c.ConnectTo("localhost", server.Port()));
    EXPECT_EQ(1, c.decision.calls);
    EXPECT_EQ("Parsed", c.decision.status);
    EXPECT_EQ(0, c.decision.startingAccept);
    EXPECT_NE(c.decision.subject.find("CN=localhost"), std::string::npos) << c.decision.subject;
    EXPECT_STREQ("Server certificate verification failed. Connection aborted.",
                 c.LastErrorText.CStr());
  }
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.ParseSSLServerCert = 1;
  // The forced answer has to serve both events: the early one starts at 0, and the system's check
  // would refuse this root as well.
  c.decision.forcedAccept = 1;
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  // Accepted early, the system's check still asks once more.
  EXPECT_EQ(2, c.decision.calls);
}

// SSLIncludeCertChain: the event's certificate text is the chain the server sent, as PEM.
TEST(TCPClientSChannel, SSLIncludeCertChainGivesTheChainAsPEM) {
  test::DaemonPeer server("schannel-chain");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  c.SSLIncludeCertChain = 1;
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  // Built from pointer and length, so the size compared below is the property's full length and
  // does not stop at a zero byte.
  const std::string chain(c.ServerCertificate.CStr(),
                          static_cast<size_t>(c.ServerCertificate.Length()));
  EXPECT_EQ(0u, chain.rfind("-----BEGIN CERTIFICATE-----", 0)) << chain;
  EXPECT_EQ(static_cast<int32_t>(chain.size()), c.certificateLength);
}

// SSLCheckCRL and SSLCheckOCSP with the own trust list: the revocation CA of tests/peers
// answers for a good and a revoked leaf.
TEST(TCPClientSChannel, RevocationChecksOfTheOwnTrustList) {
  test::PeerDir dir("schannel-revocation");
  const std::string script =
      test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/peers/revocation_ca.sh"));
  // The script leaves the certificates in this folder. It is run again with "stop" after the loop.
  ASSERT_EQ(0, test::RunPeerCommand(Cat("cd ", dir.unix, " && bash ", script)));
  const struct {
    const char* leaf;
    const char* settings;
    // Under the own list a revoked leaf gives 276 with either check. The platform path without a
    // list ends instead with the revocation check's own code, 275 or 280.
    int result;
    const char* line;
  } cases[] = {
      {"good", "SSLCheckOCSP=2", 0, "OCSP/CRL check OK."},
      {"good", "SSLCheckCRL=2", 0, "OCSP/CRL check OK."},
      {"revoked", "SSLCheckOCSP=2", 276, "OCSP/CRL check failed."},
      {"revoked", "SSLCheckCRL=1", 276, "OCSP/CRL check failed."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(Cat(k.leaf, " ", k.settings));
    test::DaemonPeer server("schannel-revocation-server");
    // The server sends the intermediate beside its leaf, because the client's list below holds the
    // root alone and could not link the two otherwise.
    ASSERT_TRUE(server.Start(Cat(
        "openssl s_server -accept 127.0.0.1:@PORT@ -cert ", dir.Unix(Cat(k.leaf, ".pem")), " -key ",
        dir.Unix(Cat(k.leaf, ".key")), " -cert_chain ", dir.Unix("ca.pem"), " -tls1_2 -rev")))
        << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.SSLServerCACerts.AssignCStr(test::ReadWholeFile(dir.Host("root.pem")).c_str());
    ASSERT_EQ(0, c.ConfigText(k.settings, nullptr));
    EXPECT_EQ(k.result, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    EXPECT_TRUE(c.Logged(k.line)) << Joined(c.sslLog);
    if (k.result) {
      bool refused = false;
      // The event's prefix is enough here, as the verdict after it is not part of this test. It is
      // asked for in the revoked rows only.
      for (const std::string& e : c.events) refused = refused || e.rfind("Error 280 ", 0) == 0;
      EXPECT_TRUE(refused) << testing::PrintToString(c.events);
    }
  }
  test::RunPeerCommand(Cat("cd ", dir.unix, " && bash ", script, " stop"));
}

// A P-256 client certificate cannot become a system context here (Wine 8's PFX import refuses
// EC keys): the connection ends with that error before any handshake byte goes out.
TEST(TCPClientSChannel, AP256ClientCertificateGivesTheStoresError) {
  test::PeerDir dir("schannel-ec-client");
  ASSERT_EQ(0, test::RunPeerCommand(Cat(
                   "cd ", dir.unix,
                   " && openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                   "-subj /CN=ec-client -keyout ec.key -out ec.csr && openssl x509 -req -days 2 "
                   "-set_serial 51 -in ec.csr -CA ",
                   PKI().dir.Unix("ca.pem"), " -CAkey ", PKI().dir.Unix("ca.key"),
                   " -out ec.pem && openssl pkcs12 -export -in ec.pem -inkey ec.key "
                   "-passout pass:pfx-pw -out ec.pfx")));
  test::DaemonPeer server("schannel-ec-client-server");
  ASSERT_TRUE(server.Start(SServer(
      Cat("-tls1_2 -rev -Verify 1 -verify_return_error -CAfile ", PKI().dir.Unix("ca.pem")))))
      << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  const std::string file = dir.Host("ec.pfx");
  ASSERT_EQ(0, c.SetSSLCertStoreType(2));
  ASSERT_EQ(0, c.SetSSLCertStore(file.data(), static_cast<int32_t>(file.size())));
  ASSERT_EQ(0, c.SetSSLCertStorePassword("pfx-pw"));
  // Naming the subject still succeeds with the EC key; the refusal comes only at the connect, when
  // SChannel needs the certificate as a system context.
  ASSERT_EQ(0, c.SetSSLCertSubject("*")) << c.LastErrorText.CStr();
  EXPECT_EQ(271, c.ConnectTo("localhost", server.Port()));
  const std::string text = c.LastErrorText.CStr();
  EXPECT_EQ(0u, text.rfind("The certificate store could not be opened.", 0)) << text;
  // The store's failure arrives as a Connected event with the code 271 and the full error text,
  // the same text that LastErrorText holds.
  EXPECT_TRUE(c.Saw(Cat("Connected 271 ", text))) << testing::PrintToString(c.events);
  // The log proves the order: the client certificate is prepared before the handshake starts, so a
  // failure there sends the server nothing.
  EXPECT_FALSE(c.Logged("Starting secure channel handshake.")) << Joined(c.sslLog);
}

// Run by the test below in a process of its own, under the system version it was started with.
TEST(TCPClientSChannel, DISABLED_ALPNUnderThisProcessVersion) {
  // Only the presence of the variable counts, not its value. The parent test sets it together with
  // the registry entry, so both sides agree on the version expected.
  const bool win81 = std::getenv("TAVREL_EXPECT_WIN81") != nullptr;
  EXPECT_EQ(win81, plat::PlatformIsWindows81());
  test::DaemonPeer server("schannel-alpn-version");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev -alpn h2"))) << server.Read("out.txt");
  struct ALPNClient : TLSLineClient {
    const char* ALPNOffer() const override { return "h2"; }
  } c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  EXPECT_STREQ("h2", c.NegotiatedALPNText.CStr());
  // The warning must appear exactly when the system is older than 8.1, while the name is
  // negotiated in both cases.
  EXPECT_EQ(!win81, c.Logged(kALPNWarning)) << Joined(c.sslLog);
}

// The prefix's version for this program set to "win81": a process started so reports 6.3 and
// logs no ALPN warning (the default prefix reports 6.1, and the test above warns there).
TEST(TCPClientSChannel, TheALPNWarningFollowsThePrefixVersion) {
  // Wine looks this entry up by the program's file name, so the name here has to be that of the
  // test executable; otherwise the child would start under the prefix's default version.
  const std::string key = "HKCU\\Software\\Wine\\AppDefaults\\tavrel_net_tests.exe";
  ASSERT_EQ(0, test::RunReg({"add", key, "/v", "Version", "/d", "win81", "/f"}));
  test::PeerDir dir("schannel-alpn-win81");
  // A new process is needed because the version in force is the one a program was started with;
  // the running tests keep theirs.
  const int status = test::RunPeerCommand(
      Cat("TAVREL_EXPECT_WIN81=1 wine ", test::OwnExecutable(),
          " --gtest_also_run_disabled_tests "
          "--gtest_filter=TCPClientSChannel.DISABLED_ALPNUnderThisProcessVersion > ",
          dir.Unix("child.txt"), " 2>&1"));
  // Removed before any result is checked, so that a failed child does not leave the entry behind
  // for later runs of the same program.
  test::RunReg({"delete", key, "/f"});
  const std::string output = test::ReadWholeFile(dir.Host("child.txt"));
  EXPECT_EQ(0, status) << output;
  // The exit status alone is not enough: a filter that matches no test also ends with 0. This line
  // shows that the one test really ran.
  EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
}

// Python's ssl server writes its first line in the same socket write as its Finished: the
// record after the handshake's last one comes back from the system as EXTRA, is kept, and the
// line is delivered without anything sent first.
TEST(TCPClientSChannel, AFirstLineThatCameWithTheFinishedIsDelivered) {
  test::DaemonPeer server("schannel-first-line");
  ASSERT_TRUE(server.Start(
      Cat("/usr/bin/python3 ",
          test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/tls_peer.py")),
          " firstline @PORT@ ", PKI().Cert(), " ", PKI().Key())))
      << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  // Nothing is sent before this wait. A kept record that was only looked at after the next socket
  // read would leave the client waiting here until the time runs out.
  EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "first line\r\n"; }))
      << c.Received() << Joined(c.sslLog);
  c.units.clear();
  // A normal exchange afterwards shows that the kept bytes were used up once and that the records
  // after them still decrypt in order.
  ASSERT_EQ(0, c.SendText("and back\n"));
  EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "and back\n"; })) << c.Received();
}

// A send while the platform handshake runs (the server's flight still coming in, a byte at a
// time through socat) takes nothing and answers 10035; once connected the same bytes go.
TEST(TCPClientSChannel, ASendDuringARealHandshakeTakesNothing) {
  test::DaemonPeer server("schannel-busy-server");
  ASSERT_TRUE(server.Start(SServer("-tls1_2 -rev"))) << server.Read("out.txt");
  test::DaemonPeer relay("schannel-busy-relay");
  ASSERT_TRUE(StartByteAtATimeRelay(relay, server)) << relay.Read("out.txt");
  struct BusyClient : TLSLineClient {
    int OnSSLStatus(const char* message) override {
      // The status lines are the way into a handshake that is still running. The counter goes up
      // before the send, so a status raised by the send itself, or a later "Receiving" line, does
      // not try again.
      if (std::string(message).rfind("Receiving ", 0) == 0 && tries == 0) {
        ++tries;
        result = SendData("early\n", 6);
        // Read at once after the refused send, because a later send would replace the count.
        taken = GetLastSentCount();
      }
      // The base class still gets each message, so the log keeps filling as for any other client.
      return TLSLineClient::OnSSLStatus(message);
    }
    int tries = 0;
    // Neither this start value nor the 99 below is an expected result, so a hook that never ran
    // cannot pass for a refused send.
    int result = -1;
    uint32_t taken = 99;
  } c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  c.decision.forcedAccept = 1;
  EXPECT_EQ(10057, c.SendData("x", 1));
  // The connect has to succeed although a send was tried in the middle: the refusal must leave the
  // handshake's own state untouched.
  ASSERT_EQ(0, c.ConnectTo("localhost", relay.Port())) << c.LastErrorText.CStr();
  ASSERT_EQ(1, c.tries);
  EXPECT_EQ(10035, c.result);
  EXPECT_EQ(0u, c.taken);
  ASSERT_EQ(0, c.SendText("early\n"));
  // The comparison is exact, so the line must arrive once. Had the refused send put its bytes on
  // the wire after all, a second "ylrae" could follow.
  EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "ylrae\n"; })) << c.Received();
}

}  // namespace
}  // namespace tavrel
