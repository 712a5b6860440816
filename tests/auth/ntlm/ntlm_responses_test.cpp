#include "auth/ntlm/ntlm_responses.h"

#include <gtest/gtest.h>

#include <string>

#include "auth/ntlm/ntlm_test_support.h"
#include "crypto/hash/hash_test_support.h"

namespace tavrel {
namespace {

using test::Utf16;

ByteString Of(const std::string& s) {
  return ByteString(s.data(), static_cast<int32_t>(s.size()));
}

std::string Published(const char* group, const char* name) {
  static const test::Json root = test::ReadJsonVectors("transcribed/ntlm-ms-nlmp-4.2.json");
  const std::string& text = root[group][name].text;
  EXPECT_FALSE(text.empty()) << group << " " << name;
  return text;
}

TEST(NTLMResponses, PublishedHashesAndKeys) {
  WipingString nt;
  ASSERT_EQ(NTLMHash(Of(Utf16("Password")), nt), 0);
  EXPECT_EQ(test::ToHex(nt), Published("ntlmv1_4_2_2", "NTOWFv1"));
  WipingString lm;
  ASSERT_EQ(LMHash(Of("Password"), lm), 0);
  EXPECT_EQ(test::ToHex(lm), Published("ntlmv1_4_2_2", "LMOWFv1"));
  WipingString v2;
  ASSERT_EQ(NTLMv2Key(nt, Of(Utf16("USER")), Of(Utf16("Domain")), v2), 0);
  EXPECT_EQ(test::ToHex(v2), Published("ntlmv2_4_2_4", "NTOWFv2"));
  const test::Bytes challenge = test::FromHex(Published("common", "server_challenge"));
  ByteString response;
  ASSERT_EQ(DESL(nt.Bytes(), challenge.data(), response), 0);
  EXPECT_EQ(test::ToHex(response), Published("ntlmv1_4_2_2", "NtChallengeResponse"));
  ASSERT_EQ(DESL(lm.Bytes(), challenge.data(), response), 0);
  EXPECT_EQ(test::ToHex(response), Published("ntlmv1_4_2_2", "LmChallengeResponse"));
  const test::Bytes cc = test::FromHex(Published("common", "client_challenge"));
  ASSERT_EQ(NTLMv2Response(v2, challenge.data(), ByteString(cc.data(), 8), response), 0);
  EXPECT_EQ(test::ToHex(response), Published("ntlmv2_4_2_4", "LmChallengeResponse"));
}

TEST(NTLMResponses, LMHashUpperCasesAsciiAndCutsAtFourteen) {
  WipingString a;
  WipingString b;
  LMHash(Of("password"), a);
  LMHash(Of("PASSWORD"), b);
  EXPECT_EQ(test::ToHex(a), test::ToHex(b));
  LMHash(Of("ABCDEFGHIJKLMNxyz"), a);
  LMHash(Of("abcdefghijklmn"), b);
  EXPECT_EQ(test::ToHex(a), test::ToHex(b));
  // The empty password's LM hash is the well-known AAD3B435B51404EE twice.
  LMHash(Of(""), a);
  EXPECT_EQ(test::ToHex(a), "aad3b435b51404eeaad3b435b51404ee");
}

TEST(NTLMResponses, DESKeyFrom7BytesSpreadsBitsWithOddParity) {
  const uint8_t in[7] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  uint8_t out[8];
  DESKeyFrom7Bytes(in, out);
  for (uint8_t b : out) EXPECT_EQ(__builtin_popcount(b) % 2, 1) << int(b);
  // The 56 bits come back from the top seven bits of each byte.
  uint64_t bits = 0;
  for (uint8_t b : out) bits = (bits << 7) | (b >> 1);
  EXPECT_EQ(bits, 0xFF00FF00FF00FFull);
}

TEST(NTLMResponses, ChannelBindingValueIsMD5OfTheEndPointStructure) {
  // MD5 over 16 zero bytes, the length 53 and "tls-server-end-point:" with SHA-256("abc"),
  // recomputed by: python3 -c 'import hashlib,struct;h=hashlib.sha256(b"abc").digest();
  // s=b"\0"*16+struct.pack("<I",21+32)+b"tls-server-end-point:"+h;print(hashlib.md5(s).hexdigest())'
  ByteString value;
  ASSERT_EQ(NTLMChannelBindingValue(reinterpret_cast<const uint8_t*>("abc"), 3, value), 0);
  EXPECT_EQ(value.Length(), 16);
  EXPECT_EQ(test::ToHex(value), "af170326dfd6fc6cc21c3364343df0b2");
}

}  // namespace
}  // namespace tavrel
