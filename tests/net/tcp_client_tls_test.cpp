// The TLS client path on the own engine against real peers on loopback: HTTPS through the HTTP
// client (openssl s_server and a python3 ssl server), handshake messages spanning records, a
// ServerKeyExchange signed with a pair the client never offered, TLS started on an open line
// connection, the server-certificate decision, a peer that hangs up during the handshake,
// transfers far larger than one read or record both ways, and the engine choice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "daemon_peer.h"
#include "http/http_test_peer.h"
#include "loopback_peer.h"
#include "net/http/http_client.h"
#include "platform/owner_only_file.h"
#include "platform/platform_version.h"
#include "platform/startup.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "tls_test_clients.h"

namespace tavrel {
namespace {

using test::Cat;

// One script plays every Python peer, and mode picks its behaviour, such as "http", "stall" or
// "hangup". The certificate and key are passed in each mode, so the command line keeps one shape.
std::string PythonPeer(const std::string& mode) {
  return Cat("/usr/bin/python3 ",
             test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/tls_peer.py")), " ",
             mode, " @PORT@ ", PKI().Cert(), " ", PKI().Key());
}

// Byte i is i modulo 256, so byte 255 is 0xFF and byte 256 is 0 again. A lost or repeated stretch
// shows up as a shift, unless its length is a multiple of 256.
std::string PatternBytes(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 256);
  return out;
}

// Adler-32 as zlib defines it, so that the result can be compared with the checksum the peer
// reports. For "a" (97), a becomes 98 and b becomes 98, giving 98 << 16 | 98. Both sums stay below
// 65521 after each byte, so neither the additions nor the shift overflow 32 bits. Because b adds
// up the running values of a, swapped bytes change the result as well.
uint32_t Adler32(const std::string& data) {
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

std::string URL(const test::DaemonPeer& peer, const std::string& path) {
  return Cat("https://localhost:", std::to_string(peer.Port()), path);
}

TEST(TCPClientTLS, HTTPSGetFromOpenSSLServerOnTheOwnEngine) {
  test::DaemonPeer server("tls-s-server");
  ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", PKI().Cert(),
                               " -key ", PKI().Key(), " -tls1_2 -www")))
      << server.Read("out.txt");
  TLSHTTPClient c;
  c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
  const std::string keyLog = test::PeerTempDir("tls-key-log") + "\\keys.txt";
  c.SSLKeyLogFile.AssignCStr(keyLog.c_str());
  ASSERT_EQ(0, c.Get(URL(server, "/").c_str())) << c.Text() << server.Read("out.txt");
  EXPECT_EQ(c.StatusCode, 200);
  // s_server -www answers with a status page that describes the session, so the version is read
  // from the server's side and not from what the client believes.
  EXPECT_NE(c.Data().find("TLSv1.2"), std::string::npos) << c.Data();
  // Trusted through SSLServerCACerts: the host sees the verdict unchanged, accepted.
  EXPECT_EQ(1, c.decision.calls);
  EXPECT_EQ(1, c.decision.startingAccept);
  EXPECT_EQ("OK", c.decision.status);
  EXPECT_NE(c.decision.subject.find("CN=localhost"), std::string::npos) << c.decision.subject;
  EXPECT_NE(c.decision.issuer.find("CN=Tavrel Test CA"), std::string::npos) << c.decision.issuer;
  bool internal = false;
  for (const std::string& line : c.sslLog)
    internal = internal || line == "Using internal security API.";
  EXPECT_TRUE(internal);
  // The key log holds the handshake's secret, and only its owner may read it.
  std::ifstream log(keyLog);
  std::string first;
  std::getline(log, first);
  // rfind with position 0 tests only the start of the string, so this is a prefix check.
  // CLIENT_RANDOM is the key log label of TLS 1.2 and earlier; TLS 1.3 secrets are logged under
  // other labels, so the check depends on the server's -tls1_2.
  EXPECT_EQ(first.rfind("CLIENT_RANDOM ", 0), 0u) << first;
  EXPECT_TRUE(plat::IsOwnerOnlyFile(keyLog.c_str()));
}

