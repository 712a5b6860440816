#include "auth/ntlm/ntlm_token_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/ntlm/kerberos_oid.h"
#include "auth/ntlm/ntlm_client.h"
#include "auth/ntlm/ntlm_test_support.h"
#include "core/codec/base64.h"

namespace tavrel {
namespace {

using test::Challenge;
using test::PairsBytes;
using test::Str;
using test::Utf16;

std::string Dump(const std::string& token, bool masked = false) {
  // An exact heap copy, so a read past the token shows under the address sanitizer.
  std::vector<uint8_t> copy(token.begin(), token.end());
  ByteString out;
  EXPECT_EQ(NTLMTokenDump(out, copy.empty() ? nullptr : copy.data(),
                          static_cast<int32_t>(copy.size()), masked),
            0);
  return Str(out);
}

std::string Base64(const std::string& bytes) {
  ByteString out;
  Base64Encode(out, bytes.data(), static_cast<int32_t>(bytes.size()), false, 0, false);
  return Str(out);
}

std::string Answer(NTLMClient& client, const std::string& challenge) {
  ByteString out;
  EXPECT_EQ(client.BuildAuthenticate(reinterpret_cast<const uint8_t*>(challenge.data()),
                                     static_cast<int32_t>(challenge.size()), out),
            0);
  return Str(out);
}

TEST(NTLMTokenDump, EmptyAndUnknownTokens) {
  EXPECT_EQ(Dump(""), "Token is empty.\r\n");
  EXPECT_EQ(Dump("\x01\x02"), "Unknown token type.\r\n\tRaw Data: AQI=\r\n");
}

TEST(NTLMTokenDump, NegotiateLines) {
  NTLMClient client;
  client.SetCredentials("NTLM", "CORP\\u", "pw");
  ByteString negotiate;
  client.BuildNegotiate(negotiate);
  const std::string token = Str(negotiate);
  EXPECT_EQ(Dump(token),
            "Found NTLM token:\r\n\tLength: 44\r\n\tNTLMSSP Signature: NTLMSSP\r\n"
            "\tNTLM Message Type: Negotiate\r\n\tFlags: 0xa2089207\r\n"
            "\tOS Version: Version 0.0 (Build 0); NTLM Current Revision 15\r\n"
            "\tSupplied Domain: CORP\r\n\tRaw Data: " +
                Base64(token) + "\r\n");
}

TEST(NTLMTokenDump, ChallengeLines) {
  const std::string info =
      PairsBytes({{2, Utf16("DOM")}, {1, Utf16("SRV")}, {7, std::string("\x01\x02", 2)}, {9, "x"}});
  const std::string token =
      Challenge(0x02804205, "\x01\x23\x45\x67\x89\xab\xcd\xef", Utf16("DOM"), info);
  const std::string dump = Dump(token);
  EXPECT_EQ(dump.substr(0, dump.find("\tRaw Data: ")),
            "Found NTLM token:\r\n\tLength: " + std::to_string(token.size()) +
                "\r\n\tNTLMSSP Signature: NTLMSSP\r\n"
                "\tNTLM Message Type: Challenge\r\n\tFlags: 0x2804205\r\n"
                "\tTarget Name: DOM\r\n\tChallenge: 0123456789abcdef\r\n"
                "\tReserved: 0000000000000000\r\n"
                "\tTarget Information: Type: 2 (Domain name), Data: DOM\tType: 1 (Server name), "
                "Data: SRV\tType: 7 (Timestamp), Data: 0102\tType: 9, Data: 78\t\r\n"
                "\tOS Version: Version 6.1 (Build 7601); NTLM Current Revision 15\r\n");
  // Base64 in lines of 64 characters.
  const std::string raw = dump.substr(dump.find("\tRaw Data: ") + 11);
  EXPECT_EQ(raw.find("\r\n"), 64u);
}

TEST(NTLMTokenDump, AuthenticateIsMaskedWhileSensitiveDataIsMasked) {
  NTLMClient client;
  client.SetCredentials("NTLM", "DOM\\user", "secret");
  ByteString negotiate;
  client.BuildNegotiate(negotiate);
  const std::string token = Answer(
      client, Challenge(0x00800205, "12345678", Utf16("DOM"), PairsBytes({{1, Utf16("SRV")}})));
  const std::string masked = Dump(token, true);
  EXPECT_EQ(masked, "Found NTLM token:\r\n\tLength: " + std::to_string(token.size()) +
                        "\r\n\tNTLMSSP Signature: NTLMSSP\r\n"
                        "\tNTLM Message Type: Authenticate\r\n\tFlags: 0xa2808205\r\n"
                        "\tOS Version: Version 0.0 (Build 0); NTLM Current Revision 15\r\n"
                        "\tDomain Name: DOM\r\n\tUser: user\r\n"
                        "\tNTLM/NTLMv2 Response: ******\r\n");
  const std::string full = Dump(token, false);
  EXPECT_NE(full.find("\tNTLM/NTLMv2 Response: "), std::string::npos);
  EXPECT_EQ(full.find("******"), std::string::npos);
  EXPECT_NE(full.find("\tRaw Data: "), std::string::npos);
}

TEST(NTLMTokenDump, ControlBytesOfAPeerDoNotForgeTraceLines) {
  const std::string token = Challenge(0x00000206, "12345678", "A\r\nRaw Data: x", "");
  const std::string dump = Dump(token);
  EXPECT_NE(dump.find("\tTarget Name: A..Raw Data: x\r\n"), std::string::npos) << dump;
}

// A SPNEGO NegTokenInit with the mechanism list and a Kerberos AP-REQ token.
std::string Der(uint8_t tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 128) {
    out += static_cast<char>(content.size());
  } else {
    out += '\x82';
    out += static_cast<char>(content.size() >> 8);
    out += static_cast<char>(content.size() & 0xFF);
  }
  return out + content;
}
const std::string kSpnego("\x2b\x06\x01\x05\x05\x02", 6);
const std::string kKrb5("\x2a\x86\x48\x86\xf7\x12\x01\x02\x02", 9);
const std::string kNtlmOid("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a", 10);

std::string SpnegoInit(const std::string& mechToken) {
  const std::string types = Der(0x30, Der(0x06, kKrb5) + Der(0x06, kNtlmOid));
  const std::string init = Der(0x30, Der(0xA0, types) + Der(0xA2, Der(0x04, mechToken)));
  return Der(0x60, Der(0x06, kSpnego) + Der(0xA0, init));
}

TEST(NTLMTokenDump, SpnegoTokens) {
  const std::string krb = Der(0x60, Der(0x06, kKrb5) + std::string("\x01\x00", 2) + "AP");
  const std::string init = SpnegoInit(krb);
  std::string dump = Dump(init);
  EXPECT_EQ(dump.substr(0, dump.find("\tRaw Data: ")),
            "Found GSS-API token:\r\n\tOID: 1.3.6.1.5.5.2\r\n\tFound SPNEGO token. "
            "Init token (NegTokenInit):\r\n\t\tFound mech types: \r\n"
            "\t\t\t1.2.840.113554.1.2.2\r\n\t\t\t1.3.6.1.4.1.311.2.2.10\r\n"
            "\t\tFound mech token, length is " +
                std::to_string(krb.size()) + ". Kerberos KRB_AP_REQ token:\r\n");
  dump = Dump(SpnegoInit(Der(0x60, Der(0x06, kNtlmOid) + "x")));
  EXPECT_NE(dump.find("\t\tUnknown mech token, OID is 1.3.6.1.4.1.311.2.2.10\r\n"),
            std::string::npos);
  dump = Dump(Der(0x60, Der(0x06, kSpnego) + Der(0xA1, Der(0x30, ""))));
  EXPECT_NE(dump.find("\tFound SPNEGO token. Response token (NegTokenTarg).\r\n"),
            std::string::npos);
  dump = Dump(Der(0x60, Der(0x06, kKrb5) + "\x01\x00"));
  EXPECT_NE(dump.find("\tOID: 1.2.840.113554.1.2.2\r\nUnknown token OID.\r\n"), std::string::npos);
  dump = Dump(Der(0x60, Der(0x06, kSpnego) + Der(0xA3, "")));
  EXPECT_NE(dump.find("Unknown token type (163).\r\n"), std::string::npos);
  // The masked dump of a token this side produced keeps the description, not the bytes.
  EXPECT_EQ(Dump(init, true).find("Raw Data"), std::string::npos);
}

TEST(NTLMTokenDump, EveryCutOfEveryTokenStaysInside) {
  NTLMClient client;
  client.SetCredentials("NTLM", "DOM\\user", "secret");
  ByteString negotiate;
  client.BuildNegotiate(negotiate);
  const std::string challenge =
      Challenge(0x02804205, "12345678", Utf16("DOM"), PairsBytes({{1, Utf16("SRV")}}));
  const std::string tokens[] = {Str(negotiate), challenge, Answer(client, challenge),
                                SpnegoInit(Der(0x60, Der(0x06, kKrb5) + "\x01\x00"))};
  for (const std::string& token : tokens) {
    for (std::size_t n = 1; n <= token.size(); ++n) Dump(token.substr(0, n));
  }
}

TEST(TokenHasKerberosOID, FindsTheIdentifierAfterTheFirstByte) {
  const std::string krb = SpnegoInit(Der(0x60, Der(0x06, kKrb5) + "\x01\x00"));
  EXPECT_TRUE(TokenHasKerberosOID(Base64(krb).c_str()));
  EXPECT_FALSE(TokenHasKerberosOID(Base64("NTLMSSP").c_str()));
  EXPECT_FALSE(TokenHasKerberosOID(Base64(kKrb5 + "xx").c_str()));  // at index 0 only
  EXPECT_TRUE(TokenHasKerberosOID(Base64("x" + kKrb5).c_str()));
  EXPECT_FALSE(TokenHasKerberosOID(""));
  EXPECT_FALSE(TokenHasKerberosOID(nullptr));
}

}  // namespace
}  // namespace tavrel
