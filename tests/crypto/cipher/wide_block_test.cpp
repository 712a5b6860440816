// XXTEA admits blocks of any multiple of 32 bits from 64 up: every block mode must serve the
// widest ones as well as the usual, and the paddings that end in a count byte must refuse blocks
// whose pad length one byte cannot state.
#include <gtest/gtest.h>

#include "crypto/cipher/cipher_result.h"
#include "crypto/symmetric_cipher.h"
#include "platform/cng_functions.h"

namespace tavrel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

const Bytes kKey = Pattern(16, 0x33);

struct ModeCase {
  int32_t mode, padding;
  const char* feedback;  // extra option text
};

// Encrypts or decrypts in two calls (the first of whole blocks) and returns the result code.
int RunWide(int32_t blockBits, const ModeCase& c, bool decrypt, const Bytes& iv, const Bytes& in,
            int32_t first, ByteString& out) {
  SymmetricCipher cipher;
  std::string options = "BlockSize=" + std::to_string(blockBits) + c.feedback;
  int rc = cipher.Init(kSymXXTEA, kKey.data(), 16, iv.data(), static_cast<int32_t>(iv.size()),
                       decrypt ? 1 : 0, c.mode, c.padding, options.c_str());
  if (rc) return rc;
  int32_t n = first;
  if ((rc = cipher.Encrypt(in.data(), 0, n, out, 0))) return rc;
  int32_t rest = static_cast<int32_t>(in.size()) - n;
  return cipher.Encrypt(in.data(), n, rest, out, 1);
}

TEST(WideBlocks, EveryModeRoundTripsAtEveryBlockSize) {
  const ModeCase kModes[] = {
      {kModeCBC, kPaddingNone, ""},
      {kModeCBC, kPaddingZeros, ""},
      {kModeECB, kPaddingNone, ""},
      {kModeOFB, kPaddingNone, ""},
      {kModeCFB, kPaddingNone, ""},
      {kModeOFB, kPaddingNone, ",FeedbackSize=8"},
      {kModeCFB, kPaddingNone, ",FeedbackSize=8"},
      {kModeCTS, kPaddingNone, ""},
      {kModeCTR, kPaddingNone, ""},
  };
  // 8 bytes, the scratch size exactly, just past it, and well past it.
  for (int32_t blockBytes : {8, 1024, 1028, 2048}) {
    const int32_t blockBits = 8 * blockBytes;
    const Bytes iv = Pattern(static_cast<size_t>(blockBytes), 0x71);
    for (const ModeCase& c : kModes) {
      SCOPED_TRACE(::testing::Message() << "block " << blockBytes << " mode " << c.mode
                                        << " padding " << c.padding << c.feedback);
      // Two and a half blocks (three whole ones where the mode takes whole blocks only).
      const bool whole = (c.mode == kModeCBC || c.mode == kModeECB) && c.padding == kPaddingNone;
      const Bytes plain =
          Pattern(static_cast<size_t>(whole ? 3 * blockBytes : 5 * blockBytes / 2), 5);
      ByteString sealed, opened, once;
      ASSERT_EQ(RunWide(blockBits, c, false, iv, plain, blockBytes, sealed), 0);
      ASSERT_EQ(RunWide(blockBits, c, false, iv, plain, 0, once), 0);
      const Bytes in(sealed.Bytes(), sealed.Bytes() + sealed.Length());
      EXPECT_EQ(in, Bytes(once.Bytes(), once.Bytes() + once.Length())) << "the split differs";
      EXPECT_NE(in, plain);
      ASSERT_EQ(RunWide(blockBits, c, true, iv, in, blockBytes, opened), 0);
      EXPECT_EQ(Bytes(opened.Bytes(), opened.Bytes() + opened.Length()), plain);
    }
  }
}

TEST(WideBlocks, CountBytePaddingsNeedBlocksOf255BytesOrLess) {
  plat::LoadCryptoApis();  // ISO 10126 filler comes from the system generator
  const struct {
    int32_t blockBytes, padding, result;
  } kCases[] = {
      {255, kPaddingPKCS7, 0},    {255, kPaddingANSIX923, 0},    {255, kPaddingISO10126, 0},
      {256, kPaddingPKCS7, 2004}, {264, kPaddingANSIX923, 2004}, {2048, kPaddingISO10126, 2004},
      {2048, kPaddingZeros, 0},   {2048, kPaddingNone, 0},
  };
  // 255 bytes is no multiple of 4: XXTEA blocks are whole words, so the largest is 252.
  for (const auto& c : kCases) {
    const int32_t bytes = c.blockBytes == 255 ? 252 : c.blockBytes;
    SCOPED_TRACE(::testing::Message() << "block " << bytes << " padding " << c.padding);
    const Bytes iv = Pattern(static_cast<size_t>(bytes), 0x71);
    const std::string options = "BlockSize=" + std::to_string(8 * bytes);
    for (int32_t decrypt = 0; decrypt <= 1; ++decrypt) {
      SymmetricCipher cipher;
      EXPECT_EQ(cipher.Init(kSymXXTEA, kKey.data(), 16, iv.data(), bytes, decrypt, kModeCBC,
                            c.padding, options.c_str()),
                c.result);
    }
    if (c.result) continue;
    // What is admitted round-trips with the pad removed.
    const ModeCase mode{kModeCBC, c.padding, ""};
    const Bytes plain =
        Pattern(static_cast<size_t>(c.padding == kPaddingNone ? 2 * bytes : bytes + 3), 9);
    ByteString sealed, opened;
    ASSERT_EQ(RunWide(8 * bytes, mode, false, iv, plain, 0, sealed), 0);
    const Bytes in(sealed.Bytes(), sealed.Bytes() + sealed.Length());
    ASSERT_EQ(RunWide(8 * bytes, mode, true, iv, in, 0, opened), 0);
    EXPECT_EQ(Bytes(opened.Bytes(), opened.Bytes() + opened.Length()), plain);
  }
}

}  // namespace
}  // namespace tavrel
