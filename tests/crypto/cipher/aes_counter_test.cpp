// The AES counter loops against blocks encrypted one by one from counters counted here: every
// run length around the width of the accelerated loop, from counters about to carry across a
// byte, a 32-bit and a 64-bit boundary and to wrap all 128 bits; the GCM form counts in its last
// four bytes alone. Both paths (accelerated and portable) meet the same cases; the longer runs
// reach the two-blocks-a-register loop in both calls.
#include <gtest/gtest.h>

#include <vector>

#include "cipher_paths.h"
#include "crypto/cipher/aes.h"

namespace tavrel {
namespace {

using Bytes = std::vector<uint8_t>;

class AesCounter : public test::cipher::CipherPathTest {};

// counter + n, big-endian over the last width bytes (wrapping within them).
Bytes Advance(const Bytes& counter, uint64_t n, int width) {
  Bytes c = counter;
  for (int i = 15; i >= 16 - width && n; --i) {
    const uint64_t sum = c[static_cast<size_t>(i)] + (n & 0xFF);
    c[static_cast<size_t>(i)] = static_cast<uint8_t>(sum);
    n = (n >> 8) + (sum >> 8);
  }
  return c;
}

Bytes Hex(const char* text) {
  Bytes b;
  for (const char* p = text; p[0] && p[1]; p += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return b;
}

TEST_P(AesCounter, EveryRunEqualsBlocksFromCountedCounters) {
  const char* starts[] = {"000102030405060708090a0b0c0d0e0f", "000102030405060708090a0bfffffffd",
                          "0001020304050607fffffffffffffffa", "00010203040506ffffffffffffffffff",
                          "fffffffffffffffffffffffffffffffc", "ffffffffffffffffffffffff00000000"};
  const size_t counts[] = {1, 2, 5, 6, 7, 8, 9, 12, 13, 16, 17, 40, 48, 50, 99};
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 11 + 5);
  for (int keyBytes : {16, 24, 32}) {
    AESContext aes;
    ASSERT_EQ(aes.SetEncryptKey(key, keyBytes), 0);
    for (const char* start : starts) {
      for (size_t count : counts) {
        for (int width : {16, 4}) {
          SCOPED_TRACE(std::string(start) + " blocks " + std::to_string(count) + " width " +
                       std::to_string(width) + " key " + std::to_string(keyBytes));
          const Bytes counter = Hex(start);
          Bytes in(16 * count), out(16 * count), expected(16 * count);
          for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 31 + 7);
          for (size_t b = 0; b < count; ++b) {
            Bytes stream(16);
            ASSERT_EQ(aes.EncryptBlock(Advance(counter, b, width).data(), stream.data()), 0);
            for (size_t j = 0; j < 16; ++j)
              expected[16 * b + j] = static_cast<uint8_t>(in[16 * b + j] ^ stream[j]);
          }
          Bytes running = counter;
          // Split in two calls, so that the counter handed back is the one that goes on.
          const size_t first = count / 3;
          for (size_t part = 0; part < 2; ++part) {
            const size_t at = part ? first : 0, n = part ? count - first : first;
            const int rc =
                width == 16
                    ? aes.CtrXor(running.data(), in.data() + 16 * at, out.data() + 16 * at, n)
                    : aes.CtrXor32(running.data(), in.data() + 16 * at, out.data() + 16 * at, n);
            ASSERT_EQ(rc, 0);
          }
          EXPECT_EQ(out, expected);
          EXPECT_EQ(running, Advance(counter, count, width));
        }
      }
    }
  }
}

TAVREL_CIPHER_PATHS(AesCounter);

}  // namespace
}  // namespace tavrel
