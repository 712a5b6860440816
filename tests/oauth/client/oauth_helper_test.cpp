// The OAuth helper of the mail engines, with a recording owner in place of a mail engine: the
// offline-access styles, the automatic and interactive Authorize against the fake
// authorization server, the token cache between calls, the OAuth* settings, and the prefixed
// messages the owner hears.
#include "oauth/client/oauth_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_setting.h"
#include "oauth/unix_time.h"
#include "oauth_peer.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::OAuthIssued;
using test::OAuthTLSURL;
using test::OAuthURL;

// Stands in for a mail engine by overriding the HTTPClient events that the helper passes to its
// owner. Each override appends one line to the same list in call order, and the tests compare
// those lines as text, so a changed format here breaks the comparisons below.
class RecordingOwner : public HTTPClient {
 public:
  int OnError(int code, const char* description) override {
    seen.push_back("Error " + std::to_string(code) + " " + description);
    return 0;
  }
  int OnSSLStatus(const char* message) override {
    seen.push_back(std::string("SSLStatus ") + message);
    return 0;
  }
  int OnSSLServerAuthentication(const void*, int32_t length, const char* subject, const char*,
                                const char*, int* accept) override {
    // Stores the incoming value of accept before the owner touches it, so the line ends with the
    // verdict that arrived and not with the owner's own answer.
    seen.push_back("SSLServerAuthentication " + std::to_string(length) + " " + subject + " " +
                   std::to_string(*accept));
    // With acceptAll off the incoming verdict stands: an untrusted certificate stays refused and a
    // trusted one stays accepted.
    if (acceptAll) *accept = 1;
    return 0;
  }
  int FireLog(int level, const char* message, const char* type) override {
    // The type is written ahead of the message, the reverse of the parameter order; the
    // RequestBody check in the last test expects it that way.
    seen.push_back("Log " + std::to_string(level) + " " + type + " " + message);
    return 0;
  }
  std::vector<std::string> seen;
  bool acceptAll = true;
};

class OAuthHelperTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so settings changed by one test do not reach
  // the next. A failed ASSERT here also keeps the test body from running, so no body works on a
  // helper without an owner.
  void SetUp() override {
    ASSERT_TRUE(helper.Attach(&owner));
    ASSERT_EQ(
        helper.ResetEndpoints(OAuthURL("/authorize").c_str(), OAuthURL("/token").c_str(), "mail"),
        0);
    helper.Settings.SetClientId("app");
    // The characters &, +, / and = need percent-encoding in a form body. Sent raw there, this
    // secret would be cut at the & and arrive as "s3cr".
    helper.Settings.SetClientSecret("s3cr&t+/=");
  }
  // Sends one setting text through ConfigText and returns the answer as a string. A pointer left
  // null becomes "(none)", which keeps it apart from an empty answer; the return code goes to
  // result when the caller wants it.
  std::string Config(const char* text, int* result = nullptr) {
    const char* answer = nullptr;
    int rc = helper.ConfigText(text, &answer);
    if (result) *result = rc;
    return answer ? answer : "(none)";
  }

  // Members are destroyed in reverse order, so the helper, which got this owner's address in
  // Attach, goes away while the owner still exists. Keep the owner declared above it.
  RecordingOwner owner;
  OAuthHelper helper;
};

