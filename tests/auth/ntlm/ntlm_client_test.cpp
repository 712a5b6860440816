#include "auth/ntlm/ntlm_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "auth/ntlm/ntlm_message.h"
#include "auth/ntlm/ntlm_responses.h"
#include "auth/ntlm/ntlm_test_support.h"
#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_test_support.h"

namespace tavrel {
namespace {

using test::Challenge;
using test::FieldBytes;
using test::GetLE;
using test::PairsBytes;
using test::Str;
using test::Utf16;

std::string Hex(const std::string& s) {
  return test::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
std::string Unhex(const std::string& hex) {
  const test::Bytes b = test::FromHex(hex);
  return std::string(b.begin(), b.end());
}

const test::Json& Vectors() {
  static const test::Json root = test::ReadJsonVectors("transcribed/ntlm-ms-nlmp-4.2.json");
  return root;
}
std::string Vector(const char* group, const char* name) {
  return Unhex(Vectors()[group][name].text);
}
std::string Common(const char* name) {
  return Vectors()["common"][name].text;
}

// A client with the published inputs: "Domain\User", "Password", the fixed client challenge and
// a time stamp of zero; its NEGOTIATE already built, as in a real exchange.
struct VectorClient {
  NTLMClient client;
  VectorClient(int32_t v2) {
    const std::string user = Common("user_domain") + "\\" + Common("user");
    EXPECT_EQ(client.SetCredentials("NTLM", user.c_str(), Common("password").c_str()), 0);
    client.SetUseNTLMV2(v2);
    const std::string cc = Unhex(Common("client_challenge"));
    const uint64_t time = 0;
    client.SetFixedInputsForTest(reinterpret_cast<const uint8_t*>(cc.data()), &time);
    ByteString negotiate;
    EXPECT_EQ(client.BuildNegotiate(negotiate), 0);
  }
  std::string Answer(const std::string& challenge) {
    ByteString out;
    EXPECT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(challenge.data()),
                                       static_cast<int32_t>(challenge.size()), out),
              0)
        << client.ErrorText().CStr();
    return Str(out);
  }
};

TEST(NTLMClient, PublishedNTLMv1ResponsesWithoutExtendedSessionSecurity) {
  VectorClient v(0);
  const std::string m = v.Answer(Challenge(0x00000201, Unhex(Common("server_challenge")), "", ""));
  ASSERT_EQ(Vectors()["ntlmv1_4_2_2"]["NtChallengeResponse"].text.size(), 48u);
  EXPECT_EQ(Hex(FieldBytes(m, 20)), Vectors()["ntlmv1_4_2_2"]["NtChallengeResponse"].text);
  EXPECT_EQ(Hex(FieldBytes(m, 12)), Vectors()["ntlmv1_4_2_2"]["LmChallengeResponse"].text);
  EXPECT_EQ(GetLE(m, 60, 4) & kNtlmExtendedSessionSecurity, 0u);
}

TEST(NTLMClient, PublishedNTLMv1ResponsesWithExtendedSessionSecurity) {
  VectorClient v(0);
  const std::string m = v.Answer(Challenge(0x00080201, Unhex(Common("server_challenge")), "", ""));
  EXPECT_EQ(Hex(FieldBytes(m, 20)), Vectors()["ntlmv1_ess_4_2_3"]["NtChallengeResponse"].text);
  EXPECT_EQ(Hex(FieldBytes(m, 12)), Vectors()["ntlmv1_ess_4_2_3"]["LmChallengeResponse"].text);
}

TEST(NTLMClient, PublishedNTLMv2Responses) {
  VectorClient v(1);
  // Without REQUEST_TARGET the client keeps its LMv2 response.
  const std::string info = Vector("ntlmv2_4_2_4", "target_info");
  const std::string m =
      v.Answer(Challenge(0x00800201, Unhex(Common("server_challenge")), "", info));
  EXPECT_EQ(Hex(FieldBytes(m, 12)), Vectors()["ntlmv2_4_2_4"]["LmChallengeResponse"].text);
  const std::string nt = FieldBytes(m, 20);
  ASSERT_GT(nt.size(), 16u);
  EXPECT_EQ(Hex(nt.substr(0, 16)), Vectors()["ntlmv2_4_2_4"]["NTProofStr"].text);
  EXPECT_EQ(Hex(nt.substr(16)), Vectors()["ntlmv2_4_2_4"]["temp"].text);
  EXPECT_EQ(FieldBytes(m, 28), Utf16("Domain"));
  EXPECT_EQ(FieldBytes(m, 36), Utf16("User"));
}

TEST(NTLMClient, NegotiateLengthsFlagsAndDomainBuffer) {
  struct Case {
    const char* user;
    std::size_t length;
    uint32_t flags;
  };
  for (const Case& c : {Case{"user", 40, 0xA2088207}, Case{"CORP\\user", 44, 0xA2089207}}) {
    NTLMClient client;
    client.SetCredentials("NTLM", c.user, "pw");
    ByteString out;
    ASSERT_EQ(client.BuildNegotiate(out), 0);
    const std::string m = Str(out);
    ASSERT_EQ(m.size(), c.length) << c.user;
    EXPECT_EQ(m.substr(0, 12), std::string("NTLMSSP\0\x01\0\0\0", 12));
    EXPECT_EQ(GetLE(m, 12, 4), c.flags);
    EXPECT_EQ(client.Flags(), 0xA2088207u);
    EXPECT_EQ(Hex(m.substr(32, 8)), "000000000000000f");
    if (c.length == 44) {
      EXPECT_EQ(Hex(m.substr(16, 8)), "0400040028000000");
      EXPECT_EQ(m.substr(40), "CORP");
    } else {
      EXPECT_EQ(Hex(m.substr(16, 16)), std::string(32, '0'));
    }
  }
}

TEST(NTLMClient, ServerFlagsAdjustTheClientFlags) {
  struct Case {
    uint32_t server;
    uint32_t client;
    bool lmEmpty;
  };
  const Case cases[] = {
      // Unicode, REQUEST_TARGET and target info: OEM cleared, target info set, no LMv2.
      {0x00000001 | 0x00000200 | 0x00000004 | 0x00800000,
       (0xA2088207 & ~0x2u & ~0x80000u) | 0x00800000, true},
      // OEM alone: both character-set bits stay.
      {0x00000002 | 0x00000200, 0xA2088207 & ~0x80000u, false},
      {0x00000001 | 0x00080000, 0xA2088205, false},
  };
  for (const Case& c : cases) {
    NTLMClient client;
    client.SetCredentials("NTLM", "dom\\user", "pw");
    ByteString negotiate;
    ASSERT_EQ(client.BuildNegotiate(negotiate), 0);
    const std::string target = Utf16("SRV");
    const std::string info = PairsBytes({{2, Utf16("DOM")}, {1, Utf16("SRV")}});
    ByteString out;
    const std::string challenge = Challenge(c.server, "12345678", target, info);
    ASSERT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(challenge.data()),
                                       static_cast<int32_t>(challenge.size()), out),
              0);
    const std::string m = Str(out);
    EXPECT_EQ(GetLE(m, 60, 4), c.client) << std::hex << c.server;
    EXPECT_EQ(client.Flags(), c.client);
    // Names are UTF-16LE whatever character set the server chose; the payload starts at 72.
    EXPECT_EQ(FieldBytes(m, 28), Utf16("dom"));
    EXPECT_EQ(FieldBytes(m, 36), Utf16("user"));
    EXPECT_EQ(GetLE(m, 32, 4), 72u);
    EXPECT_EQ(FieldBytes(m, 12).empty(), c.lmEmpty);
    if (c.lmEmpty) {
      EXPECT_EQ(Hex(m.substr(12, 8)), std::string(16, '0'));
    }
    EXPECT_EQ(Hex(m.substr(44, 16)), std::string(32, '0'));  // workstation and session key
    EXPECT_EQ(Hex(m.substr(64, 8)), "000000000000000f");
  }
}

