// The client handshake against scripted server messages in memory: each row sends a first
// flight that breaks one rule of the ServerHello, the message order or the key exchange and
// expects the alert the engine sends, its result code and its failure text.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;

// Plays the server's side of a handshake by handing hand-built bytes to a real client engine, with
// no socket and no second peer. Small builders nest: a message body gets its handshake header,
// messages are joined into a record, and RunScript feeds the records in order until the engine
// reports an error. What the engine wrote in reply is then searched for an alert, while this owner
// keeps the failure text. The resumption rows also need a record under real keys, so a second
// engine acting as server derives them from the same secret and randoms.
class ScriptOwner : public test::tls::MemoryTransport {
 public:
  int AuthenticatePeerCertificate(const char*, const ByteString&, int, const char*,
                                  int& accept) override {
    // Accepts whatever certificate arrives, so a row gets past the Certificate message and fails
    // on the rule it is about.
    accept = 1;
    return 0;
  }
  int Fail(int code, const char* text) override {
    // Keeps the last failure only, in the form the tables compare, such as "276 Finished". A null
    // text leaves just the code and a space.
    failure = std::to_string(code) + " " + (text ? text : "");
    return code;
  }
  std::string failure;
};

// Prefixes the handshake header: the type and a 24-bit big-endian length that counts the body
// alone. A Finished of 12 bytes starts 14 00 00 0C.
Bytes Message(uint8_t type, const Bytes& body) {
  Bytes m = {type, static_cast<uint8_t>(body.size() >> 16), static_cast<uint8_t>(body.size() >> 8),
             static_cast<uint8_t>(body.size())};
  Append(m, body);
  return m;
}

// Writes the fragment as one record with a 16-bit length and does not split it, so callers must
// stay within the 16384 bytes TLS allows in a plaintext record.
Bytes Record(uint8_t type, const Bytes& fragment) {
  Bytes r = {type, 3, 3, static_cast<uint8_t>(fragment.size() >> 8),
             static_cast<uint8_t>(fragment.size())};
  Append(r, fragment);
  return r;
}

// renegotiation_info, empty
constexpr uint8_t kEmptyRenegotiationInfo[] = {0xFF, 0x01, 0x00, 0x01, 0x00};

// The defaults make a TLS 1.2 ServerHello that the client accepts; a row changes one field to
// break one rule. Bytes in trailing go after the extensions block: the message length covers them,
// the extensions length does not.
struct HelloFields {
  uint16_t version = 0x0303;
  uint16_t suite = 0xC02F;
  uint8_t compression = 0;
  Bytes extensions = Bytes(std::begin(kEmptyRenegotiationInfo), std::end(kEmptyRenegotiationInfo));
  Bytes trailing;
  Bytes sessionId;
};

Bytes ServerHello(const HelloFields& f) {
  Bytes body = {static_cast<uint8_t>(f.version >> 8), static_cast<uint8_t>(f.version)};
  // The server random is fixed because ProtectedServerFinished must derive its keys from the same
  // 32 bytes. Change both together.
  Append(body, Bytes(32, 0x5A));
  // The length is a single byte and is not checked here, so an id of 33 bytes can be sent on
  // purpose.
  body.push_back(static_cast<uint8_t>(f.sessionId.size()));
  Append(body, f.sessionId);
  Append(body, Bytes{static_cast<uint8_t>(f.suite >> 8), static_cast<uint8_t>(f.suite),
                     f.compression, static_cast<uint8_t>(f.extensions.size() >> 8),
                     static_cast<uint8_t>(f.extensions.size())});
  Append(body, f.extensions);
  Append(body, f.trailing);
  return Message(2, body);
}

Bytes CertificateMessage() {
  // Well-formed DER, a SEQUENCE holding the INTEGER 1, but no certificate. The framing is right:
  // the list length is 8, a 3-byte entry length plus these 5 bytes. No usable key comes from it,
  // so a key exchange signature cannot verify.
  const Bytes der = {0x30, 0x03, 0x02, 0x01, 0x01};
  Bytes body = {0, 0, static_cast<uint8_t>(der.size() + 3), 0, 0, static_cast<uint8_t>(der.size())};
  Append(body, der);
  return Message(11, body);
}