// A leaf under the test CA whose 24 KB comment makes the Certificate message span two
// records of 16 KB, made once.
const test::PeerDir& LargeLeaf() {
  // The static pointer is set once, on the first call, and the object is not deleted, so
  // references handed out stay valid until the process ends.
  static const test::PeerDir* dir = [] {
    auto* made = new test::PeerDir("tls-client-large-leaf");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before openssl reads it below. Binary mode keeps the line ends as plain LF on Windows too.
    std::ofstream(made->Host("leaf.ext"), std::ios::binary)
        << "subjectAltName=DNS:localhost\nnsComment=" << std::string(24000, 'x') << "\n";
    // The && chain stops at the first command that fails. -set_serial gives the serial number
    // directly, so signing needs no serial file beside the CA.
    test::RunPeerCommand(Cat("cd ", made->unix,
                             " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost "
                             "-keyout leaf.key -out leaf.csr && openssl x509 -req -days 2 "
                             "-set_serial 8 -in leaf.csr -CA ",
                             PKI().dir.Unix("ca.pem"), " -CAkey ", PKI().dir.Unix("ca.key"),
                             " -extfile leaf.ext -out leaf.pem"));
    return made;
  }();
  return *dir;
}

// Handshake messages that span records: s_server cutting its records to 512 bytes, a
// Certificate larger than one record, and both, in TLS 1.2 and 1.3; each connection then
// carries a line both ways (s_server -rev answers it reversed).
TEST(TCPClientTLS, HandshakeMessagesAcrossRecordsFromOpenSSLServer) {
  // 3072 is 0xC00 and 12288 is 0x3000. They share no bit, so each row leaves the client one
  // version, matching the one the server is started with. With 512-byte records the 24000-byte
  // comment alone needs at least 47 records, against two at the usual 16384.
  const struct {
    const char* version;  // s_server's option
    const char* protocols;
    const char* negotiated;
    bool large;
    const char* extra;
  } cases[] = {
      {"-tls1_2", "SSLEnabledProtocols=3072", "TLS1.2", false, "-max_send_frag 512"},
      {"-tls1_3", "SSLEnabledProtocols=12288", "TLS1.3", false, "-max_send_frag 512"},
      {"-tls1_2", "SSLEnabledProtocols=3072", "TLS1.2", true, ""},
      {"-tls1_3", "SSLEnabledProtocols=12288", "TLS1.3", true, ""},
      {"-tls1_2", "SSLEnabledProtocols=3072", "TLS1.2", true, "-max_send_frag 512"},
      {"-tls1_3", "SSLEnabledProtocols=12288", "TLS1.3", true, "-max_send_frag 512"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(Cat(k.version, k.large ? " large certificate " : " ", k.extra));
    // The large leaf is made only when a row asks for it; certificate and key must come from the
    // same directory, or the server's key would not match.
    const std::string cert = k.large ? LargeLeaf().Unix("leaf.pem") : PKI().Cert();
    const std::string key = k.large ? LargeLeaf().Unix("leaf.key") : PKI().Key();
    test::DaemonPeer server("tls-s-server-rev");
    ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", cert, " -key ",
                                 key, " ", k.version, " ", k.extra, " -rev")))
        << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
    ASSERT_EQ(0, c.ConfigText(k.protocols, nullptr));
    c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port()))
        << c.LastErrorText.CStr() << server.Read("out.txt");
    EXPECT_EQ("OK", c.decision.status);
    if (k.large) {
      // The length proves that the row really ran with the certificate it names: the comment alone
      // brings the large one past 24000 bytes, while the ordinary one stays below 2000.
      EXPECT_GT(c.certificateLength, 24000);
    } else {
      EXPECT_LT(c.certificateLength, 2000);
    }
    EXPECT_STREQ(k.negotiated, c.SSLNegotiatedVersion.CStr());
    // -rev reverses the text of the line and leaves the newline at the end, so a correct answer
    // shows that application data decrypts in both directions after the fragmented handshake.
    ASSERT_EQ(0, c.SendText("a line over tls\n"));
    EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "slt revo enil a\n"; }))
        << testing::PrintToString(c.events) << server.Read("out.txt");
  }
}

