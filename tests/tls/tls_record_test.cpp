#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tls/tls_names.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::EnginePair;
using test::tls::Hex;
using test::tls::HexDigits;
using test::tls::PeerOutput;
using test::tls::ToHex;

struct SuiteCase {
  uint32_t suite;
  uint16_t version;
  bool encryptThenMac;
};

std::string Name(const SuiteCase& c) {
  char text[64];
  std::snprintf(text, sizeof text, "suite 0x%04X version 0x%04X%s", c.suite, c.version,
                c.encryptThenMac ? " EtM" : "");
  return text;
}

const SuiteCase kEveryKind[] = {
    {0x0004, 0x0301, false},  // RC4-MD5
    {0x0005, 0x0303, false},  // RC4-SHA
    {0x000A, 0x0301, false},  // 3DES, chained CBC IVs
    {0x0009, 0x0302, false},  // DES, explicit IVs
    {0x0008, 0x0301, false},  // export DES40
    {0x002F, 0x0301, false}, {0x002F, 0x0302, false}, {0x002F, 0x0303, false},
    {0x002F, 0x0303, true},  {0x000A, 0x0301, true},  {0x003D, 0x0303, false},
    {0xC028, 0x0303, false}, {0xC028, 0x0303, true},  {0xC02F, 0x0303, false},
    {0xC030, 0x0303, false}, {0x009D, 0x0303, false}, {0x1301, 0x0304, false},
    {0x1302, 0x0304, false}, {0x1303, 0x0304, false},
};

void SetEncryptThenMac(TLSEngine& engine) {
  engine.current.readContext.encryptThenMac = engine.current.writeContext.encryptThenMac = true;
}

// Application data of every size class goes both ways through every kind of protection.
TEST(TLSRecordLayer, RoundTripsPerCipherKindAndVersion) {
  const size_t sizes[] = {1, 15, 16, 17, 255, 256, 1000, 16383, 16384};
  for (const SuiteCase& c : kEveryKind) {
    EnginePair pair(c.suite, c.version);
    if (c.encryptThenMac) {
      SetEncryptThenMac(pair.client);
      SetEncryptThenMac(pair.server);
    }
    for (size_t n : sizes) {
      Bytes data(n);
      for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 31 + n);
      int32_t sent = 0;
      ASSERT_EQ(0, pair.client.SendApplicationData(data.data(), static_cast<int32_t>(n), sent));
      EXPECT_EQ(static_cast<int32_t>(n), sent);
      ASSERT_EQ(0, pair.ClientToServer()) << Name(c) << " size " << n;
      ASSERT_EQ(data, pair.serverOwner.delivered) << Name(c);
      pair.serverOwner.delivered.clear();
      ASSERT_EQ(0, pair.server.SendApplicationData(data.data(), static_cast<int32_t>(n), sent));
      ASSERT_EQ(0, pair.ServerToClient()) << Name(c) << " size " << n;
      ASSERT_EQ(data, pair.clientOwner.delivered) << Name(c);
      pair.clientOwner.delivered.clear();
    }
    EXPECT_TRUE(pair.serverOwner.errors.empty()) << Name(c) << pair.serverOwner.errors[0];
  }
}

// Records split anywhere, down to single bytes, wait in pendingInput until they are whole.
TEST(TLSRecordLayer, BytesArrivingOneByOne) {
  for (const SuiteCase& c : {SuiteCase{0x002F, 0x0301, false}, SuiteCase{0xC02F, 0x0303, false},
                             SuiteCase{0x1303, 0x0304, false}}) {
    EnginePair pair(c.suite, c.version);
    int32_t sent = 0;
    const Bytes first(300, 'a'), second(20, 'b');
    pair.client.SendApplicationData(first.data(), 300, sent);
    pair.client.SendApplicationData(second.data(), 20, sent);
    const Bytes wire = pair.clientOwner.Take();
    for (size_t i = 0; i < wire.size(); ++i) {
      ASSERT_EQ(0, pair.server.ReceiveData(&wire[i], 1)) << Name(c) << " byte " << i;
    }
    Bytes expected = first;
    Append(expected, second);
    EXPECT_EQ(expected, pair.serverOwner.delivered) << Name(c);
    EXPECT_EQ(2, pair.serverOwner.deliveries);
    EXPECT_TRUE(pair.server.pendingInput.IsEmpty());
  }
}

