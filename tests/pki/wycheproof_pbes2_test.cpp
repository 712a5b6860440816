// Wycheproof PBES2 (PBKDF2 with HMAC-SHA1/SHA256, AES-128/256-CBC) through PBEDecryptWithPRF:
// the output is the message followed by its block padding, which stays.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/codec/hex.h"
#include "pki/formats/pem.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// The script's lines are split at blanks, so an empty field is written as "-" to keep the later
// fields in place.
ByteString FromHex(const std::string& hex) {
  ByteString out;
  if (hex != "-") HexDecode(out, hex.c_str());
  return out;
}

TEST(WycheproofPBES2, DecryptsWithPadding) {
  test::PeerDir dir(test::CurrentTestName());
  std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pki/wycheproof_pbes2.py");
  std::vector<std::string> lines =
      test::PeerLines(dir, "/usr/bin/python3 " + script + " " +
                               test::PeerPath(test::VectorPath("wycheproof/testvectors_v1")));
  // A script that fails or finds no vectors would give few lines or none, and the loop would then
  // pass without testing anything.
  ASSERT_GT(lines.size(), 20u);
  int valid = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string hash, cipher, password, salt, iterations, iv, msg, ct, result;
    in >> hash >> cipher >> password >> salt >> iterations >> iv >> msg >> ct >> result;
    ByteString pw = FromHex(password), s = FromHex(salt), v = FromHex(iv), m = FromHex(msg),
               c = FromHex(ct), out;
    // Decryption has to succeed for every line, whatever its verdict, since the padding is judged
    // only afterwards.
    ASSERT_EQ(
        PBEDecryptWithPRF(c.CStr(), c.Length(), pw.CStr(), cipher.c_str(), s.Bytes(), s.Length(),
                          hash.c_str(), std::stoi(iterations), v.Bytes(), v.Length(), out),
        0)
        << line;
    ASSERT_EQ(out.Length(), c.Length());
    // The last byte tells the padding's length: a 5-byte message in a 16-byte block ends in 11,
    // and 16 - 11 = 5. Empty output gives 0, which the range test refuses. Lengths are compared
    // before the contents, so the message is known to fit.
    int32_t pad = out.Length() ? out.Bytes()[out.Length() - 1] : 0;
    bool ok = pad >= 1 && pad <= 16 && out.Length() - pad == m.Length() &&
              std::string(out.CStr(), m.Length()) == std::string(m.CStr(), m.Length());
    if (result == "valid") {
      EXPECT_TRUE(ok) << line;
      ++valid;
    }
  }
  EXPECT_GT(valid, 10);
}

}  // namespace
}  // namespace tavrel