// openssl s_server never signs its ServerKeyExchange with a pair the client did not list, so a
// hand-written TLS 1.2 server signs it with the digest of the row (openssl dgst) and reports
// what the client answered its ServerHelloDone with.
TEST(TCPClientTLS, AServerKeyExchangeSignedWithAPairNotOfferedIsRefused) {
  // Each row ends with result 276, since the server closes without finishing the handshake. What
  // separates them is the error text and the record the server saw: a fatal alert (level 2,
  // description 47) for the refused pair, or a handshake message of type 16 once the signature was
  // accepted.
  const char kRefused[] =
      "ServerKeyExchange signed with a signature algorithm that was not offered";
  const char kClosed[] = "Remote host disconnected during SSL negotiation.";
  // The scheme is the hash byte followed by the signature byte, as TLS 1.2 writes the pair: 0401
  // is SHA-256 (04) with RSA (01). It must agree with the digest in the same row, otherwise the
  // signature would not match the pair announced for it.
  const struct {
    const char* name;
    const char* digest;
    const char* scheme;
    const char* answer;  // the client's next record, as the server reports it
    const char* error;   // the client's, once the server closed
  } cases[] = {
      {"MD5 with RSA", "md5", "0101", "alert 2 47", kRefused},      // illegal_parameter
      {"SHA-1 with RSA", "sha1", "0201", "handshake 16", kClosed},  // ClientKeyExchange
      {"SHA-256 with RSA", "sha256", "0401", "handshake 16", kClosed},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::DaemonPeer server("tls-key-exchange-peer");
    ASSERT_TRUE(server.Start(Cat(
        "/usr/bin/python3 ",
        test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/tls_key_exchange_peer.py")),
        " @PORT@ ", PKI().Cert(), " ", PKI().Key(), " ", k.digest, " ", k.scheme)))
        << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
    // The mask allows TLS 1.2 alone, because TLS 1.3 has no ServerKeyExchange message to test.
    ASSERT_EQ(0, c.ConfigText("SSLEnabledProtocols=3072", nullptr));
    c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
    // The server closes after the client's answer: no handshake completes.
    EXPECT_EQ(276, c.ConnectTo("localhost", server.Port()));
    EXPECT_STREQ(k.error, c.LastErrorText.CStr());
    // The certificate itself was accepted, so the refusal in the first row comes from the
    // signature pair and not from the chain.
    EXPECT_EQ("OK", c.decision.status);
    // The server is a separate process and may write its report after ConnectTo has returned, so
    // its output is read again until the line appears.
    EXPECT_TRUE(c.PumpUntil([&] {
      return server.Read("out.txt").find(k.answer) != std::string::npos;
    })) << server.Read("out.txt");
    EXPECT_FALSE(c.IsConnectionReady());
  }
}

TEST(TCPClientTLS, HTTPSGetFromGnuTLSServerPerVersionAndCipher) {
  // Each priority string removes all versions and adds one back, so the version on the page can't
  // come from a fallback. The rows cover GCM with a 128-bit key, GCM with plain RSA key exchange,
  // CBC with a SHA-1 MAC, and TLS 1.1, which needs SHA-1 signatures allowed.
  const struct {
    const char* priority;
    const char* version;  // as gnutls-serv's page names it
  } cases[] = {
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM", "TLS1.2"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:-KX-ALL:+RSA", "TLS1.2"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-CBC:-MAC-ALL:+SHA1", "TLS1.2"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.1:%VERIFY_ALLOW_SIGN_WITH_SHA1", "TLS1.1"},
  };
  for (const auto& k : cases) {
    test::DaemonPeer server("tls-gnutls");
    // The priority string is wrapped in single quotes so that the shell passes it on as one
    // unchanged argument.
    ASSERT_TRUE(server.Start(
        Cat("sh ", test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/gnutls_peer.sh")),
            " @PORT@ @DIR@ ", PKI().Cert(), " ", PKI().Key(), " '", k.priority, "'")))
        << server.Read("out.txt");
    TLSHTTPClient c;
    c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
    ASSERT_EQ(0, c.Get(URL(server, "/").c_str()))
        << k.priority << ": " << c.Text() << server.Read("out.txt");
    EXPECT_NE(c.Data().find(k.version), std::string::npos) << k.priority << c.Data();
    EXPECT_EQ(1, c.decision.calls);
    EXPECT_EQ("OK", c.decision.status);
  }
}

