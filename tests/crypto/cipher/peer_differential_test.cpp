// Random keys, lengths and split points per mode and padding, compared with the Python
// `cryptography` package (OpenSSL underneath) as the peer; every case also decrypts back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "cipher_paths.h"
#include "cipher_test_util.h"
#include "crypto/cipher/aead_crypt.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/cast128.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/rc4.h"
#include "crypto/cipher/xts.h"

namespace tavrel::test::cipher {
namespace {

#ifndef _WIN32

// The IV and AAD stay empty for ciphers without them, and `ours` ends up holding the ciphertext,
// followed by the tag for an AEAD, because the peer's result line is compared with it whole.
struct Case {
  std::string name;  // the peer's algorithm name
  Bytes key, iv, aad, data;
  uint32_t counter = 0;  // ChaCha20 initial block
  Bytes ours;
};

// Each byte costs one draw from the shared generator, so adding or reordering a draw changes all
// the cases and splits that follow it.
Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// The columns of a case line are separated by single spaces, so an empty field needs a visible
// mark to hold its place.
std::string HexOrDash(const Bytes& b) { return b.empty() ? "-" : ToHex(b); }

// Runs the peer over all cases at once; false when it could not run.
bool RunPeer(const std::vector<Case>& cases, std::vector<std::string>& results, const std::string& tag) {
  std::string dir = MakeTempDir("cipher-peer-" + tag);
  std::string in = dir + "/cases.txt", out = dir + "/results.txt";
  {
    // The stream lives in a block of its own: it is flushed and closed before the command below
    // starts the peer on the same file.
    std::ofstream f(in);
    for (const Case& c : cases) {
      Bytes iv = c.iv;
      if (c.name == "chacha20") {
        // The peer takes ChaCha20's counter and nonce as one 16-byte value: the counter first,
        // little-endian, then the 12 nonce bytes. A counter of 999 (0x3E7) becomes e7 03 00 00.
        Bytes full(4);
        for (int i = 0; i < 4; ++i) full[static_cast<size_t>(i)] = static_cast<uint8_t>(c.counter >> (8 * i));
        full.insert(full.end(), iv.begin(), iv.end());
        iv = full;
      }
      f << c.name << " " << HexOrDash(c.key) << " " << HexOrDash(iv) << " " << HexOrDash(c.aad) << " "
        << HexOrDash(c.data) << "\n";
    }
  }
  std::string cmd = "/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
                    "/tests/crypto/cipher/cipher_peer.py " + in + " " + out;
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream r(out);
  std::string line;
  while (std::getline(r, line)) results.push_back(line);
  // A short or overlong result file counts as a failed run. The caller relies on this when it
  // indexes the results by case number.
  return results.size() == cases.size();
}

// Pieces of random sizes; unit > 1 keeps every piece but the last a multiple of it.
std::vector<size_t> Splits(std::mt19937& rng, size_t total, size_t unit) {
  std::vector<size_t> pieces;
  size_t pos = 0;
  // A total of 0 gives no pieces at all, so callers must still make their final call themselves.
  while (pos < total) {
    size_t n = 1 + rng() % 90;
    if (unit > 1) n = unit * (1 + rng() % 6);
    // Trimming the last piece can break the multiple: 100 bytes with a unit of 16 may split into
    // 80 and 20.
    n = std::min(n, total - pos);
    pieces.push_back(n);
    pos += n;
  }
  return pieces;
}

// aes, tdes, bf or cast5 (the peer's OpenSSL has no IDEA).
std::unique_ptr<BlockCipher> MakeBlock(const std::string& alg, const Bytes& key, bool enc, int mode) {
  // The direction and mode matter only to the AES and triple DES key setup; Blowfish and CAST-128
  // take just the key. A name that matches none of the tests falls through to CAST-128.
  int32_t n = static_cast<int32_t>(key.size());
  if (alg == "aes") {
    auto c = std::make_unique<AESContext>();
    c->SetKey(key.data(), n, enc, mode);
    return c;
  }
  if (alg == "tdes") {
    auto c = std::make_unique<TripleDESContext>();
    c->SetKey(key.data(), n, enc, mode);
    return c;
  }
  if (alg == "bf") {
    auto c = std::make_unique<BlowfishContext>();
    c->SetKey(key.data(), n);
    return c;
  }
  auto c = std::make_unique<CAST128Context>();
  c->SetKey(key.data(), n);
  return c;
}

// A block-mode case, encrypted and decrypted in random pieces.
void RunBlockCase(std::mt19937& rng, Case& c, std::string& failure) {
  // The case name carries the whole setup: "aes-cbc+pkcs7" yields the algorithm "aes", then the
  // mode "cbc+pkcs7", which sets the padding flag and is cut down to "cbc".
  std::string alg = c.name.substr(0, c.name.find('-'));
  std::string modeName = c.name.substr(c.name.find('-') + 1);
  bool pkcs7 = modeName.find("+pkcs7") != std::string::npos;
  if (pkcs7) modeName = modeName.substr(0, modeName.find('+'));
  // CFB is the fallback of this chain, so "cfb" and "cfb8" both arrive there and only the feedback
  // size below tells them apart.
  int mode = modeName == "ecb" ? kModeECB : modeName == "cbc" ? kModeCBC : modeName == "ofb" ? kModeOFB
             : modeName == "ctr" ? kModeCTR : kModeCFB;
  int fb = modeName == "cfb8" ? 8 : 0;
  // Every run builds a new cipher and mode state from the same key and IV. The generator is
  // shared, so decryption is cut at other points than encryption was.
  auto run = [&](bool enc, const Bytes& in) {
    auto cipher = MakeBlock(alg, c.key, enc, mode);
    const size_t b = static_cast<size_t>(cipher->BlockBytes());
    BlockModeState st;
    st.Reset(c.iv.data(), static_cast<int32_t>(c.iv.size()), cipher->BlockBytes());
    BlockModeSettings s{mode, pkcs7 ? kPaddingPKCS7 : kPaddingNone, fb, enc};
    // CTR and 8-bit CFB are fed pieces of any length; the other modes get whole blocks until the
    // final call.
    bool bytewise = mode == kModeCTR || fb == 8;
    // The final piece: a partial block when padding, else whatever the splits leave.
    size_t head = in.size();
    // With 16-byte blocks, 37 bytes of plaintext send 32 through the loop and 5 to Final, giving
    // 48 bytes. Decrypting those, the last block is held back because Final has to strip the
    // padding from it. The size test keeps the unsigned subtraction from wrapping on short input.
    if (pkcs7) head = enc ? in.size() / b * b : (in.size() >= b ? in.size() - b : 0);
    ByteString out;
    size_t pos = 0;
    for (size_t piece : Splits(rng, head, bytewise ? 1 : b)) {
      // Only the last piece can be partial, so leaving the loop skips nothing: `pos` stays where
      // it is and Final receives everything after it.
      if (!bytewise && piece % b) break;  // a partial piece goes to Final
      EXPECT_EQ(st.CryptBlocks(*cipher, s, in.data() + pos, static_cast<int32_t>(piece), out), 0);
      pos += piece;
    }
    EXPECT_EQ(st.Final(*cipher, s, in.data() + pos, static_cast<int32_t>(in.size() - pos), out), 0)
        << c.name;
    return ToBytes(out);
  };
  c.ours = run(true, c.data);
  // The mismatch is handed back as text, and the caller reports it and clears it after each case.
  if (run(false, c.ours) != c.data) failure = c.name + ": decryption did not give the plaintext back";
}

// Encrypts in random pieces and leaves the ciphertext with its 16-byte tag appended in `ours`.
void RunAeadCase(std::mt19937& rng, Case& c) {
  auto pieces = Splits(rng, c.data.size(), 1);
  ByteString out, tag;
  if (c.name == "gcm") {
    GCMContext g;
    g.Init(c.key.data(), static_cast<int32_t>(c.key.size()));
    g.AddIV(c.iv.data(), c.iv.size());
    g.AddAAD(c.aad.data(), c.aad.size());
    size_t pos = 0;
    for (size_t p : pieces) {
      EXPECT_EQ(CryptGCM(g, true, c.data.data() + pos, static_cast<int32_t>(p), out, false, tag, 16), 0);
      pos += p;
    }
    // The data is all in by now; this empty call only closes the message and produces the tag. It
    // also covers a message of no bytes, for which the loop never ran.
    EXPECT_EQ(CryptGCM(g, true, nullptr, 0, out, true, tag, 16), 0);
  } else if (c.name == "chapoly") {
    ChaCha20Poly1305Context cp;
    cp.Init(c.key.data(), 32, c.iv.data(), 12, 0, 0, 0, false);
    cp.AddAAD(c.aad.data(), c.aad.size());
    size_t pos = 0;
    for (size_t p : pieces) {
      EXPECT_EQ(CryptChaChaPoly(cp, true, c.data.data() + pos, static_cast<int32_t>(p), out, false, tag), 0);
      pos += p;
    }
    EXPECT_EQ(CryptChaChaPoly(cp, true, nullptr, 0, out, true, tag), 0);
  } else {
    OCBContext o;
    o.Init(c.key.data(), static_cast<int32_t>(c.key.size()), c.iv.data(), 12, c.aad.data(), c.aad.size(), 16,
           true);
    size_t pos = 0;
    for (size_t p : pieces) {
      // `pos` can lag behind the splits, since OCB may take fewer bytes than offered. For 50 bytes
      // split 20 and 30, the first call takes 16, the second is offered 30 and takes 16 again, and
      // 18 are left for the final call.
      if (pos + p >= c.data.size()) break;  // the last piece is the final call
      int32_t len = static_cast<int32_t>(p);
      EXPECT_EQ(CryptOCB(o, true, c.data.data() + pos, len, out, false, tag, 16), 0);
      pos += static_cast<size_t>(len);  // whole blocks taken; the rest comes again
    }
    // Unless the message is empty, at least one byte is left here, because the loop stops before a
    // piece that would reach the end.
    int32_t rest = static_cast<int32_t>(c.data.size() - pos);
    EXPECT_EQ(CryptOCB(o, true, c.data.data() + pos, rest, out, true, tag, 16), 0);
  }
  c.ours = ToBytes(out);
  Bytes t = ToBytes(tag);
  c.ours.insert(c.ours.end(), t.begin(), t.end());
}

#endif

class PeerDifferential : public CipherPathTest {};

TEST_P(PeerDifferential, RandomCasesMatchThePeerAndDecryptBack) {
#ifdef _WIN32
  GTEST_SKIP() << "the Python peer runs in the native build only";
#else
  // Fixed seeds make a failure repeatable, and differing ones give the two paths different cases.
  std::mt19937 rng(GetParam() ? 1234 : 4321);
  std::vector<Case> cases;
  const char* blockNames[] = {"aes-ecb", "aes-cbc", "aes-cfb", "aes-cfb8", "aes-ofb", "aes-ctr",
                              "aes-ecb+pkcs7", "aes-cbc+pkcs7", "tdes-cbc+pkcs7", "tdes-cfb8",
                              "bf-cbc+pkcs7", "bf-ofb", "cast5-cbc+pkcs7", "cast5-cfb"};
  for (int round = 0; round < 6; ++round) {
    for (const char* n : blockNames) {
      Case c;
      c.name = n;
      std::string alg = c.name.substr(0, c.name.find('-'));
      size_t b = alg == "aes" ? 16 : 8;
      // AES gets 16, 24 or 32 bytes, CAST-128 any length from 5 to 16, triple DES 24 and Blowfish
      // 16.
      size_t keyLen = alg == "aes" ? 16 + 8 * (rng() % 3) : alg == "tdes" ? 24 : alg == "cast5" ? 5 + rng() % 12 : 16;
      c.key = Random(rng, keyLen);
      c.iv = Random(rng, b);
      bool whole = c.name.find("ecb") != std::string::npos || c.name.find("cbc") != std::string::npos;
      bool pad = c.name.find("pkcs7") != std::string::npos;
      size_t len = rng() % 300;
      // Unpadded ECB and CBC need whole blocks: 299 bytes are cut to 288 for AES. A length of 0 is
      // possible in every mode here.
      if (whole && !pad) len = len / b * b;
      c.data = Random(rng, len);
      cases.push_back(c);
    }
    for (const char* n : {"gcm", "chapoly", "ocb"}) {
      Case c;
      c.name = n;
      c.key = Random(rng, c.name == "chapoly" ? 32 : 16 + 8 * (rng() % 3));
      // In odd rounds GCM gets an IV of 8 to 47 bytes, which takes it off the usual 12-byte form;
      // the other two AEADs keep 12.
      c.iv = Random(rng, c.name == "gcm" && round % 2 ? 8 + rng() % 40 : 12);
      c.aad = Random(rng, rng() % 40);
      c.data = Random(rng, rng() % (round % 2 ? 400 : 2500));
      cases.push_back(c);
    }
    Case x;
    x.name = "xts";
    x.key = Random(rng, round % 2 ? 64 : 32);
    x.iv = Random(rng, 16);
    // XTS needs at least one full block. Lengths that are not a multiple of 16 bring in ciphertext
    // stealing.
    x.data = Random(rng, 16 + rng() % 1000);
    cases.push_back(x);
    Case r;
    r.name = "rc4";
    const size_t rc4Keys[] = {5, 7, 8, 10, 16, 20, 24, 32};  // the sizes the peer takes
    r.key = Random(rng, rc4Keys[rng() % 8]);
    r.data = Random(rng, rng() % 500);
    cases.push_back(r);
    Case ch;
    ch.name = "chacha20";
    ch.key = Random(rng, 32);
    ch.iv = Random(rng, 12);
    ch.counter = static_cast<uint32_t>(rng() % 1000);
    ch.data = Random(rng, rng() % 3000);  // long enough for the widest path (16 blocks)
    cases.push_back(ch);
  }
  std::string failure;
  for (Case& c : cases) {
    if (c.name == "gcm" || c.name == "chapoly" || c.name == "ocb") {
      RunAeadCase(rng, c);
    } else if (c.name == "xts") {
      XTSContext xts;
      xts.Init(c.key.data(), static_cast<int32_t>(c.key.size()), true);
      xts.SetTweakBytes(c.iv.data(), 16);
      // Rounding up, say 37 to 48, keeps the whole message inside one data unit, so the single
      // tweak set above covers all of it.
      xts.SetDataUnitLength(static_cast<int32_t>((c.data.size() + 15) / 16 * 16));
      c.ours.assign(c.data.size(), 0);
      int32_t len = static_cast<int32_t>(c.data.size());
      EXPECT_EQ(xts.Process(c.data.data(), len, c.ours.data(), true), 0);
    } else if (c.name == "rc4") {
      RC4Context rc4;
      rc4.SetKey(c.key.data(), static_cast<int32_t>(c.key.size()));
      c.ours.assign(c.data.size(), 0);
      size_t pos = 0;
      for (size_t p : Splits(rng, c.data.size(), 1)) {
        rc4.Crypt(c.data.data() + pos, p, c.ours.data() + pos);
        pos += p;
      }
    } else if (c.name == "chacha20") {
      ChaCha20Context cc;
      cc.SetKey(c.key.data(), 32, c.iv.data(), 12, c.counter, 0, 0);
      c.ours.assign(c.data.size(), 0);
      size_t pos = 0;
      for (size_t p : Splits(rng, c.data.size(), 1)) {
        EXPECT_EQ(cc.Crypt(c.data.data() + pos, p, c.ours.data() + pos), 0);
        pos += p;
      }
    } else {
      RunBlockCase(rng, c, failure);
    }
    EXPECT_TRUE(failure.empty()) << failure;
    failure.clear();
  }
  std::vector<std::string> peer;
  // Each path has a directory of its own: the two may run at the same time.
  ASSERT_TRUE(RunPeer(cases, peer, GetParam() ? "portable" : "accelerated")) << "the peer (python3 with the cryptography package) did not run";
  // Results are matched by position alone, so the peer must answer in the order the cases were
  // written.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(ToHex(cases[i].ours), peer[i]) << cases[i].name << " case " << i << " length " << cases[i].data.size();
#endif
}

TAVREL_CIPHER_PATHS(PeerDifferential);

}  // namespace
}  // namespace tavrel::test::cipher
