/*
 * Checks Argon2 key derivation against reference vector files, the argon2 command line and a
 * variable-length hash rebuilt from plain BLAKE2b calls. Other tests pin the refusal codes, the
 * untouched output after a failure, and the zeroing of released memory. Calls go through Derive,
 * which turns byte vectors into pointer and length pairs. Several tests change process-wide
 * switches, heap hooks or the pass observer, so they run under a fixture whose destructor puts
 * these back.
 */
#include "crypto/hash/argon2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/process_switches.h"
#include "crypto/crypto_provider_results.h"
#include "crypto/hash/hash_test_support.h"
#include "crypto/pbkdf2.h"
#include "platform/heap.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::ToHex;

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Drops whatever is not a hex digit, so "01 0a" becomes "010a". Letters a to f in a label would be
// kept as digits, so callers pass only the text after the label.
Bytes SpacedHex(const std::string& s) {
  std::string hex;
  for (char c : s)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  return test::FromHex(hex);
}

// One vector file in parsed form. passWords is indexed by pass, then by a flat word number: a
// block has 128 words, so block 2 starts at word 256.
struct Kat {
  int32_t memory = 0, passes = 0, lanes = 0, tagLength = 0;
  Bytes password, salt, secret, ad, tag;
  // After pass p: block b word w, as the reference dumps them.
  std::vector<std::vector<uint64_t>> passWords;
};

// Recognises each line by its beginning and skips lines it does not know. Block words are appended
// in file order without reading their printed index, so the dump has to list them in ascending
// order.
Kat ReadKat(const std::string& name) {
  Kat kat;
  std::istringstream in(test::ReadVectorFile("argon2/kats/" + name));
  for (std::string line; std::getline(in, line);) {
    // The key must occur in the line: a failed find gives npos, and adding the key length wraps
    // round to a small offset, which yields a wrong tail without an error.
    auto after = [&line](const char* key) {
      return line.substr(line.find(key) + std::strlen(key));
    };
    if (line.rfind("Memory:", 0) == 0) {
      std::sscanf(line.c_str(),
                  "Memory: %d KiB, Iterations: %d, Parallelism: %d lanes, Tag length: %d",
                  &kat.memory, &kat.passes, &kat.lanes, &kat.tagLength);
    } else if (line.rfind("Password[", 0) == 0) {
      // Cutting after "]:" also removes the length in the brackets, whose digits would otherwise
      // be read as hex.
      kat.password = SpacedHex(after("]:"));
    } else if (line.rfind("Salt[", 0) == 0) {
      kat.salt = SpacedHex(after("]:"));
    } else if (line.rfind("Secret[", 0) == 0) {
      kat.secret = SpacedHex(after("]:"));
    } else if (line.rfind("Associated data[", 0) == 0) {
      kat.ad = SpacedHex(after("]:"));
    } else if (line.rfind("Tag:", 0) == 0) {
      // This label has no brackets, so the cut is at the colon. Without it the "a" of "Tag" would
      // count as a hex digit.
      kat.tag = SpacedHex(after(":"));
    } else if (line.find("After pass") != std::string::npos) {
      // Opens the list for the next pass; the block lines that follow go into it until another
      // heading appears.
      kat.passWords.emplace_back();
    } else if (line.rfind("Block ", 0) == 0 && !kat.passWords.empty()) {
      kat.passWords.back().push_back(std::stoull(after("]: "), nullptr, 16));
    }
  }
  return kat;
}

// Context handed to the pass observer. It borrows the vectors, so both objects must outlive the
// derivation being watched.
struct PassCheck {
  const Kat* kat;
  std::vector<std::string> wrongBlocks;
};

// Runs inside the derivation after a pass and compares the memory block by block. Mismatches are
// collected, not asserted, so one run names each wrong block.
void ComparePass(int32_t pass, const uint64_t* words, std::size_t blocks, void* context) {
  auto* check = static_cast<PassCheck*>(context);
  const std::vector<uint64_t>& want = check->kat->passWords.at(static_cast<size_t>(pass));
  // A failed ASSERT returns from this callback only; the derivation and the test go on. The size
  // must match before the loop indexes into want.
  ASSERT_EQ(want.size(), blocks * 128);
  for (std::size_t b = 0; b < blocks; ++b) {
    // 1024 bytes are the 128 words of one block. Both sides are uint64_t values in memory, so the
    // comparison does not depend on the byte order of the machine.
    if (std::memcmp(words + 128 * b, want.data() + 128 * b, 1024) != 0) {
      check->wrongBlocks.push_back("pass " + std::to_string(pass) + " block " + std::to_string(b));
    }
  }
}