// A DHE ServerKeyExchange with a prime of primeBytes 0xFF bytes, g = 2, Ys = 5 and a junk
// signature under sha256-rsa.
Bytes DHKeyExchange(size_t primeBytes) {
  Bytes body = {static_cast<uint8_t>(primeBytes >> 8), static_cast<uint8_t>(primeBytes)};
  Append(body, Bytes(primeBytes, 0xFF));
  // Each value carries a two-byte length: 0,1,2 is g and 0,1,5 is Ys. Then 4,1 names the hash and
  // signature algorithm, and 0,4 is the length of the four signature bytes.
  Append(body, Bytes{0, 1, 2, 0, 1, 5, 4, 1, 0, 4, 1, 2, 3, 4});
  return Message(12, body);
}

// A result of 0 means that every record was taken without an error.
struct Outcome {
  int alert = -1;  // the description of the last alert written, -1 without one
  int result = 0;
  std::string failure;
};

// The engine offers the saved session.
void Offer(TLSEngine& engine, const TLSSession& offered) {
  // Call this after Reset and before StartHandshake, since the ClientHello is built from these
  // session fields. Ticket fields are not copied, so the session is offered by its id.
  engine.reuseSession = 1;
  EXPECT_EQ(0, engine.session.sessionId.AssignString(offered.sessionId));
  EXPECT_EQ(0, engine.session.masterSecret.AssignString(offered.masterSecret));
  engine.session.version = offered.version;
  engine.session.cipherSuite = offered.cipherSuite;
  engine.session.extendedMasterSecret = offered.extendedMasterSecret;
  engine.session.createdTime = offered.createdTime;
}

// Starts a client offering TLS 1.2 (or the mask) and, when given, the saved session, feeds the
// records, and reports.
Outcome RunScript(const std::vector<Bytes>& records, int32_t protocols = 0x0C00,
                  const TLSSession* offered = nullptr) {
  ScriptOwner owner;
  test::tls::FixedEnvironment environment;
  TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.environment = &environment;
  engine.enabledProtocols = protocols;
  if (offered) Offer(engine, *offered);
  EXPECT_EQ(0, engine.StartHandshake());
  // Discards the ClientHello, so that the bytes taken after the script are the engine's replies
  // alone.
  owner.Take();
  Outcome out;
  for (const Bytes& r : records) {
    out.result = engine.ReceiveData(r.data(), static_cast<int32_t>(r.size()));
    // Stops at the first error, so result belongs to the record that caused it and later records
    // are not fed.
    if (out.result) break;
  }
  const Bytes wire = owner.Take();
  for (size_t at = 0; at + 5 <= wire.size();) {
    const size_t n = static_cast<size_t>(wire[at + 3] << 8 | wire[at + 4]);
    // A plaintext alert has a two-byte fragment, level then description, so the description sits
    // at offset 6 of the record. An encrypted alert is longer and would not be counted. The length
    // test keeps a cut-off record from being read past its end.
    if (wire[at] == kContentAlert && n == 2 && at + 7 <= wire.size()) out.alert = wire[at + 6];
    at += 5 + n;
  }
  out.failure = owner.failure;
  return out;
}

// Puts several messages into one record, so the engine must split them by their own headers. A
// ChangeCipherSpec has another content type and needs a record of its own.
Bytes Flight(const std::vector<Bytes>& messages) {
  Bytes joined;
  for (const Bytes& m : messages) Append(joined, m);
  return Record(kContentHandshake, joined);
}

