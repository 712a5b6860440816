/*
 * Feeds well-formed, damaged and out-of-place TLS records to engines over in-memory transports,
 * and checks the result code, the logged text, the alert sent back and the absence of delivered
 * data. Records come from three sources: raw bytes framed with no protection, the client engine's
 * own writer, and hand assembly with the client's live write keys for contents built byte by byte.
 * Protected records advance the client's sequence number, so they have to reach the server in the
 * order they were made. Alerts are read back by handing the written bytes to the other engine of
 * the pair, which must still hold matching keys. The later tests drive reassembly of handshake
 * messages and the ChangeCipherSpec switch on engines that start without protection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tls/tls_names.h"
#include "tls/tls_prf.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::EnginePair;
using test::tls::MemoryTransport;
using test::tls::RecordingEngine;

// Puts the five-byte record header (type, version, length, the last two with the high byte first)
// before body, with no protection. The length field keeps 16 bits, so a body has to stay under
// 65536 bytes; 16384 + 2049 = 18433 becomes 0x48 0x01.
Bytes Record(uint8_t type, uint16_t version, const Bytes& body) {
  Bytes out = {type, static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version),
               static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  Append(out, body);
  return out;
}

// The name of the alert in bytes an engine wrote, read by a peer engine keyed like the
// writer's partner ("" when no alert came).
std::string AlertIn(const Bytes& wire, TLSEngine& reader, MemoryTransport& readerOwner) {
  // Errors left from an earlier call would otherwise match the search below and be reported as
  // this alert.
  readerOwner.errors.clear();
  reader.ReceiveData(wire.data(), static_cast<int32_t>(wire.size()));
  for (const std::string& e : readerOwner.errors) {
    const size_t at = e.find("Received fatal alert: ");
    // 22 is the length of the searched prefix with its trailing space, so only the alert's name
    // remains.
    if (at != std::string::npos) return e.substr(at + 22);
  }
  return "";
}

// A TLS 1.2 CBC record of the client built by hand: data, a MAC (corrupted on request), and
// padding of pad bytes (one corrupted on request), behind a zero explicit IV.
Bytes HandmadeCBC(TLSEngine& client, const Bytes& data, uint8_t pad, bool badMAC, bool badPad) {
  // A reference, not a copy: the sequence number raised below has to stay raised in the client's
  // slot.
  CipherSlot& slot = client.current.writeContext;
  const int32_t macLength = slot.suite.MACLength();
  // These 16 bytes are encrypted along with the rest. The receiver takes the first ciphertext
  // block as the explicit IV, so the real data starts at the second block.
  Bytes plain(16, 0);
  Append(plain, data);
  uint8_t mac[64];
  // The MAC covers the sequence number, type 23, the version and the data, but not the IV block or
  // the padding. Advancing the number here keeps a following handmade record in step with the
  // server's count.
  ComputeRecordMAC(slot.suite, client.current.version, slot.sequenceNumber++, 23, data.data(),
                   static_cast<int32_t>(data.size()), mac);
  if (badMAC) mac[3] ^= 1;
  Append(plain, mac, static_cast<size_t>(macLength));
  // CBC padding in TLS is pad bytes plus a length byte, all holding the value pad: for pad 43 this
  // appends 44 bytes of 43.
  plain.resize(plain.size() + pad + 1u, pad);
  // Changes the byte just before the length byte, so the claimed padding length stays intact while
  // its content is wrong. This needs pad to be at least 1; with 0 that position belongs to the
  // MAC.
  if (badPad) plain[plain.size() - 2] ^= 0x40;
  // Encryption runs on a local RecordCipher rather than through the slot's own member.
  RecordCipher cipher = slot.suite.cipher;
  // The caller has to pick pad so that data, MAC, padding and length byte fill whole 16-byte
  // blocks.
  EXPECT_EQ(0u, plain.size() % 16);
  EXPECT_EQ(0, cipher.EncryptCBC(plain.data(), static_cast<int32_t>(plain.size())));
  return Record(23, 0x0303, plain);
}

// Bad padding and a bad MAC in records of equal length fail alike, with the same alert and
// text, and run the same number of hash blocks as a good record of that length.
TEST(TLSRecordFailures, PaddingAndMACFailAlikeAtEqualCost) {
  // The three suites have MACs of 20, 32 and 48 bytes, so the block counts are compared for SHA-1,
  // SHA-256 and SHA-384.
  for (uint32_t suite : {0x002Fu, 0x003Cu, 0xC028u}) {
    EnginePair pair(suite, 0x0303);
    const Bytes data(100, 'x');
    uint64_t blocks[4];
    std::string alerts[4];
    const struct {
      uint8_t pad;
      bool badMAC, badPad;
    } rows[4] = {{43, false, false}, {43, true, false}, {43, false, true}, {43, true, true}};
    for (int i = 0; i < 4; ++i) {
      // Moves the nominal pad up to the next value that fills the last block. With a 20-byte MAC,
      // 100 + 20 + 43 + 1 = 164 leaves 4, so pad becomes 43 - 4 + 16 = 55 and the sum 176. With 32
      // or 48 bytes the sum is 176 or 192 already and pad stays 43. The four rows of a suite share
      // one pad, hence one record length.
      const int32_t macLength = pair.client.current.writeContext.suite.MACLength();
      const uint8_t pad =
          static_cast<uint8_t>(rows[i].pad - (100 + macLength + rows[i].pad + 1) % 16 +
                               ((100 + macLength + rows[i].pad + 1) % 16 ? 16 : 0));
      // macBlocks is a running total, so the cost of one record is the difference taken around its
      // ReceiveData call.
      const uint64_t before = pair.server.current.readContext.macBlocks;
      const Bytes record = HandmadeCBC(pair.client, data, pad, rows[i].badMAC, rows[i].badPad);
      const int rc = pair.server.ReceiveData(record.data(), static_cast<int32_t>(record.size()));
      blocks[i] = pair.server.current.readContext.macBlocks - before;
      // Row 0 is the intact record: it sets the reference count in blocks[0] and produces no alert
      // to read.
      if (i == 0) {
        ASSERT_EQ(0, rc) << suite;
        continue;
      }
      EXPECT_EQ(286, rc);
      EXPECT_EQ("286 Invalid MAC found in encrypted packet", pair.serverOwner.errors.back());
      // Take empties the server's output, so each row reads only its own alert. The client reads
      // them in the order the server wrote them, which keeps its read sequence in step.
      alerts[i] = AlertIn(pair.serverOwner.Take(), pair.client, pair.clientOwner);
    }
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(blocks[0], blocks[i]) << suite << " row " << i;
      EXPECT_EQ("BAD_RECORD_MAC", alerts[i]) << suite << " row " << i;
    }
  }
}

// A pad byte that claims more than the record holds fails the same way.
TEST(TLSRecordFailures, PaddingLongerThanRecord) {
  EnginePair pair(0x002F, 0x0303);
  // A 20-byte MAC and the lone length byte of pad 0 bring the 11 data bytes to exactly two blocks.
  const Bytes data(11, 'x');  // 11 + 20 + 1 = 32
  const Bytes record = HandmadeCBC(pair.client, data, 0, false, false);
  Bytes bad = record;
  // Re-encrypt with a last byte of 200: rebuild by hand.
  CipherSlot& slot = pair.client.current.writeContext;
  // This second record skips the slot's sequence counter and carries no real MAC; it is meant to
  // be refused for its last byte.
  Bytes plain(16, 0);
  Append(plain, data);
  // Only the 21 bytes after the IV block and the data are new, and they hold 200. The last one
  // claims 200 bytes of padding plus itself, while just 32 bytes follow the IV.
  plain.resize(16 + 32, 200);
  RecordCipher cipher = slot.suite.cipher;
  cipher.EncryptCBC(plain.data(), 48);
  bad = Record(23, 0x0303, plain);
  // The intact record goes first, which shows that the keys and the handmade layout are accepted
  // before the bad one is refused.
  EXPECT_EQ(0, pair.server.ReceiveData(record.data(), static_cast<int32_t>(record.size())));
  EXPECT_EQ(286, pair.server.ReceiveData(bad.data(), static_cast<int32_t>(bad.size())));
  EXPECT_EQ("286 Invalid MAC found in encrypted packet", pair.serverOwner.errors.back());
}

// One row of the failure table: the suite and version of a fresh pair, a function that makes the
// bytes for the server, and what the server must return, log and send. make gets the whole pair,
// so it can seal with the client's keys or change the server's state before the bytes arrive.
struct FailureRow {
  const char* name;
  uint32_t suite;
  uint16_t version;
  std::function<Bytes(EnginePair&)> make;
  int code;
  const char* text;   // the failure text, "" for success
  const char* alert;  // the alert the server sends, "" for none
};

// Lets the client engine protect data as a record of the given type and returns what it wrote.
// Take empties the transport, so successive calls yield separate records, each with the next
// sequence number.
Bytes Sealed(EnginePair& pair, uint8_t type, const Bytes& data) {
  pair.client.WriteRecord(type, pair.client.current.version, data.data(),
                          static_cast<int32_t>(data.size()));
  return pair.clientOwner.Take();
}

// A TLS 1.3 record whose inner plaintext is given whole (content type byte included).
Bytes TLS13Inner(EnginePair& pair, const Bytes& inner) {
  // The inner bytes go in unchanged, so the caller decides on the content type byte, on zero
  // padding after it, and on lengths beyond the limit.
  CipherSlot& slot = pair.client.current.writeContext;
  uint8_t nonce[12];
  // The nonce comes from the slot's IV and its sequence number; raising the number keeps later
  // records of this client in step with the server.
  MakeAEADNonce(slot.suite.aeadIV.Bytes(), slot.sequenceNumber++, nonce);
  // The body has 16 bytes more than the plaintext for the tag. The header must be complete before
  // Seal, because its five bytes are the additional data and include this final length.
  Bytes record = Record(23, 0x0303, Bytes(inner.size() + 16, 0));
  slot.suite.cipher.Seal(nonce, record.data(), 5, inner.data(), static_cast<int32_t>(inner.size()),
                         record.data() + 5, record.data() + 5 + inner.size());
  return record;
}

// Runs each row on its own pair and compares the return code, the last error, the alert as the
// client reads it, and the delivered data, which must stay empty.
TEST(TLSRecordFailures, Table) {
  // The size rows sit one byte past a limit: 2049 and 257 exceed the allowed growth of 2048 bytes
  // in TLS 1.2 and 256 in TLS 1.3. 23 bytes is one short of an 8-byte nonce plus a 16-byte tag,
  // and 16 bytes under TLS 1.3 is a tag with no room for a content type.
  const FailureRow rows[] = {
      {"truncated CBC record", 0x002F, 0x0303,
       [](EnginePair& p) {
         Bytes r = Sealed(p, 23, Bytes(40, 1));
         // Three bytes go from the end and the length field is lowered to match. The server
         // therefore sees a complete record whose body is no multiple of 16, instead of waiting
         // for three more bytes.
         r.resize(r.size() - 3);
         r[4] = static_cast<uint8_t>(r[4] - 3);
         return r;
       },
       286, "Invalid MAC found in encrypted packet", "BAD_RECORD_MAC"},
      {"oversized protected record", 0xC02F, 0x0303,
       [](EnginePair&) { return Record(23, 0x0303, Bytes(16384 + 2049, 0)); }, 286,
       "SSL record too long", "RECORD_OVERFLOW"},
      {"oversized TLS 1.3 record", 0x1301, 0x0304,
       [](EnginePair&) { return Record(23, 0x0303, Bytes(16384 + 257, 0)); }, 286,
       "SSL record too long", "RECORD_OVERFLOW"},
      {"TLS 1.3 inner plaintext over 2^14", 0x1301, 0x0304,
       [](EnginePair& p) {
         // The content is one byte over 2^14. On the wire the body is 16385 + 1 + 16 = 16402
         // bytes, still below 16384 + 256, so the length in the header does not give it away.
         Bytes inner(16385, 'a');
         inner.push_back(23);
         return TLS13Inner(p, inner);
       },
       286, "SSL record too long", "RECORD_OVERFLOW"},
      {"TLS 1.3 inner plaintext over 2^14 + 1 with its padding", 0x1301, 0x0304,
       [](EnginePair& p) {
         // The content alone is exactly 2^14 and allowed, but with the type byte and 40 zeros the
         // inner plaintext is 16425 bytes, over the 16385 that may be used in total.
         Bytes inner(16384, 'a');
         inner.push_back(23);
         inner.resize(inner.size() + 40, 0);
         return TLS13Inner(p, inner);
       },
       286, "SSL record too long", "RECORD_OVERFLOW"},
      {"TLS 1.3 record of 16 bytes", 0x1301, 0x0304,
       [](EnginePair&) { return Record(23, 0x0303, Bytes(16, 0)); }, 286,
       "AEAD encrypted packet is too short.", "DECODE_ERROR"},
      {"TLS 1.2 AEAD record of 23 bytes", 0xC02F, 0x0303,
       [](EnginePair&) { return Record(23, 0x0303, Bytes(23, 0)); }, 286,
       "AEAD encrypted packet is too short.", "DECODE_ERROR"},
      // A record that fails authentication ends with the cipher's own failure code.
      {"altered AEAD tag", 0xC02F, 0x0303,
       [](EnginePair& p) {
         Bytes r = Sealed(p, 23, Bytes(40, 1));
         r.back() ^= 1;
         return r;
       },
       2010, "AEAD decrypt failed.", "BAD_RECORD_MAC"},
      {"altered AES-256-GCM ciphertext", 0xC030, 0x0303,
       [](EnginePair& p) {
         Bytes r = Sealed(p, 23, Bytes(40, 1));
         // Skips the 5-byte header and the 8-byte explicit nonce, so the flipped bit is in the
         // fourth ciphertext byte.
         r[5 + 8 + 3] ^= 0x80;
         return r;
       },
       2010, "AEAD decrypt failed.", "BAD_RECORD_MAC"},
      {"altered TLS 1.3 ChaCha20-Poly1305 tag", 0x1303, 0x0304,
       [](EnginePair& p) {
         Bytes r = Sealed(p, 23, Bytes(40, 1));
         r.back() ^= 1;
         return r;
       },
       2010, "AEAD decrypt failed.", "BAD_RECORD_MAC"},
      {"altered TLS 1.3 record header", 0x1301, 0x0304,
       [](EnginePair& p) {
         // The version changes from 0x0303 to 0x0301 while ciphertext and tag stay as sealed, so
         // only the authentication of the header can reveal it.
         Bytes r = Sealed(p, 23, Bytes(40, 1));
         r[2] = 0x01;  // the header is the additional data
         return r;
       },
       2010, "AEAD decrypt failed.", "BAD_RECORD_MAC"},
      {"all-zero TLS 1.3 inner plaintext", 0x1303, 0x0304,
       [](EnginePair& p) { return TLS13Inner(p, Bytes(5, 0)); }, 286,
       "Encrypted record without a content type", "UNEXPECTED_MESSAGE"},
      {"plaintext handshake under TLS 1.3", 0x1301, 0x0304,
       [](EnginePair&) {
         return Record(22, 0x0303, Bytes{20, 0, 0, 0});
       },
       276, "Unprotected record received on a protected connection", "UNEXPECTED_MESSAGE"},
      {"compatibility ChangeCipherSpec after the handshake", 0x1301, 0x0304,
       [](EnginePair&) { return Record(20, 0x0303, Bytes{1}); }, 276,
       "Unprotected record received on a protected connection", "UNEXPECTED_MESSAGE"},
      {"ChangeCipherSpec that is not due", 0xC02F, 0x0303,
       [](EnginePair& p) { return Sealed(p, 20, Bytes{1}); }, 276,
       "Unexpected ChangeCipherSpec message received", "UNEXPECTED_MESSAGE"},
      {"empty handshake record", 0xC02F, 0x0303,
       [](EnginePair& p) { return Sealed(p, 22, Bytes()); }, 276, "Empty handshake record received",
       "UNEXPECTED_MESSAGE"},
      {"alert of three bytes", 0xC02F, 0x0303,
       [](EnginePair& p) {
         return Sealed(p, 21, Bytes{2, 40, 0});
       },
       276, "Malformed alert received", "DECODE_ERROR"},
      {"handshake message over 128 KiB", 0xC02F, 0x0303,
       [](EnginePair& p) {
         // The length bytes 02 00 01 claim 131073 bytes, one over 128 KiB. Only the four header
         // bytes are sent, so the refusal has to come from the claimed length and not from data
         // received.
         return Sealed(p, 22, Bytes{1, 0x02, 0x00, 0x01});
       },
       276, "Handshake message too long", "DECODE_ERROR"},
      {"application data inside a fragmented message", 0xC02F, 0x0303,
       [](EnginePair& p) {
         // The message announces 10 body bytes and brings 2, so it is still open when the
         // application data record arrives. The handshake record is sealed first because the
         // server opens the two in sequence order.
         Bytes r = Sealed(p, 22, Bytes{1, 0, 0, 10, 1, 2});
         Bytes d = Sealed(p, 23, Bytes{9});
         Append(r, d);
         return r;
       },
       276, "Record inside a fragmented handshake message", "UNEXPECTED_MESSAGE"},
      {"fatal alert from the peer", 0xC02F, 0x0303,
       [](EnginePair& p) {
         // Level 2 is fatal and 40 is handshake_failure. The server reports it but sends no alert
         // in return, hence the empty string in the last column.
         return Sealed(p, 21, Bytes{2, 40});
       },
       286, "Received fatal alert: HANDSHAKE_FAILURE", ""},
      {"unknown content type at a server", 0xC02F, 0x0303,
       [](EnginePair&) {
         return Record(24, 0x0303, Bytes{1, 2});
       },
       278, "SSL data packet with unknown Content Type", "UNEXPECTED_MESSAGE"},
      {"unknown content type at a TLS 1.3 server", 0x1301, 0x0304,
       [](EnginePair&) {
         return Record(24, 0x0303, Bytes{1, 2});
       },
       278, "SSL data packet with unknown Content Type", "UNEXPECTED_MESSAGE"},
      {"unknown inner content type under TLS 1.3", 0x1301, 0x0304,
       [](EnginePair& p) {
         // The last nonzero byte of the inner plaintext is its content type, so 24 is the type and
         // the four letters are the content.
         return TLS13Inner(p, Bytes{'d', 'a', 't', 'a', 24});
       },
       278, "SSL data packet with unknown Content Type", "UNEXPECTED_MESSAGE"},
      {"empty TLS 1.3 alert record", 0x1301, 0x0304,
       [](EnginePair& p) { return Sealed(p, 21, Bytes()); }, 276, "Empty alert record received",
       "UNEXPECTED_MESSAGE"},
      {"empty TLS 1.2 alert record", 0xC02F, 0x0303,
       [](EnginePair& p) { return Sealed(p, 21, Bytes()); }, 276, "Empty alert record received",
       "UNEXPECTED_MESSAGE"},
      {"five warning alerts in a row", 0xC02F, 0x0303,
       [](EnginePair& p) {
         // All five records arrive in one read. Four warnings in a row are tolerated, so the fifth
         // causes the error.
         Bytes r;
         for (int i = 0; i < 5; ++i) Append(r, Sealed(p, 21, Bytes{1, 90}));
         return r;
       },
       276, "Too many warning alerts received", "UNEXPECTED_MESSAGE"},
      {"five TLS 1.3 warning alerts in a row", 0x1301, 0x0304,
       [](EnginePair& p) {
         Bytes r;
         for (int i = 0; i < 5; ++i) Append(r, Sealed(p, 21, Bytes{1, 90}));
         return r;
       },
       276, "Too many warning alerts received", "UNEXPECTED_MESSAGE"},
      // Before the client's Finished a server takes no application data, empty records too.
      {"empty TLS 1.2 application data during the handshake", 0xC02F, 0x0303,
       [](EnginePair& p) {
         // Puts only the server back into the handshake state while its keys stay active. The
         // record still opens, and the refusal comes from the state rather than from decryption.
         p.server.tlsState = 1;
         return Sealed(p, 23, Bytes());
       },
       276, "Unexpected application data received during the handshake", "UNEXPECTED_MESSAGE"},
      {"empty TLS 1.3 application data during the handshake", 0x1301, 0x0304,
       [](EnginePair& p) {
         p.server.tlsState = 1;
         return Sealed(p, 23, Bytes());
       },
       276, "Unexpected application data received during the handshake", "UNEXPECTED_MESSAGE"},
  };
  for (const FailureRow& row : rows) {
    // A new pair per row starts both sequence counts afresh and keeps a failed connection from
    // affecting the next row.
    EnginePair pair(row.suite, row.version);
    const Bytes bytes = row.make(pair);
    const int rc = pair.server.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(row.code, rc) << row.name;
    // Has to stop the test, since back() on an empty list is undefined.
    ASSERT_FALSE(pair.serverOwner.errors.empty()) << row.name;
    EXPECT_EQ(std::to_string(row.code) + " " + row.text, pair.serverOwner.errors.back())
        << row.name;
    EXPECT_EQ(row.alert, AlertIn(pair.serverOwner.Take(), pair.client, pair.clientOwner))
        << row.name;
    EXPECT_TRUE(pair.serverOwner.delivered.empty()) << row.name;
    // Code 2010 comes from the cipher, and for these rows the same text must also appear somewhere
    // in the status log, not only among the errors.
    if (row.code == 2010) {
      const std::vector<std::string>& log = pair.serverOwner.statuses;
      EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "AEAD decrypt failed.")) << row.name;
    }
  }
}

// A client refuses bytes that are no record; a server answers an SSL 2.0 CLIENT-HELLO with a
// handshake_failure alert.
TEST(TLSRecordFailures, SSL2Records) {
  MemoryTransport owner;
  TLSEngine client;
  // The second argument of Reset selects the role: 1 for a client, 0 for a server.
  client.Reset(&owner, 1);
  // An SSL 2.0 header with the high bit set and length 0x2E, then message type 1, version 0x0301,
  // and lengths of 21, 0 and 16 for cipher specs, session id and challenge. The 9 bytes of fixed
  // fields plus 21 and 16 give the 46 announced.
  const Bytes hello = {0x80, 0x2E, 0x01, 0x03, 0x01, 0x00, 0x15, 0x00, 0x00, 0x00, 0x10};
  EXPECT_EQ(276, client.ReceiveData(hello.data(), static_cast<int32_t>(hello.size())));
  EXPECT_EQ("276 Unrecognized SSL packet data received.", owner.errors.back());
  TLSEngine server;
  MemoryTransport serverOwner;
  server.Reset(&serverOwner, 0);
  server.StartHandshake();
  Bytes whole = hello;
  // Fills the message up to its announced 46 bytes plus the two header bytes; the client above
  // refused it after the first 11.
  whole.resize(0x2E + 2, 0);
  EXPECT_EQ(278, server.ReceiveData(whole.data(), static_cast<int32_t>(whole.size())));
  EXPECT_EQ("278 SSL 3.0 and SSL 2.0 are not supported", serverOwner.errors.back());
  // The version offered in the old-format hello is taken over, and so the unprotected alert below
  // carries 3, 1 in its header.
  EXPECT_EQ(0x0301, server.pending.version);
  EXPECT_EQ((Bytes{21, 3, 1, 0, 2, 2, 40}), serverOwner.wire);
  Bytes other = whole;
  // Byte 2 is the message type. With 4 it is no longer a CLIENT-HELLO, and the server reports a
  // different text under the same code.
  other[2] = 4;
  EXPECT_EQ(278, server.ReceiveData(other.data(), static_cast<int32_t>(other.size())));
  EXPECT_EQ("278 SSL 2.0 not supported", serverOwner.errors.back());
}

// A close_notify is answered once; later records are dropped, never delivered.
TEST(TLSRecordFailures, CloseNotifyEndsReading) {
  EnginePair pair(0x1302, 0x0304);
  // Level 1 with description 0 is close_notify.
  Bytes bytes = Sealed(pair, 21, Bytes{1, 0});
  ASSERT_EQ(0, pair.server.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_EQ(kHandshakeStateClosed, pair.server.handshakeState);
  EXPECT_EQ("Received ALERT_CLOSE_NOTIFY, closing SSL connection",
            pair.serverOwner.statuses.back());
  const Bytes answer = pair.serverOwner.Take();
  EXPECT_FALSE(answer.empty());
  ASSERT_EQ(0, pair.client.ReceiveData(answer.data(), static_cast<int32_t>(answer.size())));
  EXPECT_EQ(kHandshakeStateClosed, pair.client.handshakeState);
  // The client answers the close_notify it got; the closed server answers nothing more.
  const Bytes reply = pair.clientOwner.Take();
  EXPECT_FALSE(reply.empty());
  ASSERT_EQ(0, pair.server.ReceiveData(reply.data(), static_cast<int32_t>(reply.size())));
  EXPECT_TRUE(pair.serverOwner.wire.empty());
  // The server accepts this record with result 0, yet neither delivers its content nor writes a
  // reply.
  bytes = Sealed(pair, 23, Bytes{'l', 'a', 't', 'e'});
  ASSERT_EQ(0, pair.server.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_TRUE(pair.serverOwner.delivered.empty());
  EXPECT_TRUE(pair.serverOwner.wire.empty());
}

// A warning alert leaves the connection usable and adds its name to the status log. 90 has a name
// of its own, while 123 gets the fallback name.
TEST(TLSRecordFailures, WarningAlertsOnlyLog) {
  EnginePair pair(0xC02F, 0x0303);
  for (uint8_t code : {uint8_t{90}, uint8_t{123}}) {
    const Bytes bytes = Sealed(pair, 21, Bytes{1, code});
    ASSERT_EQ(0, pair.server.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  const auto& s = pair.serverOwner.statuses;
  // Reads the last two statuses, so a warning must log nothing after its own line.
  EXPECT_EQ("Warning Alert: USER_CANCELED", s[s.size() - 2]);
  EXPECT_EQ("Warning Alert: UNKOWN_ALERT", s.back());
}

// Four warnings in a row are read; any other record between them starts the count again, so
// warnings among data never end the connection.
TEST(TLSRecordFailures, WarningAlertsAmongDataAreRead) {
  EnginePair pair(0x1302, 0x0304);
  for (int round = 0; round < 10; ++round) {
    Bytes bytes;
    // Four is the most that may come in a row. Over ten rounds the server sees 40 warnings, which
    // would fail if the data record did not reset the count.
    for (int i = 0; i < 4; ++i) Append(bytes, Sealed(pair, 21, Bytes{1, 90}));
    Append(bytes, Sealed(pair, 23, Bytes{'x'}));
    ASSERT_EQ(0, pair.server.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size())))
        << round;
  }
  EXPECT_EQ(Bytes(10, 'x'), pair.serverOwner.delivered);
}

// A client answers bytes that are no record with unexpected_message as well.
TEST(TLSRecordFailures, ClientRefusesUnknownContentTypeWithAnAlert) {
  EnginePair pair(0xC02F, 0x0303);
  const Bytes bytes = Record(24, 0x0303, Bytes{1, 2});
  EXPECT_EQ(276, pair.client.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_EQ("276 Unrecognized SSL packet data received.", pair.clientOwner.errors.back());
  // The roles of AlertIn are swapped here: the server reads what the client wrote.
  EXPECT_EQ("UNEXPECTED_MESSAGE", AlertIn(pair.clientOwner.Take(), pair.server, pair.serverOwner));
}

// A handshake message over three records is processed once, when its last byte is in; two
// messages in one record are both processed.
TEST(TLSHandshakeRecords, ReassemblyAcrossRecords) {
  MemoryTransport owner;
  RecordingEngine engine;
  engine.Reset(&owner, 1);
  // The header announces 30 body bytes, so the whole message has 34.
  Bytes message = {11, 0, 0, 30};
  for (int i = 0; i < 30; ++i) message.push_back(static_cast<uint8_t>(i));
  Bytes wire;
  // The pieces are 2, 18 and 14 bytes long. The first cut falls inside the 4-byte message header,
  // so the message length is not known until the second record.
  const size_t cuts[] = {0, 2, 20, message.size()};
  for (int i = 0; i < 3; ++i) {
    Bytes piece(message.begin() + static_cast<long>(cuts[i]),
                message.begin() + static_cast<long>(cuts[i + 1]));
    const Bytes r = Record(22, 0x0303, piece);
    Append(wire, r);
  }
  // One record with an empty message of type 14 followed by a message of type 20 with one body
  // byte.
  const Bytes two = Record(22, 0x0303, Bytes{14, 0, 0, 0, 20, 0, 0, 1, 9});
  Append(wire, two);
  for (size_t i = 0; i < wire.size(); ++i) {
    ASSERT_EQ(0, engine.ReceiveData(&wire[i], 1));
    // The three records take 3 * 5 + 34 = 49 bytes, so no message may appear after bytes 1 to 48.
    // The 49th completes the first one.
    if (i + 1 < wire.size() - two.size()) {
      EXPECT_TRUE(engine.messages.empty());
    }
  }
  ASSERT_EQ(3u, engine.messages.size());
  EXPECT_EQ(message, engine.messages[0]);
  EXPECT_EQ((Bytes{14, 0, 0, 0}), engine.messages[1]);
  EXPECT_EQ((Bytes{20, 0, 0, 1, 9}), engine.messages[2]);
}

// The ChangeCipherSpec switch in both roles: the client sends first, the server answers; each
// side's read and write become protected at their own ChangeCipherSpec.
TEST(TLSHandshakeRecords, ChangeCipherSpecSwitchesBothRoles) {
  // The suites cover AEAD, CBC and stream cipher protection.
  for (uint32_t suite : {0xC02Fu, 0x002Fu, 0x0005u}) {
    MemoryTransport clientOwner, serverOwner;
    RecordingEngine client, server;
    client.Reset(&clientOwner, 1);
    server.Reset(&serverOwner, 0);
    test::tls::FixedEnvironment env;
    client.environment = server.environment = &env;
    // Both sides need the same suite and version in their pending state, with the flag telling
    // which side is the client, or the records after the switch would not open.
    test::tls::FillState(client.pending, true, suite, 0x0303);
    test::tls::FillState(server.pending, false, suite, 0x0303);
    client.tlsState = server.tlsState = 1;
    ASSERT_EQ(0, client.SendChangeCipherSpec());
    // Sending a ChangeCipherSpec switches the write direction alone; reading stays unprotected
    // until the peer's own arrives.
    EXPECT_EQ(1, client.current.writeContext.active);
    EXPECT_EQ(0, client.current.readContext.active);
    Bytes finished = {20, 0, 0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ByteString message(finished.data(), static_cast<int32_t>(finished.size()));
    ASSERT_EQ(0, client.SendHandshakeMessage(message));
    Bytes wire = clientOwner.Take();
    // The ChangeCipherSpec record itself still goes out in the clear; protection begins with the
    // handshake message after it.
    EXPECT_EQ((Bytes{20, 3, 3, 0, 1, 1}), Bytes(wire.begin(), wire.begin() + 6));
    // Must come before the bytes are received, because a ChangeCipherSpec that is not due is
    // refused as unexpected.
    server.ExpectChangeCipherSpec();
    ASSERT_EQ(0, server.ReceiveData(wire.data(), static_cast<int32_t>(wire.size()))) << suite;
    ASSERT_EQ(1u, server.messages.size());
    // The message arrives intact only if the server switched its read keys between the two records
    // of this one read.
    EXPECT_EQ(finished, server.messages[0]);
    EXPECT_EQ(1, server.current.readContext.active);
    ASSERT_EQ(0, server.SendChangeCipherSpec());
    ASSERT_EQ(0, server.SendHandshakeMessage(message));
    wire = serverOwner.Take();
    client.ExpectChangeCipherSpec();
    ASSERT_EQ(0, client.ReceiveData(wire.data(), static_cast<int32_t>(wire.size()))) << suite;
    EXPECT_EQ(finished, client.messages.at(0));
    EXPECT_EQ("ChangeCipherSpec message received. Switching read context",
              clientOwner.statuses.back());
    // By the end of the exchange the client's session holds the master secret that was pending.
    EXPECT_TRUE(client.session.masterSecret.Equals(client.pending.masterSecret));
    // Moves both sides out of the handshake state, in which application data would be refused.
    client.tlsState = server.tlsState = 2;
    int32_t sent = 0;
    const Bytes data(100, 'd');
    ASSERT_EQ(0, server.SendApplicationData(data.data(), 100, sent));
    wire = serverOwner.Take();
    ASSERT_EQ(0, client.ReceiveData(wire.data(), static_cast<int32_t>(wire.size())));
    EXPECT_EQ(data, clientOwner.delivered);
  }
}

// A ChangeCipherSpec in the middle of a handshake message, or with a body other than the one
// byte 1, is refused even where one is due.
TEST(TLSHandshakeRecords, MalformedOrMidMessageChangeCipherSpec) {
  for (int variant = 0; variant < 2; ++variant) {
    MemoryTransport owner;
    RecordingEngine server;
    server.Reset(&owner, 0);
    test::tls::FillState(server.pending, false, 0xC02F, 0x0303);
    server.ExpectChangeCipherSpec();
    Bytes wire;
    if (variant == 0) {
      // The message announces 12 body bytes and brings 1, so the otherwise correct
      // ChangeCipherSpec after it lands in the middle of a message.
      wire = Record(22, 0x0303, Bytes{20, 0, 0, 12, 1});
      const Bytes ccs = Record(20, 0x0303, Bytes{1});
      Append(wire, ccs);
    } else {
      wire = Record(20, 0x0303, Bytes{1, 1});
    }
    EXPECT_EQ(276, server.ReceiveData(wire.data(), static_cast<int32_t>(wire.size())));
    // The alert is unprotected since no keys are active yet: level 2, description 10, which is
    // unexpected_message.
    EXPECT_EQ((Bytes{21, 3, 3, 0, 2, 2, 10}), owner.wire) << variant;
    // The refused ChangeCipherSpec must not have switched the read side.
    EXPECT_EQ(0, server.current.readContext.active);
  }
}

// Application data is only taken protected.
TEST(TLSHandshakeRecords, PlaintextApplicationDataRefused) {
  MemoryTransport owner;
  RecordingEngine client;
  client.Reset(&owner, 1);
  // No keys have been set up on this client, so a record of type 23 can only be plaintext.
  const Bytes wire = Record(23, 0x0303, Bytes{'h', 'i'});
  EXPECT_EQ(276, client.ReceiveData(wire.data(), static_cast<int32_t>(wire.size())));
  EXPECT_TRUE(owner.delivered.empty());
  EXPECT_EQ("276 Unprotected application data received", owner.errors.back());
}

}  // namespace
}  // namespace tavrel