// Reads of any size hold whole records and the start of the next; each read's bytes are
// overwritten once it returns, as a socket buffer is by the next read, so that an unfinished
// record must have been kept and nothing is read from the caller's bytes later.
TEST(TLSRecordLayer, ReadsOfAnySizeAndTheirBytesReusedAfterwards) {
  for (size_t piece :
       {size_t{7}, size_t{100}, size_t{16389}, size_t{16390}, size_t{40000}, size_t{200000}}) {
    EnginePair pair(0xC02F, 0x0303);
    int32_t sent = 0;
    Bytes data(5 * 16384 + 123);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    ASSERT_EQ(
        0, pair.client.SendApplicationData(data.data(), static_cast<int32_t>(data.size()), sent));
    const Bytes wire = pair.clientOwner.Take();
    Bytes read;
    for (size_t at = 0; at < wire.size(); at += piece) {
      read.assign(wire.begin() + static_cast<std::ptrdiff_t>(at),
                  wire.begin() + static_cast<std::ptrdiff_t>(std::min(wire.size(), at + piece)));
      ASSERT_EQ(0, pair.server.ReceiveData(read.data(), static_cast<int32_t>(read.size())))
          << piece;
      std::fill(read.begin(), read.end(), uint8_t{0xEE});
    }
    EXPECT_EQ(data, pair.serverOwner.delivered) << piece;
    EXPECT_TRUE(pair.server.pendingInput.IsEmpty()) << piece;
    EXPECT_TRUE(pair.serverOwner.errors.empty()) << piece;
  }
}

// 2.5 x 16384 bytes go out as 16384, 16384 and 8192; under TLS 1.2 AEAD each record carries
// its sequence number as explicit nonce.
TEST(TLSRecordLayer, FragmentsAndExplicitNonces) {
  EnginePair pair(0xC02F, 0x0303);
  Bytes data(40960, 7);
  int32_t sent = 0;
  ASSERT_EQ(0, pair.client.SendApplicationData(data.data(), 40960, sent));
  EXPECT_EQ(40960, sent);
  EXPECT_EQ(3, pair.clientOwner.writes);
  const Bytes wire = pair.clientOwner.wire;
  size_t at = 0;
  const int32_t plain[] = {16384, 16384, 8192};
  for (uint64_t record = 0; record < 3; ++record) {
    ASSERT_LE(at + 13, wire.size());
    const int32_t length = wire[at + 3] << 8 | wire[at + 4];
    EXPECT_EQ(plain[record] + 24, length);
    uint64_t nonce = 0;
    for (int i = 0; i < 8; ++i) nonce = nonce << 8 | wire[at + 5 + i];
    EXPECT_EQ(record, nonce);
    at += 5 + static_cast<size_t>(length);
  }
  EXPECT_EQ(wire.size(), at);
  ASSERT_EQ(0, pair.ClientToServer());
  EXPECT_EQ(data, pair.serverOwner.delivered);
}

// A flight is written with one send.
TEST(TLSRecordLayer, FlightInOneWrite) {
  EnginePair pair(0xC02F, 0x0303);
  pair.client.BeginFlight();
  const uint8_t hello[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) pair.client.WriteRecord(kContentApplicationData, 0x0303, hello, 3);
  EXPECT_EQ(0, pair.clientOwner.writes);
  ASSERT_EQ(0, pair.client.EndFlight());
  EXPECT_EQ(1, pair.clientOwner.writes);
  ASSERT_EQ(0, pair.ClientToServer());
  EXPECT_EQ(9u, pair.serverOwner.delivered.size());
}

// Would-block after the handshake keeps the record in unsentOutput; the next send or a flush
// writes it first.
TEST(TLSRecordLayer, WouldBlockKeepsOutputInOrder) {
  EnginePair pair(0x1301, 0x0304);
  const Bytes a(10, 'a'), b(10, 'b');
  int32_t sent = 0;
  pair.clientOwner.blockWrites = true;
  EXPECT_EQ(kResultWouldBlock, pair.client.SendApplicationData(a.data(), 10, sent));
  EXPECT_EQ(10, sent);
  EXPECT_FALSE(pair.client.unsentOutput.IsEmpty());
  EXPECT_EQ(kResultWouldBlock, pair.client.FlushPendingOutput());
  pair.clientOwner.blockWrites = false;
  ASSERT_EQ(0, pair.client.SendApplicationData(b.data(), 10, sent));
  EXPECT_TRUE(pair.client.unsentOutput.IsEmpty());
  ASSERT_EQ(0, pair.ClientToServer());
  Bytes expected = a;
  Append(expected, b);
  EXPECT_EQ(expected, pair.serverOwner.delivered);
}

struct PeerCase {
  uint32_t suite;
  uint16_t version;
  const char* kind;
};

const char* VersionHex(uint16_t v) {
  switch (v) {
    case 0x0301:
      return "0301";
    case 0x0302:
      return "0302";
    case 0x0303:
      return "0303";
    default:
      return "0304";
  }
}

