// The SSPI context against a recording table: what it hands to each call and how it reads the
// answers.
#include "auth/sspi/sspi_context.h"

#include <gtest/gtest.h>

#include <string>

#include "auth/sspi/auth_context.h"
#include "auth/sspi/schannel_credential_entry.h"
#include "auth/sspi/sspi_recording_table.h"
#include "core/codec/base64.h"
#include "core/config_setting.h"
#include "net/socket_base.h"
#include "platform/platform_version.h"

namespace tavrel {
namespace {

using test::RecordingSSPI;

std::string Str(const ByteString& b) {
  return std::string(b.CStr(), static_cast<std::size_t>(b.Length()));
}

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(SSPIContext, WithoutATableEveryOperationAnswers270) {
  plat::SSPICalls empty;
  plat::SetSSPICallsForTest(&empty);
  SSPIContext context;
  EXPECT_EQ(context.SetCredentials("NTLM", "u", "p"), 270);
  EXPECT_STREQ(context.ErrorText().CStr(), "The security library could not be loaded");
  ByteString out;
  EXPECT_EQ(context.InitFirstToken("host", out), 270);
  bool plain = false;
  EXPECT_EQ(context.Unwrap(reinterpret_cast<const uint8_t*>("x"), 1, 0, out, plain), 270);
  EXPECT_EQ(context.Wrap(reinterpret_cast<const uint8_t*>("x"), 1, true, 0, out), 270);
  plat::SetSSPICallsForTest(nullptr);
}

TEST(SSPIContext, IdentityBlocks) {
  struct Case {
    const char* user;
    const char* password;
    bool given;
    uint32_t flags;
    std::string user16, domain16, password16;
  };
  const Case cases[] = {
      {"", "", false, 0, "", "", ""},
      {"DOM\\usr", "pw", true, 1, "usr", "DOM", "pw"},
      {"usr", "", true, 1, "usr", "", ""},
      {"DOM\\j\xc3\xbcrgen", "pw", true, 2, std::string("j\0\xfc\0r\0g\0e\0n\0", 12), Utf16("DOM"),
       Utf16("pw")},
      {"j\xc3\xbcrgen", "p\xc3\xa9", true, 2, std::string("j\0\xfc\0r\0g\0e\0n\0", 12), "",
       std::string("p\0\xe9\0", 4)},
  };
  for (const Case& c : cases) {
    RecordingSSPI sspi;
    SSPIContext context;
    ASSERT_EQ(context.SetCredentials("Negotiate", c.user, c.password), 0) << c.user;
    const test::SSPIRecord& r = sspi.record;
    EXPECT_EQ(r.package, "Negotiate");
    EXPECT_EQ(r.credentialUse, 2u);
    EXPECT_EQ(r.identityGiven, c.given) << c.user;
    if (!c.given) continue;
    EXPECT_EQ(r.identity.flags, c.flags) << c.user;
    EXPECT_EQ(r.identityUser, c.user16) << c.user;
    EXPECT_EQ(r.identityDomain, c.domain16) << c.user;
    EXPECT_EQ(r.identityPassword, c.password16) << c.user;
    EXPECT_EQ(r.identity.domain == nullptr, c.domain16.empty());
    EXPECT_EQ(r.identity.password == nullptr, c.password16.empty());
    // The texts stay as set.
    EXPECT_EQ(std::string(context.User().CStr()).find('\0'), std::string::npos);
    EXPECT_EQ(context.User().Length(), static_cast<int32_t>(std::strlen(context.User().CStr())));
  }
}

TEST(SSPIContext, FailedAcquireGives880WithTheStatusAndItsText) {
  RecordingSSPI sspi;
  sspi.record.acquireStatus = static_cast<int32_t>(0x8009030E);
  SSPIContext context;
  EXPECT_EQ(context.SetCredentials("NTLM", "u", "p"), 880);
  const std::string text = context.ErrorText().CStr();
  EXPECT_EQ(text.find("Could not acquire security credentials (0x8009030e): "), 0u) << text;
  EXPECT_GT(text.size(), std::strlen("Could not acquire security credentials (0x8009030e): "));
  EXPECT_FALSE(context.Credentials().IsHeld());
}

TEST(SSPIContext, FirstTokenStatuses) {
  struct Case {
    int32_t status;
    std::string token;
    uint32_t reportedSize;
    int result;
    std::string out;
    const char* textStart;
  };
  const Case cases[] = {
      {0x00090312, "NEGOTIATE", 0, 0, "NEGOTIATE", ""},
      {0, "DONE", 0, 0, "DONE", ""},
      {0x00090313, "IGNORED", 0, 0, "", ""},  // complete needed: success, no token
      {0x00090312, "", 0, 0, "", ""},
      {static_cast<int32_t>(0x80090308), "", 0, 882, "",
       "Could not initialize security context (0x80090308): "},
      {0x00090312, "BIG", 4097, 883, "",
       "Error computing Authentication Token: buffer boundary exceeded."},
  };
  for (const Case& c : cases) {
    RecordingSSPI sspi;
    sspi.record.initStatus = c.status;
    sspi.record.initToken = c.token;
    sspi.record.initTokenSize = c.reportedSize;
    SSPIContext context;
    ASSERT_EQ(context.SetCredentials("NTLM", "u", "p"), 0);
    ByteString out;
    EXPECT_EQ(context.InitFirstToken("HTTP/host", out), c.result) << std::hex << c.status;
    EXPECT_EQ(Str(out), c.out);
    EXPECT_EQ(std::string(context.ErrorText().CStr()).find(c.textStart), 0u)
        << context.ErrorText().CStr();
    const test::SSPIRecord& r = sspi.record;
    EXPECT_EQ(r.target, "HTTP/host");
    EXPECT_EQ(r.requested, 0u);
    EXPECT_EQ(r.representation, 16u);
    EXPECT_FALSE(r.contextGiven);
    EXPECT_TRUE(r.inputBuffers.empty());
    EXPECT_EQ(r.outputTypes, std::vector<uint32_t>{2});
    EXPECT_EQ(r.outputSizes, std::vector<uint32_t>{4096});
  }
}

TEST(SSPIContext, NextTokenCarriesChannelBindingsOnlyWithExtendedProtectionAndAHandle) {
  const plat::SecHandle tls{5, 6};
  const plat::SecHandle half{5, 0};
  struct Case {
    const plat::SecHandle* handle;
    int32_t extended;
    std::size_t buffers;
  };
  for (const Case& c :
       {Case{&tls, 1, 2}, Case{&tls, 0, 1}, Case{nullptr, 1, 1}, Case{&half, 1, 1}}) {
    RecordingSSPI sspi;
    sspi.record.initStatus = 0x00090312;
    sspi.record.initToken = "FIRST";
    SSPIContext context;
    ASSERT_EQ(context.SetCredentials("NTLM", "u", "p"), 0);
    ByteString out;
    ASSERT_EQ(context.InitFirstToken("host", out), 0);
    sspi.record.initStatus = 0;
    sspi.record.initToken = "SECOND";
    ASSERT_EQ(context.ConsumeToken("host", reinterpret_cast<const uint8_t*>("CHAL"), 4, c.handle,
                                   c.extended, out),
              0);
    EXPECT_EQ(Str(out), "SECOND");
    const test::SSPIRecord& r = sspi.record;
    EXPECT_TRUE(r.contextGiven);
    ASSERT_EQ(r.inputBuffers.size(), c.buffers);
    EXPECT_EQ(r.inputBuffers[0], std::make_pair(2u, std::string("CHAL")));
    if (c.buffers == 2) {
      EXPECT_EQ(r.inputBuffers[1].first, 14u);
      EXPECT_EQ(r.inputBuffers[1].second, std::string("\x01\x02\x03\x04\x05\x06\x07\x08"));
      EXPECT_EQ(r.freedBindings, 1);
    }
  }
}

TEST(SSPIContext, NextTokenFailures) {
  const plat::SecHandle tls{5, 6};
  struct Case {
    int32_t queryStatus, initStatus;
    const char* text;
  };
  for (const Case& c : {Case{static_cast<int32_t>(0x80090302), 0,
                             "Error querying Channel Bindings token for TLS (0x80090302): "},
                        Case{0, static_cast<int32_t>(0x8009030C),
                             "Error consuming security token (0x8009030c): "}}) {
    RecordingSSPI sspi;
    SSPIContext context;
    ASSERT_EQ(context.SetCredentials("NTLM", "u", "p"), 0);
    sspi.record.queryStatus = c.queryStatus;
    sspi.record.initStatus = c.initStatus;
    ByteString out;
    EXPECT_EQ(context.ConsumeToken("host", reinterpret_cast<const uint8_t*>("C"), 1, &tls, 1, out),
              881);
    EXPECT_EQ(std::string(context.ErrorText().CStr()).find(c.text), 0u)
        << context.ErrorText().CStr();
  }
}

TEST(SSPIContext, WrapJoinsTokenDataAndPaddingAndUnwrapReportsThePlainFlag) {
  RecordingSSPI sspi;
  SSPIContext context;
  ASSERT_EQ(context.SetCredentials("Kerberos", "u", "p"), 0);
  ByteString out;
  ASSERT_EQ(context.Wrap(reinterpret_cast<const uint8_t*>("DATA"), 4, true, 7, out), 0);
  const test::SSPIRecord& r = sspi.record;
  EXPECT_EQ(r.qop, 0x80000001u);
  EXPECT_EQ(r.sequence, 7u);
  ASSERT_EQ(r.wrapBuffers.size(), 3u);
  EXPECT_EQ(r.wrapBuffers[0].first, 2u);
  EXPECT_EQ(r.wrapBuffers[0].second, std::string(4096, '\0'));
  EXPECT_EQ(r.wrapBuffers[1], std::make_pair(1u, std::string("DATA")));
  EXPECT_EQ(r.wrapBuffers[2].first, 9u);
  EXPECT_EQ(r.wrapBuffers[2].second.size(), 4u);
  EXPECT_EQ(Str(out), "TOKDATAP");
  ASSERT_EQ(context.Wrap(reinterpret_cast<const uint8_t*>("DATA"), 4, false, 0, out), 0);
  EXPECT_EQ(sspi.record.qop, 0u);
  sspi.record.encryptStatus = static_cast<int32_t>(0x80090321);
  EXPECT_EQ(context.Wrap(reinterpret_cast<const uint8_t*>("DATA"), 4, true, 0, out), 884);
  EXPECT_EQ(std::string(context.ErrorText().CStr()).find("Could not encrypt data (0x80090321): "),
            0u);

  for (uint32_t qop : {0x80000001u, 0u}) {
    sspi.record.decrypted = "OFFER";
    sspi.record.decryptQop = qop;
    bool plain = !qop;
    ASSERT_EQ(context.Unwrap(reinterpret_cast<const uint8_t*>("WRAPPED-OFFER"), 13, 0, out, plain),
              0);
    EXPECT_EQ(Str(out), "OFFER");
    EXPECT_EQ(plain, qop != 0);
    EXPECT_EQ(sspi.record.unwrapTypes, (std::vector<uint32_t>{10, 1}));
  }
  sspi.record.decryptStatus = static_cast<int32_t>(0x80090308);
  bool plain = false;
  EXPECT_EQ(context.Unwrap(reinterpret_cast<const uint8_t*>("x"), 1, 0, out, plain), 885);
  EXPECT_EQ(
      std::string(context.ErrorText().CStr()).find("Could not decrypt message data (0x80090308): "),
      0u);
}

TEST(SSPIContext, HandlesAreReleasedContextFirst) {
  RecordingSSPI sspi;
  sspi.record.initStatus = 0x00090312;
  sspi.record.initToken = "T";
  {
    SSPIContext context;
    ASSERT_EQ(context.SetCredentials("NTLM", "u", "p"), 0);
    ByteString out;
    ASSERT_EQ(context.InitFirstToken("host", out), 0);
    // New credentials end the held context and credentials first.
    ASSERT_EQ(context.SetCredentials("NTLM", "v", "q"), 0);
    ASSERT_EQ(context.InitFirstToken("host", out), 0);
  }
  EXPECT_EQ(sspi.record.calls,
            (std::vector<std::string>{"AcquireCredentialsHandleA", "InitializeSecurityContextA",
                                      "DeleteSecurityContext", "FreeCredentialsHandle",
                                      "AcquireCredentialsHandleA", "InitializeSecurityContextA",
                                      "DeleteSecurityContext", "FreeCredentialsHandle"}));
}

TEST(SSPIContext, TraceHoldsBothRoundsAndOnlyThePasswordLength) {
  RecordingSSPI sspi;
  sspi.record.initStatus = 0x00090312;
  sspi.record.initToken = std::string("NTLMSSP\0\x01\0\0\0\x07\x82\x08\xa2", 16);
  SSPIContext context;
  ASSERT_EQ(context.SetCredentials("NTLM", "DOM\\user", "hunter22"), 0);
  ByteString out;
  ASSERT_EQ(context.GenerateToken(out, "NTLM", "host", nullptr, 0, nullptr, 1), 0);
  sspi.record.initStatus = 0;
  sspi.record.initToken = std::string("NTLMSSP\0\x03\0\0\0", 12);
  ASSERT_EQ(context.GenerateToken(out, "NTLM", "host",
                                  reinterpret_cast<const uint8_t*>("NTLMSSP\0\x02\0\0\0"), 12,
                                  nullptr, 1),
            0);
  const std::string log = context.LogText().CStr();
  const std::string params =
      "Getting authentication token (System SSPI).\r\nParameters:\r\n\tauth=\"NTLM\", remote "
      "host=\"host\", user=\"user\", domain=\"DOM\", password(len)=\"8\", server side=\"False\", "
      "extended protection=\"True\"\r\n";
  EXPECT_EQ(log.find(params + "Generating negotiate data.\r\nGenerated token - Found NTLM token:"),
            0u)
      << log;
  EXPECT_NE(log.find(params + "Input token - Found NTLM token:"), std::string::npos);
  EXPECT_NE(log.find("Generating authentication data.\r\nGenerated token - "), std::string::npos);
  EXPECT_NE(log.find("\r\nFinished getting authentication token (System SSPI).\r\n"),
            std::string::npos);
  EXPECT_EQ(log.find("hunter22"), std::string::npos);
}

TEST(AuthContext, WrapNeedsTheSystemPath) {
  AuthContext auth;
  auth.UseSystemSSPI = 0;
  ByteString out;
  EXPECT_EQ(auth.Wrap(reinterpret_cast<const uint8_t*>("x"), 1, true, 0, out), 306);
  EXPECT_STREQ(auth.GetErrorText(), "This functionality is not currently available.");
  bool plain = true;
  EXPECT_EQ(auth.Unwrap(reinterpret_cast<const uint8_t*>("x"), 1, 0, out, plain), 306);
  EXPECT_STREQ(auth.NTLM.ErrorText().CStr(), "This functionality is not currently available.");
}

TEST(SocketBaseAuth, KeysAnswerTrueAndFalseAndUseNTLMV2StartsOn) {
  SocketBase socket;
  EXPECT_EQ(socket.Auth.UseSystemSSPI, 1);
  EXPECT_EQ(socket.Auth.NTLM.UseNTLMV2(), 1);
  // Wine reports Windows 7 or later: channel bindings on by default.
  EXPECT_EQ(socket.Auth.ExtendedProtection, plat::PlatformExtendedProtection());
  for (const char* key : {"UseSystemSSPI", "ExtendedProtection"}) {
    const char* answer = nullptr;
    ConfigSetting set;
    ASSERT_EQ(set.Parse((std::string(key) + "=false").c_str()), 0);
    ASSERT_EQ(socket.Config(set, &answer), 0);
    ConfigSetting query;
    ASSERT_EQ(query.Parse(key), 0);
    ASSERT_EQ(socket.Config(query, &answer), 0);
    EXPECT_STREQ(answer, "False") << key;
    ConfigSetting on;
    ASSERT_EQ(on.Parse((std::string(key) + "=true").c_str()), 0);
    ASSERT_EQ(socket.Config(on, &answer), 0);
    ASSERT_EQ(socket.Config(query, &answer), 0);
    EXPECT_STREQ(answer, "True") << key;
  }
}

TEST(SocketBaseAuth, OwnNTLMTokensThroughTheSocketEntry) {
  SocketBase socket;
  socket.Auth.UseSystemSSPI = 0;
  ASSERT_EQ(socket.OwnAuthTokens.SetCredentials("NTLM", "DOM\\user", "pw"), 0);
  ByteString first;
  ASSERT_EQ(socket.OwnAuthTokens.GetAuthToken(first, "NTLM", "host", ""), 0);
  ByteString bytes;
  bytes.AssignString(first);
  ASSERT_EQ(Base64Decode(bytes, false, true, false), 0);
  EXPECT_EQ(bytes.Length(), 43);
  // Bad base64: the decoder's code, the context's text untouched.
  ByteString second;
  EXPECT_EQ(socket.GetAuthToken(second, "NTLM", "host", "T!!!"), -1);
  EXPECT_STREQ(socket.Auth.GetErrorText(), "");
  // A CHALLENGE in the URL-safe alphabet without padding.
  std::string challenge("NTLMSSP\0\x02\0\0\0\0\0\0\0\0\0\0\0\x05\x02\x80\0", 24);
  challenge += std::string("\xfb\xff\xfe\xff\x01\x02\x03\x04", 8) + std::string(24, '\0');
  ByteString text;
  Base64UrlEncode(text, challenge.data(), static_cast<int32_t>(challenge.size()));
  ASSERT_EQ(socket.GetAuthToken(second, "NTLM", "host", text.CStr()), 0)
      << socket.Auth.GetErrorText();
  bytes.AssignString(second);
  ASSERT_EQ(Base64Decode(bytes, false, true, false), 0);
  EXPECT_EQ(bytes.Bytes()[8], 3);
  EXPECT_NE(std::string(socket.OwnAuthTokens.LogText()).find("Generating negotiate data."),
            std::string::npos);
  EXPECT_FALSE(socket.OwnAuthTokens.TokenIsNTLM());
  // A refused CHALLENGE becomes the socket's last error.
  EXPECT_EQ(socket.GetAuthToken(second, "NTLM", "host", "TlRMTVNTUAABAAAA"), -1);
  EXPECT_STREQ(socket.LastErrorText.CStr(),
               "Could not process server's NTLM authentication token: invalid message type.");
}

TEST(SASLGSSAPI, SecurityLayerReplyWrapsSevenBytesForAThreeLetterUser) {
  RecordingSSPI sspi;
  SocketBase socket;
  ASSERT_EQ(socket.Auth.SetCredentials("Kerberos", "bob", "pw"), 0);
  sspi.record.decrypted = std::string("\x07\x00\x10\x00", 4);
  ByteString reply;
  ASSERT_EQ(SASLGSSAPISecurityLayerReply(socket, "T0ZGRVI=", "bob", reply), 0);
  ASSERT_EQ(sspi.record.wrapBuffers.size(), 3u);
  EXPECT_EQ(sspi.record.wrapBuffers[1].second, std::string("\x01\0\0\0bob", 7));
  EXPECT_EQ(sspi.record.qop, 0x80000001u);
  EXPECT_EQ(sspi.record.sequence, 0u);
  ByteString bytes;
  bytes.AssignString(reply);
  ASSERT_EQ(Base64Decode(bytes, false, true, false), 0);
  EXPECT_EQ(Str(bytes), std::string("TOK\x01\0\0\0bobP", 11));
}

TEST(SChannelCredentialEntry, MatchesWhenAllNineAreEqual) {
  SChannelCredentialValues v;
  v.firstText = "My";
  v.values[0] = 1;
  v.values[3] = 4;
  v.secondText = nullptr;
  v.flag = 1;
  v.lastValues[1] = 9;
  SChannelCredentialEntry entry;
  ASSERT_EQ(entry.Fill(v), 0);
  EXPECT_TRUE(entry.Matches(v));
  SChannelCredentialValues w = v;
  w.secondText = "";
  EXPECT_TRUE(entry.Matches(w));
  for (int i = 0; i < 5; ++i) {
    SChannelCredentialValues x = v;
    if (i == 0) x.firstText = "Root";
    if (i == 1) x.values[2] = 7;
    if (i == 2) x.flag = 0;
    if (i == 3) x.lastValues[0] = 1;
    if (i == 4) x.secondText = "x";
    EXPECT_FALSE(entry.Matches(x)) << i;
  }
}

}  // namespace
}  // namespace tavrel
