// The RSA engine: key loading, the raw operations with their checks, the paddings' edge cases,
// interoperation with python3-cryptography and openssl, and key generation.
#include <gtest/gtest.h>

#include <map>

#include "platform/heap.h"
#include "pubkey/rsa/rsa_results.h"
#include "pubkey/rsa/rsa_test_support.h"

namespace tavrel::test {
namespace {

// Takes the first line the peer prints and splits it at white space. The at(0) throws when the
// script printed nothing, so a dead peer ends the test at once instead of handing on empty key
// parts.
std::vector<std::string> Peer(const std::string& args) {
  return Split(ReferenceLines("rsa/rsa_peer.py", args).at(0));
}

// Unlike Peer, gives an empty text when the script printed nothing, so the caller's comparison
// fails and shows what was expected.
std::string PeerLine(const std::string& args) {
  const auto lines = ReferenceLines("rsa/rsa_peer.py", args);
  return lines.empty() ? "" : lines[0];
}

// A peer key of the given size: n e d p q in hexadecimal.
const std::vector<std::string>& PeerKey(int bits) {
  // The keys live as long as the test program, so tests that ask for the same size share one key
  // and the peer is run once for it. A std::map does not move its entries when it grows, so the
  // references the tests hold stay valid while other sizes are added.
  static std::map<int, std::vector<std::string>> keys;
  auto& k = keys[bits];
  // An empty entry has just been made by the lookup above, or is left from a run that gave
  // nothing; either way the peer is asked again.
  if (k.empty()) k = Peer(Cat("key ", std::to_string(bits)));
  return k;
}

// The order n e d p q is the one the peer's signing and decrypting commands are given. Longer
// vectors are cut to these five, so CRT parts are not passed on.
std::string KeyArgs(const std::vector<std::string>& k) {
  return Cat(k[0], " ", k[1], " ", k[2], " ", k[3], " ", k[4]);
}

// The engine comes in by reference because ASSERT_EQ needs a function that returns void.
void Load(RSAEngine& engine, const std::vector<std::string>& k) {
  RSAKeyParts parts;
  SetRSAParts(parts, k);
  ASSERT_EQ(engine.SetKey(parts), 0);
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

int SignHash(RSAEngine& engine, const std::vector<uint8_t>& hash, const char* name, ByteString& sig,
             bool pss = false, int32_t salt = 0) {
  return engine.Sign(hash.data(), static_cast<int32_t>(hash.size()), name, sig, pss, salt);
}

bool VerifyHash(RSAEngine& engine, const std::vector<uint8_t>& hash, const char* name,
                const std::vector<uint8_t>& sig, int* rc = nullptr, bool pss = false,
                int32_t salt = 0) {
  // Starts as true so that a refusal shows only if Verify itself writes false; a path that
  // returned early without setting it would fail the EXPECT_FALSE of the callers.
  bool ok = true;
  const int r = engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), name, sig.data(),
                              static_cast<int32_t>(sig.size()), ok, pss, salt, false);
  if (rc) *rc = r;
  return ok;
}

std::vector<uint8_t> Vec(const ByteString& b) {
  return {b.Bytes(), b.Bytes() + b.Length()};
}

// A part given as "-" is left out, which has another code than a part that is present but zero:
// "-" for n gives the no-modulus code, "0000" the zero-modulus code. The last row loads with a
// public exponent alone, and c5 is 197, a prime, so loading does not test that n is a product of
// two primes.
TEST(RSAEngineKeys, SetKeyCodes) {
  struct Row {
    std::vector<std::string> parts;  // n e d
    int code;
  } rows[] = {
      {{"-", "010001", "05"}, kResultRSANoModulus},
      {{"0000", "010001", "05"}, kResultRSAZeroModulus},
      {{"c5", "-", "-"}, kResultRSANoExponent},
      {{"c5", "00", "-"}, kResultRSAZeroPublicExponent},
      {{"c5", "-", "0000"}, kResultRSAZeroPrivateExponent},
      {{"c5", "03", "-"}, 0},
  };
  for (const Row& row : rows) {
    RSAEngine engine;
    RSAKeyParts parts;
    SetRSAParts(parts, row.parts);
    EXPECT_EQ(engine.SetKey(parts), row.code) << row.parts[0] << " " << row.parts[1];
  }
  // On an engine without a key each raw operation names the half it misses.
  RSAEngine engine;
  ByteString out;
  const uint8_t one = 1;
  EXPECT_EQ(engine.PublicOp(&one, 1, out), kResultRSANoPublicKey);
  EXPECT_EQ(engine.PrivateOp(&one, 1, out), kResultRSANoPrivateKey);
}

// Kind 0 takes whole bytes from 384 to 4096 bits: 1016 and 1032 pass, 1020 is not a multiple of 8,
// 376 is too small and 4104 too large. The other kinds have rules of their own; kind 3 takes 128
// but not 256, kind 7 takes 0 but not 8.
TEST(RSAEngineKeys, KeySizeRuleByKind) {
  struct Row {
    int32_t kind, bits;
    int code;
  } rows[] = {{0, 384, 0},     {0, 1016, 0}, {0, 1032, 0},   {0, 1020, 1206}, {0, 376, 1206},
              {0, 4104, 1206}, {0, 4096, 0}, {1, 1024, 0},   {1, 1032, 1206}, {2, 4096, 0},
              {1, 4160, 1206}, {3, 128, 0},  {3, 256, 1206}, {7, 0, 0},       {7, 8, 1206}};
  for (const Row& row : rows) {
    EXPECT_EQ(CheckKeySize(row.kind, row.bits), row.code) << row.kind << " " << row.bits;
    RSAEngine engine;
    engine.kind = row.kind;
    EXPECT_EQ(engine.SetKeySize(row.bits), row.code);
    // After a refused size the engine reports 1024, not the size that was asked for; an accepted
    // size is reported as given, even the 0 of kind 7.
    EXPECT_EQ(engine.KeySize(), row.code ? 1024 : row.bits);
  }
}

TEST(RSAEngineKeys, CRTPartsDerivedAndEveryKeyFormSignsAlike) {
  const auto& k = PeerKey(2048);
  // The engine is given this finished digest, while the peer is given the message 616263 and
  // hashes it itself, so the two must be changed together.
  const auto hash = HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  RSAEngine full;
  Load(full, {k[0], k[1], k[2], k[3], k[4]});
  // Only n, e, d, p and q were loaded, so these three parts must have been computed by SetKey.
  EXPECT_FALSE(full.Key().dp.IsEmpty());
  EXPECT_FALSE(full.Key().dq.IsEmpty());
  EXPECT_FALSE(full.Key().qi.IsEmpty());
  ByteString reference;
  ASSERT_EQ(SignHash(full, hash, "SHA256", reference), 0);
  EXPECT_EQ(PeerLine(Cat("verify-pkcs1 SHA256 ", k[0], " ", k[1], " 616263 ", Str(reference))),
            "ok");
  // n, e, p, q with the CRT parts but no d; n and d alone; d, p, q without e.
  const std::vector<std::string> forms[] = {
      {k[0], k[1], "-", k[3], k[4], Str(full.Key().dp), Str(full.Key().dq), Str(full.Key().qi)},
      {k[0], "-", k[2]},
      {k[0], "-", k[2], k[3], k[4]},
  };
  // PKCS#1 v1.5 signature padding has no random bytes, so one key and one hash have exactly one
  // signature. Whatever path the engine takes for a form, the result can be compared byte for
  // byte.
  for (const auto& form : forms) {
    RSAEngine engine;
    Load(engine, form);
    ByteString sig;
    ASSERT_EQ(SignHash(engine, hash, "SHA256", sig), 0);
    EXPECT_TRUE(sig.Equals(reference));
  }
  RSAKeyParts parts;
  SetRSAParts(parts, {k[0], k[1], k[2], k[3], k[4]});
  ASSERT_EQ(parts.ComputeCRT(), 0);
  // ComputeCRT may leave one zero byte in front of dp that the engine's copy lacks; both spell the
  // same number and both are accepted.
  EXPECT_TRUE(parts.dp.Equals(full.Key().dp) || Str(parts.dp) == Cat("00", Str(full.Key().dp)));
  // A wrong value is planted in qi to show that RecomputeCRT replaces parts that are already
  // filled in.
  parts.qi.Assign("\x01", 1);
  ASSERT_EQ(parts.RecomputeCRT(), 0);
  EXPECT_NE(Str(parts.qi), "01");
}

TEST(RSAEngineKeys, FaultyCRTPartIsCaughtByTheCheck) {
  const auto& k = PeerKey(2048);
  // Twenty bytes of text stand in for a SHA-1 digest; signing looks at the length of the hash, not
  // at where it came from.
  const auto hash = Bytes("0123456789abcdefghij");
  RSAEngine good;
  Load(good, {k[0], k[1], k[2], k[3], k[4]});
  ByteString reference;
  ASSERT_EQ(SignHash(good, hash, "SHA1", reference), 0);
  std::string dp = Str(good.Key().dp);
  // The new digit differs from the old one in every case: a final 1 becomes 3, anything else
  // becomes 1. Both are odd, as dp itself is, because d has no common factor with the even p - 1.
  dp[dp.size() - 1] = dp.back() == '1' ? '3' : '1';
  // With d the operation falls back to the plain exponent; without d it fails and releases
  // nothing.
  RSAEngine withD;
  Load(withD, {k[0], k[1], k[2], k[3], k[4], dp, Str(good.Key().dq), Str(good.Key().qi)});
  ByteString sig;
  ASSERT_EQ(SignHash(withD, hash, "SHA1", sig), 0);
  EXPECT_TRUE(sig.Equals(reference));
  RSAEngine withoutD;
  Load(withoutD, {k[0], k[1], "-", k[3], k[4], dp, Str(good.Key().dq), Str(good.Key().qi)});
  ByteString none;
  EXPECT_EQ(SignHash(withoutD, hash, "SHA1", none), kResultRSAFaultDetected);
  // The code alone is not enough: a wrong CRT result can give away a factor of n, so no byte of it
  // may reach the caller.
  EXPECT_EQ(none.Length(), 0);
}

// Every allocation of a signature made to fail in turn, on a fresh engine with repeatable random
// bytes (so each run of the call also draws the same blinding pair): the call fails with 200 or
// gives a valid signature, and the signature after it is valid, so nothing half-made by the
// failed call is kept.
TEST(RSAEngineKeys, FailedAllocationsGive200AndLeaveNoStateBehind) {
  const auto& k = PeerKey(512);
  const auto hash = Bytes("0123456789abcdefghij");
  // Declared outside the loop because each engine keeps a pointer to it and must not outlive it.
  RepeatableRandom random;
  bool passed = false;
  // Each round lets one more allocation through than the last, so the failure moves step by step
  // through the whole call until none is hit. The bound of 5000 only keeps a call that never
  // succeeds from looping without end.
  for (long allowed = 0; allowed < 5000 && !passed; ++allowed) {
    RSAEngine engine;
    Load(engine, k);
    // Rewound for each engine, so that round 7 fails at the allocation after those round 6 got
    // through, and not somewhere on a different random path.
    random.Restart();
    engine.SetRandomFill(RepeatableRandom::Fill, &random);
    ByteString sig;
    // The failure is armed after Load and switched off before the first check, so that it strikes
    // inside SignHash alone and not in the key loading or the verification.
    plat::SetHeapFailureAfter(allowed);
    const int rc = SignHash(engine, hash, "SHA1", sig);
    plat::SetHeapFailureAfter(-1);
    ASSERT_TRUE(rc == 0 || rc == 200) << allowed << ": " << rc;
    passed = rc == 0;
    if (passed) {
      EXPECT_TRUE(VerifyHash(engine, hash, "SHA1", Vec(sig))) << allowed;
    }
    ByteString next;
    // The same engine is used again on purpose: a blinding value or other state left half built by
    // the failed call would show here as a wrong signature.
    ASSERT_EQ(SignHash(engine, hash, "SHA1", next), 0) << allowed;
    EXPECT_TRUE(VerifyHash(engine, hash, "SHA1", Vec(next))) << allowed;
  }
  // Without this the test would also pass if all 5000 rounds had failed with 200.
  EXPECT_TRUE(passed);
}

// 2040 bits are 255 bytes, an odd count. ModulusLength reports 256 for it, yet the output of an
// operation has the true 255 bytes, so the two lengths must not be used for each other.
TEST(RSAEngineKeys, OddSizedModulusPadsToItsBytes) {
  const auto& k = PeerKey(2040);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  EXPECT_EQ(engine.KeySize(), 2040);
  EXPECT_EQ(engine.Key().ModulusLength(), 256);
  const uint8_t two = 2;
  ByteString out;
  ASSERT_EQ(engine.PublicOp(&two, 1, out), 0);
  EXPECT_EQ(out.Length(), 255);
  RSAKeyParts padded;
  // Two zero bytes in front make n 257 bytes long as stored; the length stays 256, so leading
  // zeros are not counted.
  SetRSAParts(padded, {Cat("0000", k[0])});
  EXPECT_EQ(padded.ModulusLength(), 256);
}

TEST(RSAEngineKeys, InputsNotBelowTheModulusAreRefused) {
  const auto& k = PeerKey(1024);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  // The modulus itself is the smallest number out of range, and its length is right, so only a
  // comparison by value can refuse it.
  const auto n = HexBytes(k[0]);
  ByteString out;
  EXPECT_EQ(engine.PublicOp(n.data(), static_cast<int32_t>(n.size()), out),
            kResultRSAInputOutOfRange);
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int rc = -1;
  const auto hash = Bytes("0123456789abcdefghij");
  // The same bad signature is reported in two ways: for PKCS#1 v1.5 the call succeeds with the
  // answer false, for PSS the call returns a code as well.
  EXPECT_FALSE(VerifyHash(engine, hash, "SHA1", n, &rc));
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(VerifyHash(engine, hash, "SHA1", n, &rc, true, 20));
  EXPECT_EQ(rc, kResultRSAPSSInvalid);
  // Both paddings give the same general failure code for an input out of range, and nothing is
  // written to the output.
  for (bool oaep : {false, true}) {
    EXPECT_EQ(engine.Decrypt(n.data(), static_cast<int32_t>(n.size()), out, oaep, nullptr, 0,
                             nullptr, nullptr),
              kResultRSADecryptFailed);
  }
  EXPECT_EQ(out.Length(), 0);
}

TEST(RSAPaddings, SignatureEdgeCases) {
  const auto& k = PeerKey(1024);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  ByteString sig;
  const auto h20 = Bytes("0123456789abcdefghij");
  const auto h32 = Bytes("0123456789abcdefghij0123456789ab");
  const auto h36 = Bytes("0123456789abcdefghij0123456789abcdef");
  // The hash has the right 32 bytes, so it is the spelling with a hyphen that is refused.
  EXPECT_EQ(SignHash(engine, h32, "SHA-256", sig), kResultRSAUnknownHash);
  // MD5SHA1 is the two digests joined, 16 + 20 = 36 bytes, so 20 bytes are refused, as they are
  // for the 32 of SHA256 on the next line.
  EXPECT_EQ(SignHash(engine, h20, "MD5SHA1", sig), kResultRSAHashLength);
  EXPECT_EQ(SignHash(engine, h20, "SHA256", sig), kResultRSAHashLength);
  EXPECT_EQ(engine.Sign(nullptr, 0, "SHA1", sig, false, 0), kResultRSANoHash);
  // MD5SHA1 and RAW: no prefix bytes; openssl's md5-sha1 and raw forms agree both ways.
  struct Row {
    const char* name;
    const char* openssl;
    std::vector<uint8_t> hash;
  } rows[] = {{"MD5SHA1", "md5-sha1", h36}, {"RAW", "raw", h20}, {"sha256", "sha256", h32}};
  // The lower-case sha256 row also shows that hash names are matched without regard to case.
  for (const Row& row : rows) {
    sig.Clear();
    ASSERT_EQ(SignHash(engine, row.hash, row.name, sig), 0) << row.name;
    EXPECT_TRUE(VerifyHash(engine, row.hash, row.name, Vec(sig))) << row.name;
    const std::string hashHex = BytesHex(row.hash.data(), static_cast<int32_t>(row.hash.size()));
    EXPECT_EQ(
        PeerLine(Cat("openssl-verify ", row.openssl, " ", KeyArgs(k), " ", hashHex, " ", Str(sig))),
        "ok")
        << row.name;
    const std::string theirs =
        PeerLine(Cat("openssl-sign ", row.openssl, " ", KeyArgs(k), " ", hashHex));
    // None of these forms has random padding, so openssl must arrive at the very same bytes, not
    // just at a signature that verifies.
    EXPECT_EQ(theirs, Str(sig)) << row.name;
  }
  // A corrupted signature, a short one and an empty one.
  sig.Clear();
  ASSERT_EQ(SignHash(engine, h20, "SHA1", sig), 0);
  auto bad = Vec(sig);
  bad[5] ^= 1;
  EXPECT_FALSE(VerifyHash(engine, h20, "SHA1", bad));
  bad = Vec(sig);
  bad.erase(bad.begin());
  EXPECT_FALSE(VerifyHash(engine, h20, "SHA1", bad));
  int rc = 0;
  // An empty signature has a code of its own, unlike a corrupted one, which is only answered with
  // false.
  EXPECT_FALSE(VerifyHash(engine, h20, "SHA1", {}, &rc));
  EXPECT_EQ(rc, kResultRSANoSignature);
}

// A hash length below 1 is refused before anything is built; a signature whose leading zero
// byte was dropped is the same number and verifies, one with a zero byte more does not.
TEST(RSAPaddings, VerifyRefusesEmptyHashesAndTakesShortSignatures) {
  const auto& k = PeerKey(512);
  RSAEngine engine;
  Load(engine, k);
  const uint8_t hash[20] = {1, 2, 3};
  const uint8_t someSignature[64] = {0, 5};
  for (int32_t length : {0, -1, -20, -100000}) {
    // Set to true before each call, so the EXPECT_FALSE after it proves that the early refusal
    // still clears the answer.
    bool valid = true;
    EXPECT_EQ(engine.Verify(hash, length, "RAW", someSignature, 64, valid, false, 0, false),
              kResultRSANoHash)
        << length;
    EXPECT_FALSE(valid);
    valid = true;
    EXPECT_EQ(engine.Verify(hash, length, "RAW", someSignature, 64, valid, false, 0, true),
              kResultRSANoHash)
        << length;
    EXPECT_FALSE(valid);
  }
  ByteString sig;
  std::vector<uint8_t> h20 = Bytes("0123456789abcdefghij");
  // Looks for a hash whose signature starts with a zero byte, which at least about one in 256
  // does, so 20000 tries are ample. The counter goes into the first two bytes, low byte first: i =
  // 300 gives 2c 01. No hash comes up twice, since 20000 is below 65536.
  for (int i = 0; i < 20000; ++i) {
    h20[0] = static_cast<uint8_t>(i);
    h20[1] = static_cast<uint8_t>(i >> 8);
    sig.Clear();
    ASSERT_EQ(SignHash(engine, h20, "SHA1", sig), 0);
    if (sig.Bytes()[0] == 0) break;
  }
  // The zero byte found must be part of a full 64-byte signature, so signing pads its result to
  // the modulus length.
  ASSERT_EQ(sig.Length(), 64);
  ASSERT_EQ(sig.Bytes()[0], 0);
  const std::vector<uint8_t> full = Vec(sig);
  // The three forms have 64, 63 and 65 bytes and the same value as a number; only the one longer
  // than the modulus is turned down.
  const std::vector<uint8_t> shorter(full.begin() + 1, full.end());
  std::vector<uint8_t> longer = full;
  longer.insert(longer.begin(), 0);
  int rc = -1;
  EXPECT_TRUE(VerifyHash(engine, h20, "SHA1", full, &rc));
  EXPECT_TRUE(VerifyHash(engine, h20, "SHA1", shorter, &rc));
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(VerifyHash(engine, h20, "SHA1", longer, &rc));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(PeerLine(Cat("openssl-verify sha1 ", KeyArgs(k), " ", BytesHex(h20.data(), 20), " ",
                         Str(sig))),
            "ok");
}

// Checks both directions, since an engine that only agreed with itself could have the same mistake
// in signing and in verifying.
TEST(RSAPaddings, PKCS1SignaturesInteroperate) {
  const auto& k = PeerKey(2048);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  const std::string message = "616263";
  const auto hash = HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ByteString sig;
  ASSERT_EQ(SignHash(engine, hash, "SHA256", sig), 0);
  EXPECT_EQ(PeerLine(Cat("verify-pkcs1 SHA256 ", k[0], " ", k[1], " ", message, " ", Str(sig))),
            "ok");
  const auto theirs = HexBytes(PeerLine(Cat("sign-pkcs1 SHA256 ", KeyArgs(k), " ", message)));
  EXPECT_TRUE(VerifyHash(engine, hash, "SHA256", theirs));
}

TEST(RSAPaddings, PSSInteroperatesForEverySaltLength) {
  const auto& k = PeerKey(2048);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  const std::string message = "616263";
  const auto hash = HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A salted signature differs from run to run, so the bytes cannot be compared as for PKCS#1
  // v1.5; each side verifies what the other made. The salt number goes to the peer as it stands,
  // so both sides must read -1 the same way.
  for (int salt : {-1, 0, 32}) {
    ByteString sig;
    ASSERT_EQ(SignHash(engine, hash, "SHA256", sig, true, salt), 0);
    EXPECT_EQ(PeerLine(Cat("verify-pss SHA256 ", std::to_string(salt), " ", k[0], " ", k[1], " ",
                           message, " ", Str(sig))),
              "ok")
        << salt;
    const auto theirs = HexBytes(
        PeerLine(Cat("sign-pss SHA256 ", std::to_string(salt), " ", KeyArgs(k), " ", message)));
    EXPECT_TRUE(VerifyHash(engine, hash, "SHA256", theirs, nullptr, true, salt)) << salt;
    // An expected salt length of 0 accepts only an empty salt.
    int rc = 0;
    // The peer's signature is verified again with an expected length of 0. It passes only in the
    // round with salt 0, so -1 makes a salt that is not empty.
    EXPECT_EQ(VerifyHash(engine, hash, "SHA256", theirs, &rc, true, 0), salt == 0) << salt;
    if (salt != 0) {
      EXPECT_EQ(rc, kResultRSAPSSInvalid);
    }
  }
  ByteString sig;
  ASSERT_EQ(SignHash(engine, hash, "SHA256", sig, true, -1), 0);
  auto shorter = Vec(sig);
  // Takes the last byte away, leaving 255 of 256. Here even the lenient -1 is refused, and with a
  // code.
  shorter.pop_back();
  int rc = 0;
  EXPECT_FALSE(VerifyHash(engine, hash, "SHA256", shorter, &rc, true, -1));
  EXPECT_EQ(rc, kResultRSAPSSInvalid);
}

TEST(RSAPaddings, EncryptionSizesAndInterop) {
  const auto& k = PeerKey(2048);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  ByteString ct, pt;
  const std::vector<uint8_t> data(256, 0x5A);
  // PKCS#1 v1.5: k - 11 bytes fit, k - 10 do not; OAEP SHA-256: 190 fit, 191 do not.
  EXPECT_EQ(engine.EncryptPKCS1(data.data(), 245, ct), 0);
  EXPECT_EQ(engine.EncryptPKCS1(data.data(), 246, ct), kResultRSAMessageTooLong);
  ct.Clear();
  // The modulus has 256 bytes and OAEP takes two hashes and two bytes of them: 256 - 2 * 32 - 2 =
  // 190.
  EXPECT_EQ(engine.EncryptOAEP(data.data(), 190, nullptr, 0, "SHA256", "SHA256", ct), 0);
  EXPECT_EQ(engine.EncryptOAEP(data.data(), 191, nullptr, 0, "SHA256", "SHA256", ct),
            kResultRSAMessageTooLong);
  EXPECT_EQ(engine.EncryptPKCS1(nullptr, 0, ct), kResultRSANoData);
  // PKCS#1 v1.5 both ways.
  const std::string msg = "48656c6c6f";
  ct.Clear();
  // The vector from HexBytes is a temporary that lives to the end of this statement, long enough
  // for the call to read its bytes.
  ASSERT_EQ(engine.EncryptPKCS1(HexBytes(msg).data(), 5, ct), 0);
  EXPECT_EQ(PeerLine(Cat("decrypt-pkcs1 ", KeyArgs(k), " ", Str(ct))), msg);
  auto theirs = HexBytes(PeerLine(Cat("encrypt-pkcs1 ", k[0], " ", k[1], " ", msg)));
  ASSERT_EQ(engine.DecryptPKCS1(theirs.data(), static_cast<int32_t>(theirs.size()), pt), 0);
  EXPECT_EQ(Str(pt), msg);
  // OAEP with a label and mixed hashes, both ways.
  const std::string label = "6c6162656c";
  const auto labelBytes = HexBytes(label);
  // The first name is the hash of the label, the second that of the mask generation. They differ
  // in every pair, so mixing them up on either side makes the decryption fail.
  for (auto [hash, mgf] : {std::pair{"SHA256", "SHA1"}, {"SHA1", "SHA512"}, {"SHA384", "SHA256"}}) {
    ct.Clear();
    ASSERT_EQ(engine.EncryptOAEP(HexBytes(msg).data(), 5, labelBytes.data(), 5, hash, mgf, ct), 0);
    EXPECT_EQ(
        PeerLine(Cat("decrypt-oaep ", hash, " ", mgf, " ", label, " ", KeyArgs(k), " ", Str(ct))),
        msg);
    theirs = HexBytes(
        PeerLine(Cat("encrypt-oaep ", hash, " ", mgf, " ", label, " ", k[0], " ", k[1], " ", msg)));
    pt.Clear();
    ASSERT_EQ(engine.DecryptOAEP(theirs.data(), static_cast<int32_t>(theirs.size()),
                                 labelBytes.data(), 5, hash, mgf, pt),
              0);
    EXPECT_EQ(Str(pt), msg);
    pt.Clear();
    // The same ciphertext without its label must fail, as the hash of the label is part of the
    // padded block, and it fails with the general code that does not tell what was wrong.
    EXPECT_EQ(engine.DecryptOAEP(theirs.data(), static_cast<int32_t>(theirs.size()), nullptr, 0,
                                 hash, mgf, pt),
              kResultRSADecryptFailed);
  }
}

// A block 00 02 PS 00 M built by hand and raised to e: the decoder's view of it.
ByteString RawBlock(RSAEngine& engine, const std::vector<uint8_t>& em) {
  ByteString ct;
  // PublicOp adds no padding, so decryption gets back exactly these bytes. The block must be below
  // the modulus as a number, which its leading zero byte ensures.
  EXPECT_EQ(engine.PublicOp(em.data(), static_cast<int32_t>(em.size()), ct), 0);
  return ct;
}

TEST(RSAPaddings, PKCS1DecodingCasesAndTheReplacementForm) {
  const auto& k = PeerKey(1024);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  auto block = [](int first, int second, int zeroAt, int length) {
    // 128 bytes are the length of the 1024-bit modulus. The filler 33 is not zero, so after the
    // first byte the only zero is the one put at zeroAt.
    std::vector<uint8_t> em(128, 0x33);
    em[0] = static_cast<uint8_t>(first);
    em[1] = static_cast<uint8_t>(second);
    // A negative position leaves the block without a separator.
    if (zeroAt >= 0) em[zeroAt] = 0;
    (void)length;
    return em;
  };
  struct Row {
    std::vector<uint8_t> em;
    int code;
    // The message is what follows the separator, 127 - zeroAt bytes: 117 for a zero at 10. Padding
    // runs from index 2 up to the separator, so a zero at 10 leaves eight bytes of it and one at 9
    // only seven.
    int32_t messageLength;
  } rows[] = {
      {block(0, 2, 127, 0), 0, 0},                       // separator last: empty message
      {block(0, 2, 10, 0), 0, 117},                      // eight padding bytes
      {block(0, 2, 9, 0), kResultRSADecryptFailed, 0},   // seven
      {block(0, 2, -1, 0), kResultRSADecryptFailed, 0},  // no separator
      {block(0, 1, 50, 0), kResultRSADecryptFailed, 0},  // block type 1
      {block(0, 3, 50, 0), kResultRSADecryptFailed, 0},
  };
  ByteString replacement;
  replacement.Assign("RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR", 48);
  for (const Row& row : rows) {
    const ByteString ct = RawBlock(engine, row.em);
    ByteString out;
    EXPECT_EQ(engine.DecryptPKCS1(ct.Bytes(), ct.Length(), out), row.code);
    EXPECT_EQ(out.Length(), row.messageLength);
    ByteString chosen;
    // Returns 0 for the bad blocks and for the good ones alike, so the code does not tell them
    // apart. The first two rows are well formed but hold 0 and 117 bytes instead of the 48 of the
    // replacement, and are replaced too.
    EXPECT_EQ(engine.DecryptPKCS1OrReplace(ct.Bytes(), ct.Length(), replacement, chosen), 0);
    EXPECT_TRUE(chosen.Equals(replacement));
  }
  // A well-formed block of the expected length gives the message.
  auto em = block(0, 2, 127 - 48, 0);
  // The separator is at 127 - 48 = 79, so the message is bytes 80 to 127, as long as the
  // replacement.
  const ByteString ct = RawBlock(engine, em);
  ByteString chosen;
  EXPECT_EQ(engine.DecryptPKCS1OrReplace(ct.Bytes(), ct.Length(), replacement, chosen), 0);
  // The message is 48 bytes of filler, each printed as 33, which makes 96 digits.
  EXPECT_EQ(Str(chosen), std::string(96, '3'));
}

TEST(RSAPaddings, DigestInfoPrefixes) {
  struct Row {
    const char* name;
    int code;
    int32_t length;
  } rows[] = {{"", 0, 15},       {"sha1", 0, 15},      {"MD5", 0, 18},        {"md2", 0, 18},
              {"SHA224", 0, 19}, {"sha512", 0, 19},    {"RIPEMD-160", 0, 15}, {"MD5SHA1", 0, 1},
              {"raw", 0, 0},     {"SHA-256", 1106, 0}, {"SHA3_256", 1106, 0}};
  // Names match in either case, and an empty name is accepted with a prefix as long as that of
  // sha1. Spelling still matters: RIPEMD-160 is known with its hyphen, SHA-256 is not, and an
  // unknown name leaves the prefix empty.
  for (const Row& row : rows) {
    ByteString prefix;
    EXPECT_EQ(DigestInfoPrefix(row.name, prefix), row.code) << row.name;
    EXPECT_EQ(prefix.Length(), row.length) << row.name;
  }
}

// The numbers of a generated key and their relations.
void CheckRelations(const RSAKeyParts& parts, int32_t bits) {
  BigInteger n, e, d, p, q, dp, dq, qi, t, u, phi, r;
  for (auto [from, to] : {std::pair{&parts.n, &n},
                          {&parts.e, &e},
                          {&parts.d, &d},
                          {&parts.p, &p},
                          {&parts.q, &q},
                          {&parts.dp, &dp},
                          {&parts.dq, &dq},
                          {&parts.qi, &qi}})
    ASSERT_EQ(to->FromBytes(from->Bytes(), from->Length()), 0);
  EXPECT_EQ(n.BitLength(), bits);
  EXPECT_EQ(Str(parts.e), "010001");
  // The larger prime comes first; qi, checked below, is the inverse of q modulo p, so swapping the
  // two would break it.
  EXPECT_GT(p.Compare(q), 0);
  ASSERT_EQ(p.Multiply(q, t), 0);
  EXPECT_TRUE(t.Equals(n));
  // From here t is p - 1 and no longer the product; u is q - 1. Both are used again for dp and dq
  // below, so they must not be overwritten.
  ASSERT_EQ(p.Subtract(BigInteger::One(), t), 0);
  ASSERT_EQ(q.Subtract(BigInteger::One(), u), 0);
  ASSERT_EQ(t.Multiply(u, phi), 0);
  ASSERT_EQ(e.Multiply(d, r), 0);
  // The inverse is checked modulo the full (p - 1)(q - 1). A d made with the smaller least common
  // multiple would work for RSA too, but need not pass this.
  ASSERT_EQ(r.Mod(phi, r), 0);
  EXPECT_TRUE(r.Equals(BigInteger::One()));
  ASSERT_EQ(d.Mod(t, r), 0);
  EXPECT_TRUE(r.Equals(dp));
  ASSERT_EQ(d.Mod(u, r), 0);
  EXPECT_TRUE(r.Equals(dq));
  ASSERT_EQ(q.Multiply(qi, r), 0);
  ASSERT_EQ(r.Mod(p, r), 0);
  EXPECT_TRUE(r.Equals(BigInteger::One()));
  // These numbers are stored without leading zero bytes, so their lengths can be read as sizes.
  for (const ByteString* s : {&parts.n, &parts.p, &parts.q, &parts.d}) EXPECT_NE(s->Bytes()[0], 0);
}

// A key of bits made by method: its relations hold, python3-cryptography signs with its
// numbers (and so checks their consistency), and openssl calls p and q prime.
void GeneratedKeyHoldsAndPassesThePeers(int32_t bits, int32_t method) {
  SCOPED_TRACE(Cat(std::to_string(bits), " bits, method ", std::to_string(method)));
  RSAEngine engine;
  ASSERT_EQ(engine.SetKeySize(bits), 0);
  RSAKeyParts parts;
  ASSERT_EQ(engine.Generate(true, parts, method), 0);
  CheckRelations(parts, bits);
  if (bits >= 2048) {
    // Each prime takes half the bytes of the modulus, 2048 / 16 = 128.
    EXPECT_EQ(parts.p.Length(), bits / 16);
  }
  // Smaller keys are checked by their relations alone and are not given to the peers.
  if (bits < 1024) return;
  const std::string message = "616263";
  const auto theirs =
      HexBytes(PeerLine(Cat("sign-pkcs1 SHA256 ", Str(parts.n), " ", Str(parts.e), " ",
                            Str(parts.d), " ", Str(parts.p), " ", Str(parts.q), " ", message)));
  const auto hash = HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // No key was loaded into this engine, so the check also shows that Generate keeps the new key
  // for later operations.
  EXPECT_TRUE(VerifyHash(engine, hash, "SHA256", theirs));
  // The pipe returns grep's status, and the text "is not prime" does not contain "is prime", so a
  // composite fails.
  for (const ByteString* prime : {&parts.p, &parts.q})
    EXPECT_EQ(RunPeerCommand(Cat("openssl prime -hex ", Str(*prime), " | grep -q 'is prime'")), 0);
}

TEST(RSAKeyGeneration, KeysOfEverySizeHoldAndPassThePeers) {
  for (int32_t bits : {384, 1024, 2040, 2048}) {
    for (int32_t method : {0, 1}) {
      if (bits == 2040 && method == 1) continue;
      GeneratedKeyHoldsAndPassesThePeers(bits, method);
    }
  }
}

// The largest size, on its own: its prime searches are the slow part of the suite.
TEST(RSAKeyGeneration, KeyOf4096BitsHoldsAndPassesThePeers) {
  GeneratedKeyHoldsAndPassesThePeers(4096, 0);
}

TEST(RSAKeyGeneration, LoadedKeyIsReturnedAndPublicOnlyGivesEAndN) {
  const auto& k = PeerKey(1024);
  RSAEngine engine;
  Load(engine, {k[0], k[1], k[2], k[3], k[4]});
  RSAKeyParts parts;
  // With false only the public half comes out, even though the engine holds the private parts.
  ASSERT_EQ(engine.Generate(false, parts, 0), 0);
  EXPECT_TRUE(parts.n.Equals(engine.Key().n));
  EXPECT_TRUE(parts.e.Equals(engine.Key().e));
  for (const ByteString* s : {&parts.p, &parts.q, &parts.dp, &parts.dq, &parts.qi, &parts.d})
    EXPECT_TRUE(s->IsEmpty());
  // The same parts object is filled again, this time with the private numbers.
  ASSERT_EQ(engine.Generate(true, parts, 0), 0);
  EXPECT_TRUE(parts.d.Equals(engine.Key().d));
  RSAEngine bad;
  bad.kind = 0;
  EXPECT_EQ(bad.SetKeySize(1016), 0);
  // The same refusal as in the table of sizes above, where it is written as 1206.
  EXPECT_EQ(bad.SetKeySize(4104), kResultBadKeySize);
}

}  // namespace
}  // namespace tavrel::test