class Argon2Test : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a switch, failure count or observer cannot leak
  // into the next test. The value -1 turns heap failures off.
  ~Argon2Test() override {
    Switches().useFIPSCompliantAPI = false;
    Switches().zeroMemory = false;
    SetArgon2PassObserver(nullptr, nullptr);
    plat::SetHeapFailureAfter(-1);
    plat::SetHeapReleaseObserver(nullptr, nullptr);
  }
};

// Secret and associated data default to empty, and the cap to the library's default, so a test
// spells out only what it varies. Returns the result code unchanged; 0 is success.
int Derive(int32_t type, const Bytes& password, const Bytes& salt, int32_t passes, int32_t memory,
           int32_t lanes, int32_t tagLength, ByteString& out, const Bytes& secret = {},
           const Bytes& ad = {}, const char** text = nullptr,
           int32_t cap = kArgon2DefaultMemoryCapKiB) {
  return Argon2DeriveKey(type, password.data(), static_cast<int32_t>(password.size()), salt.data(),
                         static_cast<int32_t>(salt.size()), passes, memory, lanes, tagLength, out,
                         secret.data(), static_cast<int32_t>(secret.size()), ad.data(),
                         static_cast<int32_t>(ad.size()), cap, text);
}

TEST_F(Argon2Test, Rfc9106VectorsWithTheirPassDumps) {
  const char* kFiles[] = {"argon2d", "argon2i", "argon2id"};
  // The type number doubles as the index into the file names: 0 is Argon2d, 1 is Argon2i, 2 is
  // Argon2id.
  for (int32_t type = 0; type < 3; ++type) {
    SCOPED_TRACE(kFiles[type]);
    const Kat kat = ReadKat(kFiles[type]);
    ASSERT_EQ(kat.passWords.size(), 3u);
    PassCheck check{&kat, {}};
    // Registered anew for each type, because check lives for one round only. The pointer left
    // after the last round is cleared by the fixture before another derivation runs.
    SetArgon2PassObserver(ComparePass, &check);
    ByteString out;
    ASSERT_EQ(Derive(type, kat.password, kat.salt, kat.passes, kat.memory, kat.lanes, kat.tagLength,
                     out, kat.secret, kat.ad),
              0);
    EXPECT_EQ(ToHex(out), ToHex(kat.tag));
    // front() is evaluated only when the expectation fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(check.wrongBlocks.empty()) << check.wrongBlocks.front();
  }
}

// The argon2 command line over a table of types, passes, lanes, memory, tag lengths and salts.
TEST_F(Argon2Test, EqualsTheArgon2CommandLine) {
  struct Case {
    int32_t type, passes, lanes, memory, tagLength;
    const char* salt;
    const char* password;
  };
  // Some rows use memory that is no multiple of four times the lanes, which Argon2 rounds down:
  // 100 KiB over 4 lanes works on 96 blocks, 37 over 3 lanes on 36. Tag lengths lie on both sides
  // of 64, where the output hash changes its method.
  const Case kCases[] = {
      {0, 1, 1, 8, 4, "saltsalt", "p"},
      {1, 3, 1, 64, 32, "somesaltvalue", "password"},
      {2, 2, 4, 100, 64, "0123456789abcdef", "correct horse"},
      {2, 1, 3, 37, 65, "abcdefgh", "x"},
      {1, 2, 2, 256, 1024, "longersaltlongersalt", "pass word"},
      {0, 4, 8, 1024, 33, "NaCl-NaCl", "secret"},
      {2, 1, 1, 4096, 32, "saltsaltsalt", "e"},
      {1, 1, 1, 8, 128, "saltsalt", "abc"},
  };
  test::PeerDir dir(test::CurrentTestName());
  const char* kFlag[] = {"-d", "-i", "-id"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " t=" + std::to_string(c.passes) +
                 " p=" + std::to_string(c.lanes) + " m=" + std::to_string(c.memory) +
                 " T=" + std::to_string(c.tagLength));
    // printf adds no newline, which would become part of the password. The quotes keep the space
    // in "pass word"; salts are unquoted and so must hold no shell characters. With -r the tool
    // prints just the hex tag, hence one line.
    const std::vector<std::string> peer =
        test::PeerLines(dir, std::string("printf '%s' '") + c.password + "' | argon2 " + c.salt +
                                 " " + kFlag[c.type] + " -t " + std::to_string(c.passes) + " -p " +
                                 std::to_string(c.lanes) + " -k " + std::to_string(c.memory) +
                                 " -l " + std::to_string(c.tagLength) + " -r");
    ASSERT_EQ(peer.size(), 1u);
    ByteString out;
    ASSERT_EQ(Derive(c.type, Text(c.password), Text(c.salt), c.passes, c.memory, c.lanes,
                     c.tagLength, out),
              0);
    EXPECT_EQ(out.Length(), c.tagLength);
    EXPECT_EQ(ToHex(out), peer[0]);
  }
}

