// Every block algorithm in every block mode with every padding (and the stream algorithms):
// what Encrypt wrote decrypts in one call and in any split of non-final calls, each call taking
// what it reports as consumed and the caller passing the rest again. Deterministic paddings also
// give the same ciphertext in every split.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "cipher_test_util.h"
#include "crypto/symmetric_cipher.h"

namespace tavrel::test::cipher {
namespace {

struct Algorithm {
  const char* name;
  int32_t id;
  int32_t keyBytes;
  int32_t blockBytes;  // 0: a stream algorithm
};

const Algorithm kAlgorithms[] = {
    {"AES-192", kSymAES, 24, 16},      {"DES", kSymDES, 8, 8},
    {"3DES", kSym3DES, 24, 8},         {"CAST-128", kSymCAST128, 16, 8},
    {"Blowfish", kSymBlowfish, 16, 8}, {"Twofish", kSymTwofish, 32, 16},
    {"IDEA", kSymIDEA, 16, 8},         {"RC2", kSymRC2, 16, 8},
    {"TEA", kSymTEA, 16, 8},           {"XTEA", kSymXTEA, 16, 8},
    {"XXTEA", kSymXXTEA, 16, 8},       {"Rijndael", kSymRijndael, 32, 16},
    {"RC4", kSymRC4, 16, 0},           {"ChaCha20", kSymChaCha20, 32, 0},
    {"Salsa20", kSymSalsa20, 32, 0},
};

void PrintTo(const Algorithm& a, std::ostream* os) {
  *os << a.name;
}

struct Mode {
  const char* name;
  int32_t mode;
  const char* options;
};

const Mode kModes[] = {
    {"CBC", kModeCBC, ""}, {"ECB", kModeECB, ""},
    {"OFB", kModeOFB, ""}, {"OFB-8", kModeOFB, "FeedbackSize=8"},
    {"CFB", kModeCFB, ""}, {"CFB-8", kModeCFB, "FeedbackSize=8"},
    {"CTS", kModeCTS, ""}, {"CTR", kModeCTR, ""},
    {"XTS", kModeXTS, ""},
};

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 4));
  // Zero padding cannot tell a trailing zero byte of the text from its pad.
  if (n) b[n - 1] |= 0x80;
  return b;
}

struct CipherSetup {
  const Algorithm* a;
  const Mode* m;
  int32_t padding;
};

// Runs the message through one object: pieces[i] new bytes per call, the last call final; the
// bytes a non-final call leaves are passed again at the front of the next call.
int RunCalls(const CipherSetup& s, bool decrypt, const Bytes& in, const std::vector<size_t>& pieces,
             Bytes& result) {
  const Bytes key = Pattern(static_cast<size_t>(s.m->mode == kModeXTS ? 64 : s.a->keyBytes), 0x31);
  // A block's worth of IV; the nonces of ChaCha20 (12 bytes) and XSalsa20 (24).
  const int32_t ivBytes = s.a->blockBytes           ? s.a->blockBytes
                          : s.a->id == kSymChaCha20 ? 12
                          : s.a->id == kSymSalsa20  ? 24
                                                    : 0;
  const Bytes iv = Pattern(static_cast<size_t>(ivBytes), 0x52);
  SymmetricCipher cipher;
  int rc = cipher.Init(s.a->id, key.data(), static_cast<int32_t>(key.size()), iv.data(), ivBytes,
                       decrypt ? 1 : 0, s.m->mode, s.padding, s.m->options);
  if (rc) return 1000000 + rc;
  ByteString out;
  size_t taken = 0, given = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const bool final = i + 1 == pieces.size();
    given = final ? in.size() : std::min(in.size(), given + pieces[i]);
    int32_t n = static_cast<int32_t>(given - taken);
    const int32_t offered = n;
    rc = decrypt ? cipher.Decrypt(in.data(), static_cast<int32_t>(taken), n, out, final ? 1 : 0)
                 : cipher.Encrypt(in.data(), static_cast<int32_t>(taken), n, out, final ? 1 : 0);
    if (rc) return rc;
    if (!final) {
      if (n < 0 || n > offered) return -1;
      taken += static_cast<size_t>(n);
    }
  }
  result = ToBytes(out);
  return 0;
}

