/*
 * Pins down the wire form of TLS extensions and hello messages, and how a client engine builds and
 * checks them. The first tests run lists, single extensions and message bodies through their
 * writers and readers, comparing exact hex or reading back what was written. The ClientEngine
 * tests then build a hello's extensions and feed the engine hand-made server answers. For those
 * answers the hello must be built first, since the engine judges an answer by what it offered.
 * Each refusal is checked three ways: return code, error text and alert record.
 */
#include <gtest/gtest.h>

#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::MemoryTransport;
using test::tls::ToHex;

std::string Hex(const ByteString& s) {
  return ToHex(s.Bytes(), static_cast<size_t>(s.Length()));
}

// Keeps list order, so the tests that compare its result check the order of extensions as well as
// their presence.
std::vector<int32_t> Types(const TLSExtensionList& list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i).type);
  return out;
}

TEST(TLSExtensions, EmptyExtensionBytes) {
  TLSExtensionList list;
  SetVectorData(list.AppendNew(), kExtSessionTicket, nullptr, 0, 0);
  SetVectorData(list.AppendNew(), kExtExtendedMasterSecret, nullptr, 0, 0);
  ByteString out;
  ASSERT_EQ(0, list.Write(out));
  // The leading 0008 counts the two records that follow, each a two-byte type and a two-byte zero
  // length: 0x23 is 35 and 0x17 is 23.
  EXPECT_EQ(
      "000800230000"
      "00170000",
      Hex(out));
  WireReader in(out);
  TLSExtensionList back;
  ASSERT_EQ(0, back.Read(in));
  EXPECT_EQ((std::vector<int32_t>{35, 23}), Types(back));
  WireReader block(out);
  TLSExtensionList blockList;
  ASSERT_EQ(0, blockList.ReadBlock(block));
  EXPECT_EQ(2, blockList.Count());
  // Seven of the ten bytes: the total still promises 8 but only 5 follow it, so the read has to
  // fail.
  WireReader shortBlock(out.Bytes(), 7);
  TLSExtensionList partial;
  EXPECT_EQ(1080, partial.Read(shortBlock));
}

