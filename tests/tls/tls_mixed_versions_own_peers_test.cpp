// The engine's client offering TLS 1.3 together with older versions against the engine's own
// server that has only an older version: the ServerHello of the older version answers a TLS
// 1.3-capable ClientHello, so it may carry only what that hello offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tls/cipher_suite_lists.h"
#include "tls/tls_conversation.h"
#include "tls/tls_extensions.h"
#include "tls/tls_hello.h"
#include "tls/tls_settings.h"

namespace tavrel {
namespace {

using test::tls::Conversation;

constexpr int32_t kTLS11 = 0x0300, kTLS12 = 0x0C00, kTLS13 = 0x3000;

// The extension types of the ServerHello in the server's first flight.
std::vector<int32_t> ServerHelloExtensions(const test::tls::Bytes& flight) {
  // Record header (5), handshake header (4), then the ServerHello body.
  if (flight.size() < 9 || flight[0] != 22 || flight[5] != 2) return {};
  const int32_t length = flight[6] << 16 | flight[7] << 8 | flight[8];
  if (flight.size() < static_cast<size_t>(9 + length)) return {};
  ServerHelloInfo hello;
  if (hello.Read(flight.data() + 9, length)) return {};
  std::vector<int32_t> types;
  for (int32_t i = 0; i < hello.extensions.Count(); ++i) {
    types.push_back(hello.extensions.At(i).type);
  }
  return types;
}

TEST(TLSMixedVersionsOwnPeers, TLS13CapableClientAgainstOlderServer) {
  const struct {
    const char* kind;
    uint32_t suite;
    const char* certificate;
  } suites[] = {
      {"RSA", 0x002F, "rsa"},          // AES128-SHA
      {"ECDHE-RSA", 0xC013, "rsa"},    // ECDHE-RSA-AES128-SHA
      {"ECDHE-ECDSA", 0xC009, "ec"},   // ECDHE-ECDSA-AES128-SHA
  };
  const struct {
    int32_t client, server;
    uint16_t version;  // 0: no common version
    const char* protocolText;
  } versions[] = {
      {kTLS13 | kTLS12, kTLS12, kVersionTLS12, " Protocol: TLS1.2 "},
      {kTLS13 | kTLS12 | kTLS11, kTLS12, kVersionTLS12, " Protocol: TLS1.2 "},
      {kTLS13 | kTLS12 | kTLS11, kTLS11, kVersionTLS11, " Protocol: TLS1.1 "},
      {kTLS13 | kTLS12, kTLS11, 0, nullptr},
  };
  for (const auto& v : versions) {
    for (const auto& s : suites) {
      SCOPED_TRACE(std::string(s.kind) + " client " + std::to_string(v.client) + " server " +
                   std::to_string(v.server));
      Conversation talk(v.server, 0, s.certificate);
      talk.client.enabledProtocols = v.client;
      ASSERT_EQ(0, talk.server.SetEnabledCipherSuites(FindCipherSuiteById(s.suite)->name));
      ASSERT_EQ(0, talk.server.StartHandshake());
      ASSERT_EQ(0, talk.client.StartHandshake());
      // The ClientHello, then the server's first flight.
      const test::tls::Bytes hello = talk.clientOwner.Take();
      const int toServer =
          talk.server.ReceiveData(hello.data(), static_cast<int32_t>(hello.size()));
      const test::tls::Bytes flight = talk.serverOwner.Take();
      if (!v.version) {
        EXPECT_NE(0, toServer);
        talk.client.ReceiveData(flight.data(), static_cast<int32_t>(flight.size()));
        EXPECT_EQ(0, talk.clientOwner.completions);
        EXPECT_EQ(0, talk.serverOwner.completions);
        EXPECT_EQ(std::string::npos, talk.Failures().find("Unsolicited")) << talk.Failures();
        continue;
      }
      ASSERT_EQ(0, toServer) << talk.Failures();
      // The TLS 1.3-capable hello offers neither ec_point_formats nor renegotiation_info.
      for (int32_t type : ServerHelloExtensions(flight)) {
        EXPECT_NE(kExtECPointFormats, type);
        EXPECT_NE(kExtRenegotiationInfo, type);
      }
      ASSERT_EQ(0, talk.client.ReceiveData(flight.data(), static_cast<int32_t>(flight.size())))
          << talk.Failures();
      ASSERT_EQ(0, talk.Run()) << talk.Failures();
      EXPECT_EQ(1, talk.clientOwner.completions) << talk.Failures();
      EXPECT_EQ(1, talk.serverOwner.completions) << talk.Failures();
      EXPECT_EQ(0, talk.client.tls13);
      EXPECT_EQ(v.version, talk.client.current.version);
      EXPECT_EQ(s.suite, talk.client.current.readContext.suite.id);
      EXPECT_NE(std::string::npos,
                std::string(talk.client.negotiatedText.CStr()).find(v.protocolText))
          << talk.client.negotiatedText.CStr();
      talk.ExchangeData();
    }
  }
}

// The TLS 1.0-1.2 ClientHello offers ec_point_formats with an ECC suite, and the server answers
// it as before.
TEST(TLSMixedVersionsOwnPeers, PointFormatsAnsweredWhenOffered) {
  const struct {
    uint32_t suite;
    const char* certificate;
    bool answered;
  } cases[] = {{0xC013, "rsa", true}, {0xC009, "ec", true}, {0x002F, "rsa", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suite);
    Conversation talk(kTLS12, 0, c.certificate);
    ASSERT_EQ(0, talk.server.SetEnabledCipherSuites(FindCipherSuiteById(c.suite)->name));
    ASSERT_EQ(0, talk.server.StartHandshake());
    ASSERT_EQ(0, talk.client.StartHandshake());
    const test::tls::Bytes hello = talk.clientOwner.Take();
    ASSERT_EQ(0, talk.server.ReceiveData(hello.data(), static_cast<int32_t>(hello.size())))
        << talk.Failures();
    const test::tls::Bytes flight = talk.serverOwner.Take();
    const std::vector<int32_t> types = ServerHelloExtensions(flight);
    EXPECT_EQ(c.answered,
              std::find(types.begin(), types.end(), kExtECPointFormats) != types.end());
    ASSERT_EQ(0, talk.client.ReceiveData(flight.data(), static_cast<int32_t>(flight.size())))
        << talk.Failures();
    ASSERT_EQ(0, talk.Run()) << talk.Failures();
    EXPECT_EQ(1, talk.clientOwner.completions) << talk.Failures();
  }
}

}  // namespace
}  // namespace tavrel
