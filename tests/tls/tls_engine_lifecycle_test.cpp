#include <gtest/gtest.h>

#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Bytes;
using test::tls::MemoryTransport;

// An owner that records what the host saw of the peer's certificate.
class AuthOwner : public MemoryTransport {
 public:
  int AuthenticatePeerCertificate(const char*, const ByteString&, int, const char* text,
                                  int& accept) override {
    seenText = text;
    seenAccept = accept;
    return 0;
  }
  std::string seenText;
  int seenAccept = -1;
};

TEST(TLSEngineLifecycle, PeerAuthenticationStatusText) {
  AuthOwner owner;
  TLSEngine engine;
  engine.Reset(&owner, 1);
  int accept = 7;
  engine.AuthenticatePeerCertificate("chain", ByteString(), static_cast<int>(0x800B0109),
                                     "A certificate chain processed, but terminated in a root "
                                     "certificate which is not trusted.",
                                     accept);
  EXPECT_EQ(0, owner.seenAccept);
  EXPECT_EQ(0u, owner.seenText.rfind("[0x800b0109] A certificate chain processed", 0));
  engine.AuthenticatePeerCertificate("chain", ByteString(), 0, "OK", accept);
  EXPECT_EQ(1, owner.seenAccept);
  EXPECT_EQ("OK", owner.seenText);
}

// The transport closing: during a client handshake with and without a kept failure, after
// the handshake (close_notify), and with TLS not running (nothing).
TEST(TLSEngineLifecycle, TransportClosed) {
  {
    MemoryTransport owner;
    TLSEngine engine;
    engine.Reset(&owner, 1);
    ASSERT_EQ(0, engine.StartHandshake());
    ASSERT_FALSE(owner.statuses.empty());
    EXPECT_EQ("Socket connection established.", owner.statuses.front());  // then the hello
    engine.OnDisconnect(0, true);
    ASSERT_EQ(1u, owner.errors.size());
    EXPECT_EQ("276 Remote host disconnected during SSL negotiation.", owner.errors[0]);
    EXPECT_EQ(0, engine.tlsState);
    engine.OnDisconnect(0, true);
    EXPECT_EQ(1u, owner.errors.size());
  }
  {
    MemoryTransport owner;
    TLSEngine engine;
    engine.Reset(&owner, 1);
    ASSERT_EQ(0, engine.StartHandshake());
    engine.Fail(278, "Earlier failure");
    engine.OnDisconnect(0, true);
    ASSERT_EQ(1u, owner.errors.size());  // the earlier failure only, kept as the text
    EXPECT_EQ("278 Earlier failure", owner.errors[0]);
    EXPECT_EQ(0, engine.tlsState);
  }
  {
    test::tls::EnginePair pair(0xC02F, 0x0303);
    pair.client.OnDisconnect(0, false);
    EXPECT_EQ(0, pair.ClientToServer());
    EXPECT_EQ(0, pair.client.tlsState);
    EXPECT_TRUE(pair.clientOwner.errors.empty());
    EXPECT_TRUE(pair.serverOwner.errors.empty());
  }
}

TEST(TLSEngineLifecycle, DumpHexFormat) {
  MemoryTransport owner;
  TLSEngine engine;
  engine.Reset(&owner, 1);
  const uint8_t data[18] = {'H', 'i', 0, 0x7F, 0x41, 0x42, 0x43, 0x44, 0x45,
                            0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0xFF, 0x0A};
  engine.DumpHex("Random", data, 18);
  EXPECT_TRUE(owner.statuses.empty());  // off by default
  engine.debugDump = 1;
  engine.DumpHex("Random", data, 18);
  engine.DumpHex("Empty", nullptr, 0);
  ASSERT_EQ(2u, owner.statuses.size());
  // A short last line: three blanks for each missing byte, then the four before the text.
  EXPECT_EQ("==Random==(18 bytes)\r\n"
            "48 69 00 7F 41 42 43 44 45 46 47 48 49 4A 4B 4C     Hi..ABCDEFGHIJKL\r\n"
            "FF 0A " + std::string(14 * 3 + 4, ' ') + "\xFF.\r\n",
            owner.statuses[0]);
  EXPECT_EQ("==Empty", owner.statuses[1]);
}

}  // namespace
}  // namespace tavrel