TEST(TCPClientTLS, MegabytesBothWaysAcrossManyReadsAndRecords) {
  test::DaemonPeer server("tls-py-http");
  ASSERT_TRUE(server.Start(PythonPeer("http"))) << server.Read("out.txt");
  // Small socket buffers cut records across many reads and leave sends half taken.
  for (uint32_t socketBuffer : {0u, 2048u}) {
    TLSHTTPClient c;
    c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
    // Without KeepAlive the Post below would not be sure to reuse the connection of the Get, and
    // the upload would not test a connection that has already carried data.
    c.KeepAlive = 1;
    if (socketBuffer) {
      c.SetInBufferSize(socketBuffer);
      c.SetOutBufferSize(socketBuffer);
    }
    // This is 96 times 16384 plus 77, so the data is no whole number of full records and a short
    // remainder has to be handled too.
    const size_t size = 1536 * 1024 + 77;
    ASSERT_EQ(0, c.Get(URL(server, Cat("/bytes/", std::to_string(size))).c_str())) << c.Text();
    ASSERT_EQ(c.Data().size(), size);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 1.5 MB each.
    EXPECT_TRUE(c.Data() == PatternBytes(size));
    // The same connection carries the upload.
    std::string body = PatternBytes(size);
    // The changed bytes make the upload differ from the download, so a checksum of the earlier
    // data can't pass. The step of 4093 shares no factor with 256, so the replaced positions
    // wander through the pattern: 0 at the first, 253 at the second.
    for (size_t i = 0; i < body.size(); i += 4093) body[i] = 'x';
    ASSERT_EQ(0, c.PostData.Assign(body.data(), static_cast<int32_t>(body.size())));
    ASSERT_EQ(0, c.Post(URL(server, "/upload").c_str())) << c.Text();
    char expected[64];
    std::snprintf(expected, sizeof expected, "length=%zu adler32=%u", body.size(), Adler32(body));
    EXPECT_EQ(expected, c.Data()) << socketBuffer;
  }
}