// Styles 0 and 1 add a URL parameter and leave the scope alone, while style 2 puts offline_access
// in front of the scope itself: "mail" becomes "offline_access mail", and an empty scope becomes
// "offline_access " with its trailing space. A scope that already holds the word is kept as it is.
// Style 9, or a request flag of 0, adds nothing.
TEST_F(OAuthHelperTest, OfflineAccessStyles) {
  const struct {
    int style;
    bool request;
    const char* scope;
    const char* inURL;  // what the authorization URL carries, or null
    const char* scopeAfter;
  } cases[] = {
      {0, true, "mail", "token_access_type=offline", "mail"},
      {1, true, "mail", "access_type=offline", "mail"},
      {2, true, "mail", "scope=offline_access%20mail", "offline_access mail"},
      {2, true, "", "scope=offline_access%20", "offline_access "},
      {2, true, "a offline_access", "scope=a%20offline_access", "a offline_access"},
      {9, true, "mail", nullptr, "mail"},
      {0, false, "mail", nullptr, "mail"},
      {2, false, "mail", nullptr, "mail"},
  };
  for (const auto& c : cases) {
    // A new helper for each row, because style 2 rewrites the stored scope and would otherwise
    // change the input of the next row.
    OAuthHelper h;
    ASSERT_TRUE(h.Attach(&owner));
    h.ResetEndpoints(OAuthURL("/authorize").c_str(), "", c.scope);
    h.Settings.SetClientId("app");
    h.Settings.SetOfflineAccessStyle(c.style);
    h.Settings.SetRequestRefreshToken(c.request ? 1 : 0);
    // The second round shows that building the URL is repeatable: after the first one the scope
    // already reads "offline_access mail", and the word must not be added again.
    for (int round = 0; round < 2; ++round) {
      const std::string url = h.Settings.GetWebAuthURL();
      EXPECT_EQ(url.rfind(OAuthURL("/authorize?"), 0), 0u) << url << " " << h.LastErrorText.CStr();
      if (c.inURL) {
        EXPECT_NE(url.find(c.inURL), std::string::npos) << c.style << " " << url;
      } else {
        // For rows without an expected parameter the bare word is searched, which rules out the
        // markers of all three styles at once.
        EXPECT_EQ(url.find("offline"), std::string::npos) << c.style << " " << url;
      }
      EXPECT_STREQ(h.Settings.GetAuthorizationScope(), c.scopeAfter) << c.style;
    }
  }
}

TEST_F(OAuthHelperTest, WebAuthURLIsEmptyForTheDeviceProfileOrWithoutClientId) {
  // A value planted in the field shows that the getter returns an empty string for profile 2
  // without overwriting what was stored before.
  helper.Settings.WebAuthURL.AssignCStr("earlier");
  helper.Settings.SetClientProfile(2);
  EXPECT_STREQ(helper.Settings.GetWebAuthURL(), "");
  EXPECT_STREQ(helper.Settings.WebAuthURL.CStr(), "earlier");
  // Profile 0 has to come back first, otherwise the next empty answer could still be due to the
  // profile and not to the missing client ID.
  helper.Settings.SetClientProfile(0);
  helper.Settings.SetClientId("");
  EXPECT_STREQ(helper.Settings.GetWebAuthURL(), "");
  EXPECT_STREQ(helper.LastErrorText.CStr(),
               "The ClientId property must be set before calling this method.");
  // Settings that belong to no helper must answer with an empty string too, not a null pointer or
  // a crash.
  OAuthSettings detached;
  EXPECT_STREQ(detached.GetWebAuthURL(), "");
}

TEST_F(OAuthHelperTest, TheAutomaticModeNeverOpensABrowser) {
  // The fixture sets neither a token nor a grant type, so there is nothing to reuse. The call must
  // end with 701, leave no authorization value behind and not leave the local web server
  // listening.
  EXPECT_EQ(helper.Authorize(0), 701);
  EXPECT_STREQ(helper.LastErrorText.CStr(), "Access token is not set or expired.");
  EXPECT_TRUE(helper.AuthorizationValue.IsEmpty());
  EXPECT_FALSE(helper.WebServer.IsListening());
}