TEST(NTLMClient, BlobCarriesTheServerPairsInOrderThenEightZeros) {
  NTLMClient client;
  client.SetCredentials("NTLM", "user", "");
  const uint8_t cc[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint64_t time = 132223104001234567ull;
  client.SetFixedInputsForTest(cc, &time);
  ByteString negotiate;
  client.BuildNegotiate(negotiate);
  const test::AvPairs pairs = {{2, Utf16("D")},
                               {1, Utf16("S")},
                               {4, Utf16("d.example")},
                               {3, Utf16("s.d.example")},
                               {7, std::string("\x11\x22\x33\x44\x55\x66\x77\x08", 8)}};
  const std::string challenge = Challenge(0x00800205, "ABCDEFGH", Utf16("D"), PairsBytes(pairs));
  ByteString out;
  ASSERT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(challenge.data()),
                                     static_cast<int32_t>(challenge.size()), out),
            0);
  const std::string nt = FieldBytes(Str(out), 20);
  ASSERT_GT(nt.size(), 16u + 28u);
  const std::string blob = nt.substr(16);
  EXPECT_EQ(Hex(blob.substr(0, 8)), "0101000000000000");
  // The stamp is the client's clock cut to whole milliseconds; the server's pair 7 rides along.
  std::string stamp;
  test::PutLE(stamp, time / 10000 * 10000, 8);
  EXPECT_EQ(blob.substr(8, 8), stamp);
  EXPECT_EQ(blob.substr(16, 8), std::string(reinterpret_cast<const char*>(cc), 8));
  EXPECT_EQ(blob.substr(28), PairsBytes(pairs, false) + std::string(8, '\0'));
  // The empty password's NT hash is the MD4 of nothing.
  WipingString hash;
  ASSERT_EQ(NTLMHash(ByteString(), hash), 0);
  EXPECT_EQ(test::ToHex(hash), "31d6cfe0d16ae931b73c59d7e0c089c0");
  WipingString key;
  ASSERT_EQ(NTLMv2Key(hash, ByteString(Utf16("USER").data(), 8), ByteString(), key), 0);
  ByteString expected;
  ASSERT_EQ(NTLMv2Response(key, reinterpret_cast<const uint8_t*>("ABCDEFGH"),
                           ByteString(blob.data(), static_cast<int32_t>(blob.size())), expected),
            0);
  EXPECT_EQ(Str(expected), nt);
}

