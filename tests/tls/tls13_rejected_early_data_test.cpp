// A TLS 1.3 server that does not take the client's early data passes over it: records its
// handshake keys cannot open (or, after a HelloRetryRequest, protected records before the second
// ClientHello) up to the early-data limit, and nothing once the handshake records begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tls/tls_conversation.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

using test::tls::Bytes;
using test::tls::Conversation;

constexpr int32_t kTLS13 = 0x3000;
constexpr uint8_t kApplicationData = 23;

// A record of the application-data type whose fragment is `data` bytes plus the 17 bytes of
// the inner type and tag, filled with bytes no key opens.
Bytes SealedLookingRecord(size_t data) {
  const size_t fragment = data + 17;
  Bytes record = {kApplicationData, 3, 3, static_cast<uint8_t>(fragment >> 8),
                  static_cast<uint8_t>(fragment)};
  for (size_t i = 0; i < fragment; ++i) record.push_back(static_cast<uint8_t>(i * 7 + 1));
  return record;
}

// The server's alert as its client reads it (it may be protected).
std::string AlertSeenByClient(Conversation& talk) {
  const Bytes toClient = talk.serverOwner.Take();
  talk.client.ReceiveData(toClient.data(), static_cast<int32_t>(toClient.size()));
  return talk.clientOwner.failures.empty() ? "" : talk.clientOwner.failures.back();
}

std::string AlertText(int alert) {
  return std::string("Received fatal alert: ") + AlertName(static_cast<uint8_t>(alert));
}

// Starts both ends and hands the client's ClientHello to the server with an early_data
// extension added (the client's transcript takes the changed message, so the handshake still
// agrees), then the given records as the client's early data.
int OfferEarlyData(Conversation& talk, bool offer, const std::vector<size_t>& early) {
  if (int rc = talk.server.StartHandshake()) return rc;
  if (int rc = talk.client.StartHandshake()) return rc;
  Bytes record = talk.clientOwner.Take();
  EXPECT_EQ(22, record[0]);
  Bytes toServer;
  if (offer) {
    ClientHelloInfo hello;
    EXPECT_EQ(0, hello.Read(record.data() + 9, static_cast<int32_t>(record.size()) - 9));
    hello.extensions.AppendNew().type = kExtEarlyData;
    ByteString body;
    EXPECT_EQ(0, hello.Write(body));
    const size_t n = static_cast<size_t>(body.Length());
    Bytes message = {1, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                     static_cast<uint8_t>(n)};
    test::tls::Append(message, body.Bytes(), n);
    EXPECT_EQ(0, talk.client.transcript.Assign(message.data(), static_cast<int32_t>(n + 4)));
    toServer = {22, 3, 1, static_cast<uint8_t>((n + 4) >> 8), static_cast<uint8_t>(n + 4)};
    test::tls::Append(toServer, message);
  } else {
    toServer = record;
  }
  for (size_t data : early) test::tls::Append(toServer, SealedLookingRecord(data));
  return talk.server.ReceiveData(toServer.data(), static_cast<int32_t>(toServer.size()));
}

bool Skipped(const Conversation& talk) {
  for (const std::string& s : talk.serverOwner.statuses) {
    if (s == "Early data skipped") return true;
  }
  return false;
}

TEST(TLS13RejectedEarlyData, SkippedUpToTheLimit) {
  const struct {
    const char* name;
    bool offer;
    uint32_t limit;
    const char* serverGroups;  // a HelloRetryRequest when the client's share is not among them
    std::vector<size_t> early;
    int alert;  // -1: the handshake completes
    const char* failure;
  } cases[] = {
      {"within the limit", true, 1000, nullptr, {400, 600}, -1, nullptr},
      {"one byte over", true, 1000, nullptr, {400, 601}, 20, "AEAD decrypt failed."},
      {"no early data offered", false, 1000, nullptr, {10}, 20, "AEAD decrypt failed."},
      // Without 0-RTT the server still passes over 2^14 bytes.
      {"0-RTT off", true, 0, nullptr, {10, 16000, 374}, -1, nullptr},
      {"0-RTT off, one byte over 2^14",
       true,
       0,
       nullptr,
       {10, 16000, 375},
       20,
       "AEAD decrypt failed."},
      {"0-RTT off, before the second ClientHello",
       true,
       0,
       "ecdhe_secp256r1",
       {8000, 8000, 384},
       -1,
       nullptr},
      {"empty records", true, 1000, nullptr, {0, 0, 0}, -1, nullptr},
      {"before the second ClientHello", true, 1000, "ecdhe_secp256r1", {400, 600}, -1, nullptr},
      {"over the limit before the second ClientHello",
       true,
       1000,
       "ecdhe_secp256r1",
       {1001},
       10,
       "Unprotected application data received"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conversation talk(kTLS13, 0x1301, "rsa");
    talk.client.keyShareGroups13.AssignCStr("ecdhe_x25519");
    talk.server.maxEarlyDataSize = c.limit;
    if (c.serverGroups) talk.server.supportedGroups13.AssignCStr(c.serverGroups);
    const int rc = OfferEarlyData(talk, c.offer, c.early);
    if (c.alert < 0) {
      ASSERT_EQ(0, rc) << talk.Failures();
      EXPECT_TRUE(Skipped(talk));
      ASSERT_EQ(0, talk.Run()) << talk.Failures();
      EXPECT_EQ(1, talk.serverOwner.completions) << talk.Failures();
      EXPECT_EQ(c.serverGroups != nullptr, talk.client.helloRetryRequested != 0);
      talk.ExchangeData();
    } else {
      EXPECT_NE(0, rc);
      const std::string seen = AlertSeenByClient(talk);
      EXPECT_NE(std::string::npos, seen.find(AlertText(c.alert))) << seen;
      ASSERT_FALSE(talk.serverOwner.failures.empty());
      EXPECT_NE(std::string::npos, talk.serverOwner.failures.back().find(c.failure))
          << talk.Failures();
    }
  }
}

// Once a record opens under the handshake keys the early data is over: a later record that
// does not open is refused.
TEST(TLS13RejectedEarlyData, NothingSkippedAfterTheHandshakeRecords) {
  Conversation talk(kTLS13, 0x1301, "rsa");
  talk.server.maxEarlyDataSize = 16384;
  ASSERT_EQ(0, OfferEarlyData(talk, true, {100}));
  ASSERT_EQ(0, talk.Run()) << talk.Failures();
  ASSERT_EQ(1, talk.serverOwner.completions) << talk.Failures();
  const Bytes late = SealedLookingRecord(10);
  EXPECT_NE(0, talk.server.ReceiveData(late.data(), static_cast<int32_t>(late.size())));
  EXPECT_NE(std::string::npos, AlertSeenByClient(talk).find(AlertText(20)));
}

}  // namespace
}  // namespace tavrel
