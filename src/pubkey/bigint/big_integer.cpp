// BigInteger: construction, conversions and queries.
#include "pubkey/bigint/big_integer.h"

#include <cstring>
#include <utility>

#include "pubkey/bigint/magnitude.h"
#include "pubkey/bigint/mutable_big_integer.h"

namespace tavrel {

BigInteger::BigInteger(BigInteger&& other) noexcept {
  *this = std::move(other);
}

BigInteger& BigInteger::operator=(BigInteger&& other) noexcept {
  if (this != &other) {
    Clear();
    sign_ = std::exchange(other.sign_, 0);
    words_ = std::exchange(other.words_, nullptr);
    count_ = std::exchange(other.count_, 0);
    bitLength_ = std::exchange(other.bitLength_, -1);
    lowestSetBit_ = std::exchange(other.lowestSetBit_, -2);
    firstNonzeroWord_ = std::exchange(other.firstNonzeroWord_, -2);
  }
  return *this;
}

const BigInteger& BigInteger::Zero() {
  static const BigInteger zero;
  return zero;
}

const BigInteger& BigInteger::One() {
  static const BigInteger one(1);
  return one;
}

void BigInteger::Clear() {
  if (words_) {
    plat::WipeBytes(words_, static_cast<size_t>(count_) * 4);
    plat::HeapFree(words_);
  }
  sign_ = 0;
  words_ = nullptr;
  count_ = 0;
  bitLength_ = -1;
  lowestSetBit_ = -2;
  firstNonzeroWord_ = -2;
}

void BigInteger::TakeWords(int sign, uint32_t* words, int32_t count) {
  const int32_t skip = magnitude::LeadingZeroWordsFixedTime(words, count);
  if (skip == count) {
    if (words) plat::HeapFree(words);
    Clear();
    return;
  }
  if (skip) {
    std::memmove(words, words + skip, static_cast<size_t>(count - skip) * 4);
    std::memset(words + count - skip, 0, static_cast<size_t>(skip) * 4);
  }
  Clear();
  words_ = words;
  count_ = count - skip;
  sign_ = sign < 0 ? -1 : 1;
}

int BigInteger::Assign(const BigInteger& other) {
  if (this == &other) return 0;
  return FromWords(other.sign_, other.words_, other.count_);
}

int BigInteger::FromWords(int sign, const uint32_t* words, int32_t count) {
  const int32_t skip = words ? magnitude::LeadingZeroWordsFixedTime(words, count) : count;
  if (skip >= count || sign == 0) {
    Clear();
    return 0;
  }
  WordArray copy;
  if (int result = copy.Allocate(count - skip)) {
    Clear();
    return result;
  }
  std::memcpy(copy.Data(), words + skip, static_cast<size_t>(count - skip) * 4);
  TakeWords(sign, copy.Take(), count - skip);
  return 0;
}

int BigInteger::SetInt64(int64_t value) {
  const uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const uint32_t words[2] = {static_cast<uint32_t>(m >> 32), static_cast<uint32_t>(m)};
  return FromWords(value < 0 ? -1 : 1, words, 2);
}

int BigInteger::FromBytes(const uint8_t* bytes, int32_t length, int sign) {
  int32_t skip = 0;
  while (skip < length && bytes[skip] == 0) ++skip;
  if (skip >= length) {
    Clear();
    return 0;
  }
  const int32_t n = length - skip;
  WordArray w;
  if (int result = w.Allocate((n + 3) / 4)) {
    Clear();
    return result;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t bit = (n - 1 - i) * 8;
    w[w.Size() - 1 - bit / 32] |= static_cast<uint32_t>(bytes[skip + i]) << (bit % 32);
  }
  const int32_t size = w.Size();
  TakeWords(sign < 0 ? -1 : 1, w.Take(), size);
  return 0;
}

int BigInteger::FromSignedBytes(const uint8_t* bytes, int32_t length) {
  if (length <= 0 || bytes[0] < 0x80) return FromBytes(bytes, length, 1);
  // Negative: the magnitude is the two's complement, which may need one more byte (0x80 00..).
  WordArray w;
  if (int result = w.Allocate(length / 4 + 1)) {
    Clear();
    return result;
  }
  uint32_t carry = 1;
  for (int32_t i = length - 1, bit = 0; i >= 0; --i, bit += 8) {
    uint32_t v = static_cast<uint8_t>(~bytes[i]) + carry;
    carry = v >> 8;
    w[w.Size() - 1 - bit / 32] |= (v & 0xFF) << (bit % 32);
  }
  if (carry) {
    const int32_t bit = length * 8;
    w[w.Size() - 1 - bit / 32] |= 1u << (bit % 32);
  }
  const int32_t size = w.Size();
  TakeWords(-1, w.Take(), size);
  return 0;
}

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return static_cast<unsigned char>(c) - 55;
}

}  // namespace

