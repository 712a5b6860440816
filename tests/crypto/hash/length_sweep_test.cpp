// Every hash id over messages of every length from 0 to 300 bytes and around the larger block
// boundaries, fed whole, byte by byte and in pieces of 13 bytes, against digests computed with
// Python (tests/data/crypto/hash/make_length_digests.py).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "crypto/hash/hash_test_support.h"
#include "crypto/hash/sha256.h"

namespace tavrel::test {
namespace {

// The aggregate is not a digest of one message: it is the SHA-256, in hex, of the digests for all
// lengths joined in order.
struct Reference {
  uint32_t id;
  std::string name;
  std::string aggregate;
};

std::vector<Reference> References() {
  std::string content;
  // A failed read does not stop here but gives an empty list, which the count of 22 in the first
  // test catches.
  EXPECT_TRUE(ReadFile(TestDataPath("crypto/hash/length_digests.txt"), content));
  std::istringstream in(content);
  std::vector<Reference> refs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Reference r;
    words >> r.id >> r.name >> r.aggregate;
    refs.push_back(r);
  }
  return refs;
}

// The aggregate depends on these values and on their order, so changing either means recomputing
// the reference file. The list holds 301 + 9 = 310 lengths. 336 is two SHAKE128 rates of 168, and
// 512 and 1024 are multiples of both 64 and 128.
std::vector<std::size_t> Lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {335, 336, 337, 511, 512, 513, 1023, 1024, 1025}) lengths.push_back(n);
  return lengths;
}

Bytes Digest(const Reference& ref, const Bytes& message, std::size_t piece) {
  HashObject h;
  h.SetAlgorithm(ref.id);
  // rfind with position 0 matches only at the start, so this is a prefix test. The padding is
  // switched before any data goes in.
  if (ref.name.rfind("keccak", 0) == 0) {
    EXPECT_EQ(h.SetKeccakPadding(1), 0);
  }
  // Piece 0 stands for the whole message. The + 1 keeps the step above zero, and an empty message
  // skips the loop and goes straight to Final.
  if (piece == 0) piece = message.size() + 1;
  for (std::size_t off = 0; off < message.size(); off += piece) {
    std::size_t n = std::min(piece, message.size() - off);
    EXPECT_EQ(h.Update(message.data() + off, static_cast<uint32_t>(n)), 0);
  }
  EXPECT_EQ(h.Final(), 0);
  return Bytes(h.digest.Bytes(), h.digest.Bytes() + h.digest.Length());
}

void CheckSweep(const Reference& ref) {
  Bytes message;
  // 7 is odd, so the low byte takes all 256 values before it repeats. 1025 is the longest length
  // in the sweep.
  for (std::size_t i = 0; i < 1025; ++i) message.push_back(static_cast<uint8_t>(7 * i + 1));
  SHA256Context aggregate;
  for (std::size_t n : Lengths()) {
    Bytes part(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(n));
    Bytes whole = Digest(ref, part, 0);
    // A failed ASSERT leaves only this function, so the remaining references are still swept.
    ASSERT_EQ(ToHex(Digest(ref, part, 1)), ToHex(whole)) << ref.name << " length " << n;
    ASSERT_EQ(ToHex(Digest(ref, part, 13)), ToHex(whole)) << ref.name << " length " << n;
    SHA256Update(aggregate, whole.data(), static_cast<uint32_t>(whole.size()));
  }
  // A mismatch here means that some length gave a wrong digest, but it cannot tell which one.
  EXPECT_EQ(ToHex(SHA256Final(aggregate), 32), ref.aggregate) << ref.name;
}

TEST(HashLengthSweep, EveryIdMatchesThePythonDigestsAtEveryLength) {
  std::vector<Reference> refs = References();
  ASSERT_EQ(refs.size(), 22u);
  for (const Reference& ref : refs) CheckSweep(ref);
}

TEST(HashLengthSweep, PortablePathOfTheAcceleratedHashesMatchesToo) {
  // The scope object must exist before the first digest and stay until the loop ends.
  CodePathScope portable(CodePath::kPortable);
  for (const Reference& ref : References()) {
    if (HasAcceleratedForm(ref.id)) CheckSweep(ref);
  }
}

}  // namespace
}  // namespace tavrel::test
