// The TLS 1.3 client against a scripted server in memory: the server side is a second engine
// keyed by hand from the client's hello (an X25519 share, optionally the client's ticket as
// PSK), so that every rule of the ServerHello, the HelloRetryRequest, the encrypted flight and
// the established connection can be broken one at a time. Each row names the alert the client
// sends, its result code and the failure text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tls/key_derivation.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls/tls_hello.h"
#include "tls/tls_settings.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::FromBytes;
using test::tls::ToBytes;

// The three masks share no bits, so a row joins them with | to widen what the client may
// negotiate: kMask13 | kMask12 leaves room for a fall to TLS 1.2, kMask13 alone does not.
constexpr int32_t kMask13 = 0x3000, kMask12 = 0x0C00, kMask11 = 0x0300;
constexpr uint16_t kX25519 = 29;
// A HelloRetryRequest is a ServerHello on the wire, with the same message type 2; this fixed
// random is what tells the two apart. ServerHelloMessage puts it in whenever helloRetry is set and
// then ignores the script's own random.
const Bytes kHelloRetryRandom =
    test::tls::Hex("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c");

// Puts the four-byte handshake header before a body: the type, then the length as three bytes,
// high byte first. A body of 300 bytes gets the length 00 01 2C. The header belongs to the
// transcript, so callers keep it when they hash the message.
Bytes Message(uint8_t type, const Bytes& body) {
  Bytes m = {type, static_cast<uint8_t>(body.size() >> 16), static_cast<uint8_t>(body.size() >> 8),
             static_cast<uint8_t>(body.size())};
  Append(m, body);
  return m;
}

// Wraps a fragment in an unprotected record with the version bytes 3, 3 and a two-byte length.
// Nothing is split here, so one call makes exactly one record.
Bytes PlainRecord(uint8_t type, const Bytes& fragment) {
  Bytes r = {type, 3, 3, static_cast<uint8_t>(fragment.size() >> 8),
             static_cast<uint8_t>(fragment.size())};
  Append(r, fragment);
  return r;
}

// The records of a byte stream.
std::vector<Bytes> Records(const Bytes& stream) {
  std::vector<Bytes> out;
  // Each turn reads the length from header bytes 3 and 4 and takes header and fragment together. A
  // header of 15 03 03 00 02 gives n = 2 and a slice of 7 bytes, the size ClientAlert expects of a
  // plaintext alert. Fewer than five leftover bytes end the loop.
  for (size_t at = 0; at + 5 <= stream.size();) {
    const size_t n = static_cast<size_t>(stream[at + 3] << 8 | stream[at + 4]);
    out.emplace_back(stream.begin() + static_cast<long>(at),
                     stream.begin() + static_cast<long>(at + 5 + n));
    at += 5 + n;
  }
  return out;
}

// What the scripted server puts into its ServerHello.
struct HelloScript {
  // The defaults describe a TLS 1.3 ServerHello that the client accepts without a pre-shared key,
  // so a row changes only what it wants to break and any failure comes from that change.
  uint16_t legacyVersion = 0x0303;
  // Wider than the 16 bits sent, so that -1 can mean absent without taking a value from the wire;
  // shareGroup and pskIdentity work the same way.
  int32_t selectedVersion = 0x0304;  // -1: no supported_versions
  Bytes random = Bytes(32, 0x5A);
  bool echoSessionId = true;
  uint16_t suite = 0x1301;
  uint8_t compression = 0;
  int32_t shareGroup = kX25519;  // -1: no key_share
  int32_t pskIdentity = -1;      // -1: no pre_shared_key
  bool helloRetry = false;       // key_share holds the group alone
  Bytes cookie;
  std::vector<TLSExtension> extra;
};

// Holds both ends of one connection. The client runs its real handshake; the server engine
// negotiates nothing and gets its state set by hand in SendServerHello. The order is: construct,
// adjust the client's settings, Start, SendServerHello, SendProtected or SendFinished, then
// ServerToApplicationKeys before anything sent on the established connection. Bytes move only
// through ToClient, ToServer and the Take calls, so a test decides when each side sees them.
class ScriptedServer {
 public:
  ScriptedServer(int32_t protocols, bool offerTicket) {
    client.Reset(&clientOwner, 1);
    client.environment = &clientEnvironment;
    client.enabledProtocols = protocols;
    // Two shares keep the hellos quick; the finite-field ones take long under the sanitizers.
    client.keyShareGroups13.AssignCStr("ecdhe_x25519,ecdhe_secp384r1");
    // The resumption secret and the nonce have to equal the ones SendServerHello gives the server
    // engine. If one side changes alone, the two derive different pre-shared keys and the resumed
    // rows fail at the first protected message.
    if (offerTicket) {
      TLSSession& s = client.session;
      s.ticket = ByteString("TICKET-1", 8);
      // The length is passed because the nonce starts with a zero byte, which would end a C string
      // at once.
      s.ticketNonce = ByteString("\x00\x01", 2);
      s.resumptionSecret.Assign(Bytes(32, 0x42).data(), 32);
      s.ticketAgeAdd = 7;
      s.ticketLifetime = 3600;
      s.cipherSuite = 0x1301;
      s.version = 0x0304;
      s.SetCreatedTime(clientEnvironment);
    }
    server.Reset(&serverOwner, 0);
    server.environment = &serverEnvironment;
  }