TEST(NTLMClient, NTLMv2KeyUpperCasesTheUserByUnicodeRulesAndKeepsTheDomain) {
  // "j\u00fcrgen" in UTF-8; the key is over "J\u00dcRGEN" and the domain as set.
  struct Case {
    const char* user;
    std::string upperUtf16;
    std::string domainUtf16;
  };
  const Case cases[] = {
      {"MixedDom\\alice", Utf16("ALICE"), Utf16("MixedDom")},
      {"Dom\\j\xc3\xbcrgen", std::string("J\0\xdc\0R\0G\0E\0N\0", 12), Utf16("Dom")},
  };
  for (const Case& c : cases) {
    NTLMClient client;
    client.SetCredentials("NTLM", c.user, "Password");
    const uint8_t cc[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    const uint64_t time = 0;
    client.SetFixedInputsForTest(cc, &time);
    ByteString negotiate;
    client.BuildNegotiate(negotiate);
    const std::string challenge = Challenge(0x00000201, "12345678", "", "");
    ByteString out;
    ASSERT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(challenge.data()),
                                       static_cast<int32_t>(challenge.size()), out),
              0);
    const std::string nt = FieldBytes(Str(out), 20);
    WipingString hash;
    NTLMHash(ByteString(Utf16("Password").data(), 16), hash);
    WipingString key;
    NTLMv2Key(hash, ByteString(c.upperUtf16.data(), static_cast<int32_t>(c.upperUtf16.size())),
              ByteString(c.domainUtf16.data(), static_cast<int32_t>(c.domainUtf16.size())), key);
    ByteString expected;
    NTLMv2Response(key, reinterpret_cast<const uint8_t*>("12345678"),
                   ByteString(nt.data() + 16, static_cast<int32_t>(nt.size() - 16)), expected);
    EXPECT_EQ(Str(expected), nt) << c.user;
  }
}

TEST(NTLMClient, ClientChallengeHasNoZeroByte) {
  for (int round = 0; round < 64; ++round) {
    NTLMClient client;
    client.SetCredentials("NTLM", "u", "p");
    client.SetUseNTLMV2(0);
    ByteString negotiate;
    client.BuildNegotiate(negotiate);
    const std::string challenge = Challenge(0x00080201, "12345678", "", "");
    ByteString out;
    ASSERT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(challenge.data()),
                                       static_cast<int32_t>(challenge.size()), out),
              0);
    const std::string lm = FieldBytes(Str(out), 12);
    ASSERT_EQ(lm.size(), 24u);
    EXPECT_EQ(lm.substr(0, 8).find('\0'), std::string::npos);
    EXPECT_EQ(lm.substr(8), std::string(16, '\0'));
  }
}

TEST(NTLMClient, SetCredentialsSplitsAtTheFirstBackslash) {
  struct Case {
    const char* text;
    const char* domain;
    const char* user;
  };
  for (const Case& c : {Case{"DOM\\user", "DOM", "user"}, Case{"user", "", "user"},
                        Case{"A\\B\\c", "A", "B\\c"}, Case{"\\u", "", "u"}}) {
    NTLMClient client;
    EXPECT_EQ(client.SetCredentials("NTLM", c.text, "pw"), 0);
    EXPECT_STREQ(client.Domain().CStr(), c.domain) << c.text;
    EXPECT_STREQ(client.User().CStr(), c.user) << c.text;
  }
}