TEST_F(Argon2Test, VarHashLengthsAroundOneDigest) {
  // H' of 64 bytes is one BLAKE2b-512 of LE32(64) || input; 65 bytes give 32 + 33.
  for (int32_t tagLength : {4, 63, 64, 65, 96, 1024}) {
    BLAKE2bState state;
    // The digest length is capped at 64, the largest BLAKE2b gives, and set before the first
    // Update because it enters the starting state.
    state.outputLength = tagLength < 64 ? tagLength : 64;
    // The tag length as a little-endian 32-bit number. Two zero bytes suffice up to 65535; 1024
    // gives 00 04 00 00.
    const uint8_t prefix[4] = {static_cast<uint8_t>(tagLength),
                               static_cast<uint8_t>(tagLength >> 8), 0, 0};
    state.Update(prefix, 4);
    state.Update("input", 5);
    Bytes out(static_cast<size_t>(tagLength));
    Argon2VarHash(state, tagLength, out.data());
    // Rebuild the expected value from plain BLAKE2b calls.
    BLAKE2bState plain;
    plain.outputLength = tagLength < 64 ? tagLength : 64;
    plain.Update(prefix, 4);
    plain.Update("input", 5);
    uint8_t v[64];
    plain.Final(v);
    Bytes want;
    int32_t remaining = tagLength;
    if (tagLength <= 64) {
      want.assign(v, v + tagLength);
    } else {
      // Each round emits the first half of a digest and hashes the whole digest again. For 96, one
      // round emits 32 bytes and the final 64 follow; for 1024, 30 rounds emit 960 bytes and 64
      // remain.
      while (remaining > 64) {
        want.insert(want.end(), v, v + 32);
        remaining -= 32;
        // The last digest is computed at exactly the remaining length. Truncating a 64-byte digest
        // would give other bytes, since BLAKE2b mixes in the length.
        plain.outputLength = remaining > 64 ? 64 : remaining;
        plain.Update(v, 64);
        plain.Final(v);
      }
      want.insert(want.end(), v, v + remaining);
    }
    EXPECT_EQ(ToHex(out), ToHex(want)) << tagLength;
  }
}

// Case does not matter, but the whole name must match: a missing or extra letter gives -1, as does
// null.
TEST_F(Argon2Test, TypeNames) {
  const struct {
    const char* name;
    int32_t type;
  } kNames[] = {{"Argon2d", 0}, {"argon2I", 1},    {"argon2ID", 2}, {"ARGON2ID", 2},
                {"Argon2", -1}, {"argon2idx", -1}, {"", -1}};
  for (const auto& n : kNames) EXPECT_EQ(Argon2TypeFromName(n.name), n.type) << n.name;
  EXPECT_EQ(Argon2TypeFromName(nullptr), -1);
}

TEST_F(Argon2Test, FIPSModeRefusesWithOutputUnchanged) {
  Switches().useFIPSCompliantAPI = true;
  // Known content placed beforehand shows whether a refused call wrote to the output.
  ByteString out("unchanged");
  EXPECT_EQ(Derive(2, Text("pw"), Text("saltsalt"), 1, 8, 1, 32, out), kProviderFIPSRefused);
  EXPECT_STREQ(out.CStr(), "unchanged");
}