TEST(TLSClientHandshakeRules, ScriptedServerFlights) {
  HelloFields good;
  HelloFields unoffered = good;
  // A TLS 1.3 suite, which a client limited to TLS 1.2 does not offer.
  unoffered.suite = 0x1301;
  HelloFields unknownSuite = good;
  unknownSuite.suite = 0xC0FE;
  HelloFields compressed = good;
  compressed.compression = 1;
  HelloFields tls13 = good;
  tls13.version = 0x0304;
  HelloFields trailing = good;
  trailing.trailing = {0};
  HelloFields badRenegotiation = good;
  // Correctly framed: extension length 2, then a one-byte value of 0. It is refused for its
  // content, as a first handshake has no earlier Finished to refer to, and so ends in alert 40 and
  // not in a decoding error.
  badRenegotiation.extensions = {0xFF, 0x01, 0x00, 0x02, 0x01, 0x00};
  HelloFields rsaSuite = good;
  // Static RSA key exchange has no ServerKeyExchange message, so even a well-formed one is out of
  // place. The DHE suite below does expect one, but after the Certificate.
  rsaSuite.suite = 0x002F;
  HelloFields dheSuite = good;
  dheSuite.suite = 0x0033;
  // The zero verify data is never compared, because the rows that use it fail on message order
  // first.
  const Bytes finished = Message(20, Bytes(12, 0));
  const Bytes done = Message(14, {});
  const Bytes status = Message(22, {1, 0, 0, 0});
  const struct {
    const char* name;
    std::vector<Bytes> records;
    int32_t protocols;
    int alert;
    int result;
    const char* failure;
  } rows[] = {
      {"unoffered suite",
       {Flight({ServerHello(unoffered)})},
       0x0C00,
       47,
       276,
       "276 ServerHello does not match the ClientHello"},
      {"unknown suite",
       {Flight({ServerHello(unknownSuite)})},
       0x0C00,
       47,
       276,
       "276 ServerHello does not match the ClientHello"},
      {"compression",
       {Flight({ServerHello(compressed)})},
       0x0C00,
       47,
       276,
       "276 ServerHello does not match the ClientHello"},
      {"version above the offer",
       {Flight({ServerHello(good)})},
       0x0300,
       70,
       276,
       "276 Error during handshake: The client and server cannot communicate, because they do "
       "not possess a common algorithm."},
      {"TLS 1.3 in the legacy field",
       {Flight({ServerHello(tls13)})},
       0x0C00,
       70,
       276,
       "276 Error during handshake: The client and server cannot communicate, because they do "
       "not possess a common algorithm."},
      {"trailing bytes",
       {Flight({ServerHello(trailing)})},
       0x0C00,
       50,
       276,
       "276 Malformed ServerHello"},
      {"renegotiation_info with data",
       {Flight({ServerHello(badRenegotiation)})},
       0x0C00,
       40,
       276,
       "276 Invalid renegotiation_info in ServerHello"},
      {"second ServerHello",
       {Flight({ServerHello(good), ServerHello(good)})},
       0x0C00,
       10,
       276,
       "276 ServerHello"},
      {"ServerHelloDone before Certificate",
       {Flight({ServerHello(good), done})},
       0x0C00,
       10,
       276,
       "276 ServerHelloDone"},
      {"ServerHelloDone without ServerKeyExchange",
       {Flight({ServerHello(good), CertificateMessage(), done})},
       0x0C00,
       10,
       276,
       "276 ServerHelloDone"},
      {"ServerKeyExchange for RSA",
       {Flight({ServerHello(rsaSuite), CertificateMessage(), DHKeyExchange(128)})},
       0x0C00,
       10,
       276,
       "276 ServerKeyExchange"},
      {"ServerKeyExchange before Certificate",
       {Flight({ServerHello(dheSuite), DHKeyExchange(128)})},
       0x0C00,
       10,
       276,
       "276 ServerKeyExchange"},
      {"1016-bit prime",
       {Flight({ServerHello(dheSuite), CertificateMessage(), DHKeyExchange(127)})},
       0x0C00,
       47,
       286,
       "286 Received a weak ephemeral Diffie-Hellman key (less than 1024 bits) in Server Key "
       "Exchange handshake message."},
      {"1024-bit prime, bad signature",
       {Flight({ServerHello(dheSuite), CertificateMessage(), DHKeyExchange(128)})},
       0x0C00,
       40,
       276,
       "276 Failed to verify key exchange signature"},
      {"Finished before ChangeCipherSpec",
       {Flight({ServerHello(good), finished})},
       0x0C00,
       10,
       276,
       "276 Finished"},
      {"early ChangeCipherSpec",
       {Flight({ServerHello(good)}), Record(kContentChangeCipherSpec, {1})},
       0x0C00,
       10,
       276,
       "276 Unexpected ChangeCipherSpec message received"},
      {"unsolicited CertificateStatus",
       {Flight({ServerHello(good), CertificateMessage(), status})},
       0x0C00,
       10,
       276,
       "276 Handshake (22)"},
      {"ClientHello to a client",
       {Flight({Message(1, Bytes(40, 0))})},
       0x0C00,
       10,
       276,
       "276 Handshake (1)"},
  };
  // The two prime rows also show the order of checks: 127 bytes make 1016 bits and are refused as
  // weak although the signature is junk too, while 128 bytes make 1024 bits, pass the size check
  // and fail on the signature.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome out = RunScript(row.records, row.protocols);
    EXPECT_EQ(row.alert, out.alert);
    EXPECT_EQ(row.result, out.result);
    EXPECT_EQ(row.failure, out.failure);
  }
}

