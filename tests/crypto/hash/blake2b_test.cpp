/*
 * Checks BLAKE2bState against the RFC 7693 example, vector files and Python's hashlib, and pins
 * how a state behaves between messages. Both Digest helpers set the output length, feed the data
 * in pieces and finish; one takes the caller's state so that reuse can be tested, the other makes
 * a fresh one. Final ends a message and the next Update starts a new one, so no reset call
 * appears, but the output length must be set before that Update.
 */
#include "crypto/hash/blake2b.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypto/hash/hash_test_support.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::FromHex;
using test::ToHex;

// The piece size must be above 0 or the loop would not advance. With 300 bytes and pieces of 128
// the updates are 128, 128 and 44 bytes long.
std::string Digest(BLAKE2bState& state, const Bytes& data, int32_t outputLength, size_t piece) {
  state.outputLength = outputLength;
  // The loop does nothing for an empty message, so this call is what starts the hash; on a reused
  // state it begins the new message.
  if (data.empty()) state.Update(nullptr, 0);
  for (size_t off = 0; off < data.size(); off += piece) {
    state.Update(data.data() + off, static_cast<int32_t>(std::min(piece, data.size() - off)));
  }
  ByteString out;
  EXPECT_EQ(state.Final(out), 0);
  return ToHex(out);
}

// The default piece of 1 MiB feeds any message up to that size in a single update.
std::string Digest(const Bytes& data, int32_t outputLength = 64, size_t piece = 1 << 20) {
  BLAKE2bState state;
  return Digest(state, data, outputLength, piece);
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(BLAKE2b, Rfc7693AppendixA) {
  EXPECT_EQ(Digest(Text("abc")),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST(BLAKE2b, PublishedVectorFiles) {
  int checked = 0;
  {
    std::istringstream in(test::ReadVectorFile("cryptopp/TestVectors/blake2b.txt"));
    std::string line, message;
    while (std::getline(in, line)) {
      // Removes the carriage return of a CRLF file, which would otherwise end up in the digest or
      // displace the closing quote.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("Message: \"", 0) == 0) {
        // Skips the 10 characters up to and including the opening quote, and drops the closing
        // one.
        message.assign(line.begin() + 10, line.end() - 1);
      } else if (line.rfind("Digest: ", 0) == 0) {
        std::string expected = line.substr(8);
        // ToHex writes lower case, so the expected digest is brought to the same form.
        for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        SCOPED_TRACE(message);
        EXPECT_EQ(Digest(Text(message)), expected);
        EXPECT_EQ(Digest(Text(message), 64, 1), expected);
        ++checked;
      }
    }
  }
  // The count makes the test fail if the reader stops recognising lines and compares nothing.
  EXPECT_EQ(checked, 145);
  checked = 0;
  for (auto& r : test::ReadRsp("pyca-vectors/hashes/blake2/blake2b.txt")) {
    if (!r.count("MD")) continue;
    Bytes msg = FromHex(r["Msg"]);
    // A record of length 0 still carries placeholder bytes in Msg, which must not be hashed.
    if (std::stol(r["Len"]) == 0) msg.clear();
    SCOPED_TRACE(r["Len"]);
    EXPECT_EQ(Digest(msg), test::Trim(r["MD"]));
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

// Every digest size over the lengths around the block edges, whole and byte by byte, beside
// Python's hashlib; one state serves all of them, so reuse with a new size is covered too.
TEST(BLAKE2b, EqualsHashlibForEverySizeWholeAndByteByByte) {
  std::vector<size_t> lengths;
  // 0 to 300 crosses the block edges at 128 and 256; the three lengths below surround 1024, which
  // is eight blocks.
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023, 1024, 1025}) lengths.push_back(n);
  std::string list;
  for (size_t n : lengths) {
    if (!list.empty()) list += ',';
    list += std::to_string(n);
  }
  test::PeerDir dir(test::CurrentTestName());
  const std::vector<std::string> expected =
      test::PeerLines(dir, "/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
                               "/tests/crypto/hash/blake2b_peer.py " + list);
  // 301 + 3 lengths times 64 sizes make 19456 rows. They are read in sequence below, so the script
  // must print sizes in the outer loop and lengths in the inner one.
  ASSERT_EQ(expected.size(), 64 * lengths.size());
  Bytes data(1026);
  // The pattern repeats only after 256 bytes, so neighbouring 128-byte blocks differ: byte 0 is 7
  // and byte 128 is 135. Swapped or repeated blocks therefore show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  BLAKE2bState state;
  size_t row = 0;
  for (int32_t size = 1; size <= 64; ++size) {
    for (size_t n : lengths) {
      const Bytes message(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      const std::string& want = expected[row++];
      ASSERT_EQ(Digest(state, message, size, 1 << 20), want) << size << " " << n;
      ASSERT_EQ(Digest(state, message, size, 1), want) << size << " " << n;
    }
  }
}

TEST(BLAKE2b, ExactBlockIsCompressedOnceAsTheLastBlock) {
  BLAKE2bState state;
  Bytes block(128, 0x5A);
  state.Update(block.data(), 128);
  // Still buffered, counter untouched: the block waits for the final flag.
  EXPECT_EQ(state.buffered, 128);
  EXPECT_EQ(state.t[0], 0u);
  uint8_t out[64];
  state.Final(out);
  EXPECT_EQ(state.initialised, 0);
  // Final adds the buffered bytes to the counter, and the value stays readable afterwards; 128
  // shows that the block was counted once.
  EXPECT_EQ(state.t[0], 128u);
}

TEST(BLAKE2b, ReusedStateFollowsTheOutputLengthSetBeforeTheNextUpdate) {
  BLAKE2bState state;
  const Bytes abc = Text("abc");
  const std::string full = Digest(state, abc, 64, 3);
  const std::string short20 = Digest(state, abc, 20, 3);
  EXPECT_EQ(short20.size(), 40u);
  EXPECT_NE(full.substr(0, 40), short20);  // the length is part of the parameter block
  EXPECT_EQ(Digest(state, abc, 64, 3), full);
  EXPECT_EQ(Digest(abc, 20), short20);
  // A length below 1 still starts the hash; a null with a length does nothing.
  state.outputLength = 64;
  // Both calls must absorb nothing: the digest below still has to equal the one of "abc" alone.
  state.Update(abc.data(), -5);
  state.Update(nullptr, 7);
  EXPECT_EQ(state.initialised, 1);
  // Final must replace earlier content, not append to it.
  ByteString out("previous content");
  state.Update(abc.data(), 3);
  ASSERT_EQ(state.Final(out), 0);
  EXPECT_EQ(test::ToHex(out), full);
}

}  // namespace
}  // namespace tavrel