// Each limit is refused before anything is allocated, with its code and a text naming the
// parameter; the output stays as it was.
TEST_F(Argon2Test, LimitsAreRefusedBeforeAnyAllocation) {
  // Rows sit just past a bound: 31 KiB for 4 lanes is below 8 per lane, and 1 << 22 KiB is 2^32
  // bytes. The row with 1 << 24 lanes also has too little memory, so it fixes that lanes are
  // checked first.
  const struct {
    int32_t type, passes, memory, lanes, tagLength, cap;
    int code;
    const char* word;
  } kCases[] = {
      {2, 1, 64, 0, 32, 0, kResultBadArgon2Parameter, "lanes"},
      {2, 1, 1 << 26, 1 << 24, 32, 0, kResultBadArgon2Parameter, "lanes"},
      {2, 0, 64, 1, 32, 0, kResultBadIterationCount, "passes"},
      {2, -3, 64, 1, 32, 0, kResultBadIterationCount, "passes"},
      {2, 1, 7, 1, 32, 0, kResultBadArgon2Parameter, "memory"},
      {2, 1, 31, 4, 32, 0, kResultBadArgon2Parameter, "memory"},
      {2, 1, INT32_MAX, 1, 32, 0, kResultBadArgon2Parameter, "32-bit"},
      {2, 1, 1 << 22, 1, 32, 0, kResultBadArgon2Parameter, "32-bit"},
      {2, 1, 64, 1, 3, 0, kResultBadArgon2Parameter, "tag length"},
      {3, 1, 64, 1, 32, 0, kResultBadArgon2Parameter, "type"},
      {-1, 1, 64, 1, 32, 0, kResultBadArgon2Parameter, "type"},
      {2, 1, (1 << 20) + 4, 1, 32, 0, kResultBadArgon2Parameter, "limit"},
      {2, 1, 68, 1, 32, 64, kResultBadArgon2Parameter, "limit"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    ByteString out("unchanged");
    const char* text = nullptr;
    plat::SetHeapFailureAfter(0);  // any allocation would fail with 200
    const int rc = Derive(c.type, Text("password"), Text("saltsalt"), c.passes, c.memory, c.lanes,
                          c.tagLength, out, {}, {}, &text, c.cap);
    plat::SetHeapFailureAfter(-1);
    EXPECT_EQ(rc, c.code);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::strstr(text, c.word), nullptr) << text;
    EXPECT_STREQ(out.CStr(), "unchanged");
  }
  // At the cap itself the derivation runs.
  ByteString out;
  // The cap is inclusive: 64 KiB passes with a cap of 64, while 68 was refused above. 4 bytes is
  // the shortest tag, one more than the refused 3.
  EXPECT_EQ(Derive(2, Text("pw"), Text("saltsalt"), 1, 64, 1, 4, out, {}, {}, nullptr, 64), 0);
  EXPECT_EQ(out.Length(), 4);
}

// Lets one more allocation succeed in each round, so the failure moves from the first allocation
// to later ones. Each failure must give the same code and leave the output alone.
TEST_F(Argon2Test, HeapFailureGives200AndLeavesTheOutput) {
  ByteString out("unchanged");
  for (long allowed = 0; allowed < 4; ++allowed) {
    plat::SetHeapFailureAfter(allowed);
    const int rc = Derive(2, Bytes(120, 'p'), Bytes(150, 's'), 1, 64, 2, 200, out);
    plat::SetHeapFailureAfter(-1);
    // Success means the derivation needs no more allocations than allowed, so larger counts would
    // not fail either.
    if (rc == 0) break;
    EXPECT_EQ(rc, kResultOutOfMemory);
    EXPECT_STREQ(out.CStr(), "unchanged");
  }
}

struct ReleaseCheck {
  int blocks = 0;
  int withData = 0;
};

// Reads a block as it is released and counts it once in withData at its first nonzero byte.
void SeeRelease(const void* block, std::size_t size, void* context) {
  auto* check = static_cast<ReleaseCheck*>(context);
  ++check->blocks;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i]) {
      ++check->withData;
      return;
    }
  }
}

TEST_F(Argon2Test, ReleasedBlocksHoldOnlyZerosWithZeroMemoryOff) {
  // With the switch off, the zeros have to come from the derivation's own wiping and not from the
  // process-wide option.
  Switches().zeroMemory = false;
  ByteString out;
  // Without this the output could grow while watched, and its old block would be counted among the
  // releases.
  ASSERT_EQ(out.SetData(64, nullptr), 0);  // room for the tag before watching
  ReleaseCheck check;
  plat::SetHeapReleaseObserver(SeeRelease, &check);
  // Salt, secret and associated data long enough to live on the heap.
  ASSERT_EQ(Derive(1, Bytes(200, 'p'), Bytes(130, 's'), 2, 64, 2, 64, out, Bytes(140, 'k'),
                   Bytes(160, 'a')),
            0);
  plat::SetHeapReleaseObserver(nullptr, nullptr);
  EXPECT_GE(check.blocks, 4);  // the block memory and the three strings
  EXPECT_EQ(check.withData, 0);
}

}  // namespace
}  // namespace tavrel