std::string PeerScript() {
  return "/usr/bin/python3 '" + test::PeerPath(test::TestDataPath("tls/record_peer.py")) + "' ";
}

// The peer's arguments for a slot; chain, when given, is the CBC chaining value of TLS 1.0,
// which runs on from the last ciphertext block of the record before.
std::string SlotArgs(const char* kind, uint16_t version, const CipherSlot& slot,
                     const Bytes& chain = Bytes()) {
  const CipherSuiteInfo& s = slot.suite;
  const ByteString& iv = s.IsAEAD() ? s.aeadIV : s.iv;
  return std::string(kind) + " " + VersionHex(version) + " " +
         ToHex(s.key.Bytes(), static_cast<size_t>(s.key.Length())) + " " +
         (chain.empty() ? ToHex(iv.Bytes(), static_cast<size_t>(iv.Length())) : ToHex(chain)) +
         " " +
         (s.macKey.IsEmpty() ? std::string("00")
                             : ToHex(s.macKey.Bytes(), static_cast<size_t>(s.macKey.Length())));
}

// Switches both engines of a TLS 1.3 pair to AES-128-CCM with the same keys.
void UseCCM(EnginePair& pair) {
  for (TLSEngine* engine : {&pair.client, &pair.server}) {
    for (CipherSlot* slot : {&engine->current.readContext, &engine->current.writeContext}) {
      CipherSuiteInfo& s = slot->suite;
      s.SetParameters(0x1304, "TLS_AES_128_CCM_SHA256", 0, 47, 1, 128, 0x0304, "AES-CCM");
      ByteString key(s.key);
      ASSERT_EQ(0, s.SetKeyAndIV(key.Bytes(), key.Length(), nullptr, 0));
    }
  }
}

// Our records open with python's cryptography, and its records open with ours.
TEST(TLSRecordLayer, AgreesWithIndependentCodec) {
  const PeerCase cases[] = {
      {0xC02F, 0x0303, "gcm"},        {0xC030, 0x0303, "gcm"},      {0x1301, 0x0304, "gcm"},
      {0x1302, 0x0304, "gcm"},        {0x1303, 0x0304, "chacha"},   {0x1301, 0x0304, "ccm"},
      {0x002F, 0x0301, "cbc-sha1"},   {0x002F, 0x0303, "cbc-sha1"}, {0x003C, 0x0303, "cbc-sha256"},
      {0xC028, 0x0302, "cbc-sha384"},
  };
  for (const PeerCase& c : cases) {
    EnginePair pair(c.suite, c.version);
    if (std::strcmp(c.kind, "ccm") == 0) UseCCM(pair);
    Bytes clientChain, serverChain;
    const Bytes data = Hex("474554202f20485454502f312e310d0a0d0a0102030405060708090a0b0c0d0e0f");
    int32_t sent = 0;
    // Records 0 and 1 of the client, checked by the peer with the client's keys.
    for (uint64_t seq = 0; seq < 2; ++seq) {
      ASSERT_EQ(
          0, pair.client.SendApplicationData(data.data(), static_cast<int32_t>(data.size()), sent));
      const Bytes record = pair.clientOwner.Take();
      const std::string client =
          SlotArgs(c.kind, c.version, pair.client.current.writeContext, clientChain);
      if (c.version == 0x0301) clientChain.assign(record.end() - 16, record.end());
      std::string expected = "17";
      expected += ToHex(data);
      EXPECT_EQ(expected, HexDigits(PeerOutput(PeerScript() + "open " + client + " " +
                                               std::to_string(seq) + " " + ToHex(record))))
          << c.kind << " " << c.version << " record " << seq;
    }
    // Records 0 and 1 of the peer with the server's keys, opened by the client.
    for (uint64_t seq = 0; seq < 2; ++seq) {
      const std::string server =
          SlotArgs(c.kind, c.version, pair.server.current.writeContext, serverChain);
      const Bytes record = Hex(HexDigits(PeerOutput(PeerScript() + "seal " + server + " " +
                                                    std::to_string(seq) + " 23 " + ToHex(data))));
      ASSERT_FALSE(record.empty());
      if (c.version == 0x0301) serverChain.assign(record.end() - 16, record.end());
      ASSERT_EQ(0, pair.client.ReceiveData(record.data(), static_cast<int32_t>(record.size())))
          << c.kind << " " << c.version << " " << pair.clientOwner.errors.back();
    }
    Bytes twice = data;
    Append(twice, data);
    EXPECT_EQ(twice, pair.clientOwner.delivered) << c.kind << " " << c.version;
  }
}

}  // namespace
}  // namespace tavrel
