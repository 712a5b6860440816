// Wycheproof signature cases through VerifySignatureWithKey, each key read from its group's
// SubjectPublicKeyInfo DER.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/codec/hex.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// A lone "-" marks an empty field, which blank-separated lines could not show otherwise.
ByteString FromHex(const std::string& hex) {
  ByteString out;
  if (hex != "-") HexDecode(out, hex.c_str());
  return out;
}

// Runs the script over the named vector files and checks each line it prints. The patterns go into
// a shell command as they are, so callers must quote wildcards. The minimum guards against vectors
// that were not found.
void RunFiles(const char* patterns, int32_t minimumCases) {
  test::PeerDir dir(test::CurrentTestName());
  std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pki/wycheproof_signatures.py");
  std::vector<std::string> lines = test::PeerLines(
      dir, "/usr/bin/python3 " + script + " " +
               test::PeerPath(test::VectorPath("wycheproof/testvectors_v1")) + " " + patterns);
  ASSERT_GE(static_cast<int32_t>(lines.size()), minimumCases) << patterns;
  std::string lastKey;
  SubjectPublicKeyInfo info;
  int valid = 0, invalid = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string spki, oid, hashOid, mgfHashOid, salt, msg, sig, result, file, id;
    in >> spki >> oid >> hashOid >> mgfHashOid >> salt >> msg >> sig >> result >> file >> id;
    // Lines of one group follow each other with the same key, so the key is decoded only when its
    // text changes. info keeps it for the lines in between.
    if (spki != lastKey) {
      SubjectPublicKeyInfo fresh;
      ByteString der = FromHex(spki);
      ASSERT_EQ(DecodeSubjectPublicKeyInfo(der.CStr(), der.Length(), info), 0) << file;
      lastKey = spki;
    }
    AlgorithmIdentifier algorithm(oid.c_str());
    // The hash fields are filled only for PSS, whose parameters belong to the algorithm
    // identifier. Other schemes have "-" here and are fully named by their OID.
    if (hashOid != "-") {
      PSSParameters* pss = algorithm.ResetPSS();
      pss->hash.oid.AssignCStr(hashOid.c_str());
      pss->maskGenerationHash.oid.AssignCStr(mgfHashOid.c_str());
      pss->saltLength = static_cast<uint32_t>(std::stoul(salt));
    }
    ByteString message = FromHex(msg), signature = FromHex(sig);
    int rc = VerifySignatureWithKey(info.key, signature.Bytes(), signature.Length(),
                                    message.Bytes(), message.Length(), algorithm);
    // A refusal may carry any nonzero code. Results other than these two words are run but not
    // judged.
    if (result == "valid") {
      EXPECT_EQ(rc, 0) << file << " tcId " << id;
      ++valid;
    } else if (result == "invalid") {
      EXPECT_NE(rc, 0) << file << " tcId " << id;
      ++invalid;
    }
  }
  // Both kinds must occur: a verifier that accepts or refuses everything would otherwise pass on a
  // one-sided set.
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

TEST(WycheproofSignatures, RSAPKCS1) {
  // The inner quotes keep the shell from expanding the wildcard in its own directory, so the
  // script receives the pattern itself.
  RunFiles("'rsa_signature_*_test.json'", 1000);
}
TEST(WycheproofSignatures, RSAPSS) {
  RunFiles("'rsa_pss_*_test.json'", 200);
}
TEST(WycheproofSignatures, ECDSA) {
  // Full file names need no quoting; each pairs one curve with one hash.
  RunFiles(
      "ecdsa_secp256r1_sha256_test.json ecdsa_secp384r1_sha384_test.json "
      "ecdsa_secp521r1_sha512_test.json ecdsa_secp256k1_sha256_test.json",
      1000);
}
TEST(WycheproofSignatures, DSA) {
  RunFiles("'dsa_2048_*_test.json'", 200);
}
TEST(WycheproofSignatures, EdDSA) {
  RunFiles("ed25519_test.json ed448_test.json", 100);
}

}  // namespace
}  // namespace tavrel