TEST_F(OAuthHelperTest, ATokenIsReusedWhileFreshAndWrittenBack) {
  helper.Settings.SetGrantType(3);  // client credentials
  // The server lives as long as the test program and may already have issued tokens for this
  // client, so the test compares with a count taken beforehand, not with a fixed number.
  const int before = OAuthIssued("app");
  ASSERT_EQ(helper.Authorize(0), 0) << helper.LastErrorText.CStr();
  const std::string value = helper.AuthorizationValue.CStr();
  // The authorization value carries the token percent-encoded, with / as %2F and + as %2B, while
  // the settings hold it raw as "at/app+".
  EXPECT_EQ(value.rfind("Bearer at%2Fapp%2B", 0), 0u) << value;
  EXPECT_EQ(std::string(helper.Settings.GetAccessToken()).rfind("at/app+", 0), 0u);
  ASSERT_EQ(helper.Authorize(0), 0);
  EXPECT_EQ(helper.AuthorizationValue.CStr(), value);
  // Two Authorize calls but one issued token: the second call was answered without a new grant.
  EXPECT_EQ(OAuthIssued("app"), before + 1);
  // GrantType 9 reads back unchanged and runs the authorization-code grant.
  helper.Settings.SetGrantType(9);
  EXPECT_EQ(helper.Settings.GetGrantType(), 9);
}

// The settings hold the token of a cache entry for these settings: a fresh one comes back
// without a request, a stale one is not handed back (the grant runs, and in the automatic mode
// the authorization-code grant ends with 701).
TEST_F(OAuthHelperTest, AStaleCachedTokenIsNotHandedBack) {
  for (bool fresh : {true, false}) {
    OAuthHelper h;
    ASSERT_TRUE(h.Attach(&owner));
    h.ResetEndpoints(OAuthURL("/authorize").c_str(), OAuthURL("/token").c_str(), "mail");
    h.Settings.SetClientId("app");
    h.Settings.SetAccessToken("at-cached");
    h.Settings.SetRequestRefreshToken(0);
    // The helper's own fields get the same values as the settings before the key is built, so that
    // the entry is stored under the key Authorize looks up. A difference in one of them could make
    // the fresh round miss the entry.
    ASSERT_EQ(h.ClientId.AssignCStr("app"), 0);
    ASSERT_EQ(h.AuthorizationScope.AssignCStr("mail"), 0);
    ASSERT_EQ(h.ServerAuthURL.AssignString(h.Settings.ServerAuthURL), 0);
    ASSERT_EQ(h.ServerTokenURL.AssignString(h.Settings.ServerTokenURL), 0);
    WipingString key;
    ASSERT_EQ(h.BuildCacheKey(key), 0);
    // Against a lifetime of 3600 seconds, an age of 10 leaves 3590 to go, while an age of 4000
    // means the token ran out 400 seconds ago.
    const int64_t age = fresh ? 10 : 4000;
    ASSERT_EQ(h.StoreCachedToken(key, "at-cached", "", UnixTimeNow() - age, 3600), 0);
    if (fresh) {
      EXPECT_EQ(h.Authorize(0), 0) << h.LastErrorText.CStr();
      EXPECT_STREQ(h.AuthorizationValue.CStr(), "Bearer at-cached");
    } else {
      EXPECT_EQ(h.Authorize(0), 701);
      EXPECT_STREQ(h.LastErrorText.CStr(), "Access token is not set or expired.");
      EXPECT_STREQ(h.Settings.GetAccessToken(), "at-cached");  // nothing written back
    }
  }
}

