// The CNG key classes behind the provider's platform mode. Natively the CNG tables are empty:
// the argument checks run, and every call that needs CNG answers -1. Under Wine the calls reach
// Wine's bcrypt and ncrypt; the keys, signatures and parts are checked against
// python3-cryptography (on OpenSSL), and where Wine 8 lacks a call the test checks the status it
// gives and prints a note.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

#include "../pubkey_test_support.h"
#include "crypto/cng/rsa_peer_vectors.h"
#include "crypto/crypto_provider.h"
#include "key_test_support.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/kex/dh_agree.h"
#include "pubkey/keys/cng_certificate_key.h"
#include "pubkey/keys/cng_dh.h"
#include "pubkey/keys/cng_key_blobs.h"
#include "pubkey/keys/internal_rsa_key.h"
#include "pubkey/keys/platform_dsa_key.h"
#include "pubkey/keys/platform_ec_key.h"
#include "pubkey/keys/platform_key_factory.h"
#include "pubkey/keys/platform_rsa_key.h"

namespace tavrel {
namespace {

using test::BytesHex;

// Runs the platform key classes, the provider that holds them and the CNG Diffie-Hellman helpers
// through one set of tests that fits both kinds of run. HaveCNG looks at the loaded function
// table, and Expected turns a Wine status into the answer due in the present run, so a test can
// state one number and hold natively too. Peer material arrives as hex, from constants for RSA and
// from a script's lines for DSA, EC and DH, and becomes key parts through FromHexText. The key
// factory and the FIPS switches are process-wide state, so tests that depend on them set them
// first.
bool HaveCNG() {
  return plat::NcryptRSATable().NCryptImportKey != nullptr;
}

// The cast to unsigned lets a negative status print as its eight hex digits; -1 would show as
// 0xFFFFFFFF. Notes only inform and decide nothing about the test's result.
void Note(const char* what, int status) {
  std::printf("[ NOTE ] Wine 8: %s gives 0x%08X\n", what, static_cast<unsigned>(status));
}

// The expected result: Wine's status under Wine, -1 natively (no CNG table).
int Expected(uint32_t wineStatus) {
  // The parameter is unsigned so that statuses with the top bit set can be written as plain
  // literals; the cast then gives the negative int the key classes return, for example 0x80090029
  // becomes -2146893783.
  return HaveCNG() ? static_cast<int>(wineStatus) : -1;
}

ByteString FromHexText(const std::string& hex) {
  const std::vector<uint8_t> b = test::HexBytes(hex);
  return ByteString(b.data(), static_cast<int32_t>(b.size()));
}

// e, n, p and q of the peer's RSA2 blob.
void PeerRSAParts(RSAKeyParts& parts) {
  // The blob is read twice: once by the library's reader as a public key, which vouches for the
  // header and the modulus, and once by hand for the primes. A failed ASSERT leaves only this
  // helper, so the caller would go on with empty parts.
  const ByteString blob = FromHexText(test::rsa_peer::kPrivateBlob);
  RSAKeyParts read;
  ASSERT_EQ(ReadRSAKeyBlob(blob.Bytes(), blob.Length(), false, read), 0);
  // An RSA2 blob has p and q after n; the full reader wants the CRT parts too.
  const uint8_t* h = blob.Bytes();
  // The four lengths are little-endian fields at offsets 8, 12, 16 and 20. Two bytes of n, p and q
  // are read because a 2048-bit modulus has 256 bytes, stored as 00 01; for e the low byte is
  // enough.
  const int32_t cbE = h[8], cbN = h[12] | (h[13] << 8), cbP = h[16] | (h[17] << 8),
                cbQ = h[20] | (h[21] << 8);
  // The numbers follow the 24-byte header without gaps in the order e, n, p, q, so each offset is
  // the sum of the lengths before it. d and the CRT parts stay empty.
  parts.e.Assign(h + 24, cbE);
  parts.n.Assign(h + 24 + cbE, cbN);
  parts.p.Assign(h + 24 + cbE + cbN, cbP);
  parts.q.Assign(h + 24 + cbE + cbN + cbP, cbQ);
  // Agreement with the library's reader on n shows that the hand-computed offsets are right at
  // least up to the modulus.
  EXPECT_EQ(BytesHex(read.n), BytesHex(parts.n));
}

// The keys and blobs of cng_blob_peer.py as name -> hex.
std::map<std::string, std::string> PeerTable() {
  std::map<std::string, std::string> peer;
  for (const auto& line : test::ReferenceLines("keys/cng_blob_peer.py")) {
    const auto f = test::Split(line);
    // Lines that do not split into exactly two fields are skipped. A name that is absent later
    // reads as an empty string, because operator[] on the map inserts one instead of failing.
    if (f.size() == 2) peer[f[0]] = f[1];
  }
  return peer;
}

TEST(PlatformKeyClasses, TheFactoryHandsOutTheCNGKeys) {
  // An empty factory brings back the default classes, so recording keys installed elsewhere in the
  // same process cannot answer here.
  SetPlatformKeyFactory(PlatformKeyFactory());
  std::unique_ptr<RSAKey> rsa(NewPlatformRSAKey());
  std::unique_ptr<DSAKey> dsa(NewPlatformDSAKey());
  std::unique_ptr<ECKey> ec(NewPlatformECKey());
  EXPECT_NE(dynamic_cast<PlatformRSAKey*>(rsa.get()), nullptr);
  EXPECT_NE(dynamic_cast<PlatformDSAKey*>(dsa.get()), nullptr);
  EXPECT_NE(dynamic_cast<PlatformECKey*>(ec.get()), nullptr);
  EXPECT_EQ(ec->GetParts().curveId, 0);
  // Mode 1 and FIPS mode reach them, mode 0 the own class.
  RSAKeyParts parts;
  // The provider calls below need real numbers: under CNG they are imported and must give 0.
  PeerRSAParts(parts);
  for (int fips = 0; fips < 2; ++fips) {
    test::FIPSSwitches switches(fips == 1);
    CryptoProvider provider;
    // The provider holds the platform key even when its import answered -1, which is why the class
    // can be checked natively as well.
    EXPECT_EQ(provider.SetRSAKey(parts, 1), HaveCNG() ? 0 : -1);
    EXPECT_NE(dynamic_cast<PlatformRSAKey*>(provider.HeldRSAKey()), nullptr);
    CryptoProvider own;
    own.SetRSAKey(parts, 0);
    // Mode 0 yields the own class only while FIPS is off; with the switch on, the same call must
    // hold a platform key, so the comparison flips with the loop variable.
    EXPECT_EQ(dynamic_cast<PlatformRSAKey*>(own.HeldRSAKey()) != nullptr, fips == 1);
  }
}

// A hash name CNG has no algorithm for would sign or verify without a DigestInfo: refused with
// 9998 before any CNG call (a key without a handle answers -2 for the names CNG knows).
TEST(PlatformKeyClasses, UnknownHashNamesAreRefusedFirst) {
  // The names that give -2 got past the name check and stopped at the missing handle. They include
  // lower case, "RAW", the empty string and null, so matching ignores case and a missing name is
  // no error.
  const struct {
    const char* name;
    int expected;
  } cases[] = {{"SHA224", 9998}, {"SHA3-256", 9998}, {"sha512/256", 9998},
               {"X", 9998},      {"RAW", -2},        {"raw", -2},
               {"", -2},         {nullptr, -2},      {"SHA1", -2},
               {"sha256", -2},   {"SHA384", -2},     {"MD5", -2}};
  PlatformRSAKey key;
  const uint8_t hash[32] = {1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    ByteString out;
    // Starting from 7 makes it visible that Verify writes 0 to the result even when it refuses the
    // call.
    int32_t valid = 7;
    EXPECT_EQ(key.Sign(hash, 32, c.name, out, false, -1), c.expected);
    EXPECT_EQ(key.Sign(hash, 32, c.name, out, true, -1), c.expected);
    EXPECT_EQ(key.Verify(hash, 32, hash, 32, c.name, valid, true, -1, false), c.expected);
    EXPECT_EQ(valid, 0);
  }
  ByteString out;
  // The hash name matters for OAEP only. The same "SHA224" passes the check once the OAEP flag is
  // false, and the call then ends at the missing handle with -2; a null MGF name is accepted too.
  EXPECT_EQ(key.Encrypt(hash, 32, out, true, nullptr, 0, "SHA224", "SHA1"), 9998);
  EXPECT_EQ(key.Encrypt(hash, 32, out, false, nullptr, 0, "SHA224", nullptr), -2);
  EXPECT_EQ(key.Decrypt(hash, 32, out, true, nullptr, 0, "SHA256", nullptr), -2);
}

TEST(PlatformKeyClasses, ECChecksComeInOrderBeforeCNG) {
  PlatformECKey key;
  const uint8_t hash[64] = {1};
  int32_t valid = 7;
  // Each call mends the fault that the one before it reported, so the code that comes back tells
  // which check stopped it: an empty hash gives 1402, an empty signature 1405, and a key without a
  // public part 1403.
  EXPECT_EQ(key.Verify(hash, 0, hash, 64, valid), 1402);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(key.Verify(hash, 32, hash, 0, valid), 1405);
  EXPECT_EQ(key.Verify(hash, 32, hash, 64, valid), 1403);
  // One-letter values are enough for the checks that ask only whether a part is empty. The code
  // stays 1403, now because no key was imported.
  key.GetParts().x.AssignCStr("x");
  key.GetParts().y.AssignCStr("y");
  EXPECT_EQ(key.Verify(hash, 32, hash, 64, valid), 1403);  // no handle
  ByteString out;
  EXPECT_EQ(key.Sign(hash, 32, out), 1404);
  // EdDSA has no place in this class: signing and verifying both answer 1410.
  EXPECT_EQ(key.EdDSASign(hash, 32, out, 0, nullptr, 0), 1410);
  EXPECT_EQ(key.EdDSAVerify(hash, 32, hash, 64, valid, 0, nullptr, 0), 1410);
  ECKeyParts peer;
  peer.x.AssignCStr("x");
  peer.y.AssignCStr("y");
  // The peer is complete, so 1404 here speaks of the key's own missing private part. Setting d
  // afterwards lets the next calls reach the checks of the derivation's arguments.
  EXPECT_EQ(key.DeriveKey(peer, 0, out, hash, 1, hash, 1, nullptr, 0), 1404);
  key.GetParts().d.AssignCStr("d");
  // With derivation 12 a second buffer of 63 bytes gives 1407. At 64 bytes that check passes and
  // the empty first buffer gives 1408.
  EXPECT_EQ(key.DeriveKey(peer, 12, out, hash, 1, hash, 63, nullptr, 0), 1407);
  EXPECT_EQ(key.DeriveKey(peer, 12, out, hash, 0, hash, 64, nullptr, 0), 1408);
  EXPECT_EQ(
      key.DeriveKeyConcat(peer, "SHA256", hash, 1, hash, 1, hash, 0, nullptr, 0, nullptr, 0, out),
      1413);
  // The key stays on curve 0, so a peer on curve 1 cannot agree with it. 1414 comes back although
  // the derivation number is 99 and the buffers are null, hence the curves are compared before
  // those matter.
  peer.curveId = 1;
  EXPECT_EQ(key.DeriveKey(peer, 99, out, nullptr, 0, nullptr, 0, nullptr, 0), 1414);
  ECKeyParts complete, x25519;
  complete.d.AssignCStr("d");
  complete.x.AssignCStr("x");
  complete.y.AssignCStr("y");
  // With d, x and y present nothing has to be computed, so the answer is 0 even in a run without
  // CNG.
  EXPECT_EQ(key.CompletePublicPart(complete), 0);
  x25519.curveId = 5;
  x25519.rawPrivate.AssignCStr("k");
  x25519.d.AssignCStr("k");
  EXPECT_EQ(key.CompletePublicPart(x25519), 1410);
  PlatformECKey other;
  // Generate takes the curve from the key's own parts, so curve 5 has to be set there and not in
  // the output record.
  other.GetParts().curveId = 5;
  EXPECT_EQ(other.Generate(true, complete), 1410);
}

TEST(PlatformKeyClasses, RSAAgreesWithThePeer) {
  RSAKeyParts parts;
  PeerRSAParts(parts);
  PlatformRSAKey key;
  const int imported = key.SetParts(parts);
  // The natively expected -1 is asserted before the return, so a run without CNG still checks how
  // the import fails.
  ASSERT_EQ(imported, HaveCNG() ? 0 : -1);
  if (!HaveCNG()) return;
  const ByteString digest = FromHexText(test::rsa_peer::kDigest);
  ByteString signature;
  ASSERT_EQ(key.Sign(digest.Bytes(), digest.Length(), "SHA256", signature, false, 0), 0);
  // PKCS#1 v1.5 signatures contain no randomness, so the bytes must equal the peer's. PSS
  // signatures are salted, which is why that half checks the peer's signature instead of comparing
  // a new one.
  EXPECT_EQ(BytesHex(signature), test::rsa_peer::kPKCS1Signature);
  const ByteString pss = FromHexText(test::rsa_peer::kPSSSignature);
  int32_t valid = 0;
  ASSERT_EQ(key.Verify(digest.Bytes(), digest.Length(), pss.Bytes(), pss.Length(), "SHA256", valid,
                       true, -1, false),
            0);
  EXPECT_EQ(valid, 1);
  ByteString changed(digest);
  // One flipped bit in the digest must leave the status at 0 and change only the result: a
  // signature that does not match is an answer, not an error. Callers have to look at both values.
  changed.Bytes()[0] ^= 1;
  valid = 5;
  ASSERT_EQ(key.Verify(changed.Bytes(), changed.Length(), pss.Bytes(), pss.Length(), "SHA256",
                       valid, true, -1, false),
            0);
  EXPECT_EQ(valid, 0);
  // Wine 8's NCryptEncrypt and NCryptDecrypt serve no RSA padding.
  ByteString out;
  const int encrypted = key.Encrypt(digest.Bytes(), 16, out, false, nullptr, 0, nullptr, nullptr);
  const int decrypted = key.Decrypt(pss.Bytes(), pss.Length(), out, true, nullptr, 0, "SHA1", "");
  Note("NCryptEncrypt", encrypted);
  Note("NCryptDecrypt", decrypted);
  EXPECT_EQ(encrypted, static_cast<int>(0x8009002D));
  EXPECT_EQ(decrypted, static_cast<int>(0x80090029));
  // Clear must also drop the handle, which reads as 0 when no key is held.
  EXPECT_EQ(key.Clear(), 0);
  EXPECT_EQ(key.KeyHandle(), 0u);
}

TEST(PlatformKeyClasses, RSACompletionGivesThePeersParts) {
  RSAKeyParts parts;
  PeerRSAParts(parts);
  PlatformRSAKey key;
  const int completed = key.CompleteParts(parts);
  ASSERT_EQ(completed, HaveCNG() ? 0 : -1);
  // Completion imports the numbers for the calculation only; the key object must not hold a handle
  // afterwards, whether the call worked or not.
  EXPECT_EQ(key.KeyHandle(), 0u);
  if (!HaveCNG()) return;
  const auto lines = test::ReferenceLines(
      "keys/rsa_crt_peer.py",
      test::Cat(BytesHex(parts.e), " ", BytesHex(parts.p), " ", BytesHex(parts.q)));
  ASSERT_EQ(lines.size(), 5u);
  auto bare = [](const ByteString& b) {
    std::string h = BytesHex(b);
    while (h.size() > 1 && h[0] == '0') h.erase(0, 1);
    return h;
  };
  const std::string d = bare(parts.d);
  // RSA has more than one working d for the same e, p and q, so either of the peer's first two
  // lines is accepted. The CRT parts have one value each.
  EXPECT_TRUE(d == lines[0] || d == lines[1]) << d;
  EXPECT_EQ(bare(parts.dp), lines[2]);
  EXPECT_EQ(bare(parts.dq), lines[3]);
  EXPECT_EQ(bare(parts.qi), lines[4]);
  // Nothing to derive: left alone.
  RSAKeyParts publicOnly;
  publicOnly.e.AssignString(parts.e);
  publicOnly.n.AssignString(parts.n);
  EXPECT_EQ(key.CompleteParts(publicOnly), 0);
  EXPECT_TRUE(publicOnly.d.IsEmpty());
}

TEST(PlatformKeyClasses, RSAGenerationGivesAKeyTheOwnEngineAccepts) {
  PlatformRSAKey key;
  RSAKeyParts parts;
  const int generated = key.Generate(2048, parts);
  ASSERT_EQ(generated, HaveCNG() ? 0 : -1);
  if (!HaveCNG()) return;
  EXPECT_EQ(parts.n.Length(), 256);
  BigInteger n, p, q, product;
  n.FromBytes(parts.n.Bytes(), parts.n.Length());
  p.FromBytes(parts.p.Bytes(), parts.p.Length());
  q.FromBytes(parts.q.Bytes(), parts.q.Length());
  // Multiplying the exported primes shows that n, p and q belong together and were cut from the
  // blob at the right places.
  ASSERT_EQ(p.Multiply(q, product), 0);
  EXPECT_EQ(product.Compare(n), 0);
  const uint8_t hash[32] = {9, 8, 7};
  ByteString signature;
  ASSERT_EQ(key.Sign(hash, 32, "SHA256", signature, true, -1), 0);
  InternalRSAKey own;
  // The exported parts go into the own engine, which then checks a signature made through the CNG
  // handle. That fails if the export and the held key differ.
  ASSERT_EQ(own.SetParts(parts), 0);
  int32_t valid = 0;
  ASSERT_EQ(
      own.Verify(hash, 32, signature.Bytes(), signature.Length(), "SHA256", valid, true, -1, true),
      0);
  EXPECT_EQ(valid, 1);
  // A key already held is exported as it is.
  RSAKeyParts again;
  // The requested 1024 bits are ignored because the key already holds a 2048-bit pair; the call
  // only exports, and n stays the same.
  ASSERT_EQ(key.Generate(1024, again), 0);
  EXPECT_EQ(BytesHex(again.n), BytesHex(parts.n));
}

TEST(PlatformKeyClasses, DSAVerifiesThePeersSignature) {
  std::map<std::string, std::string> peer = PeerTable();
  DSAKeyParts parts;
  parts.p = FromHexText(peer["dsa1024.p"]);
  parts.q = FromHexText(peer["dsa1024.q"]);
  parts.g = FromHexText(peer["dsa1024.g"]);
  parts.y = FromHexText(peer["dsa1024.y"]);
  const ByteString digest = FromHexText(peer["dsa1024.digest"]);
  const ByteString der = FromHexText(peer["dsa1024.signature"]);
  ByteString r, s, rs, fitted;
  // The peer's signature is DER, while the key takes r and s side by side at the width of q. Each
  // is fitted to 20 bytes, so rs has 40; without the fitting a short r would shift s.
  ASSERT_TRUE(ParseDERSignature(der.Bytes(), der.Length(), r, s));
  FitBytesToLength(r.Bytes(), r.Length(), 20, rs);
  FitBytesToLength(s.Bytes(), s.Length(), 20, fitted);
  rs.AppendString(fitted);
  PlatformDSAKey key;
  ASSERT_EQ(key.SetParts(parts), Expected(0)) << "public import";
  int32_t valid = 7;
  // Natively the import above failed, so no handle is held and Verify answers -2 with the result
  // reset to 0.
  EXPECT_EQ(key.Verify(digest.Bytes(), digest.Length(), rs.Bytes(), rs.Length(), valid),
            HaveCNG() ? 0 : -2);
  EXPECT_EQ(valid, HaveCNG() ? 1 : 0);
  // Byte 5 lies in r, which fills bytes 0 to 19. The call itself still succeeds and only the
  // result turns to 0.
  rs.Bytes()[5] ^= 0x20;
  EXPECT_EQ(key.Verify(digest.Bytes(), digest.Length(), rs.Bytes(), rs.Length(), valid),
            HaveCNG() ? 0 : -2);
  EXPECT_EQ(valid, 0);
  // The private import, a private export and 2048-bit keys are beyond Wine 8's DSA.
  parts.x = FromHexText(peer["dsa1024.x"]);
  PlatformDSAKey priv;
  const int privateImport = priv.SetParts(parts);
  EXPECT_EQ(privateImport, Expected(0xC00000BB));
  DSAKeyParts generated;
  PlatformDSAKey fresh, big;
  const int generate = fresh.Generate(1024, generated);
  EXPECT_EQ(generate, Expected(0xC0000002));
  // A 2048-bit pair is made, but its private export fails as above; its version 2 public blob
  // is refused.
  const int generateBig = big.Generate(2048, generated);
  EXPECT_EQ(generateBig, Expected(0xC0000002));
  DSAKeyParts v2;
  v2.p = FromHexText(peer["dsa2048.p"]);
  v2.q = FromHexText(peer["dsa2048.q"]);
  v2.g = FromHexText(peer["dsa2048.g"]);
  v2.y = FromHexText(peer["dsa2048.y"]);
  PlatformDSAKey second;
  const int importV2 = second.SetParts(v2);
  EXPECT_EQ(importV2, Expected(0xC00000BB));
  if (HaveCNG()) {
    Note("BCryptImportKeyPair of a DSAPRIVATEBLOB", privateImport);
    Note("BCryptExportKey of a DSAPRIVATEBLOB", generate);
    Note("BCryptExportKey of a 2048-bit DSAPRIVATEBLOB", generateBig);
    Note("BCryptImportKeyPair of a version 2 DSAPUBLICBLOB", importV2);
  }
}

TEST(PlatformKeyClasses, ECKeysGiveWinesStatuses) {
  std::map<std::string, std::string> peer = PeerTable();
  ECKeyParts parts;
  parts.curveId = 0;
  parts.x = FromHexText(peer["ec1.x"]);
  parts.y = FromHexText(peer["ec1.y"]);
  parts.d = FromHexText(peer["ec1.d"]);
  PlatformECKey key;
  const int imported = key.SetParts(parts);
  EXPECT_EQ(imported, Expected(0x80090027));
  ECKeyParts out;
  PlatformECKey fresh;
  const int generated = fresh.Generate(true, out);
  EXPECT_EQ(generated, Expected(0x80090029));
  ECKeyParts privateOnly;
  privateOnly.curveId = 0;
  // Without x and y CompletePublicPart has something to compute, so unlike a complete record this
  // one reaches CNG and brings back its status.
  privateOnly.d.AssignString(parts.d);
  const int completed = key.CompletePublicPart(privateOnly);
  EXPECT_EQ(completed, Expected(0x80090027));
  ByteString derived;
  // A CNG status comes back here and not 1404, so the private part given to SetParts is still held
  // although its import failed.
  const int agreed = key.DeriveKey(parts, 99, derived, nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_EQ(agreed, Expected(0x80090027));
  EXPECT_EQ(GeneratePlatformECKey(1, out), Expected(0x80090029));
  if (HaveCNG()) {
    Note("NCryptImportKey of an ECC blob", imported);
    Note("NCryptCreatePersistedKey ECDSA_P256", generated);
  }
}

TEST(PlatformKeyClasses, SmartCardKeysCheckTheirArgumentsFirst) {
  const void* none = nullptr;
  // The setters take the address of a context variable. &fake leads to a non-null context and
  // &none to a null one, so the two stand for a present and a missing context.
  const void* fake = &none;  // never reaches CNG: the checks refuse first
  CryptoProvider provider;
  // The PIN literal is split because a hex escape takes in every hex digit that follows; written
  // in one piece, the 4 would become part of the escape.
  EXPECT_EQ(provider.SetSmartCardRSAKey(&fake,
                                        "12\x80"
                                        "4",
                                        0),
            9998);
  EXPECT_STREQ(provider.LastErrorText.CStr(),
               "Cannot initialize RSA: smartCardPin contains non-ascii characters.");
  EXPECT_EQ(provider.SetSmartCardECKey(&fake, "\xC3\xA9", 0), 9998);
  EXPECT_STREQ(provider.LastErrorText.CStr(),
               "Cannot initialize ECC: smartCardPin contains non-ascii characters.");
  // A pointer to a null context and a null pointer give the same code and text.
  EXPECT_EQ(provider.SetSmartCardRSAKey(&none, "1234", 0), 9998);
  EXPECT_STREQ(provider.LastErrorText.CStr(),
               "Context must be specified when calling this method.");
  EXPECT_EQ(provider.SetSmartCardECKey(nullptr, nullptr, 0), 9998);
  EXPECT_STREQ(provider.LastErrorText.CStr(),
               "Context must be specified when calling this method.");
  // After four refusals the provider still has no algorithm, so a refused call leaves no
  // half-installed key.
  EXPECT_EQ(provider.AlgorithmId(), -1);
  if (HaveCNG()) return;  // a made-up context must not reach crypt32
  EXPECT_EQ(provider.SetSmartCardRSAKey(&fake, "1234", 0), -1);
  // From here on the arguments pass and the missing CNG gives -1. The algorithm id and the key
  // object are set all the same, 18 with an RSA key and 22 with an EC key.
  EXPECT_EQ(provider.AlgorithmId(), 18);
  EXPECT_NE(dynamic_cast<PlatformRSAKey*>(provider.HeldRSAKey()), nullptr);
  EXPECT_EQ(provider.SetSmartCardECKey(&fake, "", 0), -1);
  EXPECT_EQ(provider.AlgorithmId(), 22);
  // Setting the EC key has also dropped the RSA key set just before.
  EXPECT_EQ(provider.HeldRSAKey(), nullptr);
  EXPECT_NE(dynamic_cast<PlatformECKey*>(provider.HeldECKey()), nullptr);
}

TEST(PlatformKeyClasses, StorageProviderImportAndExport) {
  const uint8_t blob[8] = {'R', 'S', 'A', '2'};
  // An empty name, a null name and a null blob each mean that there is nothing to import, and the
  // answer is 0 and not an error. Callers cannot read 0 as proof that a key was stored.
  EXPECT_EQ(ImportKeyToStorageProvider(0, "", blob, 8, 0, "Microsoft Platform Crypto Provider",
                                       "RSAPRIVATEBLOB", nullptr, 0, nullptr),
            0);
  EXPECT_EQ(ImportKeyToStorageProvider(0, nullptr, blob, 8, 0, "x", "RSAPRIVATEBLOB", nullptr, 0,
                                       nullptr),
            0);
  EXPECT_EQ(ImportKeyToStorageProvider(0, "key", nullptr, 8, 0, "x", "RSAPRIVATEBLOB", nullptr, 0,
                                       nullptr),
            0);
  // Wine has one software provider under every name, whose import refuses a key-name list.
  RSAKeyParts parts;
  PeerRSAParts(parts);
  ByteString rsa2;
  const char16_t* type = nullptr;
  // e, n, p and q are all an RSAPRIVATEBLOB carries, so the peer's parts suffice without d.
  ASSERT_EQ(BuildRSAKeyBlob(parts, rsa2, &type), 0);
  const int imported = ImportKeyToStorageProvider(0, "tavrel-test-key", rsa2.Bytes(), rsa2.Length(),
                                                  0, "Microsoft Platform Crypto Provider",
                                                  "RSAPRIVATEBLOB", nullptr, 0, "migration");
  EXPECT_EQ(imported, Expected(0x80090029));
  uint8_t out[2048];
  // The size goes in as the capacity of the buffer and comes back as the length written, which
  // must be 0 after a failure.
  int32_t size = sizeof out;
  const int exported = ExportKeyFromStorageProvider(
      "tavrel-test-key", out, "Microsoft Platform Crypto Provider", "RSAPUBLICBLOB", "", size);
  EXPECT_EQ(exported, Expected(0x80090029));
  EXPECT_EQ(size, 0);
  if (HaveCNG()) {
    Note("NCryptImportKey with a key-name list", imported);
    Note("NCryptOpenKey", exported);
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// FIPS mode computes finite-field DH through CNG's "DH" algorithm, which Wine 8 does not have
// (BCryptOpenAlgorithmProvider answers STATUS_NOT_FOUND); sizes are checked first.
TEST(PlatformKeyClasses, FIPSDiffieHellmanGoesThroughCNG) {
  std::map<std::string, std::string> peer = PeerTable();
  const BigInteger p = test::Hex(peer["dh.p"]), x = test::Hex(peer["dh.x"]),
                   y = test::Hex(peer["dh.peer"]), g = test::Hex("02");
  BigInteger own, mine, secret;
  const int generated = CNGDHGenerateKeyPair(g, p, own, mine);
  EXPECT_EQ(generated, Expected(0xC0000002));
  const int agreed = CNGDHAgree(y, x, p, nullptr, nullptr, secret);
  EXPECT_EQ(agreed, Expected(0xC0000002));
  // A peer value longer than p never reaches CNG.
  const BigInteger longer = test::Hex(std::string("01") + peer["dh.p"]);
  EXPECT_EQ(CNGDHAgree(longer, x, p, nullptr, nullptr, secret), 9998);
  {
    // The inner scope ends the FIPS setting before the next DHAgree; without it that call would go
    // to CNG as well.
    test::FIPSSwitches fips(true);
    EXPECT_EQ(DHAgree(y, x, p, secret, nullptr), Expected(0xC0000002));
  }
  // FIPS off: the own big integers.
  ASSERT_EQ(DHAgree(y, x, p, secret, nullptr), 0);
  BigInteger expected;
  // The shared secret is y to the power x modulo p, computed here directly as a check on DHAgree.
  ASSERT_EQ(y.ModPow(x, p, expected), 0);
  EXPECT_EQ(secret.Compare(expected), 0);
  if (HaveCNG()) Note("BCryptOpenAlgorithmProvider of DH", generated);
}

}  // namespace
}  // namespace tavrel