const char kMalformed[] =
    "Could not process server's NTLM authentication token: malformed message.";

TEST(NTLMClient, RefusesBadChallenges) {
  const std::string good =
      Challenge(0x00800205, "12345678", Utf16("SRV"), PairsBytes({{1, Utf16("SRV")}}));
  std::string wrongType = good;
  wrongType[8] = 1;
  std::string typeThree = good;
  typeThree[8] = 3;
  std::string badSignature = good;
  badSignature[3] = 'X';
  std::string namePastEnd = good;
  namePastEnd[16] = static_cast<char>(good.size() - 2);  // name offset near the end
  std::string infoPastEnd = good;
  infoPastEnd[40] = static_cast<char>(0x7F);  // info length beyond the message
  std::string infoHuge = good;
  infoHuge[44] = infoHuge[45] = infoHuge[46] = infoHuge[47] = '\xff';
  const std::string pairPastBuffer = Challenge(0x00800201, "12345678", "",
                                               std::string("\x01\x00\x10\x00"
                                                           "ab",
                                                           6));
  const std::string cutHeader = Challenge(0x00800201, "12345678", "", std::string("\x01\x00", 2));
  struct Case {
    std::string message;
    const char* text;
  };
  const Case cases[] = {
      {wrongType, "Could not process server's NTLM authentication token: invalid message type."},
      {typeThree, "Could not process server's NTLM authentication token: invalid message type."},
      {badSignature, "Could not process server's NTLM authentication token: invalid signature."},
      {Challenge(0x00000200, "12345678", "", ""),
       "Could not process server's NTLM authentication token: no charset negotiated."},
      {Challenge(0x00000001, "12345678", "", ""),
       "Could not process server's NTLM authentication token: no NTLM version negotiated."},
      {namePastEnd, kMalformed},
      {infoPastEnd, kMalformed},
      {infoHuge, kMalformed},
      {pairPastBuffer, kMalformed},
      {cutHeader, kMalformed},
  };
  for (const Case& c : cases) {
    NTLMClient client;
    client.SetCredentials("NTLM", "u", "p");
    ByteString out;
    EXPECT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(c.message.data()),
                                       static_cast<int32_t>(c.message.size()), out),
              -1);
    EXPECT_STREQ(client.ErrorText().CStr(), c.text);
    EXPECT_TRUE(out.IsEmpty());
  }
}

TEST(NTLMClient, ChallengeCutAtEveryLengthIsRefusedWithoutReadingPastIt) {
  const std::string good =
      Challenge(0x00800205, "12345678", Utf16("SRV"), PairsBytes({{1, Utf16("SRV")}}));
  for (std::size_t n = 0; n < good.size(); ++n) {
    // A heap copy of exactly n bytes, so the address sanitizer sees any read past it.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    NTLMClient client;
    client.SetCredentials("NTLM", "u", "p");
    ByteString out;
    const int result = client.BuildAuthenticate(cut.data(), static_cast<int32_t>(n), out);
    if (n >= 56) continue;  // the head is whole; only the payload is cut
    EXPECT_EQ(result, -1) << n;
    EXPECT_TRUE(std::string(client.ErrorText().CStr())
                    .starts_with("Could not process server's NTLM authentication token: "))
        << n;
  }
  // Cut inside the payload: the fields that reach past the end refuse the message.
  for (std::size_t n = 56; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    NTLMClient client;
    ByteString out;
    EXPECT_EQ(client.BuildAuthenticate(cut.data(), static_cast<int32_t>(n), out), -1) << n;
    EXPECT_STREQ(client.ErrorText().CStr(), kMalformed) << n;
  }
}

TEST(NTLMClient, NoiseIsRefused) {
  std::string noise(65536, '\0');
  uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  NTLMClient client;
  ByteString out;
  EXPECT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(noise.data()),
                                     static_cast<int32_t>(noise.size()), out),
            -1);
  EXPECT_STREQ(client.ErrorText().CStr(),
               "Could not process server's NTLM authentication token: invalid signature.");
}

