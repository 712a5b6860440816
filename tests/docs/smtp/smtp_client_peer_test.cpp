// The SMTP client against a real server on loopback (aiosmtpd, tests/peers/smtp_peer.py):
// connect, greeting and hello, every AUTH mechanism as the server decodes it, a message read
// back by the server byte for byte, STARTTLS and implicit TLS on the own engine, refusals,
// delays and drops, EXPN and VRFY, and the queue folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/file_names.h"
#include "docs/smtp/html_mailer.h"
#include "docs/smtp/mailer_test_support.h"
#include "docs/smtp/portable/dot_stuffer.h"
#include "docs/smtp/portable/smtp_peer_support.h"
#include "docs/smtp/smtp_client.h"
#include "docs/smtp/smtp_client_sink.h"
#include "docs/smtp/smtp_peer.h"
#include "net/proxy/auth_token_source.h"
#include "platform/file.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Set;
using test::SMTPPeer;

// Drives the SMTP client through DoAction and the queue calls against a peer process and compares
// three views of each run: the result with LastErrorText, the events collected by Recorder, and
// the log the peer keeps of what arrived. PeerClient ties them together by pointing a mailer at
// the peer's port, trusting its test CA and attaching its own Recorder as Sink. Each peer takes a
// JSON fragment that sets users, TLS mode, refusals, delays and drops. Its log grows over the
// peer's life, so tests that share one peer note the counts before each step. Queue tests add a
// folder on disk, and two of them start this executable again as a helper process.
class Recorder : public SMTPClientSink {
 public:
  // Stores the direction number and the text as one string: "0 " precedes what the client sends,
  // "2 " its status messages. onTrail runs inside the client's own call, so a handler can call
  // DoAction while an action is still under way.
  int ProtocolTrail(int32_t* direction, const char** text) override {
    trail.push_back(std::to_string(*direction) + " " + *text);
    if (onTrail) onTrail(*direction, *text);
    return 0;
  }
  int Error(int32_t* code, const char** description) override {
    errors.push_back(std::to_string(*code) + " " + *description);
    return 0;
  }
  int Expand(const char** address) override {
    expanded.emplace_back(*address);
    return 0;
  }
  int StartTransfer(int32_t*) override {
    transfer.push_back("start");
    return 0;
  }
  int EndTransfer(int32_t*) override {
    transfer.push_back("end");
    return 0;
  }
  int Transfer(int32_t*, int64_t* bytes, int32_t* percent, const char** text,
               int32_t* length) override {
    transfer.push_back(std::to_string(*bytes) + " " + std::to_string(*percent) + "% " +
                       std::to_string(*length));
    // Sends from a file report length 0 and carry no text to look at. For the others the byte just
    // past the piece must be NUL; one miss makes the flag false for good.
    if (*length > 0) pieceEndsWithNul = pieceEndsWithNul && (*text)[*length] == 0;
    return 0;
  }
  // Compares whole entries, so a command logged with its secret does not match the masked form a
  // test asks for.
  bool Sent(const std::string& line) const {
    for (const std::string& t : trail)
      if (t == "0 " + line) return true;
    return false;
  }
  std::vector<std::string> trail, errors, expanded, transfer;
  bool pieceEndsWithNul = true;
  std::function<void(int32_t, const std::string&)> onTrail;
};

// A mailer wired to a peer, for SMTPClient and the classes built on it. The base depends on the
// template parameter, so the using-declarations are what lets the code below name its members
// without this->, and they make those members public for the tests.
template <class Mailer>
struct PeerClient : Mailer {
  using Mailer::EncodeFrom;
  using Mailer::EncodeSubject;
  using Mailer::Hello;
  using Mailer::Recipients;
  using Mailer::SetMessageText;
  using Mailer::SetRemoteHost;
  using Mailer::SetRemotePort;
  using Mailer::SetSSLProvider;
  using Mailer::SetTimeout;
  using Mailer::Sink;
  using Mailer::SSLServerCACerts;
  explicit PeerClient(const SMTPPeer& peer) {
    Sink = &recorder;
    EXPECT_EQ(0, SetSSLProvider(kSSLProviderOwn));
    SetRemoteHost("127.0.0.1");
    SetRemotePort(peer.port());
    SetTimeout(20, true);
    Hello.AssignCStr("client.tavrel.test");
    // Certificates issued by the test CA pass because of this line; the self-signed one and the
    // one for another host must still fail.
    SSLServerCACerts.AssignCStr(test::SMTPPKI().caPem.c_str());
  }
  // recorder is a member of this class and is destroyed before the Mailer base. Without the reset,
  // an event raised by the base destructor would reach a dead object.
  ~PeerClient() override { Sink = nullptr; }
  // Fills in a complete message with four recipients; the second argument of ParseAddresses is the
  // kind, 0 for To, 1 for Cc, 2 for Bcc. ParseAddresses adds to the list, so a test that wants
  // other recipients calls RemoveAllRows first.
  void Message(const char* text = "Hello.\r\n") {
    EncodeFrom("\"Sender Name\" <sender@example.org>");
    Recipients.ParseAddresses("to1@example.org, \"Two\" <to2@example.org>", 0);
    Recipients.ParseAddresses("cc@example.org", 1);
    Recipients.ParseAddresses("bcc@example.org", 2);
    EncodeSubject("Test");
    // The branch that is not taken is discarded for the given Mailer. The composers take their
    // text through SetBodyText, as the body of a message still to be composed, and not as finished
    // message text.
    if constexpr (std::is_same_v<Mailer, SMTPClient>) {
      SetMessageText(text, -1);
    } else {
      Mailer::SetBodyText(text);
    }
  }
  Recorder recorder;
};
using Client = PeerClient<SMTPClient>;

TEST(SMTPClientPeer, SendsAMessageThatTheServerReadsBackByteForByte) {
  SMTPPeer peer("\"users\": {\"user@example.org\": \"secret pass\"}");
  ASSERT_NE(0, peer.port()) << peer.Diagnostics();
  Client c(peer);
  c.User.AssignCStr("user@example.org");
  c.Password.AssignCStr("secret pass");
  c.AuthMechanism = 4;
  // Covers a dot at the start of the text, a line that looks like the end of the data, and a line
  // that already begins with two dots.
  c.Message(".starts with a dot\r\n.\r\nmiddle\r\n..two\r\n");
  // One send action does the whole session: it connects, says hello, authenticates, transfers the
  // message and quits, as the command list below shows.
  ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr() << peer.Diagnostics();
  // The header block the send used, built again the same way for comparison.
  const std::vector<std::string> commands = peer.Log("CMD");
  ASSERT_GE(commands.size(), 9u) << peer.Diagnostics();
  EXPECT_EQ("EHLO client.tavrel.test", commands[0]);
  EXPECT_EQ(0u, commands[1].rfind("AUTH PLAIN ", 0));
  const std::vector<std::string> expected = {"RSET",
                                             "MAIL FROM:<sender@example.org>",
                                             "RCPT TO:<to1@example.org>",
                                             "RCPT TO:<to2@example.org>",
                                             "RCPT TO:<cc@example.org>",
                                             "RCPT TO:<bcc@example.org>",
                                             "DATA",
                                             "QUIT"};
  // RSET comes before MAIL on a new connection too. To, Cc and Bcc recipients each get a RCPT
  // line, in the order of the list.
  EXPECT_EQ(expected, std::vector<std::string>(commands.begin() + 2, commands.end()));
  const auto auth = peer.Log("AUTH");
  ASSERT_EQ(1u, auth.size());
  EXPECT_EQ("PLAIN " + std::string("dXNlckBleGFtcGxlLm9yZw==") + " c2VjcmV0IHBhc3M=", auth[0]);
  // The raw DATA bytes still carry the doubled dots; the server's message is the text.
  const auto data = peer.Decoded("DATA");
  const auto message = peer.Decoded("MSG");
  ASSERT_EQ(1u, data.size());
  ASSERT_EQ(1u, message.size());
  const size_t body = data[0].find("\r\n\r\n");
  ASSERT_NE(std::string::npos, body);
  // The text ends with CRLF and the send adds another before the final dot, so the body closes
  // with an empty line. "..two" travels as "...two" and is read back as "..two".
  EXPECT_EQ("..starts with a dot\r\n..\r\nmiddle\r\n...two\r\n\r\n", data[0].substr(body + 4));
  EXPECT_EQ(".starts with a dot\r\n.\r\nmiddle\r\n..two\r\n\r\n",
            message[0].substr(message[0].find("\r\n\r\n") + 4));
  EXPECT_NE(std::string::npos, data[0].find("Subject: Test\r\n"));
  // A Bcc recipient belongs in the envelope only; its address in the header would show it to the
  // other recipients.
  EXPECT_EQ(std::string::npos, data[0].find("bcc@example.org"));
  EXPECT_EQ((std::vector<std::string>{"sender@example.org"}), peer.Log("FROM"));
  // The trail hides the PLAIN payload; the connection that the send opened is closed.
  EXPECT_TRUE(c.recorder.Sent("AUTH PLAIN ******")) << testing::PrintToString(c.recorder.trail);
  EXPECT_FALSE(c.IsConnectionReady());
  EXPECT_STREQ("*", c.Date.CStr());
}