  // Starts the client and reads its ClientHello.
  void Start() {
    // An ASSERT that fails in a helper leaves only that helper; the test that called it runs on
    // with an empty or old hello.
    ASSERT_EQ(0, client.StartHandshake());
    TakeClientHello();
  }
  // Takes everything the client has queued as one record holding one ClientHello, so it must run
  // when nothing else is waiting. It runs again after a HelloRetryRequest and replaces both
  // clientHello and hello with the second ones.
  void TakeClientHello() {
    const Bytes wire = clientOwner.Take();
    ASSERT_GE(wire.size(), 9u);
    ASSERT_EQ(22, wire[0]);
    // Only the five-byte record header is dropped. The four-byte handshake header stays, since the
    // transcript and the binder cover it; the parser below gets the body behind it.
    clientHello.assign(wire.begin() + 5, wire.end());
    ASSERT_EQ(0, hello.Read(clientHello.data() + 4, static_cast<int32_t>(clientHello.size() - 4)));
  }
  // The client's key share of a group, empty without one.
  Bytes ClientShare(uint16_t group) const {
    const TLSExtension* ext = hello.extensions.Find(kExtKeyShare);
    if (!ext) return {};
    WireReader in(ext->data);
    // Steps over the two-byte length of the share list, so that the loop starts at the first
    // entry.
    in.Skip(2);
    while (in.Remaining() > 0) {
      uint16_t g = 0;
      ByteString key;
      // An entry that cannot be read ends the search, with the same result as a group that has no
      // share.
      if (ReadKeyShareEntry(in, g, key)) break;
      if (g == group) return ToBytes(key);
    }
    return {};
  }
  // Keeps the order of the hello, so a comparison with a vector checks the number of shares and
  // their order as well as the groups.
  std::vector<uint16_t> ShareGroups() const {
    std::vector<uint16_t> groups;
    const TLSExtension* ext = hello.extensions.Find(kExtKeyShare);
    WireReader in(ext->data);
    in.Skip(2);
    while (in.Remaining() > 0) {
      uint16_t g = 0;
      ByteString key;
      if (ReadKeyShareEntry(in, g, key)) break;
      groups.push_back(g);
    }
    return groups;
  }

  // Builds the message from the script and the last ClientHello read, so TakeClientHello has to
  // come first. With a key share it also replaces the key pair in exchange, which SendServerHello
  // then copies into the server engine; a call in between would leave the server with a key the
  // client never saw.
  Bytes ServerHelloMessage(const HelloScript& s) {
    ServerHelloInfo sh;
    sh.version = s.legacyVersion;
    sh.random = FromBytes(s.helloRetry ? kHelloRetryRandom : s.random);
    if (s.echoSessionId)
      sh.sessionId = hello.sessionId;
    else
      sh.sessionId = ByteString("x", 1);
    sh.cipherSuite = s.suite;
    sh.compressionMethod = s.compression;
    if (s.selectedVersion >= 0) {
      WriteSelectedVersion(sh.extensions.AppendNew(), static_cast<uint16_t>(s.selectedVersion));
    }
    // In a HelloRetryRequest the extension is just the two-byte group, for example 00 18 for group
    // 24, and no key pair is made.
    if (s.shareGroup >= 0 && s.helloRetry) {
      const uint8_t group[2] = {static_cast<uint8_t>(s.shareGroup >> 8),
                                static_cast<uint8_t>(s.shareGroup)};
      SetVectorData(sh.extensions.AppendNew(), kExtKeyShare, group, 2, 0);
    } else if (s.shareGroup >= 0) {
      ResetKeyExchange(exchange, 0);
      SetKeyExchangeGroup(exchange, s.shareGroup);
      GenerateKeyShareKey(exchange);
      // Empty when the script names a group the client sent no share for. The server's own public
      // value is still written, so the client gets a well-formed share and can object only to the
      // group.
      const Bytes peer = ClientShare(static_cast<uint16_t>(s.shareGroup));
      if (!peer.empty())
        exchange.SetPeerPublicValue(peer.data(), static_cast<int32_t>(peer.size()));
      ByteString own;
      exchange.GetPublicValue(own);
      WriteServerKeyShare(sh.extensions.AppendNew(), static_cast<uint16_t>(s.shareGroup), own);
    }
    if (!s.cookie.empty()) WriteCookie(sh.extensions.AppendNew(), FromBytes(s.cookie));
    if (s.pskIdentity >= 0) {
      WriteSelectedIdentity(sh.extensions.AppendNew(), static_cast<uint16_t>(s.pskIdentity));
    }
    // These go last, behind the extensions the script's other fields produce.
    for (const TLSExtension& e : s.extra) sh.extensions.AppendNew() = e;
    ByteString body;
    sh.Write(body);
    return Message(2, ToBytes(body));
  }