// The client random of the ClientHello that RunScript's engine sends offering the session (the
// fixed environment makes it the same every time).
Bytes OfferedClientRandom(const TLSSession& offered) {
  // This setup must stay the same as RunScript's with its default protocols. With another random
  // the Finished records would be protected under keys the client does not have, and their rows
  // would no longer reach the verify data check.
  ScriptOwner owner;
  test::tls::FixedEnvironment environment;
  TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.environment = &environment;
  engine.enabledProtocols = 0x0C00;
  Offer(engine, offered);
  EXPECT_EQ(0, engine.StartHandshake());
  const Bytes hello = owner.Take();
  // Record header, message header, version.
  return hello.size() >= 43 ? Bytes(hello.begin() + 11, hello.begin() + 43) : Bytes();
}

// A server's Finished with the verify data given, protected with the keys of the session's
// master secret (48 bytes 0x33 under ECDHE-RSA-AES128-GCM-SHA256), as the first record after
// its ChangeCipherSpec.
Bytes ProtectedServerFinished(const Bytes& clientRandom, const Bytes& verifyData) {
  // Acting as server matters: its write keys are the ones the client reads with.
  test::tls::MemoryTransport owner;
  TLSEngine server;
  server.Reset(&owner, 0);
  ConnectionState& state = server.current;
  test::tls::FillState(state, false, 0xC02F, 0x0303);
  // Both randoms replace what FillState set and must be in place before DeriveKeyBlock, which
  // mixes them into the keys.
  state.clientRandom = test::tls::FromBytes(clientRandom);
  state.serverRandom = test::tls::FromBytes(Bytes(32, 0x5A));
  EXPECT_EQ(0, DeriveKeyBlock(state));
  state.readContext.active = state.writeContext.active = 1;
  server.tlsState = 2;
  ByteString message;
  EXPECT_EQ(0, server.BeginHandshakeMessage(20, message));
  // The verify data is taken as given, whatever its length, so a Finished can be wrong in content
  // or size and still decrypt correctly.
  EXPECT_EQ(0, message.Append(verifyData.data(), static_cast<int32_t>(verifyData.size())));
  EXPECT_EQ(0, server.SendHandshakeMessage(message));
  return owner.Take();
}