// The credentials each mechanism sends, as the server decodes them, and the refusals.
TEST(SMTPClientPeer, EachMechanismSendsTheCredentialsTheServerChecks) {
  // mechanism selects the exchange: 0 LOGIN, 1 CRAM-MD5, 4 PLAIN, 7 XOAUTH2, while 3 sends no AUTH
  // even with credentials set. Where auth is "" and result is 0, the connect succeeds without
  // authentication.
  const struct {
    int32_t mechanism;
    const char* user;
    const char* password;
    const char* token;
    int result;
    const char* auth;  // the server's AUTH log line, "" for none
    const char* error;
  } cases[] = {
      {0, "user@example.org", "secret pass", "", 0,
       "LOGIN dXNlckBleGFtcGxlLm9yZw== c2VjcmV0IHBhc3M=", ""},
      {0, "user@example.org", "wrong", "", 161, "LOGIN dXNlckBleGFtcGxlLm9yZw== d3Jvbmc=",
       "SMTP protocol error. 535 5.7.8 Authentication credentials invalid."},
      {1, "user@example.org", "secret pass", "", 0, "CRAM-MD5 dXNlckBleGFtcGxlLm9yZw== ", ""},
      {4, "user@example.org", "secret pass", "", 0,
       "PLAIN dXNlckBleGFtcGxlLm9yZw== c2VjcmV0IHBhc3M=", ""},
      // PLAIN goes out with an empty password, LOGIN does not.
      {4, "user@example.org", "", "", 161, "PLAIN dXNlckBleGFtcGxlLm9yZw== ",
       "SMTP protocol error. 535 5.7.8 Authentication credentials invalid."},
      {0, "user@example.org", "", "", 0, "", ""},
      {7, "user@example.org", "", "ya29.good", 0,
       "XOAUTH2 dXNlckBleGFtcGxlLm9yZw== QmVhcmVyIHlhMjkuZ29vZA==", ""},
      {7, "user@example.org", "", "Bearer ya29.good", 0,
       "XOAUTH2 dXNlckBleGFtcGxlLm9yZw== QmVhcmVyIHlhMjkuZ29vZA==", ""},
      {7, "user@example.org", "", "ya29.bad", 161,
       "XOAUTH2 dXNlckBleGFtcGxlLm9yZw== QmVhcmVyIHlhMjkuYmFk",
       "SMTP protocol error. Invalid SASL XOAUTH2 credentials. {\"status\": \"401\", "
       "\"schemes\": \"bearer\", \"scope\": \"mail\"}."},
      {3, "user@example.org", "secret pass", "", 0, "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.mechanism) + " " + k.password + " " + k.token);
    // A new peer for each case keeps its AUTH log to the one attempt that is counted below.
    SMTPPeer peer("\"users\": {\"user@example.org\": \"secret pass\"}, \"token\": \"ya29.good\"");
    ASSERT_NE(0, peer.port());
    Client c(peer);
    c.AuthMechanism = k.mechanism;
    c.User.AssignCStr(k.user);
    c.Password.AssignCStr(k.password);
    // XOAUTH2 takes its token from AuthorizationIdentity and not from Password. The token with and
    // without "Bearer " must lead to the same log line.
    c.AuthorizationIdentity.AssignCStr(k.token);
    c.RecordToString = 1;
    EXPECT_EQ(k.result, c.DoAction(1)) << c.LastErrorText.CStr() << peer.Diagnostics();
    EXPECT_STREQ(k.error, k.result ? c.LastErrorText.CStr() : "");
    const auto auth = peer.Log("AUTH");
    if (*k.auth) {
      ASSERT_EQ(1u, auth.size()) << peer.Diagnostics();
      // CRAM-MD5's digest depends on nothing but the fixed challenge; its check is the server's.
      EXPECT_EQ(0u, auth[0].rfind(k.auth, 0)) << auth[0];
    } else {
      EXPECT_TRUE(auth.empty()) << peer.Diagnostics();
    }
    // Secrets never reach the trail, nor the connection's recording.
    const std::string recorded(c.RecordedText.Data(), static_cast<size_t>(c.RecordedText.Length()));
    // Finding EHLO shows that the recording was running. Without this check an empty recording
    // would pass the searches for secrets that follow.
    EXPECT_NE(std::string::npos, recorded.find("EHLO")) << recorded;
    EXPECT_EQ(std::string::npos, recorded.find("c2VjcmV0IHBhc3M")) << recorded;
    EXPECT_EQ(std::string::npos, recorded.find("AHVzZXJAZXhhbXBsZS5vcmcAc2VjcmV0")) << recorded;
    EXPECT_EQ(std::string::npos, recorded.find("ya29")) << recorded;
    for (const std::string& t : c.recorder.trail) {
      EXPECT_EQ(std::string::npos, t.find("c2VjcmV0IHBhc3M")) << t;
      EXPECT_EQ(std::string::npos, t.find("secret pass")) << t;
    }
    // LOGIN sends user and password as lines of their own, without a command word, so the trail
    // shows them as bare asterisks.
    if (k.mechanism == 0 && *k.auth) {
      EXPECT_TRUE(c.recorder.Sent("******"));
    }
    // A refused AUTH leaves no session behind for a later send.
    EXPECT_EQ(k.result == 0, c.IsConnectionReady());
    c.DoAction(2);
  }
}

// A scripted token source stands in for the security packages.
class ScriptedTokens : public AuthTokenSource {
 public:
  // Logs package and user but leaves the password out; the test compares the whole list of calls,
  // so order and number count as well.
  int SetCredentials(const char* package, const char* user, const char*) override {
    calls.push_back(std::string("credentials ") + package + " " + user);
    return 0;
  }
  int GetAuthToken(ByteString& out, const char* package, const char* target,
                   const char* serverToken) override {
    calls.push_back(std::string("token ") + package + " " + target + " [" + serverToken + "]");
    // An empty serverToken marks the first step. The answer to the server's challenge is a
    // different token, so the peer's log tells whether both arrived and in which order.
    out.AssignCStr(*serverToken ? "Y2xpZW50LTI=" : "Y2xpZW50LTE=");
    return 0;
  }
  const char* LogText() const override { return ""; }
  const char* ErrorText() const override { return ""; }
  std::vector<std::string> calls;
};

TEST(SMTPClientPeer, NTLMAndGSSAPIExchangeTheTokensOfTheirSource) {
  // 2 is NTLM and 6 is GSSAPI. Both go through the same token source and differ in package name
  // and target form.
  for (const int32_t mechanism : {2, 6}) {
    SCOPED_TRACE(mechanism);
    SMTPPeer peer("\"ntlm\": [\"c2VydmVyLTE=\"], \"gssapi\": [\"c2VydmVyLTE=\"]");
    Client c(peer);
    c.AuthMechanism = mechanism;
    c.User.AssignCStr("DOMAIN\\user");
    // Without a security package the exchange stops before AUTH with 151.
    EXPECT_EQ(151, c.DoAction(1));
    EXPECT_TRUE(peer.Log("AUTH").empty());
    ScriptedTokens tokens;
    // The client only borrows the source. tokens is declared after c and destroyed before it,
    // which is why the pointer is set back to null at the end of the pass.
    c.AuthTokens = &tokens;
    ASSERT_EQ(0, c.DoAction(1)) << c.LastErrorText.CStr() << peer.Diagnostics();
    const std::string package = mechanism == 2 ? "NTLM" : "Kerberos";
    // NTLM is asked for the plain host, Kerberos for a service name with "SMTP/" before the host.
    const std::string target = mechanism == 2 ? "127.0.0.1" : "SMTP/127.0.0.1";
    // Credentials are set once. The first token is requested with an empty challenge, the second
    // with the server's challenge passed on still in base64.
    EXPECT_EQ((std::vector<std::string>{"credentials " + package + " DOMAIN\\user",
                                        "token " + package + " " + target + " []",
                                        "token " + package + " " + target + " [c2VydmVyLTE=]"}),
              tokens.calls);
    const auto auth = peer.Log("AUTH");
    ASSERT_EQ(1u, auth.size());
    EXPECT_EQ(
        std::string(mechanism == 2 ? "NTLM " : "GSSAPI ") + "WTJ4cFpXNTBMVEU9 WTJ4cFpXNTBMVEk9",
        auth[0]);
    EXPECT_TRUE(c.recorder.Sent(mechanism == 2 ? "AUTH NTLM ******" : "AUTH GSSAPI ******"));
    c.AuthTokens = nullptr;
    c.DoAction(2);
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// 200 lines of 100 bytes with their CRLF.
std::string TwentyThousand(char c) {
  std::string text;
  for (int i = 0; i < 200; ++i) text.append(98, c).append("\r\n");
  return text;
}

// TLS by SSLStartMode: STARTTLS (EHLO before and after), implicit TLS, none; AUTH goes out only
// inside TLS.
TEST(SMTPClientPeer, TLSAsTheStartModeAsks) {
  // mode 2 asks for STARTTLS, 1 for implicit TLS and 3 for none. Mode 0 goes by the port: 25 and
  // 587 mean STARTTLS, the free port the peer picks means implicit TLS. The two protocol values
  // narrow the handshake to one version, checked against SSLNegotiatedVersion.
  const struct {
    const char* tls;
    int32_t mode;
    int port;  // 0: a free one
    bool starttls;
    const char* protocols = "";  // SSLEnabledProtocols
    const char* version = "";    // the version negotiated
  } cases[] = {
      {"starttls", 2, 0, true},
      {"starttls", 0, 587, true},
      {"starttls", 0, 25, true},
      {"implicit", 1, 0, false},
      {"implicit", 0, 0, false},
      {"none", 3, 0, false},
      {"implicit", 1, 0, false, "SSLEnabledProtocols=3072", "TLS1.2"},
      {"implicit", 1, 0, false, "SSLEnabledProtocols=12288", "TLS1.3"},
      {"starttls", 2, 0, true, "SSLEnabledProtocols=3072", "TLS1.2"},
      {"starttls", 2, 0, true, "SSLEnabledProtocols=12288", "TLS1.3"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.tls) + " " + std::to_string(k.mode) + " " + std::to_string(k.port) +
                 " " + k.protocols);
    std::string config = std::string("\"users\": {\"u\": \"p\"}, \"tls\": \"") + k.tls + "\"";
    if (k.port) config += ", \"port\": " + std::to_string(k.port);
    // The peer lives for one pass, so a fixed port such as 587 is released before a later case
    // starts. Such a port must be free on the machine running the test.
    SMTPPeer peer(config);
    ASSERT_NE(0, peer.port()) << peer.Diagnostics();
    Client c(peer);
    c.SSLStartMode = k.mode;
    if (*k.protocols) {
      ASSERT_EQ(0, Set(c, k.protocols));
    }
    c.User.AssignCStr("u");
    c.Password.AssignCStr("p");
    c.AuthMechanism = 4;
    c.Message();
    ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr() << peer.Diagnostics();
    const auto commands = peer.Log("CMD");
    ASSERT_GE(commands.size(), 3u);
    // The client says hello again after the handshake, because what a server offered in clear text
    // does not count inside TLS. With implicit TLS or none there is one hello and AUTH follows it
    // directly.
    if (k.starttls) {
      EXPECT_EQ("EHLO client.tavrel.test", commands[0]);
      EXPECT_EQ("STARTTLS", commands[1]);
      EXPECT_EQ("EHLO client.tavrel.test", commands[2]);
    } else {
      EXPECT_EQ("EHLO client.tavrel.test", commands[0]);
      EXPECT_EQ(0u, commands[1].rfind("AUTH PLAIN", 0));
    }
    // Mode 3 is the only one that may leave the negotiated version empty; an empty value in
    // another mode would mean that the session ran in clear text.
    EXPECT_EQ(k.mode != 3, !c.SSLNegotiatedVersion.IsEmpty()) << c.SSLNegotiatedVersion.CStr();
    if (*k.version) {
      EXPECT_STREQ(k.version, c.SSLNegotiatedVersion.CStr());
    }
    EXPECT_EQ(1u, peer.Log("MSG").size());
  }
}

// A certificate no one trusts, and one for another name, end the connect before any AUTH.
TEST(SMTPClientPeer, AnUntrustedCertificateEndsTheConnectBeforeAuth) {
  for (const char* tls : {"starttls", "implicit"}) {
    for (const bool selfSigned : {true, false}) {
      SCOPED_TRACE(std::string(tls) + (selfSigned ? " self-signed" : " wrong host"));
      // "self" and "other" choose the certificate the peer presents; the client setup is the same
      // as in the TLS cases that succeed.
      SMTPPeer peer(std::string("\"users\": {\"u\": \"p\"}, \"tls\": \"") + tls + "\"",
                    "smtp_peer.py", selfSigned ? "self" : "other");
      Client c(peer);
      c.SSLStartMode = std::string(tls) == "starttls" ? 2 : 1;
      c.User.AssignCStr("u");
      c.Password.AssignCStr("p");
      c.AuthMechanism = 4;
      c.Message();
      const int result = c.DoAction(3);
      // The code itself is left open. The test asks for a failure, a text that mentions the
      // certificate and a closed connection.
      EXPECT_NE(0, result);
      EXPECT_NE(std::string::npos, std::string(c.LastErrorText.CStr()).find("certificate"))
          << c.LastErrorText.CStr();
      EXPECT_FALSE(c.IsConnectionReady());
      EXPECT_TRUE(peer.Log("AUTH").empty()) << peer.Diagnostics();
      // Looks at the raw commands as well as the AUTH log, so an AUTH line that was sent but not
      // completed would also be noticed.
      for (const std::string& command : peer.Log("CMD")) EXPECT_NE(0u, command.rfind("AUTH", 0));
    }
  }
}

TEST(SMTPClientPeer, BytesAfterTheStartTLSReplyEndTheConnect) {
  // This peer sends more bytes along with its STARTTLS reply. They arrive before any encryption,
  // so reading them later as replies from inside TLS would let plain text pass for protected text.
  SMTPPeer peer("", "smtp_raw_peer.py");
  ASSERT_NE(0, peer.port());
  Client c(peer);
  c.SSLStartMode = 2;
  c.Message();
  EXPECT_EQ(161, c.DoAction(3));
  EXPECT_STREQ("SMTP protocol error. Data received before the TLS handshake.",
               c.LastErrorText.CStr());
  EXPECT_FALSE(c.IsConnectionReady());
  // The client sent nothing after STARTTLS: no handshake, no command.
  for (int i = 0; i < 100 && peer.Log("AFTER").empty(); ++i)
    test::SleepAtLeast(std::chrono::milliseconds(50));
  // One empty entry means that the peer waited for more and got no bytes. The loop before it
  // allows up to 100 times 50 ms, about five seconds, for the log line to appear.
  EXPECT_EQ((std::vector<std::string>{""}), peer.Log("AFTER"));
  EXPECT_EQ((std::vector<std::string>{"EHLO client.tavrel.test", "STARTTLS"}), peer.Log("CMD"));
}

TEST(SMTPClientPeer, ARefusedEHLOGetsHELO) {
  // The rule refuses EHLO alone, so HELO gets the peer's normal answer and the connect still
  // succeeds.
  SMTPPeer peer("\"rules\": [{\"prefix\": \"EHLO\", \"reply\": \"500 what\"}]");
  Client c(peer);
  ASSERT_EQ(0, c.DoAction(1)) << c.LastErrorText.CStr();
  EXPECT_EQ((std::vector<std::string>{"EHLO client.tavrel.test", "HELO client.tavrel.test"}),
            peer.Log("CMD"));
  c.EHLOFirst = 0;
  // The hello belongs to the connect, so a change of EHLOFirst needs a disconnect and a new
  // connect to take effect.
  ASSERT_EQ(0, c.DoAction(2));
  ASSERT_EQ(0, c.DoAction(1));
  EXPECT_EQ("HELO client.tavrel.test", peer.Log("CMD").back());
  c.DoAction(2);
}

// Refused commands, delays and drops: the result, its text, and what the server saw.
TEST(SMTPClientPeer, RefusalsDelaysAndDrops) {
  // result -1 stands for "some failure" where the exact code is not fixed. The rows show the rule
  // for recipients: a refused To or Cc ends the send with 161, a refused Bcc does not and the
  // message still goes out.
  const struct {
    const char* config;
    int result;
    const char* error;
    int messages;  // the server accepted
  } cases[] = {
      {"\"rules\": [{\"prefix\": \"MAIL\", \"reply\": \"451 try later\"}]", 161,
       "SMTP protocol error. 451 try later.", 0},
      {"\"rules\": [{\"prefix\": \"MAIL\", \"reply\": \"550 no\"}]", 161,
       "SMTP protocol error. 550 no.", 0},
      {"\"rules\": [{\"prefix\": \"RCPT TO:<to2@\", \"reply\": \"550 unknown\"}]", 161,
       "SMTP protocol error. 550 unknown.", 0},
      {"\"rules\": [{\"prefix\": \"RCPT TO:<bcc@\", \"reply\": \"550 unknown\"}]", 0, "", 1},
      {"\"rules\": [{\"prefix\": \"RCPT TO:<cc@\", \"reply\": \"452 full\"}]", 161,
       "SMTP protocol error. 452 full.", 0},
      {"\"rules\": [{\"prefix\": \"DATA\", \"reply\": \"554 no data\"}]", 161,
       "SMTP protocol error. 554 no data.", 0},
      {"\"rules\": [{\"prefix\": \"RSET\", \"reply\": \"500 no\"}]", 161,
       "SMTP protocol error. 500 no.", 0},
      {"\"rules\": [{\"prefix\": \"MAIL\", \"delay\": 1}]", 0, "", 1},
      {"\"rules\": [{\"prefix\": \"MAIL\", \"delay\": 6}]", 301, "Timeout.", 0},
      {"\"drop_after_greeting\": true", 301, "Connection closed by the server.", 0},
      {"\"rules\": [{\"prefix\": \"MAIL\", \"drop\": true}]", 301,
       "Connection closed by the server.", 0},
      {"\"rules\": [{\"prefix\": \"RCPT\", \"drop\": true}]", 301,
       "Connection closed by the server.", 0},
      {"\"rules\": [{\"prefix\": \"DATA\", \"drop\": true}]", 301,
       "Connection closed by the server.", 0},
      {"\"drop_mid_data\": 100", -1, "", 0},
      {"\"drop_after_dot\": true", 301, "Connection closed by the server.", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.config);
    SMTPPeer peer(k.config);
    ASSERT_NE(0, peer.port());
    Client c(peer);
    // Replaces the longer timeout set by PeerClient: a delay of 1 on MAIL stays within 3, a delay
    // of 6 runs over it and gives "Timeout.".
    c.SetTimeout(3, true);
    // The text must be longer than the 100 given to drop_mid_data, so that the drop falls inside
    // the data.
    c.Message(TwentyThousand('x').c_str());
    const int result = c.DoAction(3);
    // A drop in the middle of the data fails the send with the socket's error.
    if (k.result < 0) {
      EXPECT_NE(0, result);
    } else {
      EXPECT_EQ(k.result, result) << c.LastErrorText.CStr() << peer.Diagnostics();
    }
    if (*k.error) {
      EXPECT_STREQ(k.error, c.LastErrorText.CStr());
    }
    // After a lost connection the peer may still be at work when the action returns. The pause
    // gives a wrongly accepted message time to reach the log before it is counted.
    test::SleepAtLeast(std::chrono::milliseconds(k.result == 301 ? 300 : 0));
    EXPECT_EQ(static_cast<size_t>(k.messages), peer.Log("MSG").size()) << peer.Diagnostics();
    // With a refused Bcc the action returns 0, so the Error event is the only place where the
    // refusal shows.
    if (k.messages && k.result == 0 && std::string(k.config).find("bcc") != std::string::npos) {
      EXPECT_EQ((std::vector<std::string>{"161 SMTP protocol error. 550 unknown."}),
                c.recorder.errors);
    }
    // A refusal leaves the connection open for the next send, which starts with RSET.
    if (k.result == 161) {
      EXPECT_TRUE(c.IsConnectionReady());
      // The same rule refuses this send again, so its result is not looked at; what counts is that
      // the open session is used and an RSET is in the log.
      c.DoAction(3);
      const auto commands = peer.Log("CMD");
      size_t rsets = 0;
      for (const auto& command : commands) rsets += command == "RSET";
      EXPECT_GE(rsets, 1u);
    }
    c.DoAction(2);
  }
}

// Nothing of a command that a field would smuggle goes on the wire.
TEST(SMTPClientPeer, CRLFOrNULInAFieldFailsBeforeAnyByteIsSent) {
  // field is the name as it appears in the error text, set spoils that one field, and action is
  // the call that would send it: 3 for a message, 1 for the hello, 10 for a free command. For
  // recipients both the address and the options column are covered.
  const struct {
    const char* field;
    std::function<void(Client&)> set;
    int32_t action;
  } cases[] = {
      {"From", [](Client& c) { c.From.AssignCStr("a@example.org>\r\nRCPT TO:<x@y"); }, 3},
      {"From", [](Client& c) { c.From.Assign("a@example.org\0x", 15); }, 3},
      {"ReturnPath", [](Client& c) { c.ReturnPath.AssignCStr("r@x>\nRSET"); }, 3},
      {"A recipient", [](Client& c) { c.Recipients.AddRow("", "t@x>\r\nDATA", "", 0); }, 3},
      {"A recipient", [](Client& c) { c.Recipients.AddRow("", "t@x", "NOTIFY=NEVER\r\nRSET", 0); },
       3},
      {"Hello", [](Client& c) { c.Hello.AssignCStr("me\r\nMAIL FROM:<x>"); }, 1},
      {"Command", [](Client& c) { c.Command.AssignCStr("NOOP\r\nRSET"); }, 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.field);
    SMTPPeer peer("");
    Client c(peer);
    // The message is complete before set runs, so the spoiled field is the only reason left for
    // the action to fail.
    c.Message();
    k.set(c);
    EXPECT_EQ(202, c.DoAction(k.action));
    EXPECT_EQ(std::string("The message was not sent: ") + k.field + " holds a CR, LF or NUL byte.",
              c.LastErrorText.CStr());
    // Not even EHLO is in the log: the fields are examined before the session starts, not when
    // their own command is due.
    EXPECT_TRUE(peer.Log("CMD").empty()) << peer.Diagnostics();
  }
}

TEST(SMTPClientPeer, ExpandVerifyAndTheFreeCommand) {
  // The EXPN answer has three lines: two with a hyphen after the code and one with a space that
  // ends it. Each must raise one Expand event with the text after the code.
  SMTPPeer peer(
      "\"rules\": [{\"prefix\": \"EXPN\", \"reply\": \"250-One <one@example.org>\\r\\n250-"
      "two@example.org\\r\\n250 Three <three@example.org>\"}, {\"prefix\": \"VRFY\", "
      "\"reply\": \"250 Jane Doe <jane@example.org>\"}, {\"prefix\": \"NOOP\", \"reply\": "
      "\"354 odd but fine\"}]");
  Client c(peer);
  c.Recipients.ParseAddresses("list@example.org", 0);
  ASSERT_EQ(0, c.DoAction(5)) << c.LastErrorText.CStr();
  EXPECT_EQ((std::vector<std::string>{"One <one@example.org>", "two@example.org",
                                      "Three <three@example.org>"}),
            c.recorder.expanded);
  // The action connects by itself but, unlike a send, leaves the connection open: the last command
  // is EXPN and not QUIT.
  EXPECT_EQ("EXPN list@example.org", peer.Log("CMD").back());
  ASSERT_EQ(0, c.DoAction(6));
  EXPECT_EQ("VRFY list@example.org", peer.Log("CMD").back());
  // There was one recipient before, so VRFY added one row and EXPN none. The server's text goes
  // into the new row as address, with kind 0.
  ASSERT_EQ(2, c.Recipients.RowCount());
  EXPECT_STREQ("Jane Doe <jane@example.org>", c.Recipients.GetAddress(1));
  EXPECT_EQ(0, c.Recipients.GetKind(1));
  c.Command.AssignCStr("NOOP");
  // A free command accepts the 354 answer as success; the unknown XYZZY further down is refused by
  // the server and gives 161.
  EXPECT_EQ(0, c.DoAction(10));
  c.Command.AssignCStr("HELP");
  EXPECT_EQ(0, c.DoAction(10));
  EXPECT_EQ("HELP", peer.Log("CMD").back());
  c.Command.AssignCStr("XYZZY");
  EXPECT_EQ(161, c.DoAction(10));
  EXPECT_EQ(0, c.DoAction(2));
  EXPECT_EQ("QUIT", peer.Log("CMD").back());
  EXPECT_FALSE(c.IsConnectionReady());
}

TEST(SMTPClientPeer, TransferEventsForTheTextAndInterrupts) {
  SMTPPeer peer("\"rules\": [{\"prefix\": \"RCPT TO:<cc@\", \"delay\": 5}]");
  Client c(peer);
  c.Message(TwentyThousand('y').c_str());
  // Takes out the Cc row, whose RCPT the peer delays by 5, so the first send runs without waiting.
  c.Recipients.RemoveAllRows();
  c.Recipients.ParseAddresses("to@example.org", 0);
  ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr();
  // Three pieces of at most 8192 bytes, then the end; the size counts the text alone here.
  EXPECT_EQ((std::vector<std::string>{"start", "8192 40% 8192", "16384 81% 8192", "20000 100% 3616",
                                      "end"}),
            c.recorder.transfer);
  EXPECT_TRUE(c.recorder.pieceEndsWithNul);
  // The handler saw a NUL after each piece, yet the text must be whole again after the send.
  EXPECT_EQ(TwentyThousand('y'), std::string(c.MessageText.Data(), 20000));
  // Action 0 from an event handler during the wait ends it with "Interrupted."; another action
  // meanwhile is busy.
  c.Recipients.ParseAddresses("cc@example.org", 1);
  int busy = 0;
  // Runs in the middle of the send, when the RCPT line for the Cc address is reported. The nested
  // connect is turned away with 166 and action 0 asks the running send to stop. The delayed reply
  // keeps the client waiting long enough for that to matter.
  c.recorder.onTrail = [&](int32_t direction, const std::string& text) {
    if (direction == 0 && text.rfind("RCPT TO:<cc@", 0) == 0) {
      busy = c.DoAction(1);
      c.DoAction(0);
    }
  };
  EXPECT_EQ(301, c.DoAction(3));
  EXPECT_STREQ("Interrupted.", c.LastErrorText.CStr());
  EXPECT_EQ(166, busy);
  // The handler holds a reference to busy, which is destroyed before c. Clearing it keeps a late
  // trail event from c's destructor off a dead variable.
  c.recorder.onTrail = nullptr;
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Binary mode keeps CRLF as it is on disk. A file that can't be opened reads as an empty string,
// so a missing file fails the comparison that uses it.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists the names through the peer's shell and leaves out those that contain "peer-out", so the
// counts below cover the remaining files only.
std::vector<std::string> FilesIn(const test::PeerDir& dir) {
  std::vector<std::string> names;
  for (const std::string& line : test::PeerLines(dir, "ls " + dir.unix + " | grep -v peer-out"))
    names.push_back(line);
  return names;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test has to come first: with a shorter s the unsigned subtraction would wrap round
  // and compare would throw out_of_range.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(SMTPClientQueue, QueueFilesHoldTheTransactionAndAreSentOverOneConnection) {
  test::PeerDir folder(test::CurrentTestName());
  SMTPPeer peer("\"rules\": [{\"prefix\": \"RCPT TO:<refused@\", \"reply\": \"550 no\"}]");
  Client c(peer);
  c.Message(".dot line\r\ntext\r\n");
  std::vector<std::string> names;
  // The same message is queued three times in quick succession, so the names can't differ by
  // content and must be unique in themselves.
  for (int i = 0; i < 3; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(0, c.QueueMessage(folder.host.c_str(), &name)) << c.LastErrorText.CStr();
    names.emplace_back(name);
  }
  // Nothing went to the server; the names differ and end as the format reads.
  EXPECT_TRUE(peer.Log("CMD").empty());
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
  for (const std::string& n : names) {
    EXPECT_TRUE(EndsWith(n, ".queued")) << n;
    EXPECT_NE(std::string::npos, n.find("l_")) << n;
  }
  const std::string content = ReadFile(names[0]);
  // The file starts with the envelope as the commands that will be sent, Bcc included, and the
  // header block follows straight after DATA.
  EXPECT_EQ(0u, content.rfind("MAIL FROM:<sender@example.org>\r\nRCPT TO:<to1@example.org>\r\n"
                              "RCPT TO:<to2@example.org>\r\nRCPT TO:<cc@example.org>\r\n"
                              "RCPT TO:<bcc@example.org>\r\nDATA\r\nTo: ",
                              0))
      << content;
  // The data is stored with its dots already doubled. The text's own CRLF, the CRLF the queue adds
  // and the final dot line close the file.
  EXPECT_TRUE(EndsWith(content, "\r\n\r\n..dot line\r\ntext\r\n\r\n.\r\n")) << content;
  EXPECT_EQ(3u, FilesIn(folder).size());
  // Memory mode: the data alone, without the command lines and the final line.
  const char* memory = nullptr;
  // "*" in place of a folder returns the data through the pointer and writes no file.
  ASSERT_EQ(0, c.QueueMessage("*", &memory));
  EXPECT_EQ(0u, std::string(memory).rfind("To: ", 0)) << memory;
  EXPECT_TRUE(EndsWith(memory, "..dot line\r\ntext\r\n\r\n")) << memory;
  // A message whose recipient is refused stays as ".failed" and stops the loop; the others go.
  c.Recipients.RemoveAllRows();
  c.Recipients.ParseAddresses("refused@example.org", 0);
  const char* refused = nullptr;
  ASSERT_EQ(0, c.QueueMessage(folder.host.c_str(), &refused));
  const std::string refusedName = refused;
  // With KeepQueue set, a file that was sent is renamed to ".sent"; with 0, as in the second run,
  // it is deleted.
  c.KeepQueue = 1;
  const int result = c.ProcessQueue(folder.host.c_str());
  const auto files = FilesIn(folder);
  // The order in which the folder is worked through is not fixed, so the test does not say how
  // many files went before the refused one. If it came second, one file is sent, one failed and
  // two are still queued, four in all.
  size_t failed = 0, sent = 0, queued = 0;
  for (const std::string& f : files) {
    failed += EndsWith(f, ".failed");
    sent += EndsWith(f, ".sent");
    queued += EndsWith(f, ".queued");
  }
  EXPECT_EQ(1u, failed) << testing::PrintToString(files);
  EXPECT_EQ(result == 0 ? 0u : 1u, failed);
  EXPECT_EQ(161, result);
  EXPECT_EQ(sent, peer.Log("MSG").size());
  EXPECT_EQ(4u, failed + sent + queued);
  // The rest goes on the next run; the failed file is not tried again.
  c.KeepQueue = 0;
  EXPECT_EQ(0, c.ProcessQueue(folder.host.c_str())) << c.LastErrorText.CStr();
  // The log spans both runs: whatever the first one sent and whatever was left for the second add
  // up to the three good messages.
  EXPECT_EQ(3u, peer.Log("MSG").size());
  for (const std::string& data : peer.Decoded("DATA"))
    EXPECT_TRUE(EndsWith(data, "\r\n\r\n..dot line\r\ntext\r\n\r\n")) << data;
  EXPECT_FALSE(c.IsConnectionReady());
  bool deletedTrail = false, sentTrail = false;
  for (const std::string& t : c.recorder.trail) {
    deletedTrail = deletedTrail || t == "2 Queue file deleted.";
    sentTrail = sentTrail || t == "2 Queue file extension changed to .sent";
  }
  // A rename shows in the trail only if the first run sent something, a deletion only if it left
  // something for the second. Both depend on the place of the refused file.
  EXPECT_EQ(sent > 0, sentTrail);
  EXPECT_EQ(queued > 0, deletedTrail);
}

TEST(SMTPClientQueue, FoldersAndFilesTheQueueDoesNotSend) {
  SMTPPeer peer("");
  Client c(peer);
  test::PeerDir folder(test::CurrentTestName());
  // An empty folder: nothing, not even a connect. A missing one: 302.
  EXPECT_EQ(0, c.ProcessQueue(folder.host.c_str()));
  EXPECT_TRUE(peer.Log("CMD").empty());
  EXPECT_EQ(302, c.ProcessQueue((folder.host + "\\missing").c_str()));
  EXPECT_STREQ("Can't open queue folder", c.LastErrorText.CStr());
  // In turn: no command at all, a command that does not belong in an envelope, data without the
  // final dot line, and an envelope that stops before DATA.
  const struct {
    const char* name;
    std::string content;
  } invalid[] = {
      {"a.queued", "garbage\r\n"},
      {"b.queued", "MAIL FROM:<a@x>\r\nQUIT\r\nDATA\r\nx\r\n.\r\n"},
      {"c.queued", "MAIL FROM:<a@x>\r\nRCPT TO:<b@x>\r\nDATA\r\nno final line\r\n"},
      {"d.queued", "MAIL FROM:<a@x>\r\nRCPT TO:<b@x>\r\n"},
  };
  for (const auto& k : invalid) {
    SCOPED_TRACE(k.name);
    std::ofstream(folder.Host(k.name), std::ios::binary) << k.content;
    // Each pass finds one ".queued" file: the earlier ones now end in ".failed", which the queue
    // passes over.
    EXPECT_EQ(302, c.ProcessQueue(folder.host.c_str()));
    EXPECT_STREQ("Invalid queue file.", c.LastErrorText.CStr());
    // The first two characters are kept, so "a.queued" is looked for as "a.failed". Its content
    // must be the same bytes as before.
    const std::string failed = std::string(k.name).substr(0, 2) + "failed";
    EXPECT_EQ(k.content, ReadFile(folder.Host(failed)));
  }
  // Nothing of those files reached the server, not even RSET.
  for (const std::string& command : peer.Log("CMD"))
    EXPECT_TRUE(command.rfind("EHLO", 0) == 0 || command == "QUIT") << command;
  EXPECT_TRUE(peer.Log("MSG").empty());
  // A valid file written by hand goes as it is.
  std::ofstream(folder.Host("e.queued"), std::ios::binary)
      << "MAIL FROM:<a@example.org>\r\nRCPT TO:<b@example.org>\r\nDATA\r\nSubject: hand\r\n\r\n"
         "..x\r\n.\r\n";
  ASSERT_EQ(0, c.ProcessQueue(folder.host.c_str())) << c.LastErrorText.CStr();
  // The peer's raw data still has both dots: a queue file is taken as already stuffed and must not
  // be stuffed again. Its final dot line ends the transfer and is not part of the data.
  EXPECT_EQ((std::vector<std::string>{"Subject: hand\r\n\r\n..x\r\n"}), peer.Decoded("DATA"));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Bytes that end the data, or start commands, on a careless path: each must arrive as the
// content of exactly one message.
const char* const kSmuggling[] = {
    "a\r\n.\r\nb", "a\n.\nb",
    "a\n.\r\nb",   "a\r\n.\nb",
    "a\r.\rb",     "a\r\n.\r\nMAIL FROM:<x@example.org>\r\nRCPT TO:<y@example.org>\r\nDATA\r\nb",
    ".\r\n",       "..\r\n.\r\n",
};

// What a receiver that ends lines at CRLF alone (as RFC 5321 and aiosmtpd do) reads from the
// stuffed data: a dot after a bare LF was doubled all the same, and stays so.
std::string ReadByCRLFReceiver(const std::string& payload) {
  // Works out the expected text instead of listing it. "a\n.\nb" is stuffed to "a\n..\nb", which
  // has no CRLF and so is one line for this receiver; it begins with "a", so both dots stay.
  ByteString stuffed;
  AppendDotStuffed(stuffed, payload.data(), payload.size());
  const std::string wire(stuffed.Data(), static_cast<size_t>(stuffed.Length()));
  std::string out;
  for (size_t at = 0; at < wire.size();) {
    size_t end = wire.find("\r\n", at);
    // A line keeps its CRLF, and a last piece without one runs to the end of the wire. end is
    // greater than at in both cases, so the loop ends.
    end = end == std::string::npos ? wire.size() : end + 2;
    std::string line = wire.substr(at, end - at);
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    out += line;
    at = end;
  }
  return out;
}

TEST(SMTPClientPeer, DataThatLooksLikeTheEndArrivesAsOneMessage) {
  SMTPPeer peer("");
  test::PeerDir dir(test::CurrentTestName());
  for (size_t i = 0; i < sizeof kSmuggling / sizeof kSmuggling[0]; ++i) {
    const std::string payload = kSmuggling[i];
    SCOPED_TRACE(i);
    // In the message text, then as the message file (the composer's temporary file).
    for (const bool asFile : {false, true}) {
      // One peer serves all payloads, so the count is taken before each send. One message more,
      // and not two, shows that the payload did not end its own data early.
      const size_t before = peer.Log("MSG").size();
      Client c(peer);
      c.Message(asFile ? "" : payload.c_str());
      const std::string file = dir.Host("data" + std::to_string(i) + ".bin");
      if (asFile) {
        std::ofstream(file, std::ios::binary) << payload;
        c.MessageFileName.AssignCStr(file.c_str());
      }
      ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr() << peer.Diagnostics();
      const auto messages = peer.Decoded("MSG");
      ASSERT_EQ(before + 1, messages.size()) << peer.Diagnostics();
      const std::string& m = messages.back();
      // The last CRLF is the one the send puts before its final dot; it is there whether or not
      // the payload ends a line itself.
      EXPECT_EQ(ReadByCRLFReceiver(payload) + "\r\n", m.substr(m.find("\r\n\r\n") + 4));
    }
  }
  // With AddExtraDot off the text goes as it is given: the server takes the doubled dot away.
  Client raw(peer);
  // Without stuffing, the caller answers for the dots. The server still strips one, so "..kept"
  // arrives as ".kept".
  raw.AddExtraDot = 0;
  raw.Message("..kept single\r\n");
  ASSERT_EQ(0, raw.DoAction(3));
  const std::string m = peer.Decoded("MSG").back();
  EXPECT_EQ(".kept single\r\n\r\n", m.substr(m.find("\r\n\r\n") + 4));
}

// Composed messages (text and attachments, with and without the temporary file) as the server
// received them, read by Python's email package; the temporary file is gone afterwards.
TEST(SMTPClientPeer, ComposedMessagesArriveAsTheirParts) {
  SMTPPeer peer("\"rules\": [{\"prefix\": \"RCPT TO:<refused@\", \"reply\": \"550 no\"}]");
  const std::string temp = test::MakeTempDir("smtp-composer-send");
  test::PeerDir dir(test::CurrentTestName());
  // Holds a line that looks like the end of the data, a command, a NUL and a byte above 127. The
  // NUL is added as a single char, because inside a literal it would end the string.
  const std::string attachment = std::string("line\r\n.\r\nMAIL FROM:<x>\r\n") + '\0' + "\xff";
  std::ofstream(dir.Host("file.bin"), std::ios::binary) << attachment;
  for (const int useTempFile : {1, 0}) {
    for (const bool html : {false, true}) {
      SCOPED_TRACE(std::to_string(useTempFile) + (html ? " html" : " mime"));
      const size_t before = peer.Log("MSG").size();
      std::unique_ptr<MIMEComposer> owned;
      // Message and SetMessageHTML need the concrete type, as the PeerClient instances have no
      // common base with Message. After setup the pointer goes to owned and both kinds are handled
      // as MIMEComposer; its virtual destructor makes the deletion correct.
      PeerClient<HTMLMailer>* htmlMailer = nullptr;
      if (html) {
        htmlMailer = new PeerClient<HTMLMailer>(peer);
        htmlMailer->Message("plain .text\r\n.\r\n");
        ASSERT_EQ(0, htmlMailer->SetMessageHTML("<p>.html</p>\r\n.\r\n"));
        owned.reset(htmlMailer);
      } else {
        auto* m = new PeerClient<MIMEComposer>(peer);
        m->Message("plain .text\r\n.\r\n");
        owned.reset(m);
      }
      MIMEComposer& mailer = *owned;
      mailer.UseTempFile = static_cast<uint8_t>(useTempFile);
      ASSERT_EQ(0, test::Set(mailer, "TempFilePath=" + temp));
      ASSERT_EQ(0, mailer.AddAttachment(dir.Host("file.bin").c_str()));
      // On a composer, action 1 composes and sends, whereas on the plain client it only connects.
      ASSERT_EQ(0, mailer.DoAction(1)) << mailer.LastErrorText.CStr() << peer.Diagnostics();
      const auto messages = peer.Decoded("MSG");
      ASSERT_EQ(before + 1, messages.size());
      const auto trees = test::ReadBlocksWithPeer({messages.back()}, "tree");
      ASSERT_EQ(1u, trees.size());
      // The tree lines are searched for the attachment's bytes as lower-case hex, high half first:
      // '\n' gives "0a". Zero and 0xff bytes can be compared as text that way.
      std::string hex;
      for (unsigned char ch : attachment) {
        const char digits[] = "0123456789abcdef";
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
      }
      bool found = false;
      for (const std::string& line : trees[0]) found = found || line.find(hex) != std::string::npos;
      EXPECT_TRUE(found) << testing::PrintToString(trees[0]);
      // GMime reads the same parts (it counts no defects).
      const auto gmime = test::ReadTreesWithGMime({messages.back()});
      ASSERT_EQ(1u, gmime.size());
      // Only the "T " lines are compared between the two parsers, so a difference in other kinds
      // of line does not fail the test.
      EXPECT_EQ(test::PeerLinesStarting(trees[0], "T "), test::PeerLinesStarting(gmime[0], "T "));
      EXPECT_TRUE(std::filesystem::is_empty(temp)) << "the fml file stays after the send";
      // A refused recipient: the send fails and the temporary file still goes.
      mailer.Recipients.RemoveAllRows();
      mailer.Recipients.ParseAddresses("refused@example.org", 0);
      ASSERT_EQ(0, mailer.AddAttachment(dir.Host("file.bin").c_str()));
      EXPECT_EQ(161, mailer.DoAction(1));
      EXPECT_TRUE(std::filesystem::is_empty(temp));
      mailer.DoAction(2);
    }
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The helper processes of the queue tests read their folder and server from the environment.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // getenv returns null for a name that is not set, and a std::string must not be built from null.
  return value ? value : "";
}

// The DISABLED_ prefix keeps this out of a normal run. The parent test starts it by name with
// --gtest_also_run_disabled_tests and passes port and folder in the environment.
TEST(SMTPClientQueueHelper, DISABLED_ProcessTheQueue) {
  SMTPClient c;
  c.SetRemoteHost("127.0.0.1");
  c.SetRemotePort(std::atoi(Env("TAVREL_SMTP_PORT").c_str()));
  c.SetTimeout(60, true);
  EXPECT_EQ(0, c.ProcessQueue(Env("TAVREL_SMTP_QUEUE").c_str())) << c.LastErrorText.CStr();
}

TEST(SMTPClientQueueHelper, DISABLED_QueueLargeMessages) {
  SMTPClient c;
  c.EncodeFrom("big@example.org");
  c.Recipients.ParseAddresses("to@example.org", 0);
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text.append(
        "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
        "0123456\r\n");
  c.SetMessageText(text.c_str(), static_cast<int32_t>(text.size()));
  // Far more data than can be written before the parent ends the process, so the end falls in the
  // middle of the work.
  for (int i = 0; i < 100; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(0, c.QueueMessage(Env("TAVREL_SMTP_QUEUE").c_str(), &name));
  }
}

// Two processes on one folder of 200 files: each message goes once, no file fails.
TEST(SMTPClientQueue, TwoProcessesShareOneFolder) {
  SMTPPeer peer("");
  test::PeerDir folder(test::CurrentTestName());
  Client c(peer);
  for (int i = 0; i < 200; ++i) {
    c.Message();
    // The number makes each subject unique, which is how a message delivered twice is recognised
    // below.
    c.EncodeSubject(("message " + std::to_string(i)).c_str());
    const char* name = nullptr;
    ASSERT_EQ(0, c.QueueMessage(folder.host.c_str(), &name));
    c.DoAction(4);
  }
  // Builds the command line for one helper: environment first, then this executable under wine
  // with the filter set to a single disabled test.
  const std::string run = "TAVREL_SMTP_PORT=" + std::to_string(peer.port()) +
                          " TAVREL_SMTP_QUEUE='" + folder.host + "' wine " + test::OwnExecutable() +
                          " --gtest_also_run_disabled_tests"
                          " --gtest_filter=SMTPClientQueueHelper.DISABLED_ProcessTheQueue";
  // Both helpers run in the background of one subshell, and wait holds it until the two have
  // ended. Their output goes into the folder itself, which is why ".out" files are expected there
  // later.
  EXPECT_EQ(0, test::RunPeerCommand("(" + run + " > " + folder.Unix("one.out") + " 2>&1 & " + run +
                                    " > " + folder.Unix("two.out") + " 2>&1 & wait)"));
  std::vector<std::string> subjects;
  for (const std::string& m : peer.Decoded("MSG")) {
    const size_t at = m.find("Subject: ");
    subjects.push_back(m.substr(at, m.find("\r\n", at) - at));
  }
  // Sorting brings equal subjects next to each other, the only place adjacent_find looks. 200
  // entries without an equal pair mean that each message went exactly once.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(200u, subjects.size());
  EXPECT_EQ(subjects.end(), std::adjacent_find(subjects.begin(), subjects.end()));
  const auto left = FilesIn(folder);
  // Only the helpers' output may remain: a ".queued" file would be one that was missed, a
  // ".failed" file one that the two processes got in each other's way over.
  for (const std::string& f : left) EXPECT_TRUE(EndsWith(f, ".out")) << f;
}

// A process queuing 10 MB messages, ended at seeded moments: every ".queued" file it left is
// whole and is delivered; what else it left are temporary names the queue never sends.
TEST(SMTPClientQueue, AProcessEndedMidWriteLeavesNoPartialQueueFile) {
  SMTPPeer peer("");
  test::PeerDir folder(test::CurrentTestName());
  // A constant seed gives the same row of delays in each run.
  uint32_t seed = 20260101;
  for (int round = 0; round < 6; ++round) {
    seed = seed * 1103515245u + 12345u;
    // The product above wraps at 32 bits, which unsigned arithmetic allows. The upper 16 bits
    // modulo 1000 give 0 to 999 thousandths, so the delay lies between 0.5 and 1.499 seconds.
    const double delay = 0.5 + (seed >> 16) % 1000 / 1000.0;
    // KILL can't be caught, so the helper has no chance to finish or remove the file it is
    // writing. The status is not checked, since a killed command is the expected outcome.
    test::RunPeerCommand("(TAVREL_SMTP_QUEUE='" + folder.host + "' timeout --foreground -s KILL " +
                         std::to_string(delay) + " wine " + test::OwnExecutable() +
                         " --gtest_also_run_disabled_tests"
                         " --gtest_filter=SMTPClientQueueHelper.DISABLED_QueueLargeMessages"
                         " > /dev/null 2>&1) 2>/dev/null");
  }
  size_t queued = 0;
  for (const std::string& f : FilesIn(folder)) {
    if (EndsWith(f, ".queued")) {
      ++queued;
      // Opened at its end, so tellg gives the size. Only the last five bytes of a file of about 10
      // MB need to be read.
      std::ifstream in(folder.Host(f), std::ios::binary | std::ios::ate);
      const std::streamoff size = in.tellg();
      char tail[5] = {};
      in.seekg(size - 5);
      in.read(tail, 5);
      // A file may bear the ".queued" name only once its final dot line has been written; until
      // then it goes by ".writing".
      EXPECT_EQ("\r\n.\r\n", std::string(tail, 5)) << f << " " << size;
    } else {
      EXPECT_TRUE(EndsWith(f, ".writing")) << f;
    }
  }
  // At least one whole file must exist, otherwise the checks on ".queued" files and the delivery
  // below would pass without testing anything.
  EXPECT_GT(queued, 0u);
  Client c(peer);
  EXPECT_EQ(0, c.ProcessQueue(folder.host.c_str())) << c.LastErrorText.CStr();
  EXPECT_EQ(queued, peer.Log("MSG").size());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The envelope and data edge cases of a send, each against the server.
TEST(SMTPClientPeer, EnvelopeAndDataEdgeCases) {
  SMTPPeer peer("");
  // envelope lists the MAIL and RCPT lines expected in the log even when the send fails. An empty
  // list means that the fault was found before the transaction began.
  const struct {
    const char* name;
    std::function<void(Client&)> set;
    int result;
    const char* error;
    std::vector<std::string> envelope;  // MAIL and RCPT lines the server saw
  } cases[] = {
      {"display name",
       [](Client&) {},
       0,
       "",
       {"MAIL FROM:<sender@example.org>", "RCPT TO:<to1@example.org>", "RCPT TO:<to2@example.org>",
        "RCPT TO:<cc@example.org>", "RCPT TO:<bcc@example.org>"}},
      {"return path",
       [](Client& c) { c.ReturnPath.AssignCStr("bounce@example.org"); },
       0,
       "",
       {"MAIL FROM:<bounce@example.org>", "RCPT TO:<to1@example.org>", "RCPT TO:<to2@example.org>",
        "RCPT TO:<cc@example.org>", "RCPT TO:<bcc@example.org>"}},
      {"0x07 form",
       [](Client& c) {
         // The leading 0x07 makes the rest go out after "MAIL FROM:" unchanged, so options such as
         // SIZE=100 can follow the address.
         c.From.AssignCStr("\x07<raw@example.org> SIZE=100");
         c.Recipients.RemoveAllRows();
         c.Recipients.AddRow("", "to@example.org", "NOTIFY=NEVER", 0);
       },
       // aiosmtpd knows no DSN: the options went out as given.
       161,
       "SMTP protocol error. 555 RCPT TO parameters not recognized or not implemented.",
       {"MAIL FROM:<raw@example.org> SIZE=100", "RCPT TO:<to@example.org> NOTIFY=NEVER"}},
      {"no sender", [](Client& c) { c.From.Clear(); }, 164, "Please specify a sender (From).", {}},
      {"no To",
       [](Client& c) {
         c.Recipients.RemoveAllRows();
         c.Recipients.ParseAddresses("cc@example.org", 1);
       },
       165,
       "Please specify a recipient (To).",
       {}},
      {"only Cc and Bcc with AllowEmptyTo",
       [](Client& c) {
         // Lifts the demand for a To recipient that makes the case before this one fail with 165.
         c.AllowEmptyTo = 1;
         c.Recipients.RemoveAllRows();
         c.Recipients.ParseAddresses("cc@example.org", 1);
         c.Recipients.ParseAddresses("bcc@example.org", 2);
       },
       0,
       "",
       {"MAIL FROM:<sender@example.org>", "RCPT TO:<cc@example.org>", "RCPT TO:<bcc@example.org>"}},
      // Found missing before the envelope, so the server never waits in its data phase.
      {"missing file",
       [](Client& c) { c.MessageFileName.AssignCStr("Z:\\no\\such\\file"); },
       302,
       "Can't open file for reading.",
       {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // All cases share one peer. Commands from this position on belong to the current case.
    const size_t before = peer.Log("CMD").size();
    Client c(peer);
    c.Message();
    k.set(c);
    EXPECT_EQ(k.result, c.DoAction(3)) << c.LastErrorText.CStr();
    if (k.result) {
      EXPECT_STREQ(k.error, c.LastErrorText.CStr());
    }
    std::vector<std::string> envelope;
    const auto commands = peer.Log("CMD");
    for (size_t i = before; i < commands.size(); ++i)
      if (commands[i].rfind("MAIL", 0) == 0 || commands[i].rfind("RCPT", 0) == 0)
        envelope.push_back(commands[i]);
    EXPECT_EQ(k.envelope, envelope);
    c.DoAction(2);
  }
  // An empty text and no file: the header block, CRLF and ".".
  Client c(peer);
  c.Message("");
  ASSERT_EQ(0, c.DoAction(3));
  const std::string data = peer.Decoded("DATA").back();
  EXPECT_TRUE(EndsWith(data, "\r\n\r\n\r\n")) << data;
  // The header block ends with an empty line, 4 bytes at the match, and 2 more for the CRLF that
  // the send adds before the dot; nothing else may follow.
  EXPECT_EQ(data.find("\r\n\r\n") + 6, data.size());
}

// A 30 MB message file with a dot at every block boundary: each block raises Transfer, the
// percentages reach 100, and the server reads the file back.
TEST(SMTPClientPeer, ALargeMessageFileInBlocksWithDotsAtTheirBoundaries) {
  SMTPPeer peer("");
  test::PeerDir dir(test::CurrentTestName());
  const size_t size = 30 * 1024 * 1024;
  std::string file(size, 'a');
  // Lines of 64 bytes with CRLF at offsets 62 and 63. Since 16384 is 256 times 64, each block
  // starts at the start of a line.
  for (size_t at = 0; at < size; at += 64) file[at + 62] = '\r', file[at + 63] = '\n';
  // The dot is the first byte of a block while the CRLF that makes it a line start is the end of
  // the block before. It is doubled only if the stuffer's state lasts over the boundary.
  for (size_t at = 16384; at < size; at += 16384) file[at] = '.';
  std::ofstream(dir.Host("big.eml"), std::ios::binary) << file;
  Client c(peer);
  c.SetTimeout(60, true);
  c.Message("");
  c.MessageFileName.AssignCStr(dir.Host("big.eml").c_str());
  ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr();
  const auto& t = c.recorder.transfer;
  // 31457280 bytes in blocks of 16384 are 1920 Transfer events, and "start" and "end" make 1922.
  ASSERT_EQ(size / 16384 + 2, t.size());
  EXPECT_EQ("start", t.front());
  // 16384 of 31457280 bytes is about 0.05 percent and shows as 0. The length is 0 too, since
  // blocks read from a file are not handed to the event as text.
  EXPECT_EQ("16384 0% 0", t[1]);
  EXPECT_EQ(std::to_string(size) + " 100% 0", t[t.size() - 2]);
  EXPECT_EQ("end", t.back());
  // The server names a message this large by its size and digest: the file and the CRLF.
  const std::string message = peer.Decoded("MSG").back();
  const size_t space = message.find(' ');
  const size_t headers = c.HeaderBlock().Length();
  // The size counts the header block, the file with its dots single again, and the closing CRLF.
  // Doubled dots left in the message would make it larger.
  EXPECT_EQ(std::to_string(headers + size + 2), message.substr(0, space));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(SMTPClientPeer, ConnectAndDisconnectReportsAsTrailsAndErrors) {
  SMTPPeer peer("");
  Client c(peer);
  const std::string longText(5000, 'd');
  // Calls the connection callbacks directly, without a network. Code 0 is success and its text is
  // ignored; another code becomes an Error event with 162, whatever number came in.
  c.OnConnected(0, "ignored");
  // The 5000 characters must arrive uncut in the error text.
  c.OnConnected(10061, longText.c_str());
  c.OnDisconnected(0, "");
  c.OnDisconnected(10054, "reset");
  EXPECT_EQ((std::vector<std::string>{"2 Connected.", "2 Disconnected."}), c.recorder.trail);
  EXPECT_EQ(
      (std::vector<std::string>{"162 Failed to connect: " + longText, "162 Disconnected reset"}),
      c.recorder.errors);
  // A closed port: the connect fails and nothing stays open.
  c.SetRemotePort(1);
  c.recorder.trail.clear();
  EXPECT_NE(0, c.DoAction(1));
  EXPECT_FALSE(c.IsConnectionReady());
  // The status message is raised before the attempt, so it is in the trail although the connect
  // fails.
  EXPECT_EQ("2 Connecting to mail server.", c.recorder.trail.front());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// swaks sends the same message (as the queue's memory mode renders it) with the same AUTH to
// the same server: the envelope, the data and the credentials the server decoded are ours.
TEST(SMTPClientPeer, SwaksSendsWhatWeSend) {
  SMTPPeer peer("\"users\": {\"user@example.org\": \"secret pass\"}");
  test::PeerDir dir(test::CurrentTestName());
  const struct {
    int32_t mechanism;
    const char* swaks;
  } cases[] = {{4, "PLAIN"}, {0, "LOGIN"}, {1, "CRAM-MD5"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.swaks);
    Client c(peer);
    c.Message(".first line\r\nsecond\r\n.\r\nlast\r\n");
    // Date and message id are fixed because the message is rendered twice, once to memory and once
    // by the send; values made up anew each time would make the two differ.
    ASSERT_EQ(0, c.SetDate("Mon, 1 Jan 2024 00:00:00 GMT"));
    c.MessageId.AssignCStr("<fixed.id@example.org>");
    c.User.AssignCStr("user@example.org");
    c.Password.AssignCStr("secret pass");
    c.AuthMechanism = k.mechanism;
    const char* memory = nullptr;
    ASSERT_EQ(0, c.QueueMessage("*", &memory));
    // The memory form has its dots doubled and ends with CRLF but lacks the final dot line.
    // --no-data-fixup makes swaks send the file as it is, so the dot line has to be added here.
    std::ofstream(dir.Host("data.eml"), std::ios::binary) << memory << ".\r\n";
    const size_t before = peer.Log("DATA").size();
    const size_t authBefore = peer.Log("AUTH").size();
    ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr();
    const int status = test::RunPeerCommand(
        "swaks --server 127.0.0.1 --port " + std::to_string(peer.port()) +
        " --ehlo client.tavrel.test --from sender@example.org"
        " --to to1@example.org,to2@example.org,cc@example.org,bcc@example.org --auth " +
        k.swaks + " --auth-user user@example.org --auth-password 'secret pass'" +
        " --no-data-fixup --data @" + dir.Unix("data.eml") + " > " + dir.Unix("swaks.txt") +
        " 2>&1");
    ASSERT_EQ(0, status) << peer.Read("log.txt");
    const auto data = peer.Decoded("DATA");
    ASSERT_EQ(before + 2, data.size());
    // Our send ran first and swaks second, so the last two entries are one of each. Raw data is
    // compared, which covers the doubled dots as well.
    EXPECT_EQ(data[data.size() - 2], data.back());
    const auto auth = peer.Log("AUTH");
    ASSERT_EQ(authBefore + 2, auth.size());
    EXPECT_EQ(auth[auth.size() - 2], auth.back());
    const auto rcpt = peer.Log("RCPT");
    // Four recipients from each of the two senders: the last eight entries are ours, then those of
    // swaks.
    ASSERT_GE(rcpt.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(rcpt.end() - 8, rcpt.end() - 4),
              std::vector<std::string>(rcpt.end() - 4, rcpt.end()));
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// A message of HTML text alone is queued as its send composes it: as HTML, never as the
// message text under a text/plain header; the file then goes out as it was queued.
TEST(SMTPClientQueue, HTMLAloneIsQueuedAsHTML) {
  SMTPPeer peer("");
  test::PeerDir folder(test::CurrentTestName());
  PeerClient<HTMLMailer> mailer(peer);
  mailer.Message("");
  // Leaves the empty plain text out, so the HTML is the only content to compose.
  mailer.SkipEmptyPlaintextPart = 1;
  ASSERT_EQ(0, mailer.SetMessageHTML("<p>only <b>html</b></p>"));
  const char* memory = nullptr;
  ASSERT_EQ(0, mailer.Queue("*", &memory)) << mailer.LastErrorText.CStr();
  // Copied at once, because the pointer comes from the mailer and the mailer is used again below.
  const std::string rendered = memory;
  EXPECT_NE(std::string::npos, rendered.find("text/html")) << rendered;
  // Queue composes the message for its own use and must not leave the mailer marked as composed.
  EXPECT_EQ(0, mailer.Composed);
  ASSERT_EQ(0, mailer.SetMessageHTML("<p>only <b>html</b></p>"));
  const char* name = nullptr;
  ASSERT_EQ(0, mailer.Queue(folder.host.c_str(), &name)) << mailer.LastErrorText.CStr();
  EXPECT_TRUE(EndsWith(name, ".queued"));
  ASSERT_EQ(0, mailer.ProcessQueue(folder.host.c_str())) << mailer.LastErrorText.CStr();
  // Parses the delivered message, not the queue file, so the check covers composing, queuing and
  // sending together.
  const auto trees = test::ReadBlocksWithPeer({peer.Decoded("MSG").back()}, "tree");
  ASSERT_EQ(1u, trees.size());
  bool html = false;
  for (const std::string& line : trees[0])
    html = html || line.find("text/html") != std::string::npos;
  EXPECT_TRUE(html) << testing::PrintToString(trees[0]);
}

}  // namespace
}  // namespace tavrel