  // Sends the ServerHello and keys the server engine from the transcript, as a TLS 1.3 server.
  int SendServerHello(const HelloScript& s) {
    const Bytes sh = ServerHelloMessage(s);
    // For a HelloRetryRequest or another version than TLS 1.3 there are no handshake keys yet. The
    // server engine stays unkeyed, and the alerts of these rows come back as plaintext records.
    if (s.helloRetry || s.selectedVersion != 0x0304) return ToClient(PlainRecord(22, sh));
    // From here the server gets by hand what a negotiation would have left in it: role, version,
    // both randoms, suite and key exchange. All of it must be in place before
    // DeriveHandshakeSecrets reads it.
    server.tls13 = 1;
    server.pending.isClient = server.current.isClient = 0;
    server.pending.version = 0x0304;
    server.pending.clientRandom = hello.random;
    server.pending.serverRandom = FromBytes(s.random);
    LoadSuiteIntoSlot(s.suite, server.pending.readContext);
    LoadSuiteIntoSlot(s.suite, server.pending.writeContext);
    server.pending.UpdatePRFHash();
    server.pending.keyExchange.Copy(exchange);
    // Only identity 0 counts as accepted, as the client offers one ticket at most. A script with
    // identity 1 keys the server without the pre-shared key, which does no harm because the client
    // refuses that ServerHello.
    server.pskAccepted = s.pskIdentity == 0 ? 1 : 0;
    server.resumptionSecret.Assign(Bytes(32, 0x42).data(), 32);
    server.ticketNonce = ByteString("\x00\x01", 2);
    // The order is that of the wire: the messages before this ClientHello, the ClientHello, the
    // ServerHello. transcriptBefore is empty unless a HelloRetryRequest went first. A missing or
    // swapped part changes the hash, and the client could then decrypt nothing from the server.
    server.transcript.Append(transcriptBefore.data(),
                             static_cast<int32_t>(transcriptBefore.size()));
    server.transcript.Append(clientHello.data(), static_cast<int32_t>(clientHello.size()));
    server.transcript.Append(sh.data(), static_cast<int32_t>(sh.size()));
    // Fails for the rows whose key share the client cannot take.
    server.DeriveHandshakeSecrets();
    return ToClient(PlainRecord(22, sh));
  }

  // A protected handshake message from the server (into its transcript).
  int SendProtected(uint8_t type, const Bytes& body) {
    ByteString m = FromBytes(Message(type, body));
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot be used
    // in a function that returns int. The return value below is the client's verdict; trouble on
    // the server side shows only through this check.
    EXPECT_EQ(0, server.SendHandshakeMessage(m));
    return ToClient(serverOwner.Take());
  }
  // The verify data covers the transcript up to but without the Finished itself, so it is computed
  // before SendProtected adds that message.
  int SendFinished(bool corrupt) {
    ByteString verify;
    EXPECT_EQ(
        0, ComputeVerifyData(server.current, "server finished", true, server.transcript, verify));
    Bytes body = ToBytes(verify);
    // One flipped bit keeps the length right, so the client gets as far as comparing the value and
    // fails there.
    if (corrupt) body[3] ^= 1;
    return SendProtected(20, body);
  }
  // After a good server Finished: the server moves to the application keys of both sides.
  void ServerToApplicationKeys() {
    // The application secrets depend on the transcript through the server's Finished, so this must
    // follow SendFinished directly, before another message enters the server's transcript.
    ASSERT_EQ(0, server.DeriveTrafficSecrets());
    ASSERT_EQ(0, server.InstallApplicationKeys(server.current));
    // The server is declared finished without having read the client's Finished; 10 is also the
    // state the client reaches at the end of its handshake.
    server.handshakeState = 10;
    server.tlsState = 2;
    // Throws away the client's last flight. It is protected with the handshake keys, and the
    // server, already on the application keys, could not read it if a later ToServer passed it on.
    clientOwner.Take();
  }