// A ServerHello that echoes the offered session resumes it only with the session's suite,
// version and extended master secret use (RFC 5246 7.4.1.3, RFC 7627 5.3); after it the
// server's ChangeCipherSpec comes first. A session id longer than 32 bytes is refused.
TEST(TLSClientHandshakeRules, ResumedServerHello) {
  TLSSession saved, savedWithEMS;
  for (TLSSession* s : {&saved, &savedWithEMS}) {
    const Bytes id(32, 0x77), secret(48, 0x33);
    ASSERT_EQ(0, s->sessionId.Assign(id.data(), 32));
    // The same 48 bytes that ProtectedServerFinished works with; a different secret here would
    // make its records undecryptable for the client.
    ASSERT_EQ(0, s->masterSecret.Assign(secret.data(), 48));
    s->version = 0x0303;
    s->cipherSuite = 0xC02F;
    s->SetCreatedTime(DefaultTLSEnvironment());
  }
  savedWithEMS.extendedMasterSecret = 1;
  // Fills the id with the byte the saved sessions use, so 32 bytes echo the offered session. The
  // hello carries no extended master secret extension, which is what breaks the rule for
  // savedWithEMS.
  const auto withSession = [](size_t idLength, uint16_t suite, uint16_t version) {
    HelloFields f;
    f.sessionId.assign(idLength, 0x77);
    f.suite = suite;
    f.version = version;
    return ServerHello(f);
  };
  const Bytes resumed = withSession(32, 0xC02F, 0x0303);
  const Bytes otherSuite = withSession(32, 0xC030, 0x0303);
  // Its row runs with a mask that also allows TLS 1.1, so the version itself is acceptable and the
  // mismatch with the saved session is what fails.
  const Bytes otherVersion = withSession(32, 0xC02F, 0x0302);
  const Bytes longId = withSession(33, 0xC02F, 0x0303);
  const Bytes finished = Message(20, Bytes(12, 0));
  const struct {
    const char* name;
    std::vector<Bytes> records;
    const TLSSession* session;
    int32_t protocols;
    int alert;
    int result;
    const char* failure;
  } rows[] = {
      {"another suite",
       {Flight({otherSuite})},
       &saved,
       0x0C00,
       47,
       276,
       "276 Resumed session with other parameters"},
      {"another version",
       {Flight({otherVersion})},
       &saved,
       0x0F00,
       47,
       276,
       "276 Resumed session with other parameters"},
      {"extended master secret dropped",
       {Flight({resumed})},
       &savedWithEMS,
       0x0C00,
       40,
       276,
       "276 Resumed session with other parameters"},
      {"Certificate after a resumed ServerHello",
       {Flight({resumed, CertificateMessage()})},
       &saved,
       0x0C00,
       10,
       276,
       "276 Certificate"},
      {"Finished before ChangeCipherSpec",
       {Flight({resumed, finished})},
       &saved,
       0x0C00,
       10,
       276,
       "276 Finished"},
      {"session id of 33 bytes",
       {Flight({longId})},
       nullptr,
       0x0C00,
       47,
       276,
       "276 ServerHello does not match the ClientHello"},
      {"Finished with wrong verify data",
       {Flight({resumed}), Record(kContentChangeCipherSpec, {1}),
        ProtectedServerFinished(OfferedClientRandom(saved), Bytes(12, 0xA5))},
       &saved, 0x0C00, 51, 286, "286 Could not verify the Finished message received"},
      {"Finished of 11 bytes",
       {Flight({resumed}), Record(kContentChangeCipherSpec, {1}),
        ProtectedServerFinished(OfferedClientRandom(saved), Bytes(11, 0xA5))},
       &saved, 0x0C00, 50, 286, "286 Could not verify the Finished message received"},
  };
  // Another suite in a resumed hello and an overlong id give the same alert and code, so the text
  // tells them apart. For the two protected Finished records it is the reverse: 12 wrong bytes
  // give alert 51 and 11 bytes give 50, with the same code and text. Both alerts are readable
  // because the client has not yet switched its own writing to the new keys.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome out = RunScript(row.records, row.protocols, row.session);
    EXPECT_EQ(row.alert, out.alert);
    EXPECT_EQ(row.result, out.result);
    EXPECT_EQ(row.failure, out.failure);
  }
}

}  // namespace
}  // namespace tavrel