// Random pieces, small ones first; the seed makes every run the same.
std::vector<std::vector<size_t>> Splits(size_t total, std::mt19937& rng, bool withFixed,
                                        int count) {
  std::vector<std::vector<size_t>> splits;
  if (withFixed) splits = {{0, total}, {total, 0}};
  for (int k = 0; k < count; ++k) {
    std::vector<size_t> pieces;
    const size_t most = k == 0 ? 20 : total / 3 + 2;
    for (size_t at = 0; at < total;) {
      const size_t n = std::min(total - at, static_cast<size_t>(rng() % (most + 1)));
      pieces.push_back(n);
      at += n;
    }
    pieces.push_back(0);
    splits.push_back(pieces);
  }
  return splits;
}

// Whether the message can be encrypted at all in this setup.
bool Admitted(const CipherSetup& s, size_t length) {
  const size_t b = static_cast<size_t>(s.a->blockBytes);
  if (b == 0) return s.m->mode == kModeCBC && s.padding == kPaddingNone;
  if (s.m->mode == kModeXTS) return s.a->id == kSymAES && length >= 16;
  if (s.m->mode == kModeCTS) return length > b;
  const bool anyLength = s.m->mode == kModeOFB || s.m->mode == kModeCFB || s.m->mode == kModeCTR;
  return s.padding != kPaddingNone || anyLength || length % b == 0;
}

// One setup and message length; a failure stops this case only, so one run shows them all.
void CheckCase(const CipherSetup& s, size_t length, std::mt19937& rng, int& checked) {
  const Bytes plain = Pattern(length, static_cast<uint8_t>(length));
  Bytes sealed;
  ASSERT_EQ(RunCalls(s, false, plain, {length}, sealed), 0);
  Bytes opened;
  ASSERT_EQ(RunCalls(s, true, sealed, {sealed.size()}, opened), 0);
  ASSERT_EQ(opened, plain);
  // The case of the fault report: AES-192, 954 bytes in calls of 72, 153, 436 and 293.
  // Long messages get fewer random splits: the 8-bit feedback modes run a block per byte.
  const bool longOne = length == 954;
  std::vector<std::vector<size_t>> encryptSplits = Splits(length, rng, !longOne, longOne ? 1 : 3);
  if (longOne) encryptSplits.push_back({72, 153, 436, 293});
  for (const auto& split : encryptSplits) {
    SCOPED_TRACE(::testing::Message() << "encrypted in " << ::testing::PrintToString(split));
    Bytes pieceSealed;
    ASSERT_EQ(RunCalls(s, false, plain, split, pieceSealed), 0);
    if (s.padding != kPaddingISO10126) {
      EXPECT_EQ(pieceSealed, sealed);
    }
    ASSERT_EQ(RunCalls(s, true, pieceSealed, {pieceSealed.size()}, opened), 0);
    EXPECT_EQ(opened, plain);
    for (const auto& back : Splits(pieceSealed.size(), rng, false, longOne ? 1 : 3)) {
      SCOPED_TRACE(::testing::Message() << "decrypted in " << ::testing::PrintToString(back));
      ASSERT_EQ(RunCalls(s, true, pieceSealed, back, opened), 0);
      EXPECT_EQ(opened, plain);
      ++checked;
    }
  }
}

class ModePaddingSplits : public ::testing::TestWithParam<Algorithm> {};

TEST_P(ModePaddingSplits, WhatEncryptWroteDecryptsInOneCallAndInAnySplit) {
  const Algorithm& a = GetParam();
  std::mt19937 rng(2131u + static_cast<unsigned>(a.id));
  int checked = 0;
  for (const Mode& m : kModes) {
    for (int32_t padding = kPaddingNone; padding <= kPaddingISO10126; ++padding) {
      const CipherSetup s{&a, &m, padding};
      const size_t b = a.blockBytes ? static_cast<size_t>(a.blockBytes) : 16;
      for (size_t length : {size_t{0}, size_t{1}, b - 1, b, 3 * b + 5, size_t{954}}) {
        if (!Admitted(s, length)) continue;
        SCOPED_TRACE(::testing::Message()
                     << a.name << " " << m.name << " padding " << padding << " length " << length);
        CheckCase(s, length, rng, checked);
      }
    }
  }
  EXPECT_GT(checked, a.blockBytes ? 400 : 20);
}

INSTANTIATE_TEST_SUITE_P(EveryAlgorithm, ModePaddingSplits, ::testing::ValuesIn(kAlgorithms),
                         [](const ::testing::TestParamInfo<Algorithm>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace tavrel::test::cipher