int BigInteger::FromText(const char* text, int32_t length, int radix, int sign) {
  Clear();
  if (radix < 2 || radix > 32 || !text || length <= 0) return 0;
  int32_t start = 0;
  while (start < length && text[start] == '0') ++start;
  const int32_t digits = length - start;
  if (digits == 0) return 0;
  // Digits per group: the largest g with radix^g below 2^31.
  int32_t group = 0;
  uint32_t groupRadix = 1;
  while (static_cast<uint64_t>(groupRadix) * radix < 0x80000000u) {
    groupRadix *= radix;
    ++group;
  }
  // ceil(1024 * log2(radix)): the size estimate in 1024ths of a bit per digit.
  static const int16_t kBits[33] = {0,    0,    1024, 1624, 2048, 2378, 2648, 2875, 3072,
                                    3247, 3402, 3543, 3672, 3790, 3899, 4001, 4096, 4186,
                                    4271, 4350, 4426, 4498, 4567, 4633, 4696, 4756, 4814,
                                    4870, 4923, 4975, 5025, 5074, 5120};
  const int32_t bitsPerDigit1024 = kBits[radix];
  const int32_t size = (((bitsPerDigit1024 * static_cast<int64_t>(digits)) >> 10) + 32) >> 5;
  WordArray w;
  if (int result = w.Allocate(size)) return result;
  int32_t pos = start;
  int32_t first = digits % group;
  if (first == 0) first = group;
  bool started = false;
  while (pos < length) {
    const int32_t take = started ? group : first;
    int64_t value = 0;
    for (int32_t i = 0; i < take; ++i) value = value * radix + DigitValue(text[pos + i]);
    pos += take;
    if (value < 0) return 0;
    const uint64_t mul = started ? groupRadix : 1;
    uint64_t carry = static_cast<uint64_t>(value);
    for (int32_t i = size - 1; i >= 0; --i) {
      carry += w[i] * mul;
      w[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    started = true;
  }
  TakeWords(sign < 0 ? -1 : 1, w.Take(), size);
  return 0;
}

int BigInteger::FromMutable(const MutableBigInteger& value, int sign) {
  return FromWords(sign, value.UsedWords(), value.Length());
}

uint32_t BigInteger::GetWord(int32_t n) const {
  if (n < 0) return 0;
  if (n >= count_) return sign_ < 0 ? 0xFFFFFFFFu : 0;
  const uint32_t w = words_[count_ - 1 - n];
  if (sign_ >= 0) return w;
  const int32_t first = FirstNonzeroWord();
  if (n < first) return 0;
  return n == first ? 0 - w : ~w;
}

int BigInteger::ToBytes(ByteString& out) const {
  const int32_t n = BitLength() / 8 + 1;
  if (int result = out.SetLength(n)) return result;
  uint8_t* p = out.Bytes();
  uint32_t word = 0;
  for (int32_t i = n - 1, copied = 4, index = 0; i >= 0; --i) {
    if (copied == 4) {
      word = GetWord(index++);
      copied = 1;
    } else {
      word >>= 8;
      ++copied;
    }
    p[i] = static_cast<uint8_t>(word);
  }
  return 0;
}

int BigInteger::MagnitudeBytes(int32_t width, uint8_t* out) const {
  std::memset(out, 0, static_cast<size_t>(width));
  for (int32_t i = 0; i < width && i / 4 < count_; ++i)
    out[width - 1 - i] = static_cast<uint8_t>(words_[count_ - 1 - i / 4] >> (8 * (i % 4)));
  return 0;
}

int BigInteger::ToMagnitudeBytes(ByteString& out) const {
  int32_t bits = 0;
  if (count_) bits = (count_ - 1) * 32 + magnitude::BitLengthOfWord(words_[0]);
  const int32_t n = (bits + 7) / 8;
  if (int result = out.SetLength(n)) return result;
  return MagnitudeBytes(n, out.Bytes());
}

int BigInteger::ToFixedBytes(int32_t width, ByteString& out) const {
  int32_t bits = 0;
  if (count_) bits = (count_ - 1) * 32 + magnitude::BitLengthOfWord(words_[0]);
  if ((bits + 7) / 8 > width) return kResultECTooWide;
  if (int result = out.SetLength(width)) return result;
  return MagnitudeBytes(width, out.Bytes());
}

int32_t BigInteger::BitLength() const {
  if (bitLength_ == -1) {
    if (count_ == 0) {
      bitLength_ = 0;
    } else {
      int32_t n = (count_ - 1) * 32 + magnitude::BitLengthOfWord(words_[0]);
      if (sign_ < 0) {
        bool powerOfTwo = (words_[0] & (words_[0] - 1)) == 0;
        for (int32_t i = 1; i < count_ && powerOfTwo; ++i) powerOfTwo = words_[i] == 0;
        if (powerOfTwo) --n;
      }
      bitLength_ = n;
    }
  }
  return bitLength_;
}

int32_t BigInteger::GetLowestSetBit() const {
  if (lowestSetBit_ == -2) {
    if (sign_ == 0) {
      lowestSetBit_ = -1;
    } else {
      const int32_t i = FirstNonzeroWord();
      lowestSetBit_ = i * 32 + magnitude::TrailingZeros(words_[count_ - 1 - i]);
    }
  }
  return lowestSetBit_;
}

int32_t BigInteger::FirstNonzeroWord() const {
  if (firstNonzeroWord_ == -2) {
    int32_t i = 0;
    while (i < count_ && words_[count_ - 1 - i] == 0) ++i;
    firstNonzeroWord_ = i;
  }
  return firstNonzeroWord_;
}

bool BigInteger::TestBit(int32_t n) const {
  if (n < 0) return false;
  return (GetWord(n / 32) >> (n % 32)) & 1;
}

int BigInteger::CompareMagnitude(const uint32_t* a, int32_t aCount, const uint32_t* b,
                                 int32_t bCount) {
  if (aCount != bCount) return aCount < bCount ? -1 : 1;
  for (int32_t i = 0; i < aCount; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int BigInteger::Compare(const BigInteger& other) const {
  if (sign_ != other.sign_) return sign_ < other.sign_ ? -1 : 1;
  const int c = CompareMagnitude(words_, count_, other.words_, other.count_);
  return sign_ < 0 ? -c : c;
}

bool BigInteger::Equals(const BigInteger& other) const {
  if (this == &other) return true;
  return sign_ == other.sign_ && count_ == other.count_ &&
         (count_ == 0 || std::memcmp(words_, other.words_, static_cast<size_t>(count_) * 4) == 0);
}

}  // namespace tavrel