TEST(NtlmMessage, WritersAndReaders) {
  NtlmMessage m;
  EXPECT_EQ(m.AppendSignature(), 0);
  EXPECT_EQ(m.AppendInt(0x01020304, 4), 0);
  EXPECT_EQ(m.AppendInt(0xABCD, 2), 0);
  EXPECT_EQ(m.AppendInt(0x7F, 1), 0);
  EXPECT_EQ(m.AppendInt(0, 8), 0);
  EXPECT_EQ(m.AppendInt64(0x1122334455667788ull), 0);
  EXPECT_EQ(m.AppendVersion(), 0);
  EXPECT_EQ(Hex(Str(m.Data())),
            "4e544c4d5353500004030201cdab7f00000000000000008877665544332211000000000000000f");
  EXPECT_EQ(m.AppendInt(1, 101), 508);
  EXPECT_STREQ(m.ErrorText(), "Error in WriteInt: Attempt to overflow buffer.");
  NtlmMessage w;
  w.AppendInt(0, 8);
  EXPECT_EQ(w.WriteIntAt(4, 0xAABBCCDD, 4), 0);
  EXPECT_EQ(w.WriteIntAt(5, 1, 4), 508);
  EXPECT_EQ(w.WriteIntAt(-1, 1, 1), 508);
  EXPECT_EQ(w.AppendSecurityBuffer(0, "xyz", 3), 0);
  EXPECT_EQ(Hex(Str(w.Data())),
            "0300030008000000"
            "78797a");
  EXPECT_EQ(w.AppendSecurityBuffer(0, "", 0), 0);
  EXPECT_EQ(w.Data().Length(), 11);

  NtlmMessage r;
  ASSERT_EQ(r.Init("NTLMSSP\0\x01\x02\x03\x04\x05", 13), 0);
  ByteString text;
  r.ReadCString(text);
  EXPECT_EQ(Str(text), "NTLMSSP");
  EXPECT_EQ(r.ReadUIntLE(2), 0x0201u);
  EXPECT_EQ(r.ReadUIntBE(2), 0x0304u);
  EXPECT_FALSE(r.Overrun());
  ByteString rest;
  r.ReadBytes(4, rest);
  EXPECT_EQ(Str(rest), "\x05");
  EXPECT_TRUE(r.Overrun());
  EXPECT_EQ(r.ReadUIntLE(4), 0u);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(NTLMClient, GenerateTokenLogsBothRoundsAndOnlyThePasswordLength) {
  NTLMClient client;
  client.SetCredentials("NTLM", "DOM\\user", "s3cr3t-Pw");
  ByteString first;
  ASSERT_EQ(client.GenerateToken(first, "NTLM", "mail.example", nullptr, 0), 0);
  EXPECT_EQ(first.Length(), 40 + 3);  // the domain "DOM" in the payload
  const std::string challenge =
      Challenge(0x00800205, "12345678", Utf16("DOM"), PairsBytes({{1, Utf16("SRV")}}));
  ByteString second;
  ASSERT_EQ(client.GenerateToken(second, "NTLM", "mail.example",
                                 reinterpret_cast<const uint8_t*>(challenge.data()),
                                 static_cast<int32_t>(challenge.size())),
            0);
  EXPECT_EQ(GetLE(Str(second), 8, 4), 3u);
  const std::string log = Str(client.LogText());
  const std::string params =
      "Getting authentication token.\r\nParameters:\r\n\tprotocol=\"NTLM\", user=\"user\", "
      "domain=\"DOM\", password(len)=\"9\", server=\"mail.example\", server side=\"False\"\r\n";
  EXPECT_EQ(log.find(params), 0u);
  EXPECT_NE(log.find(params + "Input token - Found NTLM token:"), std::string::npos);
  EXPECT_NE(log.find("Generating negotiate data.\r\nGenerated token - Found NTLM token:"),
            std::string::npos);
  EXPECT_NE(log.find("Generating authentication data.\r\n"), std::string::npos);
  EXPECT_EQ(log.rfind("Finished getting authentication token.\r\n"),
            log.size() - std::strlen("Finished getting authentication token.\r\n"));
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
  EXPECT_NE(log.find("NTLM/NTLMv2 Response: ******"), std::string::npos);
  EXPECT_STREQ(client.Target().CStr(), "mail.example");
  // A refused CHALLENGE keeps what was logged and answers -1.
  ByteString third;
  EXPECT_EQ(client.GenerateToken(third, "NTLM", "mail.example",
                                 reinterpret_cast<const uint8_t*>("NTLMSSP\0\x07\0\0\0"), 12),
            -1);
  EXPECT_NE(Str(client.LogText()).find("Generating authentication data.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tavrel