TEST(TCPClientTLS, DisconnectWithOutputQueuedWaitsUnlessLingerIsOff) {
  test::DaemonPeer server("tls-py-stall");
  ASSERT_TRUE(server.Start(PythonPeer("stall"))) << server.Read("out.txt");
  TLSLineClient c;
  // Line mode is set on Buffer before TLS is activated, which hands the setting to the decrypted
  // side. That is why the greeting arrives below as the line "ready".
  c.Buffer.SetLineMode(true);
  ASSERT_EQ(0, c.SetSSLActive(true));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
  c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
  c.SetOutBufferSize(4096);
  c.SetInBufferSize(4096);
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  ASSERT_TRUE(c.PumpUntil([&] { return c.Saw("DataIn ready 1"); }));
  // The peer reads nothing: the socket fills, and the engine keeps what it could not take.
  const std::string block(16384, 'q');
  int result = 0;
  // The loop stops at the first result that isn't 0. Its bound of 4096 blocks of 16384 bytes, 64
  // MB together, keeps the test finite should the socket go on taking data.
  for (int i = 0; i < 4096 && result == 0; ++i)
    result = c.SendData(block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_EQ(10035, result);
  // What the socket refused may wait in either of the two buffers, depending on where the send
  // stopped, so one of them holding data is enough.
  EXPECT_TRUE(!c.Engine.unsentOutput.IsEmpty() || !c.PartialRecord.IsEmpty());
  // With Linger on, a disconnect that would drop queued output is refused with 10035 and the
  // connection stays usable. After SetLinger(false) the same call closes the socket although the
  // peer has still read nothing.
  EXPECT_EQ(10035, c.SetConnected(false, 0));
  EXPECT_STREQ("Operation would block (to force disconnection, set Linger to FALSE).",
               c.LastErrorText.CStr());
  EXPECT_TRUE(c.IsConnectionReady());
  ASSERT_EQ(0, c.SetLinger(false));
  EXPECT_EQ(0, c.SetConnected(false, 0));
  EXPECT_FALSE(c.IsConnectionReady());
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
}

TEST(TCPClientTLS, ServerCertificateDecidedThroughTheEvent) {
  test::DaemonPeer server("tls-py-cert");
  ASSERT_TRUE(server.Start(PythonPeer("http"))) << server.Read("out.txt");
  const struct {
    int forcedAccept;
    int result;
  } cases[] = {{-1, 280}, {0, 280}, {1, 0}};
  // Without a root the event starts from refusal (startingAccept 0), so only forcedAccept 1 lets
  // the Get through; -1 and 0 both end in 280. The event fires once in each row, and the status
  // keeps the chain error even when the host accepts.
  for (const auto& k : cases) {
    TLSHTTPClient c;  // no trusted root: the chain ends in an untrusted one
    c.decision.forcedAccept = k.forcedAccept;
    EXPECT_EQ(k.result, c.Get(URL(server, "/").c_str())) << k.forcedAccept << " " << c.Text();
    EXPECT_EQ(1, c.decision.calls);
    EXPECT_EQ(0, c.decision.startingAccept);
    EXPECT_EQ(c.decision.status.rfind("[0x800b0109] ", 0), 0u) << c.decision.status;
    if (k.result == 0) {
      EXPECT_EQ("hello over tls", c.Data());
    } else {
      EXPECT_NE(c.Text().find("certificate verification failed"), std::string::npos) << c.Text();
    }
  }
}

TEST(TCPClientTLS, ExplicitStartOnAnOpenLineConnection) {
  test::DaemonPeer server("tls-py-starttls");
  ASSERT_TRUE(server.Start(PythonPeer("starttls"))) << server.Read("out.txt");
  TLSLineClient c;
  c.Buffer.SetLineMode(true);
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  ASSERT_TRUE(c.PumpUntil([&] { return c.Saw("DataIn 220 ready 1"); }));
  ASSERT_EQ(0, c.SendText("STARTTLS\r\n"));
  // The go-ahead has to be read as plain text before TLS starts, because the peer's next bytes
  // belong to the handshake.
  ASSERT_TRUE(c.PumpUntil([&] { return c.Saw("DataIn 220 go ahead 1"); }));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
  c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
  // The plain connect has recorded a "Connected 0 OK" of its own. Clearing the events makes sure
  // that the one checked below was raised by the TLS start.
  c.events.clear();
  ASSERT_EQ(0, c.StartSSLExplicit()) << c.LastErrorText.CStr();
  EXPECT_TRUE(c.IsConnectionReady());
  EXPECT_TRUE(c.Saw("Status SSL handshake complete. 0 OK"));
  EXPECT_TRUE(c.Saw("Connected 0 OK"));
  EXPECT_TRUE(c.Logged("Using internal security API."));
  // A second connect on the usable connection changes nothing.
  EXPECT_EQ(104, c.SetConnected(true, 0));
  EXPECT_STREQ("Already connected. If you want to reconnect, close the current connection first.",
               c.LastErrorText.CStr());
  EXPECT_TRUE(c.IsConnectionReady());
  // The line settings moved to the decrypted side: lines come one by one.
  ASSERT_TRUE(c.PumpUntil([&] { return c.Saw("DataIn 250 secure 1"); }));
  ASSERT_EQ(0, c.SendText("first\r\nsecond\r\n"));
  // Lines arrive in order, so once the second echo is seen the first must already be there and
  // needs no wait of its own.
  ASSERT_TRUE(c.PumpUntil([&] { return c.Saw("DataIn echo: second 1"); }));
  EXPECT_TRUE(c.Saw("DataIn echo: first 1"));
  ASSERT_EQ(0, c.SendText("BYE\r\n"));
  ASSERT_TRUE(c.PumpUntil([&] { return c.disconnected; }));
  EXPECT_TRUE(c.Saw("Status SSL connection terminated. 0 OK"));
  EXPECT_FALSE(c.IsConnectionReady());
}

TEST(TCPClientTLS, ARecordNoKeyOpensEndsTheConnection) {
  test::DaemonPeer server("tls-py-garbage");
  ASSERT_TRUE(server.Start(PythonPeer("garbage"))) << server.Read("out.txt");
  TLSLineClient c;
  c.Buffer.SetLineMode(true);
  ASSERT_EQ(0, c.SetSSLActive(true));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
  c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
  ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  ASSERT_TRUE(c.PumpUntil([&] { return c.disconnected; }));
  EXPECT_TRUE(c.Saw("DataIn ready 1"));
  // The loop keeps the first Error event but the last Disconnected one, so later errors can't
  // replace the failure that ended the connection.
  std::string error, disconnected;
  for (const std::string& e : c.events) {
    if (e.rfind("Error ", 0) == 0 && error.empty()) error = e;
    if (e.rfind("Disconnected ", 0) == 0) disconnected = e;
  }
  // The engine's failure is the error and the code and text of the disconnection.
  ASSERT_FALSE(error.empty()) << testing::PrintToString(c.events);
  // substr(6) cuts off "Error ", leaving the code and text that must follow "Disconnected "
  // unchanged. The next check compares seven characters, enough to include the first digit of the
  // code, and so rules out a code of 0.
  EXPECT_EQ(Cat("Disconnected ", error.substr(6)), disconnected);
  EXPECT_NE("Error 0", error.substr(0, 7));
  EXPECT_FALSE(c.IsConnectionReady());
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
}

TEST(TCPClientTLS, PeerClosingDuringTheHandshake) {
  test::DaemonPeer server("tls-py-hangup");
  ASSERT_TRUE(server.Start(PythonPeer("hangup"))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
  // The failure is reported the same way in three places, the return value, LastErrorText and an
  // Error event, and the socket is already closed when ConnectTo returns.
  EXPECT_EQ(276, c.ConnectTo("localhost", server.Port()));
  EXPECT_STREQ("Remote host disconnected during SSL negotiation.", c.LastErrorText.CStr());
  EXPECT_TRUE(c.Saw("Error 276 Remote host disconnected during SSL negotiation."));
  EXPECT_FALSE(c.IsConnectionReady());
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
}

TEST(TCPClientTLS, AFailedSocketConnectNeverStartsTLS) {
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
  const int port = test::ClosedPort();
  const int result = c.ConnectTo("127.0.0.1", port);
  ASSERT_NE(0, result);
  // The events are matched by their text up to the code, taken from the actual result, so the test
  // depends neither on one particular socket error nor on its description.
  const std::string code = std::to_string(result);
  bool failed = false, toHost = false, connected = false;
  for (const std::string& e : c.events) {
    failed = failed || e.rfind(Cat("Status Remote host connection failed. ", code), 0) == 0;
    toHost = toHost || e.rfind(Cat("Status Connection to host failed. ", code), 0) == 0;
    connected = connected || e.rfind(Cat("Connected ", code), 0) == 0;
  }
  EXPECT_TRUE(failed && toHost && connected) << testing::PrintToString(c.events);
  // A tlsState of 0 and a log without the engine line show that the handshake was not begun after
  // the socket had failed.
  EXPECT_EQ(0, c.Engine.tlsState);
  EXPECT_FALSE(c.Logged("Using internal security API."));
}

TEST(TCPClientTLS, AServerThatNeverAnswersEndsInTheTimeout) {
  test::DaemonPeer server("tls-py-mute");
  ASSERT_TRUE(server.Start(PythonPeer("mute"))) << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
  // The value is in seconds. The server accepts the connection but stays silent, so this timeout
  // is what ends the blocking connect, with 301.
  c.SetTimeout(2, true);
  EXPECT_EQ(301, c.ConnectTo("localhost", server.Port()));
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
  EXPECT_FALSE(c.IsConnectionReady());
  // Started without waiting: while the own engine's handshake runs, no connect counts as in
  // progress, and the connection is not usable yet.
  ASSERT_EQ(0, c.SetRemoteHost("localhost"));
  ASSERT_EQ(0, c.SetRemotePort(server.Port()));
  ASSERT_EQ(0, c.SetConnected(true, 0));
  ASSERT_TRUE(c.PumpUntil([&] { return c.Engine.tlsState == 1; }));
  EXPECT_FALSE(c.IsConnectInProgress());
  EXPECT_FALSE(c.IsConnectionReady());
  EXPECT_TRUE(c.Logged("Attempting to connect to server."));
  // A second connect is refused with 104 even though IsConnectInProgress answers false here, so
  // callers can't use that method alone to decide whether they may connect. The disconnect that
  // follows abandons the handshake, puts tlsState back to 0 and closes the socket.
  EXPECT_EQ(104, c.SetConnected(true, 0));
  EXPECT_EQ(0, c.SetConnected(false, 0));
  EXPECT_EQ(0, c.Engine.tlsState);
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
}

TEST(TCPClientTLS, TheEngineChoiceAndItsRefusals) {
  TLSLineClient c;
  EXPECT_EQ(202, c.SetSSLProvider(3));
  EXPECT_STREQ("Invalid value for SSLProvider", c.LastErrorText.CStr());
  EXPECT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
  // CheckSSLProvider carries the provider choice over to UseInternalSecurityAPI:
  // kOwnEngineByProvider for the own engine, and 0 again once the choice is automatic. A value
  // left behind would keep the own engine selected.
  EXPECT_EQ(0, c.CheckSSLProvider());
  EXPECT_EQ(kOwnEngineByProvider, c.UseInternalSecurityAPI);
  EXPECT_EQ(0, c.SetSSLProvider(kSSLProviderAutomatic));
  EXPECT_EQ(0, c.CheckSSLProvider());
  EXPECT_EQ(0u, c.UseInternalSecurityAPI);
  EXPECT_FALSE(c.UsesOwnEngine());
  // TLS 1.3 in the mask selects the own engine under the automatic choice.
  ASSERT_EQ(0, c.ConfigText("SSLEnabledProtocols=16320", nullptr));
  EXPECT_TRUE(c.UsesOwnEngine());
  ASSERT_EQ(0, c.ConfigText("UseInternalSecurityAPI=true", nullptr));
  // Asking for the platform while UseInternalSecurityAPI is explicitly true is a contradiction and
  // is refused, so the setting has to be turned off before the same call succeeds.
  EXPECT_EQ(202, c.SetSSLProvider(kSSLProviderPlatform));
  EXPECT_STREQ(
      "The value set for SSLProvider is not compatible with the value set for "
      "UseInternalSecurityAPI",
      c.LastErrorText.CStr());
  ASSERT_EQ(0, c.ConfigText("UseInternalSecurityAPI=false", nullptr));
  ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderPlatform));
  // The platform's TLS with TLS 1.3 asked for: refused where the system lacks it, unless
  // unsupported versions are ignored.
  const int expected = plat::PlatformHasTLS13() ? 0 : 202;
  EXPECT_EQ(expected, c.CheckSSLProvider());
  if (expected) {
    EXPECT_STREQ("TLS1.3 is not supported on the current version of Windows.",
                 c.LastErrorText.CStr());
    c.IgnoreUnsupportedTLSVersions = 1;
    EXPECT_EQ(0, c.CheckSSLProvider());
    // Ignoring unsupported versions takes the TLS 1.3 bits out of the mask itself: 0x3FC0 without
    // 0x3000 is 0x0FC0. The caller's setting is changed, not just skipped for one connection.
    EXPECT_EQ(0x0FC0u, c.SSLEnabledProtocols);
  }
  EXPECT_FALSE(c.UsesOwnEngine());
}

