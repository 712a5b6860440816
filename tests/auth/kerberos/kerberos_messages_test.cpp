// The Kerberos message pieces without a KDC: principal names, the request fields as bytes, the
// GSS framing, the decoders, KerberosTime texts, the KRB-ERROR table and the message dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_messages.h"
#include "auth/kerberos/kerberos_session.h"
#include "core/codec/date_time.h"
#include "core/codec/hex.h"
#include "platform/startup.h"

namespace tavrel {
namespace {

#if defined(_WIN32)
// The Kerberos code runs inside a started library: on Windows the start-up loads the system
// generator and the CNG functions.
class StartedLibrary : public ::testing::Environment {
 public:
  void SetUp() override { plat::EnsureStarted(); }
};

const ::testing::Environment* const kStarted =
    ::testing::AddGlobalTestEnvironment(new StartedLibrary);
#endif

std::string HexOf(const ByteString& b) {
  TextString hex;
  HexEncode(hex, b.CStr(), b.Length());
  return hex.CStr();
}

ByteString FromHex(const char* hex) {
  ByteString out;
  HexDecode(out, hex);
  return out;
}

TEST(KerberosMessages, PrincipalNamesSplitAtTheFirstSeparator) {
  struct Row {
    const char* text;
    int32_t type;
    std::vector<std::string> components;
  } rows[] = {
      {"user", 1, {"user"}},
      {"HTTP/web.example.com", 0, {"HTTP", "web.example.com"}},
      {"krbtgt@EXAMPLE.COM", 2, {"krbtgt", "EXAMPLE.COM"}},
      // "/" wins over an earlier "@"; later separators stay in the second component.
      {"a@b/c/d", 0, {"a@b", "c/d"}},
      {"", 1, {""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    DERBuffer der;
    ASSERT_EQ(0, BuildPrincipalName(row.text, row.type, der));
    int32_t type = -1;
    StringList components;
    ASSERT_EQ(0, DecodePrincipalName(der, type, components, nullptr));
    EXPECT_EQ(row.type, type);
    ASSERT_EQ(static_cast<int32_t>(row.components.size()), components.Count());
    for (int32_t i = 0; i < components.Count(); ++i)
      EXPECT_EQ(row.components[static_cast<size_t>(i)], components.Item(i));
  }
  DERBuffer der;
  ASSERT_EQ(0, BuildPrincipalName("a/b", 1, der));
  EXPECT_EQ("300fa003020101a10830061b01611b0162", HexOf(der));
}

TEST(KerberosMessages, DecodersRefuseAnotherShape) {
  TextString error;
  int32_t type = 0;
  ByteString value;
  // EncryptionKey with a third field, PrincipalName with one.
  EXPECT_EQ(202,
            DecodeEncryptionKey(FromHex("300da003020111a1020400a2020500"), type, value, &error));
  EXPECT_STREQ("Invalid EncryptionData", error.CStr());
  StringList names;
  EXPECT_EQ(202, DecodePrincipalName(FromHex("3005a003020101"), type, names, &error));
  EXPECT_STREQ("Invalid PrincipalName", error.CStr());
  // Lengths that run past the bytes are refused by the reader.
  EXPECT_NE(0, DecodeEncryptionKey(FromHex("30ffa003020111"), type, value, &error));
  EXPECT_NE(0, DecodeEncryptionKey(FromHex("3084ffffffff"), type, value, &error));
  EncryptedDataRecord record;
  ASSERT_EQ(0, DecodeEncryptedData(FromHex("300ca003020112a2050403616263"), record));
  EXPECT_EQ(18, record.EncryptionType);
  EXPECT_EQ(-1, record.KeyVersion);
  EXPECT_EQ("616263", HexOf(record.Cipher));
  ASSERT_EQ(0, DecodeEncryptedData(FromHex("3011a003020112a103020102a2050403616263"), record));
  EXPECT_EQ(2, record.KeyVersion);
  TypedValueList list;
  ASSERT_EQ(0, DecodeTypedValueList(
                   FromHex("301b300ba003020101a1040402aabb300ca00402020080a1040402ccdd"), list));
  EXPECT_EQ(2, list.Count());
  ByteString found;
  ASSERT_TRUE(list.Find(128, found));
  EXPECT_EQ("ccdd", HexOf(found));
  EXPECT_FALSE(list.Find(2, found));
}

TEST(KerberosMessages, ErrorTableAndTexts) {
  struct Row {
    int32_t code;
    const char* name;
    const char* text;
  } rows[] = {
      {6, "KDC_ERR_C_PRINCIPAL_UNKNOWN", "Client not found in Kerberos database"},
      {25, "KDC_ERR_PREAUTH_REQUIRED", "Additional preauthentication required"},
      {27, "KDC_ERR_MUST_USE_USER2USER", "KDC_ERR_MUST_USE_USER2USER"},
      {37, "KRB_AP_ERR_SKEW", "The clock skew is too great"},
      {72, "KDC_ERR_REVOKED_CERTIFICATE", "The certificate has be revoked"},
      {76, "KDC_ERR_KDC_NAME_MISMATCH", "KDC name mismatched"},
      {30, "UNKNOWN", "UNKNOWN"},
      {43, "UNKNOWN", "UNKNOWN"},
      {0, "UNKNOWN", "UNKNOWN"},
      {77, "UNKNOWN", "UNKNOWN"},
      {-1, "UNKNOWN", "UNKNOWN"},
  };
  for (const Row& row : rows) {
    EXPECT_STREQ(row.name, KRBErrorName(row.code)) << row.code;
    EXPECT_STREQ(row.text, KRBErrorText(row.code)) << row.code;
  }
}

TEST(KerberosMessages, KerberosTimeTexts) {
  TextString now;
  ASSERT_EQ(0, KerberosTimeNow(now));
  ASSERT_EQ(15, now.Length());
  EXPECT_EQ('Z', now.CStr()[14]);
  int64_t ms = 0;
  ASSERT_TRUE(ParseKerberosTime(now.CStr(), "yyyyMMddHHmmss", ms));
  EXPECT_LT(std::llabs(ms - NowUnixMs()), 2000);
  ASSERT_TRUE(ParseKerberosTime("19700101000000Z", "yyyyMMddHHmmss", ms));
  EXPECT_EQ(0, ms);
  ASSERT_TRUE(ParseKerberosTime("20380119031408Z", "yyyyMMddHHmmss", ms));
  EXPECT_EQ(2147483648000LL, ms);
  for (const char* bad : {"2038011903140Z", "2038x119031408Z", "20381319031408Z", ""})
    EXPECT_FALSE(ParseKerberosTime(bad, "yyyyMMddHHmmss", ms)) << bad;
}

TEST(KerberosMessages, GSSInitialTokenAndChecksumField) {
  ByteString token;
  ASSERT_EQ(0, WrapGSSInitialToken(ByteString(), token));
  EXPECT_TRUE(token.IsEmpty());
  ASSERT_EQ(0, WrapGSSInitialToken(FromHex("6e00"), token));
  EXPECT_EQ(
      "600f06092a864886f7120102020100"
      "6e00",
      HexOf(token));
  // 128 to 255 bytes: the DER form 0x81 and one byte.
  ByteString big(std::string(200 - 15, 'x').c_str(), 200 - 15);
  ASSERT_EQ(0, WrapGSSInitialToken(big, token));
  EXPECT_EQ("6081c6", HexOf(token).substr(0, 6));

  ByteString field;
  ASSERT_EQ(0, BuildChecksumField(18, ByteString(), FromHex("00"), "", field));
  EXPECT_TRUE(field.IsEmpty());
  ASSERT_EQ(0, BuildChecksumField(18, ByteString(), FromHex("00"), "0102", field));
  // Type 0x8003 and the value of the hex text.
  EXPECT_EQ("a30f300da0050203008003a10404020102", HexOf(field));
  // The keyed checksum of the TGS body: type 16 (hmac-sha1-96-aes256) and 12 bytes.
  ASSERT_EQ(0, BuildChecksumField(18, ByteString(std::string(32, 'k').c_str(), 32), FromHex("3000"),
                                  "", field));
  EXPECT_EQ("a3173015a003020110a10e040c", HexOf(field).substr(0, 26));
}

class BuiltSession : public KerberosSession {};

// The fields of the request as bytes: options masked, till 1970, a 4-byte nonce, the offer.
TEST(KerberosMessages, RequestBodyFields) {
  BuiltSession s;
  ASSERT_EQ(0, s.SetUserPrincipal("user@EXAMPLE.COM"));
  s.KDCOptions = -1;
  for (int i = 0; i < 40; ++i) {
    ByteString body;
    ASSERT_EQ(0, s.BuildKDCRequestBody(body, 10));
    Asn1Element fields;
    ASSERT_EQ(0, OpenKerberosElement(body, 0x30, fields));
    ASSERT_EQ(7, fields.ChildCount());  // options, cname, realm, sname, till, nonce, etype
    ByteString options, nonce, till;
    ASSERT_EQ(0, ReadExplicitContent(fields.GetChild(0), options));
    EXPECT_EQ("00d7fffff4", HexOf(options));
    ASSERT_EQ(0, ReadExplicitContent(fields.GetChild(4), till));
    EXPECT_EQ("19700101000000Z", std::string(till.CStr(), static_cast<size_t>(till.Length())));
    ASSERT_EQ(0xA7, fields.GetChild(5)->Tag());
    ASSERT_EQ(0, ReadExplicitContent(fields.GetChild(5), nonce));
    ASSERT_EQ(4, nonce.Length());  // also when the first byte is 0
    EXPECT_EQ(0, nonce.Bytes()[0] & 0xC0);
    EXPECT_EQ(s.RequestNonce, nonce.GetUInt32BE());
    ByteString offer;
    ASSERT_EQ(0, ReadExplicitElement(fields.GetChild(6), offer));
    EXPECT_EQ("3009020103020117020111", HexOf(offer));
  }
  ByteString body;
  s.SPN.AssignCStr("HTTP/web");
  ASSERT_EQ(0, s.BuildKDCRequestBody(body, 12));
  Asn1Element fields;
  ASSERT_EQ(0, OpenKerberosElement(body, 0x30, fields));
  ASSERT_EQ(6, fields.ChildCount());  // no cname
  ByteString options, sname;
  ASSERT_EQ(0, ReadExplicitContent(fields.GetChild(0), options));
  EXPECT_EQ("00ffffffff", HexOf(options));
  ASSERT_EQ(0, ReadExplicitElement(fields.GetChild(2), sname));
  int32_t type = -1;
  StringList names;
  ASSERT_EQ(0, DecodePrincipalName(sname, type, names, nullptr));
  EXPECT_EQ(0, type);
  EXPECT_EQ(2, names.Count());
}

TEST(KerberosMessages, APRequestOptionsAndDump) {
  BuiltSession s;
  ASSERT_EQ(0, s.SetUserPrincipal("user@EXAMPLE.COM"));
  s.CurrentEncryptionType = 18;
  s.SessionKey.Assign(std::string(32, 'k').c_str(), 32);
  // A Ticket for HTTP/web.example.com@EXAMPLE.COM.
  DERBuffer ticket;
  ticket.BeginConstructed(0x61);
  ticket.BeginConstructed(0x30);
  ticket.BeginConstructed(0xA0);
  ticket.WriteInteger(5);
  ticket.EndConstructed();
  ticket.BeginConstructed(0xA1);
  ticket.WriteString("EXAMPLE.COM", -1, 27);
  ticket.EndConstructed();
  ticket.BeginConstructed(0xA2);
  BuildPrincipalName("HTTP/web.example.com", 2, ticket);
  ticket.EndConstructed();
  ticket.BeginConstructed(0xA3);
  BuildEncryptedData(18, 3, FromHex("00112233"), ticket);
  ticket.EndConstructed();
  ticket.EndConstructed();
  ticket.EndConstructed();
  s.Ticket.AssignString(ticket);
  for (bool inside : {false, true}) {
    ByteString request;
    ASSERT_EQ(0, s.BuildAPRequest(request, FromHex("3000"), inside));
    Asn1Element fields;
    ASSERT_EQ(0, OpenKerberosMessage(request, 0x6E, fields));
    ByteString options;
    ASSERT_EQ(0, ReadExplicitContent(fields.GetChild(2), options));
    EXPECT_EQ(inside ? "0000000000" : "0020000000", HexOf(options));
    // The authenticator opens with the session key and the usage of its place.
    ByteString encrypted, plaintext;
    EncryptedDataRecord record;
    ASSERT_EQ(0, ReadExplicitElement(fields.GetChild(4), encrypted));
    ASSERT_EQ(0, DecodeEncryptedData(encrypted, record));
    ASSERT_EQ(
        0, KerberosDecrypt(18, record.Cipher, s.SessionKey, inside ? 7 : 11, plaintext, nullptr));
    Asn1Element authenticator;
    ASSERT_EQ(0, OpenKerberosMessage(plaintext, 0x62, authenticator));
    // vno, crealm, cname, cksum (TGS only), cusec, ctime, subkey and seq-number (service only).
    EXPECT_EQ(inside ? 6 : 7, authenticator.ChildCount());
    if (!inside) {
      uint32_t sequence = 0;
      ASSERT_EQ(0, ReadExplicitUnsigned(authenticator.GetChild(6), sequence));
      EXPECT_EQ(static_cast<uint32_t>(s.GSSSequenceNumber), sequence);
      EXPECT_EQ(0xA6, authenticator.GetChild(5)->Tag());
    } else {
      EXPECT_EQ(0xA3, authenticator.GetChild(3)->Tag());
    }
    TextString dump;
    ASSERT_EQ(0, DumpKerberosMessage(request, dump, "> "));
    const std::string expected =
        std::string("> Pvno : 5\r\n> NSG Type : AP-REQ (14)\r\n") +
        "> APOptions: use-session-key(0) mutual-required(" + (inside ? "0" : "1") + ") " +
        (inside ? "0000000000" : "0020000000") +
        "\r\n> Ticket: \r\n> \tTkt-vno: 5\r\n> \tRealm: EXAMPLE.COM\r\n"
        "> \tPrincipal Name: type(2)\r\n> \t\tName: HTTP\r\n> \t\tName: web.example.com\r\n"
        "> Authenticator Encryption Type: 18\r\n";
    EXPECT_EQ(expected, dump.CStr());
    for (int32_t n = 1; n < request.Length(); ++n) {
      TextString partial;
      EXPECT_NE(0, DumpKerberosMessage(ByteString(request.CStr(), n), partial, "")) << n;
    }
  }
  TextString dump;
  ASSERT_EQ(0, DumpKerberosMessage(ByteString(), dump, ""));
  EXPECT_TRUE(dump.IsEmpty());
  // A KRB-ERROR: the type line has no prefix and ends the dump.
  ASSERT_EQ(0, DumpKerberosMessage(FromHex("7e0c300aa003020105a10302011e"), dump, "  "));
  EXPECT_STREQ("  Pvno : 5\r\nNSG Type : KRB-ERROR (30)\r\n", dump.CStr());
}

// The per-message tokens of RFC 4121 section 4.2, checked by opening them with the key: the
// initiator's MIC (flags 00 with the context key, 04 with an acceptor subkey) is the checksum of
// usage 25 over the data and the header; a Wrap token of an empty message seals the 16-byte
// header alone; successive tokens count SND_SEQ up; a Wrap token made in 1-byte blocks seals
// what the one-piece call seals.
TEST(KerberosGSSTokens, HeadersUsagesAndSequence) {
  ByteString key;
  ASSERT_EQ(0, StringToKey(18, ByteString("pw"), ByteString("EXAMPLE.COMuser"), ByteString(), key,
                           nullptr));
  auto sessionWith = [&](KerberosSession& s, bool initiator, bool subkey) {
    s.CurrentEncryptionType = 18;
    s.IsInitiator = initiator ? 1 : 0;
    s.ContextKey.AssignString(key);
    if (subkey) s.GSSKey.AssignString(key);
  };
  const ByteString data("some data");
  for (bool subkey : {false, true}) {
    SCOPED_TRACE(subkey ? "acceptor subkey" : "context key");
    KerberosSession initiator, acceptor;
    sessionWith(initiator, true, subkey);
    sessionWith(acceptor, false, subkey);
    ByteString mic;
    ASSERT_EQ(0, initiator.GSSGetMIC(data, mic));
    ASSERT_EQ(28, mic.Length());
    EXPECT_EQ(subkey ? "040404ffffffffff" : "040400ffffffffff", HexOf(ByteString(mic.CStr(), 8)));
    ByteString input(data), checksum;
    input.Append(mic.CStr(), 16);
    ASSERT_EQ(0, KerberosChecksum(18, 25, key, input, checksum, nullptr));
    EXPECT_EQ(HexOf(checksum), HexOf(ByteString(mic.CStr() + 16, 12)));
    EXPECT_EQ(0, acceptor.GSSVerifyMIC(mic, data)) << acceptor.ErrorText.CStr();

    // Empty message: header, then the encryption (usage 24) of a copy of the header.
    ByteString wrap, plain;
    const int32_t sequence = initiator.GSSSequenceNumber;
    ASSERT_EQ(0, initiator.GSSWrap(ByteString(), wrap));
    ASSERT_EQ(16 + 16 + 16 + 12, wrap.Length());
    EXPECT_EQ(subkey ? "050406ff00000000" : "050402ff00000000", HexOf(ByteString(wrap.CStr(), 8)));
    ASSERT_EQ(0, KerberosDecrypt(18, ByteString(wrap.CStr() + 16, wrap.Length() - 16), key, 24,
                                 plain, nullptr));
    EXPECT_EQ(HexOf(ByteString(wrap.CStr(), 16)), HexOf(plain));
    ByteString opened("x");
    ASSERT_EQ(0, acceptor.GSSUnwrap(wrap, opened)) << acceptor.ErrorText.CStr();
    EXPECT_EQ(0, opened.Length());

    // SND_SEQ n, then n + 1.
    ByteString next;
    ASSERT_EQ(0, initiator.GSSWrap(data, next));
    auto seq = [](const ByteString& token) {
      uint64_t v = 0;
      for (int i = 8; i < 16; ++i) v = v << 8 | static_cast<uint8_t>(token.CStr()[i]);
      return v;
    };
    EXPECT_EQ(static_cast<uint64_t>(static_cast<uint32_t>(sequence)), seq(wrap));
    EXPECT_EQ(seq(wrap) + 1, seq(next));

    // 1-byte blocks: the same header and the same sealed plaintext as one piece.
    const ByteString message("a message in one-byte blocks");
    const int32_t at = initiator.GSSSequenceNumber;
    ByteString whole, blocks, piece;
    ASSERT_EQ(0, initiator.GSSWrap(message, whole));
    initiator.GSSSequenceNumber = at;
    for (int32_t i = 0; i < message.Length(); ++i) {
      ASSERT_EQ(0, initiator.GSSWrapBlock(ByteString(message.CStr() + i, 1),
                                          i + 1 == message.Length(), piece));
      blocks.AppendString(piece);
    }
    ASSERT_EQ(whole.Length(), blocks.Length());
    EXPECT_EQ(HexOf(ByteString(whole.CStr(), 16)), HexOf(ByteString(blocks.CStr(), 16)));
    ByteString a, b;
    ASSERT_EQ(0, KerberosDecrypt(18, ByteString(whole.CStr() + 16, whole.Length() - 16), key, 24, a,
                                 nullptr));
    ASSERT_EQ(0, KerberosDecrypt(18, ByteString(blocks.CStr() + 16, blocks.Length() - 16), key, 24,
                                 b, nullptr));
    EXPECT_EQ(HexOf(a), HexOf(b));
  }
}

}  // namespace
}  // namespace tavrel