// The records must fill the block exactly: a total that stops inside a record, runs past the
// last one, or leaves bytes no record can hold is a malformed block.
TEST(TLSExtensions, ReadRequiresRecordsToFillTheBlock) {
  // Each record needs a four-byte header plus its data. In turn: a total of 2 cannot hold a
  // header; a total of 6 leaves 2 bytes after the first record; a total of 4 covers the header but
  // not its 2 data bytes; a total of 8 has only 4 bytes behind it.
  const struct {
    const char* name;
    Bytes block;
  } cases[] = {
      {"total ends inside a record", {0x00, 0x02, 0x00, 0x17, 0x00, 0x00}},
      {"total longer than the records", {0x00, 0x06, 0x00, 0x17, 0x00, 0x00, 0x00, 0x23}},
      {"record longer than the total", {0x00, 0x04, 0x00, 0x17, 0x00, 0x02, 0xAA, 0xBB}},
      {"total past the bytes", {0x00, 0x08, 0x00, 0x17, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WireReader in(c.block.data(), static_cast<int32_t>(c.block.size()));
    TLSExtensionList list;
    EXPECT_NE(0, list.Read(in));
  }
  // The total of 8 covers two empty records; the final 0x99 lies outside it and must stay unread.
  const Bytes exact = {0x00, 0x08, 0x00, 0x17, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x99};
  WireReader in(exact.data(), static_cast<int32_t>(exact.size()));
  TLSExtensionList list;
  ASSERT_EQ(0, list.Read(in));
  EXPECT_EQ((std::vector<int32_t>{23, 35}), Types(list));
  EXPECT_EQ(1, in.Remaining());  // what follows the block is the caller's
}

TEST(TLSExtensions, DuplicateTypeFound) {
  TLSExtensionList list;
  SetVectorData(list.AppendNew(), kExtSessionTicket, nullptr, 0, 0);
  SetVectorData(list.AppendNew(), kExtExtendedMasterSecret, nullptr, 0, 0);
  EXPECT_FALSE(list.HasDuplicateType());
  // The repeat is not next to the first one (35, 23, 35), so comparing neighbours alone would miss
  // it.
  SetVectorData(list.AppendNew(), kExtSessionTicket, nullptr, 0, 0);
  EXPECT_TRUE(list.HasDuplicateType());
}

TEST(TLSExtensions, WritersAndReaders) {
  TLSExtension ext;
  ASSERT_EQ(0, WriteALPN(ext, "h2, http/1.1"));
  // 000c is 12: one length byte plus 2 for h2, and one plus 8 for http/1.1. The blank after the
  // comma is not sent, which is why the text read back below has none.
  EXPECT_EQ("000c02683208687474702f312e31", Hex(ext.data));
  TextString names;
  ASSERT_EQ(0, ReadALPN(ext, names));
  EXPECT_STREQ("h2,http/1.1", names.CStr());
  ASSERT_EQ(0, WriteServerName(ext, "a.io"));
  // List length 7, name type 0, name length 4, then the four characters of a.io.
  EXPECT_EQ(
      "000700000461"
      "2e696f",
      Hex(ext.data));
  const uint16_t versions[] = {0x0304, 0x0303};
  WriteSupportedVersions(ext, versions, 2);
  // The client's list has a one-byte length: 04, then two versions of two bytes, in the order
  // given.
  EXPECT_EQ("0403040303", Hex(ext.data));
  std::vector<uint16_t> read;
  ReadSupportedVersions(ext, read);
  EXPECT_EQ((std::vector<uint16_t>{0x0304, 0x0303}), read);
  // One unknown name fails the whole call, even after a valid one.
  EXPECT_EQ(-1, WriteSignatureSchemes(ext, "ed25519,rsa_nope"));
  ASSERT_EQ(0, WriteSignatureSchemes(ext, "ed25519,rsa_pss_sha256"));
  EXPECT_EQ("000408070804", Hex(ext.data));
  TextString schemes;
  ReadSignatureSchemeNames(ext, schemes);
  EXPECT_STREQ("ed25519,rsa_pss_sha256", schemes.CStr());
  ByteString key("\x01\x02", 2);
  // A server sends a single share, so no list length comes first: group 001d (29), key length
  // 0002, key. That lets ReadKeyShareEntry start at the first byte.
  WriteServerKeyShare(ext, 29, key);
  EXPECT_EQ("001d00020102", Hex(ext.data));
  WireReader in(ext.data);
  uint16_t group = 0;
  ByteString got;
  ASSERT_EQ(0, ReadKeyShareEntry(in, group, got));
  EXPECT_EQ(29, group);
  EXPECT_TRUE(got.Equals(key));
}

TEST(TLSExtensions, HelloBodies) {
  ServerHelloInfo server;
  server.version = 0x0303;
  server.random.AssignCStr("0123456789abcdef0123456789abcdef");
  server.cipherSuite = 0xC02F;
  ByteString body;
  ASSERT_EQ(0, server.Write(body));
  // 2 for the version, 32 random, 1 for the empty session id, 2 for the suite and 1 for
  // compression. With no extensions, not even a zero block length is written.
  EXPECT_EQ(38, body.Length());
  ServerHelloInfo back;
  ASSERT_EQ(0, back.Read(body.Bytes(), body.Length()));
  EXPECT_EQ(0, back.extensions.Count());
  // One stray byte is too short for a block length; the reader accepts it and reports no
  // extensions.
  body.AppendByte(0);
  ASSERT_EQ(0, back.Read(body.Bytes(), body.Length()));
  EXPECT_EQ(0, back.extensions.Count());
  EXPECT_EQ(0xC02F, back.cipherSuite);

  ClientHelloInfo hello;
  hello.version = 0x0303;
  hello.random.AssignCStr("0123456789abcdef0123456789abcdef");
  hello.cipherSuites = {0x1301, 0xC02F};
  hello.compressionMethods = {0};
  const uint16_t versions[] = {0x0304};
  WriteSupportedVersions(hello.extensions.AppendNew(), versions, 1);
  ByteString helloBody;
  ASSERT_EQ(0, hello.Write(helloBody));
  ClientHelloInfo parsed;
  ASSERT_EQ(0, parsed.Read(helloBody.Bytes(), helloBody.Length()));
  EXPECT_EQ(hello.cipherSuites, parsed.cipherSuites);
  // Without a supported_versions answer the version field of the hello decides; once the extension
  // is added below, it takes precedence.
  EXPECT_EQ(0x0303, SelectedVersion(back.version, back.extensions));
  WriteSelectedVersion(back.extensions.AppendNew(), 0x0304);
  EXPECT_EQ(0x0304, SelectedVersion(back.version, back.extensions));
  EXPECT_EQ((std::vector<uint16_t>{0x0304}), SupportedVersionsOffered(parsed));
  parsed.extensions.Clear();
  // With no supported_versions, the offer is taken from the hello's version field, 0x0303, and
  // runs down to 0x0301.
  EXPECT_EQ((std::vector<uint16_t>{0x0303, 0x0302, 0x0301}), SupportedVersionsOffered(parsed));

  NewSessionTicketMessage ticket;
  ticket.present = true;
  ticket.lifetime = 7200;
  ticket.ticket.AssignCStr("ticket");
  ticket.SetEarlyDataLimit(16384);
  ByteString ticketBody;
  ASSERT_EQ(0, ticket.Write(ticketBody));
  NewSessionTicketMessage readTicket;
  readTicket.present = true;
  ASSERT_EQ(0, readTicket.Read(ticketBody.Bytes(), ticketBody.Length()));
  EXPECT_EQ(16384u, readTicket.EarlyDataLimit());
  EXPECT_EQ(7200u, readTicket.lifetime);
  CertificateRequestMessage request, readRequest;
  request.context.AssignCStr("ctx");
  ByteString requestBody;
  request.Write(requestBody);
  ASSERT_EQ(0, readRequest.Read(requestBody.Bytes(), requestBody.Length()));
  EXPECT_TRUE(readRequest.context.Equals(request.context));
}

// The engine holds a pointer to the owner, so the owner is declared first and destroyed last. Role
// 1 makes the engine a client.
class ClientEngine : public ::testing::Test {
 protected:
  void SetUp() override { engine.Reset(&owner, 1); }
  MemoryTransport owner;
  TLSEngine engine;
};

TEST_F(ClientEngine, TLS12ClientHelloOrder) {
  const uint16_t suites[] = {0xC02F, 0x002F};
  ByteString ticket;
  TLSExtensionList list;
  engine.serverName.AssignCStr("www.example.com");
  engine.alpnProtocols.AssignCStr("h2");
  engine.secureRenegotiation = 1;
  ASSERT_EQ(0, engine.BuildClientHelloExtensions12(suites, 2, ticket, list));
  // The order is part of the check. 35 is sent although the ticket is empty.
  EXPECT_EQ((std::vector<int32_t>{0, 10, 11, 13, 16, 23, 65281, 35}), Types(list));
  // Length 6, then groups 23, 24 and 25.
  EXPECT_EQ("0006001700180019", Hex(list.Find(10)->data));
  EXPECT_EQ("00", Hex(list.Find(65281)->data));
  // An IP address as server name, a protocol mask without the 0x0C00 bits, no ALPN and a lone
  // non-ECDHE suite leave three extensions. The same list is passed again, so the builder must
  // replace its old contents.
  engine.serverName.AssignCStr("192.168.1.1");
  engine.enabledProtocols = 0x03C0;
  engine.alpnProtocols.Clear();
  const uint16_t plain[] = {0x002F};
  ASSERT_EQ(0, engine.BuildClientHelloExtensions12(plain, 1, ticket, list));
  EXPECT_EQ((std::vector<int32_t>{23, 65281, 35}), Types(list));
  // A valid group before the unknown one does not save the call.
  engine.supportedGroups12.AssignCStr("ecdhe_secp256r1,bogus");
  EXPECT_EQ(-1, engine.BuildClientHelloExtensions12(suites, 2, ticket, list));
}

TEST_F(ClientEngine, TLS13ClientHelloOrderAndShares) {
  engine.enabledProtocols = 0x3C00;
  engine.serverName.AssignCStr("example.com");
  std::vector<uint16_t> groups;
  ASSERT_EQ(0, engine.KeyShareGroups(groups));
  EXPECT_EQ((std::vector<uint16_t>{29, 23, 24, 256, 257}), groups);
  engine.keyShareGroups13.AssignCStr("x25519_mlkem_768");
  // The vector still holds the five default groups; the call replaces them instead of appending.
  ASSERT_EQ(0, engine.KeyShareGroups(groups));
  EXPECT_EQ((std::vector<uint16_t>{4588}), groups);
  const uint16_t shareGroups[] = {29};
  ByteString keys[] = {ByteString("k", 1)};
  TLSExtensionList list;
  ByteString cookie("c", 1);
  ASSERT_EQ(0, engine.BuildClientHelloExtensions13(shareGroups, keys, 1, cookie, list));
  // 44 carries the cookie passed in; 16 is missing because no ALPN protocols were set.
  EXPECT_EQ((std::vector<int32_t>{43, 10, 51, 44, 45, 0, 13, 23, 35}), Types(list));
  EXPECT_EQ("0403040303", Hex(list.Find(43)->data));
  // Length 5 covers the group (2), the key length (2) and the one key byte, 0x6b for k.
  EXPECT_EQ("0005001d00016b", Hex(list.Find(51)->data));
}

// Builds one raw record, type and length big-endian, without any check that the data fits the
// length it may declare itself. Extension(65281, {0}) gives ff 01 00 01 00.
Bytes Extension(uint16_t type, const Bytes& data) {
  Bytes out(4 + data.size());
  out[0] = static_cast<uint8_t>(type >> 8);
  out[1] = static_cast<uint8_t>(type);
  out[2] = static_cast<uint8_t>(data.size() >> 8);
  out[3] = static_cast<uint8_t>(data.size());
  for (size_t i = 0; i < data.size(); ++i) out[4 + i] = data[i];
  return out;
}

// Adds no block length in front; a caller that needs one writes it itself.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Append(out, p);
  return out;
}

struct AnswerRow {
  const char* name;
  Bytes extensions;
  int rc;
  const char* error;  // "" for success
  // As in {21, 3, 1, 0, 2, 2, 110}: record type 21 (alert), version 3.1, length 2, level 2
  // (fatal), description 110.
  Bytes alert;        // the alert record written, empty for none
};

// The client's checks of a TLS 1.0-1.2 ServerHello's extensions.
TEST_F(ClientEngine, ServerHelloAnswers) {
  const Bytes alpnH2 = {0, 3, 2, 'h', '2'};
  // Type 15 was never offered, hence 110 instead of the 47 used for bad values. {1, 9} carries one
  // byte of renegotiation data where a first handshake must have none, as in {0}. The truncated
  // record declares 4 data bytes and has 1.
  const AnswerRow rows[] = {
      {"offered ones",
       Join({Extension(23, {}), Extension(65281, {0}), Extension(16, alpnH2)}),
       0,
       "",
       {}},
      {"unsolicited",
       Extension(15, {1}),
       276,
       "276 Unsolicited extension in ServerHello",
       {21, 3, 1, 0, 2, 2, 110}},
      {"repeated",
       Join({Extension(23, {}), Extension(23, {})}),
       276,
       "276 Repeated extension in ServerHello",
       {21, 3, 1, 0, 2, 2, 47}},
      {"ALPN not offered",
       Extension(16, {0, 4, 3, 'f', 'o', 'o'}),
       276,
       "276 Invalid ALPN answer in ServerHello",
       {21, 3, 1, 0, 2, 2, 47}},
      {"two ALPN names",
       Extension(16, {0, 6, 2, 'h', '2', 2, 'h', '2'}),
       276,
       "276 Invalid ALPN answer in ServerHello",
       {21, 3, 1, 0, 2, 2, 47}},
      {"renegotiation data on a first handshake",
       Extension(65281, {1, 9}),
       276,
       "276 Invalid renegotiation_info in ServerHello",
       {21, 3, 1, 0, 2, 2, 40}},
      {"truncated",
       {0, 23, 0, 4, 1},
       276,
       "276 Malformed extensions in ServerHello",
       {21, 3, 1, 0, 2, 2, 50}},
  };
  for (const AnswerRow& row : rows) {
    // Resets the engine so that no row sees the offers or results of the one before. The owner
    // object stays the same, so the newest error is read with back().
    SetUp();
    engine.alpnProtocols.AssignCStr("h2,http/1.1");
    engine.secureRenegotiation = 1;
    const uint16_t suites[] = {0xC02F};
    TLSExtensionList offered;
    // The list itself is not used again: the call is needed because the engine remembers which
    // extensions it offered.
    ASSERT_EQ(0, engine.BuildClientHelloExtensions12(suites, 1, ByteString(), offered));
    EXPECT_EQ(row.rc, engine.ParseServerHelloExtensions(
                          row.extensions.data(), static_cast<int32_t>(row.extensions.size())))
        << row.name;
    if (row.rc) {
      EXPECT_EQ(row.error, owner.errors.back()) << row.name;
    } else {
      EXPECT_EQ(1, engine.extendedMasterSecret);
      EXPECT_EQ(1, engine.peerSecureRenegotiation);
      EXPECT_STREQ("h2", engine.negotiatedAlpn.CStr());
    }
    EXPECT_EQ(row.alert, owner.Take()) << row.name;
  }
}

// The TLS 1.3 client's checks of EncryptedExtensions.
TEST_F(ClientEngine, EncryptedExtensionsAnswers) {
  // Here 14 and 42 get 47 with an "Illegal extension" text, not the 110 of an unsolicited one in
  // ServerHello. The wrong-length row declares 4 bytes of groups and holds 2.
  const AnswerRow rows[] = {
      {"server_name, groups and ALPN",
       Join({Extension(0, {}), Extension(10, {0, 2, 0, 29}), Extension(16, {0, 3, 2, 'h', '2'})}),
       0,
       "",
       {}},
      {"use_srtp",
       Extension(14, {0, 2, 0, 1, 0}),
       276,
       "276 Illegal extension in EncryptedExtensions",
       {21, 3, 1, 0, 2, 2, 47}},
      {"early_data",
       Extension(42, {}),
       276,
       "276 Illegal extension in EncryptedExtensions",
       {21, 3, 1, 0, 2, 2, 47}},
      {"groups of a wrong length",
       Extension(10, {0, 4, 0, 29}),
       276,
       "276 Malformed supported_groups in EncryptedExtensions",
       {21, 3, 1, 0, 2, 2, 50}},
      {"repeated",
       Join({Extension(0, {}), Extension(0, {})}),
       276,
       "276 Repeated extension in EncryptedExtensions",
       {21, 3, 1, 0, 2, 2, 47}},
      {"ALPN not offered",
       Extension(16, {0, 3, 2, 'x', 'y'}),
       276,
       "276 Invalid ALPN answer in EncryptedExtensions",
       {21, 3, 1, 0, 2, 2, 47}},
  };
  for (const AnswerRow& row : rows) {
    SetUp();
    engine.alpnProtocols.AssignCStr("h2");
    engine.serverName.AssignCStr("example.com");
    TLSExtensionList offered;
    const uint16_t g[] = {29};
    ByteString k[] = {ByteString("k", 1)};
    ASSERT_EQ(0, engine.BuildClientHelloExtensions13(g, k, 1, ByteString(), offered));
    // This parser expects the block length in front, unlike ParseServerHelloExtensions above. The
    // first row has 4 + 8 + 9 = 21 bytes, so its body starts 00 15.
    Bytes body = {static_cast<uint8_t>(row.extensions.size() >> 8),
                  static_cast<uint8_t>(row.extensions.size())};
    Append(body, row.extensions);
    EXPECT_EQ(row.rc, engine.OnEncryptedExtensions(body.data(), static_cast<int32_t>(body.size())))
        << row.name;
    if (row.rc) {
      EXPECT_EQ(row.error, owner.errors.back()) << row.name;
    } else {
      EXPECT_STREQ("h2", engine.negotiatedAlpn.CStr());
    }
    // For the accepted row this also proves that the client wrote nothing.
    EXPECT_EQ(row.alert, owner.Take()) << row.name;
  }
}

}  // namespace
}  // namespace tavrel
