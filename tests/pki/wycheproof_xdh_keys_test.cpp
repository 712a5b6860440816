// The Wycheproof X25519 and X448 key-encoding vectors (PKCS#8 and SubjectPublicKeyInfo, DER and
// PEM; JSON Web Keys): valid cases load and agree on the shared secret; invalid ones never do.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/codec/hex.h"
#include "pki/formats/jwk.h"
#include "pki/formats/key_encoding.h"
#include "pubkey/edwards/x25519.h"
#include "pubkey/edwards/x448.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::PeerLines;

enum class Form { kDER, kPEM, kJWK };

// The shared secret of the private and public key encodings, or "" when either fails to load
// or the agreement fails.
std::string Agree(const ByteString& privateText, const ByteString& publicText, Form form,
                  bool is448) {
  // Each form has its own loader, but all of them end with the two keys in privateKey and
  // publicKey, so the agreement below is the same for all.
  KeyHolder privateKey, publicKey;
  if (form == Form::kJWK) {
    JWKRecord own, peer;
    // The conditions run in order and stop at the first nonzero code, so a key is copied only
    // after both texts have parsed.
    if (ParseJWK(privateText.CStr(), privateText.Length(), own) ||
        ParseJWK(publicText.CStr(), publicText.Length(), peer) || privateKey.Copy(own.key) ||
        publicKey.Copy(peer.key))
      return "";
  } else if (form == Form::kPEM) {
    if (ReadKeyPEM(privateKey, privateText.CStr()) || ReadKeyPEM(publicKey, publicText.CStr()))
      return "";
  } else {
    KeyEntry entry;
    if (DecodePrivateKeyInfo(privateText.CStr(), privateText.Length(), entry) ||
        privateKey.Copy(entry.holder) ||
        LoadPublicKeyInfo(publicKey, publicText.CStr(), publicText.Length()))
      return "";
  }
  const ECKeyParts& own = privateKey.edParts;
  const ECKeyParts& peer = publicKey.edParts;
  // Both keys must be on the expected curve, 5 for X25519 and 6 for X448. An X448 public key
  // beside an X25519 private key therefore gives "" and never reaches the agreement.
  if (own.curveId != (is448 ? 6 : 5) || peer.curveId != own.curveId) return "";
  // Sized for the longer secret, that of X448; X25519 fills the first 32 bytes and only those are
  // turned into hex.
  uint8_t shared[56];
  int32_t size = is448 ? 56 : 32;
  int result = is448 ? X448(own.rawPrivate.Bytes(), own.rawPrivate.Length(), peer.rawPublic.Bytes(),
                            peer.rawPublic.Length(), shared, size)
                     : X25519(own.rawPrivate.Bytes(), own.rawPrivate.Length(),
                              peer.rawPublic.Bytes(), peer.rawPublic.Length(), shared, size);
  if (result) return "";
  ByteString hex;
  hex.AppendHexBytes(shared, size);
  std::string text(hex.CStr());
  // The result is compared as text, so its letters must be in lower case. The cast to unsigned
  // char is needed because tolower is undefined for negative values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(WycheproofXDHKeys, EncodedKeysAgreeOnTheSecret) {
  PeerDir dir(test::CurrentTestName());
  std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pki/wycheproof_xdh_keys.py");
  for (const char* name :
       {"x25519_asn", "x25519_pem", "x25519_jwk", "x448_asn", "x448_pem", "x448_jwk"}) {
    SCOPED_TRACE(name);
    std::string file = test::PeerPath(
        test::VectorPath(std::string("wycheproof/testvectors_v1/") + name + "_test.json"));
    std::vector<std::string> lines = PeerLines(dir, "python3 " + script + " " + file);
    ASSERT_FALSE(lines.empty());
    // The part after the underscore names the encoding: "x25519_pem" gives "pem". What is neither
    // pem nor jwk, here asn, is read as DER.
    const std::string kind = std::string(name).substr(std::string(name).find('_') + 1);
    const Form form = kind == "pem" ? Form::kPEM : kind == "jwk" ? Form::kJWK : Form::kDER;
    // The second character tells the curves apart: '2' in x25519, '4' in x448.
    bool is448 = name[1] == '4';
    int32_t valid = 0;
    // Every invalid case, and a spread of the others: each agreement costs two ladders.
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // A line that does not begin with "invalid" runs only at indexes 0, 8, 16 and so on. The
      // test looks at the line's start because the fields are not split yet.
      if (line.rfind("invalid", 0) != 0 && i % 8 != 0) continue;
      std::istringstream fields(line);
      std::string result, privateHex, publicHex, shared;
      fields >> result >> privateHex >> publicHex >> shared;
      ByteString privateText, publicText;
      // The fields are hex even for PEM and JWK, which keeps line breaks and blanks of the key
      // text out of the line format.
      ASSERT_EQ(0, HexDecode(privateText, privateHex.c_str()));
      ASSERT_EQ(0, HexDecode(publicText, publicHex.c_str()));
      std::string agreed = Agree(privateText, publicText, form, is448);
      if (result == "valid") {
        EXPECT_EQ(shared, agreed) << line;
        ++valid;
      } else if (result == "invalid") {
        // An invalid case passes when a key is refused, since Agree then gives "", and also when
        // the keys load but lead to a different secret.
        EXPECT_NE(shared, agreed) << line;
      }
    }
    // Checked for each file, so a file whose sampled lines contain no valid case fails instead of
    // passing unnoticed.
    EXPECT_GT(valid, 0);
  }
}

}  // namespace
}  // namespace tavrel