// The two predicates split the names into separate groups, and each name is tried against both.
// The name alone does not tell the group: OAuthSSLProvider is in the first and OAuthPKCEVerifier
// in the second.
TEST_F(OAuthHelperTest, ConfigKeys) {
  const char* oauthKeys[] = {"OAuthAccessTokenExpiration",
                             "OAuthAuthorizationTokenType",
                             "OAuthAutomaticRefresh",
                             "OAuthBrowserResponseTimeout",
                             "OAuthIncludeEmptyRedirectURI",
                             "OAuthJWTPayload",
                             "OAuthJWTXPath",
                             "OAuthJWTXText",
                             "OAuthJWTXChildCount",
                             "OAuthJWTXChildName",
                             "OAuthJWTXChildXText",
                             "OAuthJWTXElement",
                             "OAuthJWTXParent",
                             "OAuthJWTXSubTree",
                             "OAuthParamCount",
                             "OAuthParamName",
                             "OAuthParamValue",
                             "OAuthPasswordGrantUsername",
                             "OAuthPKCEChallengeEncoding",
                             "OAuthReUseWebServer",
                             "OAuthUsePKCE",
                             "OAuthWebServerFailedResponse",
                             "OAuthWebServerHost",
                             "OAuthWebServerPort",
                             "OAuthWebServerResponse",
                             "OAuthWebServerCertStore",
                             "OAuthWebServerCertStorePassword",
                             "OAuthWebServerCertStoreType",
                             "OAuthWebServerCertSubject",
                             "OAuthWebServerSSLEnabled",
                             "OAuthWebServerActive",
                             "OAuthSSLProvider",
                             "OAuthTransferredRequest",
                             "OAuthTimeout"};
  const char* sslKeys[] = {"OAuthCACertFilePaths",
                           "OAuthLogSSLPackets",
                           "OAuthReuseSSLSession",
                           "OAuthSSLCACerts",
                           "OAuthSSLCheckCRL",
                           "OAuthSSLCheckOCSP",
                           "OAuthSSLCipherStrength",
                           "OAuthSSLEnabledCipherSuites",
                           "OAuthSSLEnabledProtocols",
                           "OAuthSSLEnableRenegotiation",
                           "OAuthSSLIncludeCertChain",
                           "OAuthSSLKeyLogFile",
                           "OAuthSSLNegotiatedCipher",
                           "OAuthSSLNegotiatedCipherStrength",
                           "OAuthSSLNegotiatedCipherSuite",
                           "OAuthSSLNegotiatedKeyExchange",
                           "OAuthSSLNegotiatedKeyExchangeStrength",
                           "OAuthSSLNegotiatedVersion",
                           "OAuthSSLSecurityFlags",
                           "OAuthSSLServerCACerts",
                           "OAuthTLS12SignatureAlgorithms",
                           "OAuthTLS12SupportedGroups",
                           "OAuthTLS13KeyShareGroups",
                           "OAuthTLS13SignatureAlgorithms",
                           "OAuthTLS13SupportedGroups",
                           "OAuthPKCEVerifier"};
  // These counts guard the two tables above, so a name dropped or added by accident during an edit
  // is noticed.
  EXPECT_EQ(sizeof oauthKeys / sizeof *oauthKeys, 34u);
  EXPECT_EQ(sizeof sslKeys / sizeof *sslKeys, 26u);
  for (const char* key : oauthKeys) {
    EXPECT_TRUE(IsOAuthConfigKey(key)) << key;
    // A key counts with a value attached as well, since the same text form serves for reading and
    // for setting.
    EXPECT_TRUE(IsOAuthConfigKey((std::string(key) + "=1").c_str())) << key;
    EXPECT_FALSE(IsOAuthSSLConfigKey(key)) << key;
  }
  for (const char* key : sslKeys) {
    EXPECT_TRUE(IsOAuthSSLConfigKey(key)) << key;
    EXPECT_FALSE(IsOAuthConfigKey(key)) << key;
  }
  // Matching ignores case and allows an index and a value after the name, but the name must match
  // in full: one extra letter or a missing prefix is refused.
  EXPECT_TRUE(IsOAuthConfigKey("oauthtimeout"));
  EXPECT_TRUE(IsOAuthConfigKey("OAuthParamName[1]=x"));
  EXPECT_FALSE(IsOAuthConfigKey("OAuthTimeoutX"));
  EXPECT_FALSE(IsOAuthConfigKey("Timeout"));
}

