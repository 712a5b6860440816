/*
 * Checks UMACContext against stored RFC 4418 answers, against itself when a message arrives in
 * pieces, and as selected through CryptoProvider. SetKey comes first and fixes the tag size in
 * bits; then Update runs as often as needed, and Final takes an 8-byte nonce, writes the tag and
 * leaves the context ready for another message under the same key. The vectors are read from a
 * JSON file at run time and compared as upper-case hex.
 */
#include "crypto/umac.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_test_support.h"
#include "crypto/provider_test_support.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::ToHex;

std::string Upper(std::string s) {
  // toupper is defined only for unsigned char values and EOF, so a negative char must be converted
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Feeds pattern repeated count times in pieces of about 64 KiB.
std::string Tag(UMACContext& umac, const std::string& pattern, long count) {
  // Holds whole patterns only, so each Update begins at a pattern start. For "abc" it grows to
  // 21846 copies, 65538 bytes; a count of 1 still sends just 3 of them.
  std::string chunk;
  while (chunk.size() < 65536 && count > 0) chunk += pattern;
  // The pattern must not be empty, even with a count of 0, because its size is the divisor.
  const long perChunk = static_cast<long>(chunk.size() / pattern.size());
  for (long left = count; left > 0; left -= perChunk) {
    const long n = left < perChunk ? left : perChunk;
    umac.Update(chunk.data(), static_cast<int32_t>(n * static_cast<long>(pattern.size())));
  }
  // Room for the longest tag, 128 bits; only the first TagLength() bytes are turned into hex.
  uint8_t tag[16];
  EXPECT_EQ(umac.Final(tag, reinterpret_cast<const uint8_t*>("bcdefghi")), 0);
  return Upper(ToHex(tag, static_cast<size_t>(umac.TagLength())));
}

TEST(UMAC, Rfc4418Vectors) {
  const test::Json root = test::ReadJsonVectors("transcribed/umac-rfc4418.json");
  const uint8_t* key = reinterpret_cast<const uint8_t*>("abcdefghijklmnop");
  int checked = 0;
  for (const test::Json& t : root["tests"].items) {
    const std::string pattern = t["pattern"].text;
    const long count = t["count"].Number();
    SCOPED_TRACE(pattern + " x " + std::to_string(count));
    const struct {
      int32_t bits;
      const char* field;
    } kSizes[] = {{32, "umac32"}, {64, "umac64"}, {96, "umac96"}};
    for (const auto& size : kSizes) {
      UMACContext umac;
      ASSERT_EQ(umac.SetKey(key, 16, size.bits), 0);
      EXPECT_EQ(Tag(umac, pattern, count), t[size.field].text) << size.field;
      ++checked;
    }
  }
  for (const test::Json& t : root["umac128_not_in_rfc"]["tests"].items) {
    UMACContext umac;
    ASSERT_EQ(umac.SetKey(key, 16, 128), 0);
    EXPECT_EQ(Tag(umac, t["pattern"].text, t["count"].Number()), Upper(t["umac128"].text));
    ++checked;
  }
  // Guards against a vector list that is empty or cut short: the loops would then run fewer times
  // and pass without checking anything.
  EXPECT_EQ(checked, 29);
}

TEST(UMAC, PiecesGiveWhatOneCallGives) {
  Bytes message(5000);
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint8_t nonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t* key = reinterpret_cast<const uint8_t*>("0123456789abcdef");
  for (int32_t bits : {32, 64, 96, 128}) {
    // 31 to 33 lie around the 32-byte unit to which UMAC's first hash layer pads, and 1023 to 1025
    // around its 1024-byte block. 5000 is four such blocks and 904 bytes.
    for (size_t length : {0, 1, 31, 32, 33, 1023, 1024, 1025, 2048, 5000}) {
      UMACContext whole;
      ASSERT_EQ(whole.SetKey(key, 16, bits), 0);
      whole.Update(message.data(), static_cast<int32_t>(length));
      uint8_t want[16];
      ASSERT_EQ(whole.Final(want, nonce), 0);
      for (size_t piece : {1, 63, 1000}) {
        UMACContext split;
        ASSERT_EQ(split.SetKey(key, 16, bits), 0);
        // For length 0 this loop makes no Update call, while the whole context got one with 0
        // bytes; both must give the same tag.
        for (size_t at = 0; at < length; at += piece) {
          split.Update(message.data() + at, static_cast<int32_t>(std::min(piece, length - at)));
        }
        uint8_t got[16];
        ASSERT_EQ(split.Final(got, nonce), 0);
        EXPECT_EQ(ToHex(got, static_cast<size_t>(bits / 8)),
                  ToHex(want, static_cast<size_t>(bits / 8)))
            << bits << " " << length << " " << piece;
      }
      // The context is reset by Final: the same message again gives the same tag.
      whole.Update(message.data(), static_cast<int32_t>(length));
      uint8_t again[16];
      ASSERT_EQ(whole.Final(again, nonce), 0);
      EXPECT_EQ(ToHex(again, static_cast<size_t>(bits / 8)),
                ToHex(want, static_cast<size_t>(bits / 8)));
    }
  }
}

TEST(UMAC, NoncesDifferingInTheSliceBitsShareOneAESCall) {
  const uint8_t* key = reinterpret_cast<const uint8_t*>("abcdefghijklmnop");
  UMACContext umac;
  ASSERT_EQ(umac.SetKey(key, 16, 64), 0);
  // With 64-bit tags one 16-byte AES output holds two pads, and the lowest nonce bit picks the
  // half. 'i' is 0x69 and becomes 0x68, the same AES input once that bit is cleared; the later
  // change to 0x6A needs a second AES call.
  uint8_t nonce[8] = {'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
  uint8_t a[8], b[8];
  umac.Update("abc", 3);
  umac.Final(a, nonce);
  nonce[7] ^= 1;
  umac.Update("abc", 3);
  umac.Final(b, nonce);
  EXPECT_EQ(umac.PadComputations(), 1u);
  // Same message and same AES output, but the other half of it, so the tags must differ.
  EXPECT_NE(ToHex(a, 8), ToHex(b, 8));
  nonce[7] ^= 2;  // another 8-byte nonce block
  umac.Update("abc", 3);
  umac.Final(b, nonce);
  EXPECT_EQ(umac.PadComputations(), 2u);
}

TEST(UMAC, ProviderSelectsId52) {
  test::EnsureCryptoApis();
  test::SwitchesGuard guard;
  const uint8_t* key = reinterpret_cast<const uint8_t*>("abcdefghijklmnop");
  CryptoProvider provider;
  for (int32_t bits : {0, 48, 100, 256, -32})
    EXPECT_EQ(provider.SelectUMAC(key, 16, bits), -1) << bits;
  // An unsupported tag size gives -1 above, while a key that is not 16 bytes gives 2005, even at
  // 32 bytes, a valid AES length.
  EXPECT_EQ(provider.SelectUMAC(key, 15, 64), 2005);
  EXPECT_EQ(provider.SelectUMAC(key, 32, 64), 2005);
  // The refused calls leave the provider usable: a valid selection still succeeds on the same
  // object.
  ASSERT_EQ(provider.SelectUMAC(key, 16, 64), 0);
  EXPECT_EQ(provider.AlgorithmId(), 52);
  ASSERT_NE(provider.UMAC(), nullptr);
  EXPECT_EQ(Tag(*provider.UMAC(), "abc", 1), "D4D7B9F6BD4FBFCF");
  provider.Release();
  // After Release the accessor gives null and the id is -1, so a caller has to select again before
  // using UMAC().
  EXPECT_EQ(provider.UMAC(), nullptr);
  EXPECT_EQ(provider.AlgorithmId(), -1);
}

}  // namespace
}  // namespace tavrel