TEST(TCPClientTLS, WithoutThePlatformTLSTheConnectionFailsAfterTheSocketConnect) {
  test::DaemonPeer server("tls-py-platform");
  ASSERT_TRUE(server.Start(PythonPeer("silent"))) << server.Read("out.txt");
  // A start-up that finds no secur32 leaves the SSPI table missing.
  const int references = plat::GetStartupState().references;
  while (plat::GetStartupState().references > 0) plat::GlobalStaticDestroy();
  // The start-up is reference counted, so the references held so far are released first; only then
  // does GlobalStaticInit run afresh and meet the hook. The count was saved to restore it
  // afterwards.
  plat::StartupTestHooks hooks;
  hooks.missingSecur32 = true;
  plat::SetStartupTestHooks(hooks);
  plat::GlobalStaticInit();
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  EXPECT_EQ(270, c.ConnectTo("localhost", server.Port()));
  // The order matters: this releases the crippled start-up, the hooks are then reset, and only
  // after that are the earlier references taken again. Restoring them with the hook still set
  // would leave later tests in this process without the platform's TLS.
  plat::GlobalStaticDestroy();
  plat::SetStartupTestHooks(plat::StartupTestHooks());
  for (int i = 0; i < references; ++i) plat::GlobalStaticInit();
  EXPECT_STREQ("The security library could not be loaded", c.LastErrorText.CStr());
  // The socket connect is reported as complete and the library error comes only after it, so the
  // Connected event carries 270 although the TCP connection itself succeeded.
  EXPECT_TRUE(c.Saw("Status Remote host connection complete. 0 OK"));
  EXPECT_TRUE(c.Logged("Using platform security API."));
  EXPECT_TRUE(c.Saw("Connected 270 The security library could not be loaded"));
}

}  // namespace
}  // namespace tavrel