TEST_F(OAuthHelperTest, ConfigAnswers) {
  EXPECT_EQ(Config("OAuthUsePKCE"), "1");  // the reset turned PKCE on
  // Setting a value answers with an empty string; only a read returns the value.
  EXPECT_EQ(Config("OAuthUsePKCE=False"), "");
  EXPECT_EQ(Config("OAuthUsePKCE"), "0");
  // The challenge encoding follows the PKCE switch: it reads 0 while PKCE is off and 2 once it is
  // on, whether a setting or ResetEndpoints turned it on.
  EXPECT_EQ(Config("OAuthPKCEChallengeEncoding"), "0");
  Config("OAuthUsePKCE=True");
  EXPECT_EQ(Config("OAuthUsePKCE"), "1");
  EXPECT_EQ(Config("OAuthPKCEChallengeEncoding"), "2");
  Config("OAuthUsePKCE=0");
  helper.ResetEndpoints("", "", "");
  EXPECT_EQ(Config("OAuthPKCEChallengeEncoding"), "2");

  // "ON" switches the flag on, but "yes" is not a true word and switches it off again instead of
  // leaving it as it was.
  Config("OAuthTransferredRequest=ON");
  EXPECT_EQ(helper.TransferredRequestOn, 1);
  Config("OAuthTransferredRequest=yes");
  EXPECT_EQ(helper.TransferredRequestOn, 0);

  Config("OAuthAutomaticRefresh=false");
  EXPECT_EQ(Config("OAuthAutomaticRefresh"), "0");
  EXPECT_EQ(Config("OAuthReUseWebServer"), "1");
  EXPECT_EQ(Config("OAuthIncludeEmptyRedirectURI"), "1");
  EXPECT_EQ(Config("OAuthWebServerSSLEnabled"), "0");
  EXPECT_EQ(Config("OAuthWebServerActive"), "0");
  Config("OAuthTimeout=17");
  EXPECT_EQ(Config("OAuthTimeout"), "17");
  Config("OAuthBrowserResponseTimeout=3");
  EXPECT_EQ(helper.BrowserResponseTimeout, 3);
  Config("OAuthWebServerHost=127.0.0.1");
  EXPECT_STREQ(helper.WebServerHost.CStr(), "127.0.0.1");
  Config("OAuthPasswordGrantUsername=alice");
  EXPECT_STREQ(helper.Username.CStr(), "alice");
  int rc = 0;
  Config("OAuthWebServerCertStoreType=20", &rc);
  EXPECT_EQ(rc, 278);

  // Parameters: an index at or past the count answers nothing.
  Config("OAuthParamCount=2");
  Config("OAuthParamName[1]=prompt");
  EXPECT_EQ(Config("OAuthParamName[1]"), "prompt");
  // With a count of 2 the valid indexes are 0 and 1. Reading index 3 is no error, and the count
  // read afterwards is still 2, so a read does not grow the list.
  EXPECT_EQ(Config("OAuthParamName[3]", &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Config("OAuthParamCount"), "2");
  // Not one of the keys: the client's own settings by their names.
  EXPECT_EQ(Config("ReUseWebServer"), "1");
}

// OAuthSSLProvider chooses the TLS implementation of the helper's connection; with the own engine
// and the test CA trusted (the trust setting under its plain name, as an engine passes it on)
// the token request runs over TLS, and the owner hears the handshake with the prefix. An
// untrusted server fails unless the owner accepts its certificate.
TEST_F(OAuthHelperTest, OAuthSSLProviderChoosesTheTLSOfTheTokenRequest) {
  int rc = 0;
  EXPECT_EQ(Config("OAuthSSLProvider"), "0");
  // A refused value reports 202 and leaves the provider at 0, as the read after it confirms.
  Config("OAuthSSLProvider=3", &rc);
  EXPECT_EQ(rc, 202);
  EXPECT_STREQ(helper.LastErrorText.CStr(), "Invalid value for SSLProvider");
  EXPECT_EQ(Config("OAuthSSLProvider"), "0");
  Config("OAuthSSLProvider=2", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Config("OAuthSSLProvider"), "2");
  ASSERT_EQ(
      helper.ResetEndpoints(OAuthURL("/authorize").c_str(), OAuthTLSURL("/token").c_str(), "mail"),
      0);
  // The credentials are set after ResetEndpoints, the same order as in SetUp.
  helper.Settings.SetClientId("app");
  helper.Settings.SetClientSecret("s3cr&t+/=");
  helper.Settings.SetGrantType(3);
  std::string ca;
  ASSERT_TRUE(test::ReadFile(test::OAuthPeerFile("ca.pem"), ca));
  // An untrusted certificate that the owner refuses ends in 280. Either the owner's consent or the
  // trusted CA is enough for success, so the third row passes although its owner accepts nothing.
  const struct {
    bool trusted, ownerAccepts;
    int code;
  } cases[] = {{false, false, 280}, {false, true, 0}, {true, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.trusted) + std::to_string(c.ownerAccepts));
    owner.seen.clear();
    owner.acceptAll = c.ownerAccepts;
    // Both the token in the settings and the cache are emptied, otherwise the token won in the
    // second row would satisfy the third without a connection, and no handshake would be seen.
    helper.Settings.SetAccessToken("");
    helper.Cache.Clear();
    Config(("SSLServerCACerts=" + (c.trusted ? ca : std::string())).c_str(), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(helper.Authorize(0), c.code) << helper.LastErrorText.CStr();
    bool handshake = false, decided = false;
    for (const std::string& line : owner.seen) {
      if (line == "SSLStatus [OAuth] Using internal security API.") handshake = true;
      // The owner recorded the verdict before its own answer, so the line ends in 1 only when the
      // CA was trusted. In the second row it ends in 0 even though the owner then accepts.
      if (line.rfind("SSLServerAuthentication ", 0) == 0)
        decided = line.back() == (c.trusted ? '1' : '0');
    }
    EXPECT_TRUE(handshake);
    EXPECT_TRUE(decided);
    if (c.code == 0) {
      EXPECT_EQ(std::string(helper.AuthorizationValue.CStr()).rfind("Bearer at%2Fapp%2B", 0), 0u);
    }
  }
}

TEST_F(OAuthHelperTest, MessagesReachTheOwnerWithThePrefix) {
  helper.OnError(12, "went wrong");
  helper.OnSSLStatus("handshake");
  // Starts at 0 so that the 1 read afterwards can only come from the owner, which shows that its
  // answer travels back through the helper.
  int accept = 0;
  helper.OnSSLServerAuthentication("cert", 4, "CN=x", "CN=ca", "bad", &accept);
  EXPECT_EQ(accept, 1);
  helper.LogLevel = 3;
  helper.LogAtLevel(1, "code=abc&refresh_token=def", "RequestBody");
  ASSERT_EQ(owner.seen.size(), 4u);
  EXPECT_EQ(owner.seen[0], "Error 12 [OAuth] 12went wrong");
  EXPECT_EQ(owner.seen[1], "SSLStatus [OAuth] handshake");
  // The certificate event reaches the owner without the prefix, unlike the error, status and log
  // texts.
  EXPECT_EQ(owner.seen[2], "SSLServerAuthentication 4 CN=x 0");
  EXPECT_EQ(owner.seen[3].rfind("Log 1 RequestBody [OAuth] code=", 0), 0u) << owner.seen[3];
  // The parameter name stays in the log but the values of code and refresh_token must not; how
  // they are masked is left open here.
  EXPECT_EQ(owner.seen[3].find("abc"), std::string::npos) << owner.seen[3];
  EXPECT_EQ(owner.seen[3].find("def"), std::string::npos) << owner.seen[3];
}

}  // namespace
}  // namespace tavrel