  int ToClient(const Bytes& bytes) {
    return client.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  int ToServer() {
    const Bytes bytes = clientOwner.Take();
    return server.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  // The alert the client sent last: from a plaintext record, or read by the server engine.
  std::string ClientAlert() {
    // Taking the bytes empties the queue, so a second call returns an empty name unless the client
    // has sent more. With several alerts the last one wins.
    const Bytes wire = clientOwner.Take();
    std::string name;
    for (const Bytes& r : Records(wire)) {
      // A plaintext alert is five header bytes plus level and description, 7 in all, with the
      // description at index 6.
      if (r[0] == 21 && r.size() == 7) name = AlertName(r[6]);
      // Protected records carry type 23 whatever is inside, so each goes through the server engine
      // in the order sent, and the alert is found by the error it reports. This works only while
      // the server holds the keys that match the client's sending side.
      if (r[0] == 23) {
        // Drops older errors, so that the loop below sees only what this record caused.
        serverOwner.errors.clear();
        server.ReceiveData(r.data(), static_cast<int32_t>(r.size()));
        for (const std::string& e : serverOwner.errors) {
          const size_t at = e.find("Received fatal alert: ");
          // 22 is the length of the prefix searched for, which leaves just the alert's name.
          if (at != std::string::npos) name = e.substr(at + 22);
        }
      }
    }
    return name;
  }
  std::string LastError() const {
    return clientOwner.errors.empty() ? "" : clientOwner.errors.back();
  }

  // Members are destroyed in reverse order, so the engines go before the transports and
  // environments they were given pointers to. Keep the engines declared after them.
  test::tls::MemoryTransport clientOwner, serverOwner;
  test::tls::FixedEnvironment clientEnvironment, serverEnvironment;
  TLSEngine client, server;
  // The last ClientHello with its handshake header but without the record header.
  Bytes clientHello;
  // What the transcript holds before clientHello; a test fills it after a HelloRetryRequest and
  // before the next SendServerHello.
  Bytes transcriptBefore;
  ClientHelloInfo hello;
  KeyExchangeParams exchange{0};
};

TLSExtension Extension(int32_t type, const Bytes& data) {
  TLSExtension e;
  e.Set(type, data.data(), static_cast<int32_t>(data.size()));
  return e;
}

// One way to break the ServerHello. The change gets the client engine too and runs before Start,
// so it can shape the ClientHello as well as the answer.
struct HelloRow {
  const char* name;
  int32_t protocols;
  bool offerTicket;
  std::function<void(HelloScript&, TLSEngine&)> change;
  int alert;  // 0 when the handshake goes on
  // The result of feeding the ServerHello to the client, and also the number in front of the text
  // in its last error.
  int code;
  const char* text;
};

TEST(TLS13ClientRules, ServerHelloTable) {
  // Overwrites bytes 24 to 31 of the default random, the place where a server puts its downgrade
  // sentinel, and leaves the first 24 bytes as they are.
  const auto tail = [](const char* eight) {
    Bytes r(32, 0x5A);
    for (int i = 0; i < 8; ++i) r[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(eight[i]);
    return r;
  };
  // Eight bytes each are read from these. In the second one the zero is part of the sentinel and
  // not just the end of the string.
  const char kSentinel12[] = "DOWNGRD\x01", kSentinel11[] = "DOWNGRD\x00";
  const std::vector<HelloRow> rows = {
      {"TLS 1.2 chosen with the TLS 1.2 sentinel", kMask13 | kMask12, false,
       [&](HelloScript& s, TLSEngine&) {
         // Without supported_versions the version comes from legacyVersion, here TLS 1.2. The key
         // share is dropped and a TLS 1.2 suite chosen to match, so that only the random is left
         // to object to.
         s.selectedVersion = -1;
         s.shareGroup = -1;
         s.suite = 0xC02F;
         s.random = tail(kSentinel12);
       },
       47, 276, "Downgrade protection sentinel in the ServerHello random"},
      {"TLS 1.2 chosen with the TLS 1.1 sentinel", kMask13 | kMask12, false,
       [&](HelloScript& s, TLSEngine&) {
         s.selectedVersion = -1;
         s.shareGroup = -1;
         s.suite = 0xC02F;
         s.random = tail(kSentinel11);
       },
       47, 276, "Downgrade protection sentinel in the ServerHello random"},
      {"top TLS 1.2, TLS 1.1 chosen with the TLS 1.1 sentinel", kMask12 | kMask11, false,
       [&](HelloScript& s, TLSEngine&) {
         s.selectedVersion = -1;
         s.shareGroup = -1;
         // Here the client's best version is TLS 1.2, so it is the choice of 0x0302 that makes the
         // TLS 1.1 sentinel a sign of a downgrade.
         s.legacyVersion = 0x0302;
         s.suite = 0xC013;
         s.random = tail(kSentinel11);
       },
       47, 276, "Downgrade protection sentinel in the ServerHello random"},
      {"top TLS 1.2, TLS 1.2 chosen with the TLS 1.2 sentinel", kMask12, false,
       [&](HelloScript& s, TLSEngine&) {
         // The same sentinel that ends the first row is accepted here: TLS 1.2 is the best this
         // client has enabled, so nothing was lowered.
         s.selectedVersion = -1;
         s.shareGroup = -1;
         s.suite = 0xC02F;
         s.random = tail(kSentinel12);
       },
       0, 0, ""},
      {"TLS 1.2 chosen, other random", kMask13 | kMask12, false,
       [&](HelloScript& s, TLSEngine&) {
         s.selectedVersion = -1;
         s.shareGroup = -1;
         s.suite = 0xC02F;
         // Differs from the sentinels in the last byte alone, so a comparison of the first seven
         // bytes would wrongly refuse it.
         s.random = tail("DOWNGRD\x02");
       },
       0, 0, ""},
      {"supported_versions names TLS 1.2", kMask13 | kMask12, false,
       [](HelloScript& s, TLSEngine&) { s.selectedVersion = 0x0303; }, 47, 276,
       "Invalid supported_versions in ServerHello"},
      {"session id not echoed", kMask13, false,
       [](HelloScript& s, TLSEngine&) { s.echoSessionId = false; }, 47, 276,
       "ServerHello does not match the ClientHello"},
      {"compression 1", kMask13, false, [](HelloScript& s, TLSEngine&) { s.compression = 1; }, 47,
       276, "ServerHello does not match the ClientHello"},
      {"suite not offered", kMask13, false, [](HelloScript& s, TLSEngine&) { s.suite = 0x1305; },
       47, 276, "ServerHello selected a cipher suite that was not offered"},
      {"TLS 1.2 suite under TLS 1.3", kMask13 | kMask12, false,
       [](HelloScript& s, TLSEngine&) { s.suite = 0xC02F; }, 47, 276,
       "ServerHello selected a cipher suite that was not offered"},
      {"no key_share", kMask13, false, [](HelloScript& s, TLSEngine&) { s.shareGroup = -1; }, 109,
       276, "ServerHello without a key_share"},
      {"key_share of a group without our share", kMask13, false,
       [](HelloScript& s, TLSEngine&) { s.shareGroup = 30; }, 47, 276,
       "ServerHello selected a group without a key share"},
      {"identity 1 of a one-identity offer", kMask13, true,
       [](HelloScript& s, TLSEngine&) { s.pskIdentity = 1; }, 47, 276,
       "ServerHello selected an invalid pre-shared key"},
      {"identity 0 without an offer", kMask13, false,
       [](HelloScript& s, TLSEngine&) { s.pskIdentity = 0; }, 110, 276,
       "Unsolicited extension in ServerHello"},
      {"ALPN in the ServerHello", kMask13, false,
       [](HelloScript& s, TLSEngine& c) {
         // The client has to offer ALPN first. Otherwise the answer would be unsolicited, which is
         // another alert, and the row would not show that the extension is in the wrong message.
         c.alpnProtocols.AssignCStr("h2");
         s.extra = {Extension(16, {0, 3, 2, 'h', '2'})};
       },
       47, 276, "Illegal extension in ServerHello"},
      {"HelloRetryRequest for secp224r1", kMask13, false,
       [](HelloScript& s, TLSEngine&) {
         s.helloRetry = true;
         s.shareGroup = 21;
       },
       50, 276, "HelloRetryRequest selected an unknown group"},
      {"HelloRetryRequest for a group that has a share", kMask13, false,
       [](HelloScript& s, TLSEngine&) {
         s.helloRetry = true;
         // The constructor already gives the client a share for group 24, so asking for one again
         // is not allowed.
         s.shareGroup = 24;
       },
       47, 276, "HelloRetryRequest selected an invalid group"},
      {"HelloRetryRequest for a group not configured", kMask13, false,
       [](HelloScript& s, TLSEngine& c) {
         // Both lists are narrowed so that group 30 is in neither: the client did not offer it and
         // must not be talked into it.
         c.supportedGroups13.AssignCStr("ecdhe_x25519,ecdhe_secp256r1");
         c.keyShareGroups13.AssignCStr("ecdhe_x25519");
         s.helloRetry = true;
         s.shareGroup = 30;
       },
       47, 276, "HelloRetryRequest selected an invalid group"},
      {"HelloRetryRequest that changes nothing", kMask13, false,
       [](HelloScript& s, TLSEngine&) {
         s.helloRetry = true;
         // With no group and no cookie the second ClientHello would equal the first, so the client
         // refuses rather than repeat itself.
         s.shareGroup = -1;
       },
       47, 276, "HelloRetryRequest without a change to the ClientHello"},
  };
  for (const HelloRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new pair of engines, since a failed handshake cannot be used again.
    ScriptedServer script(row.protocols, row.offerTicket);
    HelloScript hello;
    row.change(hello, script.client);
    script.Start();
    const int rc = script.SendServerHello(hello);
    // The accepted rows end here: they show only that the client took the ServerHello, and no
    // further flight is played.
    if (!row.alert) {
      EXPECT_EQ(0, rc) << script.LastError();
      continue;
    }
    EXPECT_EQ(row.code, rc);
    EXPECT_EQ(AlertName(row.alert), script.ClientAlert());
    EXPECT_EQ(std::to_string(row.code) + " " + row.text, script.LastError());
  }
}

// A HelloRetryRequest for secp384r1 with a cookie: the second ClientHello has the same random,
// one key share for group 24 and the cookie; a second request ends the handshake, and so does
// a ServerHello with another suite than the request's.
TEST(TLS13ClientRules, HelloRetryRequest) {
  // Ending 0 sends a second request, ending 1 answers with another suite, and ending 2 goes on to
  // a message under the handshake keys.
  for (int ending = 0; ending < 3; ++ending) {
    SCOPED_TRACE(ending);
    ScriptedServer script(kMask13, false);
    // Leaves group 24 supported but without a share, the one situation in which the server may ask
    // for it.
    script.client.keyShareGroups13.AssignCStr("ecdhe_x25519");
    script.Start();
    const ByteString firstRandom = script.hello.random;
    HelloScript retry;
    retry.helloRetry = true;
    retry.shareGroup = 24;
    retry.cookie = {1, 2, 3};
    // Copied now because TakeClientHello overwrites clientHello, while the hash further down needs
    // the first one.
    const Bytes firstHello = script.clientHello;
    // SendServerHello builds the message again just below. Both come out the same, since a retry
    // has a fixed random and no new key pair, so this copy can go into the transcript.
    const Bytes hrr = script.ServerHelloMessage(retry);
    ASSERT_EQ(0, script.SendServerHello(retry)) << script.LastError();
    EXPECT_EQ(1, script.client.helloRetryRequested);
    script.TakeClientHello();
    EXPECT_TRUE(script.hello.random.Equals(firstRandom));
    EXPECT_EQ(std::vector<uint16_t>{24}, script.ShareGroups());
    const TLSExtension* cookie = script.hello.extensions.Find(kExtCookie);
    ASSERT_NE(nullptr, cookie);
    // The cookie comes back with its two-byte length: 00 03, then the bytes 01 02 03.
    EXPECT_EQ("0003010203", test::tls::ToHex(ToBytes(cookie->data)));
    if (ending == 0) {
      EXPECT_EQ(276, script.SendServerHello(retry));
      EXPECT_EQ(AlertName(10), script.ClientAlert());
      continue;
    }
    // The transcript starts with message_hash(ClientHello1) and the HelloRetryRequest.
    WipingString hash;
    ASSERT_EQ(0,
              TranscriptHash(1, firstHello.data(), static_cast<int32_t>(firstHello.size()), hash));
    // The header of the synthetic message_hash message, type 254 with a length of 32, which takes
    // the place of the first ClientHello in the transcript after a retry.
    Bytes before = {254, 0, 0, 32};
    Append(before, ToBytes(hash));
    Append(before, hrr);
    script.transcriptBefore = before;
    HelloScript answer;
    answer.shareGroup = 24;
    if (ending == 1) {
      // The request named 0x1301. 0x1302 would do in a first ServerHello, but the suite may not
      // change between the two.
      answer.suite = 0x1302;
      EXPECT_EQ(276, script.SendServerHello(answer));
      EXPECT_EQ(AlertName(47), script.ClientAlert());
      continue;
    }
    ASSERT_EQ(0, script.SendServerHello(answer)) << script.LastError();
    EXPECT_EQ(30, script.client.handshakeState);
    // The client's handshake keys are the server's: its EncryptedExtensions decrypt.
    EXPECT_EQ(0, script.SendProtected(8, {0, 0})) << script.LastError();
    EXPECT_EQ(31, script.client.handshakeState);
  }
}

// A whole resumed handshake, then the established connection: tickets, KeyUpdate both ways,
// data, and the messages that may not come any more.
TEST(TLS13ClientRules, ResumedHandshakeAndEstablishedConnection) {
  ScriptedServer script(kMask13, true);
  script.Start();
  const TLSExtension* psk = script.hello.extensions.Find(kExtPreSharedKey);
  ASSERT_NE(nullptr, psk);
  // pre_shared_key has to be the last extension, because the binder covers everything in the hello
  // before the binders.
  EXPECT_EQ(kExtPreSharedKey, script.hello.extensions.At(script.hello.extensions.Count() - 1).type);
  // The binder is the one of the hello up to the binders.
  const int32_t bindersLength = SingleBinderLength(1);
  WipingString binder, secret;
  secret.Assign(Bytes(32, 0x42).data(), 32);
  // Computes the binder independently over the hello as sent, leaving out bindersLength bytes at
  // its end, from the same secret and nonce the constructor put into the session.
  ASSERT_EQ(0, CalcPSKBinder(1, ByteString(), script.clientHello.data(),
                             static_cast<int32_t>(script.clientHello.size()), bindersLength, secret,
                             ByteString("\x00\x01", 2), binder));
  // With one identity and the extension in last place, the hello's final 32 bytes are the binder
  // itself.
  EXPECT_EQ(test::tls::ToHex(ToBytes(binder)),
            test::tls::ToHex(Bytes(script.clientHello.end() - 32, script.clientHello.end())));
  HelloScript hello;
  hello.pskIdentity = 0;
  ASSERT_EQ(0, script.SendServerHello(hello)) << script.LastError();
  ASSERT_EQ(0, script.SendProtected(8, {0, 0})) << script.LastError();
  // Once the pre-shared key is accepted there is no certificate to wait for, so the client goes
  // straight to the state that expects Finished. In the retry test, without a pre-shared key, the
  // same message leads to state 31.
  EXPECT_EQ(8, script.client.handshakeState);
  ASSERT_EQ(0, script.SendFinished(false)) << script.LastError();
  EXPECT_EQ(10, script.client.handshakeState);
  EXPECT_EQ(1, script.client.resumed);
  EXPECT_STREQ(
      "Negotiated SSL parameters: Protocol: TLS1.3 Cipher: AES-GCM Cipher strength: 128 Key "
      "exchange: ecdhe_x25519 Key exchange strength: 256 Local Signature scheme: None Remote "
      "Signature scheme: None",
      script.client.negotiatedText.CStr());
  script.ServerToApplicationKeys();
  // A ticket replaces the session's.
  NewSessionTicketMessage ticket;
  ticket.present = true;
  ticket.lifetime = 7200;
  ticket.ageAdd = 99;
  ticket.nonce = ByteString("\x05", 1);
  ticket.ticket = ByteString("TICKET-2", 8);
  ByteString body;
  ticket.Write(body);
  ASSERT_EQ(0, script.SendProtected(4, ToBytes(body))) << script.LastError();
  EXPECT_STREQ("TICKET-2", script.client.session.ticket.CStr());
  EXPECT_EQ(99u, script.client.session.ticketAgeAdd);
  EXPECT_EQ(7200u, script.client.session.ticketLifetime);
  // The session keeps the connection's resumption master secret as it is, with the ticket's nonce
  // beside it, just like the session the constructor sets up.
  EXPECT_TRUE(script.client.session.resumptionSecret.Equals(
      script.client.secrets13.resumptionMasterSecret));
  // The server updates its keys and asks for ours; the client answers and its data decrypts.
  ASSERT_EQ(0, script.server.SendKeyUpdate(true));
  ASSERT_EQ(0, script.ToClient(script.serverOwner.Take())) << script.LastError();
  // Carries the client's own KeyUpdate to the server. It has to arrive before the data below, or
  // the server would try to read that data with the old key.
  ASSERT_EQ(0, script.ToServer()) << (script.serverOwner.errors.empty()
                                          ? ""
                                          : script.serverOwner.errors.back());
  const char data[] = "after the update";
  int32_t sent = 0;
  // The length 16 leaves out the terminating zero, so the delivered bytes compare equal to the
  // plain string.
  ASSERT_EQ(0, script.client.SendApplicationData(reinterpret_cast<const uint8_t*>(data), 16, sent));
  ASSERT_EQ(0, script.ToServer());
  EXPECT_EQ(std::string(data),
            std::string(script.serverOwner.delivered.begin(), script.serverOwner.delivered.end()));
  // close_notify is answered, and nothing after it is delivered.
  const size_t delivered = script.clientOwner.delivered.size();
  // The alert and the late data are queued together and handed over in one call, so the client has
  // to stop in the middle of its input, not just on the next one.
  ASSERT_EQ(0, script.server.SendAlert(1, 0));
  ASSERT_EQ(0,
            script.server.SendApplicationData(reinterpret_cast<const uint8_t*>("late"), 4, sent));
  EXPECT_EQ(0, script.ToClient(script.serverOwner.Take()));
  EXPECT_EQ(delivered, script.clientOwner.delivered.size());
  // Cleared so that the last status can only come from the client's answering close_notify.
  script.serverOwner.statuses.clear();
  script.ToServer();
  ASSERT_FALSE(script.serverOwner.statuses.empty());
  EXPECT_EQ("Received ALERT_CLOSE_NOTIFY, closing SSL connection",
            script.serverOwner.statuses.back());
}

// A post-handshake CertificateRequest was never offered.
TEST(TLS13ClientRules, PostHandshakeCertificateRequest) {
  ScriptedServer script(kMask13, true);
  script.Start();
  HelloScript hello;
  hello.pskIdentity = 0;
  ASSERT_EQ(0, script.SendServerHello(hello));
  ASSERT_EQ(0, script.SendProtected(8, {0, 0}));
  ASSERT_EQ(0, script.SendFinished(false));
  script.ServerToApplicationKeys();
  // An empty context and an empty extension list. The alert comes back under the application keys,
  // which is why the server had to move to them first.
  EXPECT_EQ(276, script.SendProtected(13, {0, 0, 0}));
  EXPECT_EQ(AlertName(10), script.ClientAlert());
}

// A self-signed RSA certificate (DER) made once with the OpenSSL CLI.
const Bytes& ServerCertificate() {
  // Made on the first call and kept for the whole run, so only one key is generated however many
  // rows use it.
  static const Bytes* der = [] {
    const std::string dir = test::PeerTempDir("tls13-rules-certificate");
    const std::string d = test::PeerPath(dir);
    test::RunPeerCommand(
        "openssl req -x509 -nodes -days 2 -subj /CN=localhost -newkey rsa:2048 "
        "-keyout '" +
        d + "/key.pem' -outform DER -out '" + d + "/cert.der'");
    std::string text;
    test::ReadFile(dir + "/cert.der", text);
    return new Bytes(text.begin(), text.end());
  }();
  return *der;
}

// A TLS 1.3 Certificate body with one entry and the context.
Bytes CertificateBody(const Bytes& context) {
  const Bytes& der = ServerCertificate();
  // An entry is the certificate with a three-byte length, then two zero bytes for no extensions. A
  // certificate of 800 bytes makes an entry of 805, so the list length is 00 03 25, and with an
  // empty context the body has 1 + 3 + 805 = 809 bytes.
  Bytes entry = {static_cast<uint8_t>(der.size() >> 16), static_cast<uint8_t>(der.size() >> 8),
                 static_cast<uint8_t>(der.size())};
  Append(entry, der);
  Append(entry, Bytes{0, 0});
  Bytes body = {static_cast<uint8_t>(context.size())};
  Append(body, context);
  Append(body, Bytes{static_cast<uint8_t>(entry.size() >> 16),
                     static_cast<uint8_t>(entry.size() >> 8), static_cast<uint8_t>(entry.size())});
  Append(body, entry);
  return body;
}

// The signature is filler that verifies under no key, but its length is honest. 0x0804 with 256
// gives 08 04 01 00 and then 256 filler bytes, which parses and can fail only on the scheme or the
// signature check.
Bytes CertificateVerifyBody(uint16_t scheme, size_t signatureLength) {
  Bytes body = {static_cast<uint8_t>(scheme >> 8), static_cast<uint8_t>(scheme),
                static_cast<uint8_t>(signatureLength >> 8), static_cast<uint8_t>(signatureLength)};
  Append(body, Bytes(signatureLength, 0x11));
  return body;
}

struct FlightRow {
  const char* name;
  bool offerTicket;
  // Plays the messages after the ServerHello and returns the client's result for the last one.
  // Results of earlier messages are dropped, so a row that goes wrong too soon shows up in the
  // alert or the error text.
  std::function<int(ScriptedServer&)> flight;
  int alert;
  int code;
  const char* text;
};

TEST(TLS13ClientRules, EncryptedFlightTable) {
  const Bytes emptyExtensions = {0, 0};
  const std::vector<FlightRow> rows = {
      {"Finished without a certificate", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         // The Finished is correct in itself; without a pre-shared key the client must see a
         // certificate first.
         return s.SendFinished(false);
       },
       10, 276, "Finished"},
      {"CertificateVerify without a certificate", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         return s.SendProtected(15, {8, 4, 0, 0});
       },
       10, 276, "CertificateVerify"},
      {"Certificate after a pre-shared key", true,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         // An empty context and an empty list. The same four bytes give alert 50 further down,
         // where a certificate is expected; here the message itself is out of place.
         return s.SendProtected(11, {0, 0, 0, 0});
       },
       10, 276, "Certificate"},
      {"bad Finished", true,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         return s.SendFinished(true);
       },
       51, 286, "Could not verify the Finished message received"},
      {"KeyUpdate during the handshake", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         return s.SendProtected(24, {0});
       },
       10, 276, "KeyUpdate"},
      {"empty server Certificate", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         return s.SendProtected(11, {0, 0, 0, 0});
       },
       50, 280, "The server sent no certificate"},
      {"Certificate with a request context", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         return s.SendProtected(11, CertificateBody({7}));
       },
       47, 276, "Certificate"},
      {"CertificateVerify with rsa_pkcs1_sha256", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         s.SendProtected(11, CertificateBody({}));
         // 256 bytes is the right signature length for the 2048-bit key, so nothing but the scheme
         // can be refused.
         return s.SendProtected(15, CertificateVerifyBody(0x0401, 256));
       },
       47, 276, "CertificateVerify with a signature scheme that was not offered"},
      {"CertificateVerify with an ECDSA scheme for an RSA key", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         s.SendProtected(11, CertificateBody({}));
         return s.SendProtected(15, CertificateVerifyBody(0x0403, 72));
       },
       47, 276, "CertificateVerify with a signature scheme that was not offered"},
      {"CertificateVerify with a scheme we did not list", false,
       [&](ScriptedServer& s) {
         // The ClientHello has already gone out at this point, so the check must use the list as
         // it stands when CertificateVerify arrives. The next row sends the same message with the
         // list unchanged and gets as far as the signature.
         s.client.signatureSchemes13.AssignCStr("rsa_pss_sha384,ecdsa_secp256r1_sha256");
         s.SendProtected(8, emptyExtensions);
         s.SendProtected(11, CertificateBody({}));
         return s.SendProtected(15, CertificateVerifyBody(0x0804, 256));
       },
       47, 276, "CertificateVerify with a signature scheme that was not offered"},
      {"CertificateVerify with a bad signature", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         s.SendProtected(11, CertificateBody({}));
         return s.SendProtected(15, CertificateVerifyBody(0x0804, 256));
       },
       51, 276, "Could not verify certificate verify signature"},
      {"Finished before CertificateVerify", false,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         s.SendProtected(11, CertificateBody({}));
         return s.SendFinished(false);
       },
       10, 276, "Finished"},
      {"EncryptedExtensions with key_share", false,
       [&](ScriptedServer& s) {
         // A list of 4 bytes holding extension 51, key_share, with no data. It is known to the
         // client but belongs in the ServerHello.
         return s.SendProtected(8, {0, 4, 0, 51, 0, 0});
       },
       47, 276, "Illegal extension in EncryptedExtensions"},
      {"ServerHello again", false,
       [&](ScriptedServer& s) { return s.SendProtected(2, Bytes(40, 0)); }, 10, 276, "ServerHello"},
      {"plaintext handshake record under the handshake keys", false,
       [&](ScriptedServer& s) { return s.ToClient(PlainRecord(22, Message(8, emptyExtensions))); },
       10, 276, "Unprotected record received on a protected connection"},
      {"KeyUpdate with value 2 after the handshake", true,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         s.SendFinished(false);
         s.ServerToApplicationKeys();
         // The value may only be 0 or 1, so 2 is refused even though KeyUpdate is allowed at this
         // point.
         return s.SendProtected(24, {2});
       },
       47, 276, "KeyUpdate"},
      {"NewSessionTicket during the handshake", true,
       [&](ScriptedServer& s) {
         s.SendProtected(8, emptyExtensions);
         // A complete ticket message: lifetime 1, age add 1, no nonce, the one-byte ticket T and
         // no extensions. Only its timing is wrong.
         return s.SendProtected(4, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 'T', 0, 0});
       },
       10, 276, "NewSessionTicket"},
  };
  for (const FlightRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedServer script(kMask13, row.offerTicket);
    // The self-signed certificate is taken as it is.
    script.client.securityFlags = static_cast<int32_t>(0x80000011u);
    script.Start();
    HelloScript hello;
    // A row that offers the ticket also has it accepted, which takes the certificate messages out
    // of the expected flight.
    if (row.offerTicket) hello.pskIdentity = 0;
    ASSERT_EQ(0, script.SendServerHello(hello)) << script.LastError();
    // The ServerHello has been accepted and both sides hold the handshake keys, so the result
    // belongs to the row's own messages.
    const int rc = row.flight(script);
    EXPECT_EQ(row.code, rc);
    EXPECT_EQ(AlertName(row.alert), script.ClientAlert());
    EXPECT_EQ(std::to_string(row.code) + " " + row.text, script.LastError());
  }
}

}  // namespace
}  // namespace tavrel
