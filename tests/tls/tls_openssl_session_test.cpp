/*
 * Checks the engine's key derivation, record decryption and Finished computation against sessions
 * recorded between OpenSSL's own client and server. Each test runs a Python script, then reads
 * from a temporary directory the bytes of both directions and a key log. SplitRecords cuts each
 * stream into records. Up to TLS 1.2 the path runs from the master secret and the randoms found by
 * PlainMessages to a key block; for TLS 1.3, KeyFromSecret keys a slot from one direction's
 * traffic secret. Records are numbered implicitly in TLS, so every protected record of a direction
 * has to go through the same read state, in captured order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tls/hkdf_label.h"
#include "crypto/crypto_provider.h"
#include "tls/cipher_suite_catalogue.h"
#include "tls/key_derivation.h"
#include "tls/tls13_key_schedule.h"
#include "tls/record_protection.h"
#include "tls/tls_names.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::FromBytes;
using test::tls::Hex;
using test::tls::ToHex;

// The header stays in front because OpenRecord is given the record whole; code that wants only the
// fragment starts at offset 5.
struct Record {
  uint8_t type;
  Bytes whole;  // header and fragment
};

// Cuts by the length in header bytes 3 and 4: a header 16 03 03 00 28 gives n = 40, so the record
// takes 45 bytes and the next one starts right behind it.
std::vector<Record> SplitRecords(const Bytes& stream) {
  std::vector<Record> out;
  size_t at = 0;
  while (at + 5 <= stream.size()) {
    const size_t n = static_cast<size_t>(stream[at + 3] << 8 | stream[at + 4]);
    // A record cut short at the end of the capture is dropped, and the complete ones before it are
    // still returned.
    if (at + 5 + n > stream.size()) break;
    Record r{stream[at], Bytes()};
    Append(r.whole, stream.data() + at, 5 + n);
    out.push_back(r);
    at += 5 + n;
  }
  return out;
}

// The handshake messages of the plaintext records before the ChangeCipherSpec.
std::vector<Bytes> PlainMessages(const std::vector<Record>& records) {
  // Fragments are joined before they are parsed, since one record may hold several messages and
  // one message may run over several records.
  Bytes joined;
  for (const Record& r : records) {
    // Behind the ChangeCipherSpec the handshake records are encrypted, and their ciphertext would
    // be misread as message headers.
    if (r.type == kContentChangeCipherSpec) break;
    if (r.type == kContentHandshake) Append(joined, r.whole.data() + 5, r.whole.size() - 5);
  }
  std::vector<Bytes> messages;
  size_t at = 0;
  while (at + 4 <= joined.size()) {
    // The length is 24 bits wide and leaves out the 4-byte header: 02 00 00 51 is a ServerHello
    // with an 81-byte body, 85 bytes in all.
    const size_t n =
        static_cast<size_t>(joined[at + 1] << 16 | joined[at + 2] << 8 | joined[at + 3]);
    Bytes m;
    Append(m, joined.data() + at, 4 + n);
    messages.push_back(m);
    at += 4 + n;
  }
  return messages;
}

// One session to record: cipher and version are the names passed to the script, suite and
// versionCode the wire values of the same choice, so the two pairs have to agree.
struct SessionCase {
  const char* cipher;
  const char* version;
  uint16_t versionCode;
  uint32_t suite;
};

// A session of openssl s_client and s_server through a loopback relay: from the key log's
// master secret and the randoms of the captured hellos our key block, codec and Finished
// computation read both directions.
TEST(TLSOpensslSession, RecordsOfBothDirectionsDecrypt) {
  // The rows cover GCM with either PRF hash, CBC with SHA-1, SHA-256 and SHA-384 MACs, RSA and
  // ECDHE key exchange, and the older PRF and record forms of TLS 1.0 and 1.1.
  const SessionCase cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", "tls1_2", 0x0303, 0xC02F},
      {"ECDHE-RSA-AES256-GCM-SHA384", "tls1_2", 0x0303, 0xC030},
      {"AES256-GCM-SHA384", "tls1_2", 0x0303, 0x009D},
      {"AES128-SHA", "tls1_2", 0x0303, 0x002F},
      {"AES256-SHA256", "tls1_2", 0x0303, 0x003D},
      {"ECDHE-RSA-AES256-SHA384", "tls1_2", 0x0303, 0xC028},
      {"ECDHE-RSA-AES128-SHA", "tls1", 0x0301, 0xC013},
      {"AES128-SHA", "tls1_1", 0x0302, 0x002F},
  };
  for (const SessionCase& c : cases) {
    const std::string dir = test::PeerTempDir("tls-session");
    ASSERT_EQ(0,
              test::RunPeerCommand("/usr/bin/python3 '" +
                                   test::PeerPath(test::TestDataPath("tls/openssl_session.py")) +
                                   "' '" + test::PeerPath(dir) + "' " + c.cipher + " " + c.version))
        << c.cipher;
    std::string c2s, s2c, keylog;
    ASSERT_TRUE(test::ReadFile(dir + "/c2s.bin", c2s));
    ASSERT_TRUE(test::ReadFile(dir + "/s2c.bin", s2c));
    ASSERT_TRUE(test::ReadFile(dir + "/keylog.txt", keylog));
    const auto clientRecords = SplitRecords(Bytes(c2s.begin(), c2s.end()));
    const auto serverRecords = SplitRecords(Bytes(s2c.begin(), s2c.end()));
    const auto clientMessages = PlainMessages(clientRecords);
    const auto serverMessages = PlainMessages(serverRecords);
    // The client sends at least ClientHello and ClientKeyExchange in plaintext. The transcript
    // below depends on that second message.
    ASSERT_GE(clientMessages.size(), 2u) << c.cipher;
    ASSERT_GE(serverMessages.size(), 2u) << c.cipher;
    ASSERT_EQ(1, clientMessages[0][0]);
    ASSERT_EQ(2, serverMessages[0][0]);
    // The random follows the 4-byte message header and the 2-byte version, hence bytes 6 to 37.
    const Bytes clientRandom(clientMessages[0].begin() + 6, clientMessages[0].begin() + 38);
    const Bytes& hello = serverMessages[0];
    const Bytes serverRandom(hello.begin() + 6, hello.begin() + 38);
    // The session id has a variable length, so later offsets depend on it: with 32 bytes the suite
    // is at 71 and the first extension at 76.
    const size_t sessionIdLength = hello[38];
    const size_t suiteAt = 39 + sessionIdLength;
    EXPECT_EQ(c.suite, static_cast<uint32_t>(hello[suiteAt] << 8 | hello[suiteAt + 1]));
    bool encryptThenMac = false;
    // Skips the suite (2), the compression method (1) and the length of the extension block (2). A
    // hello that ends without extensions never enters the loop, and encryptThenMac stays false.
    for (size_t at = suiteAt + 5; at + 4 <= hello.size();) {
      const int type = hello[at] << 8 | hello[at + 1];
      // Extension 22 is encrypt_then_mac. It is looked up in the ServerHello because the server's
      // answer settles its use; the client's offer alone does not.
      encryptThenMac |= type == 22;
      at += 4 + static_cast<size_t>(hello[at + 2] << 8 | hello[at + 3]);
    }
    std::istringstream lines(keylog);
    std::string line, master;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string label, random, secret;
      words >> label >> random >> secret;
      // Matching the client random ties the secret to this very connection, should the log hold
      // other lines.
      if (label == "CLIENT_RANDOM" && random == ToHex(clientRandom)) master = secret;
    }
    // 48 bytes in hex. This also stops the case when no line matched and master is still empty.
    ASSERT_EQ(96u, master.size()) << c.cipher;
    // A server-role state reads the client's records, a client-role state the server's.
    const struct {
      bool clientState;
      const std::vector<Record>* records;
      const char* expectedStart;
    } directions[] = {{false, &clientRecords, "GET / HTTP/1.0"},
                      {true, &serverRecords, "HTTP/1.0 200"}};
    for (const auto& d : directions) {
      // Each direction gets a fresh state, since only its readContext is used and that has to
      // start at the first protected record.
      ConnectionState state;
      state.isClient = d.clientState ? 1 : 0;
      state.version = c.versionCode;
      state.clientRandom = FromBytes(clientRandom);
      state.serverRandom = FromBytes(serverRandom);
      const Bytes masterBytes = Hex(master);
      state.masterSecret.Assign(masterBytes.data(), 48);
      state.readContext.suite = CipherSuiteInfo(c.suite);
      state.writeContext.suite = CipherSuiteInfo(c.suite);
      // The PRF hash depends on version and suite, so it is chosen after both are set and before
      // the key block is derived with it.
      state.UpdatePRFHash();
      ASSERT_EQ(0, DeriveKeyBlock(state));
      // This decides whether the MAC of a CBC record covers the ciphertext or the plaintext; with
      // the wrong setting the records would not open.
      state.readContext.encryptThenMac = encryptThenMac;
      // Turns true at the ChangeCipherSpec, so that the first record opened is number 0 under the
      // new keys.
      bool protectedPart = false;
      std::vector<Bytes> plain;
      for (const Record& r : *d.records) {
        if (r.type == kContentChangeCipherSpec) {
          protectedPart = true;
          continue;
        }
        if (!protectedPart) continue;
        ByteString out;
        RecordFailure failure;
        ASSERT_EQ(0, OpenRecord(state.readContext, {c.versionCode, false}, r.whole.data(),
                                static_cast<int32_t>(r.whole.size()), out, failure))
            << c.cipher << " " << failure.text;
        plain.push_back(test::tls::ToBytes(out));
      }
      ASSERT_GE(plain.size(), 2u) << c.cipher;
      // First the Finished message, then application data.
      EXPECT_EQ(22, plain[0][0]);
      // The opened record keeps a 5-byte header, so byte 0 is the content type and byte 5 the
      // handshake type, 20 for Finished.
      EXPECT_EQ(20, plain[0][5]);
      // TLS 1.0 CBC peers send an empty record first (against chosen-IV attacks).
      std::string data;
      // Only application data is collected; an alert such as close_notify is left out, and an
      // empty record adds nothing.
      for (size_t i = 1; i < plain.size(); ++i) {
        if (plain[i][0] == 23) data.append(plain[i].begin() + 5, plain[i].end());
      }
      const bool found = data.rfind(d.expectedStart, 0) == 0;
      EXPECT_TRUE(found) << c.cipher << (d.clientState ? " server data" : " client data");
      if (!d.clientState) {
        // The client's Finished: PRF over the transcript up to its ClientKeyExchange.
        ByteString transcript;
        // The order is that of the wire: ClientHello, the server's flight, then the client's
        // remaining plaintext messages.
        transcript.Append(clientMessages[0].data(), static_cast<int32_t>(clientMessages[0].size()));
        for (const Bytes& m : serverMessages) {
          transcript.Append(m.data(), static_cast<int32_t>(m.size()));
          // Type 14 is ServerHelloDone. A NewSessionTicket comes only after the client's Finished,
          // so it must not enter this transcript.
          if (m[0] == 14) break;
        }
        for (size_t i = 1; i < clientMessages.size(); ++i) {
          transcript.Append(clientMessages[i].data(),
                            static_cast<int32_t>(clientMessages[i].size()));
        }
        ByteString verify;
        ASSERT_EQ(0, ComputeVerifyData(state, "client finished", false, transcript, verify));
        // The received value lies behind the record header (5) and the message header (4), at
        // offset 9.
        EXPECT_EQ(ToHex(verify.Bytes(), 12), ToHex(plain[0].data() + 9, 12)) << c.cipher;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Keys a read slot from a TLS 1.3 traffic secret: key and IV by HKDF-Expand-Label.
void KeyFromSecret(CipherSlot& slot, uint32_t suite, const std::string& secretHex) {
  // TLS 1.3 restarts record numbering with each new key, so a slot that is keyed again begins from
  // a blank one and keeps nothing of the former key.
  slot = CipherSlot();
  slot.suite = CipherSuiteInfo(suite);
  const Bytes secretBytes = Hex(secretHex);
  const ByteString secret = FromBytes(secretBytes);
  ByteString key, iv;
  ASSERT_EQ(0, HKDFExpandLabel(slot.suite.prfHash, secret, "key", ByteString(),
                               slot.suite.keyLength, key));
  // The IV has 12 bytes with all the TLS 1.3 suites used here, whereas the key length follows the
  // suite: 16 bytes for 0x1301, 32 for 0x1302 and 0x1303.
  ASSERT_EQ(0, HKDFExpandLabel(slot.suite.prfHash, secret, "iv", ByteString(), 12, iv));
  ASSERT_EQ(0, slot.suite.SetKeyAndIV(key.Bytes(), key.Length(), nullptr, 0));
  ASSERT_EQ(0, slot.suite.SetAEADIV(iv.Bytes(), 12));
  slot.active = 1;
}

// TLS 1.3 with libssl: the handshake records open with the handshake traffic keys, the rest
// with the application traffic keys, each derived from the key log.
TEST(TLSOpensslSession, TLS13RecordsDecryptWithKeyLogSecrets) {
  const struct {
    const char* suite;
    uint32_t id;
  } cases[] = {{"TLS_AES_128_GCM_SHA256", 0x1301},
               {"TLS_AES_256_GCM_SHA384", 0x1302},
               {"TLS_CHACHA20_POLY1305_SHA256", 0x1303}};
  for (const auto& c : cases) {
    const std::string dir = test::PeerTempDir("tls13-session");
    ASSERT_EQ(0, test::RunPeerCommand("/usr/bin/python3 '" +
                                      test::PeerPath(test::TestDataPath("tls/openssl_session.py")) +
                                      "' '" + test::PeerPath(dir) + "' " + c.suite + " tls1_3"));
    std::string c2s, s2c, keylog;
    ASSERT_TRUE(test::ReadFile(dir + "/c2s.bin", c2s));
    ASSERT_TRUE(test::ReadFile(dir + "/s2c.bin", s2c));
    ASSERT_TRUE(test::ReadFile(dir + "/keylog.txt", keylog));
    std::map<std::string, std::string> secrets;
    std::istringstream lines(keylog);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string label, random, secret;
      // Lines with fewer than three words are skipped. The map is keyed by label alone, so it fits
      // a log of a single connection; a repeated label would keep its last secret.
      if (words >> label >> random >> secret) secrets[label] = secret;
    }
    const struct {
      const std::string* stream;
      const char* handshakeLabel;
      const char* trafficLabel;
      const char* expectedStart;
    } directions[] = {
        {&c2s, "CLIENT_HANDSHAKE_TRAFFIC_SECRET", "CLIENT_TRAFFIC_SECRET_0", "GET / HTTP/1.0"},
        {&s2c, "SERVER_HANDSHAKE_TRAFFIC_SECRET", "SERVER_TRAFFIC_SECRET_0", "HTTP/1.0 200"}};
    for (const auto& d : directions) {
      // Checked before the lookup, because operator[] would quietly insert an empty secret for a
      // missing label.
      ASSERT_EQ(1u, secrets.count(d.handshakeLabel)) << c.suite;
      CipherSlot slot;
      KeyFromSecret(slot, c.id, secrets[d.handshakeLabel]);
      bool application = false;
      std::string data;
      int handshakeRecords = 0;
      for (const Record& r : SplitRecords(Bytes(d.stream->begin(), d.stream->end()))) {
        if (r.type != kContentApplicationData) continue;  // hellos and the compatibility CCS
        ByteString out;
        RecordFailure failure;
        ASSERT_EQ(0, OpenRecord(slot, {0x0304, true}, r.whole.data(),
                                static_cast<int32_t>(r.whole.size()), out, failure))
            << c.suite << " " << failure.text;
        // Every encrypted TLS 1.3 record says application data on the outside; the first byte of
        // the opened record gives the true inner type.
        const uint8_t* p = out.Bytes();
        if (!application) {
          ASSERT_EQ(kContentHandshake, p[0]) << c.suite;
          ++handshakeRecords;
          // Finished is the last message under the handshake keys.
          bool finished = false;
          // One record may carry several messages, so each is stepped over by its length: a
          // Finished of 14 00 00 20 takes 36 bytes.
          for (int32_t at = 5; at + 4 <= out.Length();
               at += 4 + (p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3])) {
            finished |= p[at] == 20;
          }
          if (finished) {
            // The very next record of this direction is already under the application keys, so the
            // slot changes before the loop goes on.
            KeyFromSecret(slot, c.id, secrets[d.trafficLabel]);
            application = true;
          }
        } else if (p[0] == kContentApplicationData) {
          // Session tickets also arrive under the application keys. They are opened to keep the
          // record count in step, but as handshake records they add nothing to data.
          data.append(reinterpret_cast<const char*>(p) + 5, static_cast<size_t>(out.Length() - 5));
        }
      }
      EXPECT_GT(handshakeRecords, 0) << c.suite;
      EXPECT_EQ(0u, data.rfind(d.expectedStart, 0)) << c.suite << " " << d.trafficLabel;
    }
  }
}


// The handshake messages of one direction of a TLS 1.3 session: the plaintext hello, then the
// messages under the handshake keys up to and including Finished.
Bytes TLS13HandshakeMessages(const std::string& stream, uint32_t suite, const std::string& secret,
                             Bytes& hello) {
  CipherSlot slot;
  KeyFromSecret(slot, suite, secret);
  Bytes messages;
  for (const Record& r : SplitRecords(Bytes(stream.begin(), stream.end()))) {
    // The caller passes hello in empty; the first plaintext handshake record fills it, without its
    // record header.
    if (r.type == kContentHandshake && hello.empty()) {
      Append(hello, r.whole.data() + 5, r.whole.size() - 5);
      continue;
    }
    if (r.type != kContentApplicationData) continue;
    ByteString out;
    RecordFailure failure;
    if (OpenRecord(slot, {0x0304, true}, r.whole.data(), static_cast<int32_t>(r.whole.size()),
                   out, failure) != 0 ||
        out.Bytes()[0] != kContentHandshake) {
      // Ends the collection without reporting a failure; callers notice it by an empty result or
      // by the message count.
      break;
    }
    Append(messages, out.Bytes() + 5, static_cast<size_t>(out.Length() - 5));
    // Finished ends the handshake messages of a side.
    bool finished = false;
    // The walk starts again from the first message after each record, so a message continued in
    // the next record is not parsed from its middle.
    for (size_t at = 0; at + 4 <= messages.size();
         at += 4 + (messages[at + 1] << 16 | messages[at + 2] << 8 | messages[at + 3])) {
      finished |= messages[at] == 20;
    }
    // Later records are under the application keys and would not open with this slot.
    if (finished) break;
  }
  return messages;
}

// Our finished keys and transcript hashes give libssl's Finished values of both sides, and our
// CertificateVerify content is what the server signed (checked with openssl dgst -verify).
TEST(TLSOpensslSession, TLS13FinishedAndCertificateVerifyFromKeyLogSecrets) {
  const struct {
    const char* suite;
    uint32_t id;
    // Selects the hash of the key schedule: 1 goes with SHA-256 and 2 with SHA-384.
    int32_t prf;
  } cases[] = {{"TLS_AES_128_GCM_SHA256", 0x1301, 1}, {"TLS_AES_256_GCM_SHA384", 0x1302, 2}};
  for (const auto& c : cases) {
    const std::string dir = test::PeerTempDir("tls13-finished");
    ASSERT_EQ(0, test::RunPeerCommand("/usr/bin/python3 '" +
                                      test::PeerPath(test::TestDataPath("tls/openssl_session.py")) +
                                      "' '" + test::PeerPath(dir) + "' " + c.suite + " tls1_3"));
    std::string c2s, s2c, keylog;
    ASSERT_TRUE(test::ReadFile(dir + "/c2s.bin", c2s));
    ASSERT_TRUE(test::ReadFile(dir + "/s2c.bin", s2c));
    ASSERT_TRUE(test::ReadFile(dir + "/keylog.txt", keylog));
    std::map<std::string, std::string> secrets;
    std::istringstream lines(keylog);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string label, random, secret;
      if (words >> label >> random >> secret) secrets[label] = secret;
    }
    Bytes clientHello, serverHello;
    const Bytes server = TLS13HandshakeMessages(s2c, c.id, secrets["SERVER_HANDSHAKE_TRAFFIC_SECRET"],
                                                serverHello);
    const Bytes client = TLS13HandshakeMessages(c2s, c.id, secrets["CLIENT_HANDSHAKE_TRAFFIC_SECRET"],
                                                clientHello);
    ASSERT_FALSE(server.empty());
    ASSERT_FALSE(client.empty());
    const int32_t h = TLS13HashLength(c.prf);
    // The server's messages: EncryptedExtensions, Certificate, CertificateVerify, Finished.
    std::vector<std::pair<size_t, size_t>> at;  // offset, whole length
    // Messages of 10, 800, 264 and 36 bytes give (0,10), (10,800), (810,264) and (1074,36).
    for (size_t i = 0; i + 4 <= server.size();) {
      const size_t n = 4 + static_cast<size_t>(server[i + 1] << 16 | server[i + 2] << 8 | server[i + 3]);
      at.emplace_back(i, n);
      i += n;
    }
    // Exactly four means that the server requested no client certificate, so the client's only
    // message under its handshake keys is its Finished.
    ASSERT_EQ(4u, at.size()) << c.suite;
    ASSERT_EQ(20, server[at[3].first]);
    Bytes transcript = clientHello;
    Append(transcript, serverHello);
    // Two cuts are needed: the server's signature covers everything before CertificateVerify, its
    // Finished also CertificateVerify itself. With the lengths above these are server bytes 0 to
    // 809 and 0 to 1073.
    Bytes beforeVerify = transcript;
    Append(beforeVerify, server.data(), at[2].first);
    Append(transcript, server.data(), at[3].first);
    ByteString finishedKey, hash, expected;
    // The server's side has to come first, since the client's Finished also covers the server's,
    // which the end of the first pass appends.
    for (int side = 0; side < 2; ++side) {
      const std::string& secret =
          secrets[side ? "CLIENT_HANDSHAKE_TRAFFIC_SECRET" : "SERVER_HANDSHAKE_TRAFFIC_SECRET"];
      ASSERT_EQ(0, HKDFExpandLabel(c.prf, FromBytes(Hex(secret)), "finished", ByteString(), h,
                                   finishedKey));
      ASSERT_EQ(0, TranscriptHash(c.prf, transcript.data(), static_cast<int32_t>(transcript.size()),
                                  hash));
      ASSERT_EQ(0, ComputeHMACOnStrings(c.prf == 2 ? kHMACSHA384 : kHMACSHA256, finishedKey, hash,
                                        expected));
      const Bytes& messages = side ? client : server;
      const size_t finishedAt = side ? 0 : at[3].first;
      ASSERT_EQ(20, messages[finishedAt]) << c.suite << side;
      EXPECT_EQ(ToHex(expected.Bytes(), static_cast<size_t>(h)),
                ToHex(messages.data() + finishedAt + 4, static_cast<size_t>(h)))
          << c.suite << (side ? " client" : " server");
      Append(transcript, server.data() + at[3].first, at[3].second);  // for the client's
    }
    // CertificateVerify: scheme (2), signature length (2), signature.
    const uint8_t* verify = server.data() + at[2].first + 4;
    EXPECT_EQ(0x0804, verify[0] << 8 | verify[1]);  // rsa_pss_rsae_sha256
    const size_t sigLength = static_cast<size_t>(verify[2] << 8 | verify[3]);
    ByteString content;
    // Takes the messages themselves, not their hash, up to and including Certificate.
    ASSERT_EQ(0, CertificateVerifyContent(c.prf, FromBytes(beforeVerify), false, content));
    std::string bytes(reinterpret_cast<const char*>(content.Bytes()),
                      static_cast<size_t>(content.Length()));
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // openssl reads it.
    std::ofstream(dir + "/content.bin", std::ios::binary) << bytes;
    std::ofstream(dir + "/sig.bin", std::ios::binary)
        << std::string(reinterpret_cast<const char*>(verify + 4), sigLength);
    // Holds only the opening quote; each use below closes it after the file name.
    const std::string q = "'" + test::PeerPath(dir);
    // The digest is SHA-256 for both suites because the signature scheme 0x0804 fixes it, whatever
    // the suite's hash; salt length -1 means the digest's length.
    EXPECT_EQ(0, test::RunPeerCommand(
                     "openssl x509 -in " + q + "/cert.pem' -pubkey -noout > " + q +
                     "/pub.pem' && openssl dgst -sha256 -sigopt rsa_padding_mode:pss "
                     "-sigopt rsa_pss_saltlen:-1 -verify " + q + "/pub.pem' -signature " + q +
                     "/sig.bin' " + q + "/content.bin' >/dev/null"))
        << c.suite;
  }
}

}  // namespace
}  // namespace tavrel
