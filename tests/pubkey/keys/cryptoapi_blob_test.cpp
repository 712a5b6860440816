// The CryptoAPI private-key blobs against openssl's MSBLOB form and a hand-made DSS fixture, and
// the distinguished-name tokenizer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pubkey/keys/dn_token.h"
#include "pubkey/keys/key_holder.h"
#include "pubkey/rsa/rsa_test_support.h"

namespace tavrel::test {
namespace {

// Reads in binary mode, since text mode on Windows would change line-end bytes. A file that cannot
// be opened gives an empty string, which then fails the caller's comparison.
std::string FileHex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The parentheses round the first iterator are needed: without them the line would declare a
  // function named s.
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return BytesHex(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

TEST(CryptoAPIBlob, RSA2EqualsOpensslMSBLOBAndPassesItsCheck) {
  const auto k = Split(ReferenceLines("rsa/rsa_peer.py", "key 2048").at(0));
  const std::string dir = PeerTempDir(CurrentTestName());
  const std::string pem = PeerPath(dir + "/key.pem");
  ASSERT_EQ(ReferenceLines("rsa/rsa_peer.py",
                           Cat("pem ", k[0], " ", k[1], " ", k[2], " ", k[3], " ", k[4], " ", pem))
                .at(0),
            "ok");
  ASSERT_EQ(RunPeerCommand(Cat("openssl rsa -in ", pem, " -outform MSBLOB -out ",
                               PeerPath(dir + "/theirs.blob"), " 2>/dev/null")),
            0);
  KeyHolder holder;
  holder.keyType = kKeyRSA;
  // n with a leading zero byte, no CRT parts: the blob is still 2048 bits with all parts.
  SetRSAParts(holder.rsaParts, {Cat("00", k[0]), k[1], k[2], k[3], k[4]});
  ByteString blob;
  ASSERT_EQ(holder.ToCryptoAPIBlob(blob), 0);
  EXPECT_EQ(Str(blob), FileHex(dir + "/theirs.blob"));
  // Hex digit 24 is byte 12, after the 8-byte blob header and the 4-byte magic. Both fields are
  // little-endian: 00080000 is 0x800 and 01000100 is 0x10001.
  EXPECT_EQ(Str(blob).substr(24, 16), "0008000001000100");  // bitlen 2048, pubexp 65537
  {
    // The enclosing block closes the stream, so the bytes are on disk before openssl opens the
    // file.
    std::ofstream out(dir + "/ours.blob", std::ios::binary);
    out.write(blob.CStr(), blob.Length());
  }
  // A pipeline's exit status is that of its last command, so grep finding the text decides the
  // result.
  EXPECT_EQ(RunPeerCommand(Cat("openssl rsa -inform MSBLOB -in ", PeerPath(dir + "/ours.blob"),
                               " -check -noout | grep -q 'RSA key ok'")),
            0);
  EXPECT_TRUE(holder.rsaParts.dp.IsEmpty());  // the holder's parts stay as they were
  // Five significant bytes do not fit the blob's 32-bit exponent field, so the call fails and
  // leaves no partial output.
  SetHexPart(holder.rsaParts.e, "0100000001");
  ByteString refused;
  EXPECT_EQ(holder.ToCryptoAPIBlob(refused), 9998);
  EXPECT_EQ(refused.Length(), 0);
}

TEST(CryptoAPIBlob, DSS4MatchesTheFixture) {
  KeyHolder holder;
  holder.keyType = kKeyDSA;
  DSAKeyParts& d = holder.dsaParts;
  SetHexPart(d.p, "008182838485868788");
  SetHexPart(d.q, "009192");
  SetHexPart(d.g, "05");
  SetHexPart(d.y, "0a0b");
  SetHexPart(d.x, "0033");
  ByteString blob;
  ASSERT_EQ(holder.ToCryptoAPIBlob(blob), 0);
  // Lengths are counted without the leading zeros: p has 8 bytes (0x40 bits), q 2 (0x10) and x 1
  // (0x08). The numbers are stored in reverse byte order, with g and y filled up with zeros to the
  // 8 bytes of p.
  EXPECT_EQ(Str(blob),
            "0703000000220000"
            "44535334"
            "40000000"
            "10000000"
            "00000000"
            "08000000"
            "ffffffff"
            "0000000000000000000000000000000000000000"
            "8887868584838281"
            "9291"
            "0500000000000000"
            "0b0a000000000000"
            "33");
  // Nine bytes with no leading zero to drop, one more than the field as wide as p can take.
  SetHexPart(d.y, "010203040506070809");
  ByteString refused;
  EXPECT_EQ(holder.ToCryptoAPIBlob(refused), 9998);
  holder.keyType = kKeyEC;
  // An EC key gives success with an empty blob, so callers have to look at the length too.
  EXPECT_EQ(holder.ToCryptoAPIBlob(refused), 0);
  EXPECT_EQ(refused.Length(), 0);
}

TEST(DNToken, Cases) {
  struct Row {
    const char* text;
    std::vector<std::string> tokens;
  } rows[] = {
      {"CN=\"a, b\",O=x", {"CN", "=", "\"a, b\"", ",", "O", "=", "x"}},
      {"CN= \"a, b\",O=x", {"CN", "=", "\"a", ",", "b\"", ",", "O", "=", "x"}},
      {"CN=a\\, b,O=x", {"CN", "=", "a\\, b", ",", "O", "=", "x"}},
      {"CN=\"q\\\"x\" , C=DE", {"CN", "=", "\"q\\\"x\"", "", ",", "C", "=", "DE"}},
      {" OU = Sales ", {"OU", "=", "Sales"}},
  };
  // A quote protects a comma only as the first character of a token; in the second row a space
  // precedes it, so the comma splits. Escapes stay in the token, and a space between a closing
  // quote and a comma gives an empty token.
  for (const Row& row : rows) {
    const char* position = row.text;
    std::vector<std::string> got;
    ByteString token;
    // The guard ends the loop if a call leaves the position where it was, as the unclosed quote
    // below does.
    for (int guard = 0; *position && guard < 20; ++guard) {
      ASSERT_EQ(NextDNToken(position, token), 0);
      got.emplace_back(token.CStr(), token.Length());
    }
    EXPECT_EQ(got, row.tokens) << row.text;
  }
  // An unclosed quote: an empty token, and the position stays.
  const char* text = "\"open, end";
  const char* position = text;
  ByteString token;
  ASSERT_EQ(NextDNToken(position, token), 0);
  // EXPECT_EQ on char pointers compares addresses, so this checks the position itself and not the
  // text.
  EXPECT_EQ(position, text);
  EXPECT_EQ(token.Length(), 0);
}

}  // namespace
}  // namespace tavrel::test
