/*
 * Checks the TLS 1.3 key schedule in two ways: against the published values of RFC 8448 and the
 * ACVP vectors, and by properties such as output lengths and which bytes a PSK binder depends on.
 * The stages share one TLS13Secrets and must run in order, early, handshake, application, then
 * resumption, because each starts from a secret an earlier one left there. The functions under
 * test return 0 on success and write their results through the last arguments.
 */
#include <gtest/gtest.h>

#include "tls/tls13_key_schedule.h"
#include "tls/tls_prf.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::FromBytes;
using test::tls::Hex;
using test::tls::ToHex;

std::string HexOf(const ByteString& s) {
  return ToHex(s.Bytes(), static_cast<size_t>(s.Length()));
}

ByteString B(const char* hex) {
  return FromBytes(Hex(hex));
}

// The simple 1-RTT handshake of RFC 8448 section 3 (X25519, TLS_AES_128_GCM_SHA256): the
// secrets of the schedule from its shared secret, and the traffic key of its server handshake
// traffic secret.
TEST(TLS13KeySchedule, Rfc8448SimpleHandshakeSecrets) {
  TLS13Secrets s;
  // No PSK and no ClientHello hash. RFC 8446 puts a hash length of zero bytes in the place of an
  // absent PSK, and the expected value is the early secret for that input.
  ASSERT_EQ(0, ComputeEarlySecret(kPRFSHA256, 16, ByteString(), nullptr, s));
  EXPECT_EQ("33ad0a1c607ec03b09e6cd9893680ce210adf300aa1f2660e1b22e10f170f92a",
            HexOf(s.earlySecret));
  ByteString empty, derived;
  // Despite its name this is not an empty string but the 32-byte hash of no messages, which the
  // "derived" step between two stages takes as its transcript hash.
  ASSERT_EQ(0, TranscriptHash(kPRFSHA256, nullptr, 0, empty));
  // The label is given without the "tls13 " prefix that the RFC's label expansion puts before it.
  ASSERT_EQ(0, DeriveSecret(kPRFSHA256, s.earlySecret, "derived", empty, derived));
  EXPECT_EQ("6f2615a108c702c5678f54fc9dbab69716c076189c48250cebeac3576c3611ba", HexOf(derived));
  const ByteString shared = B("8bd4054fb55b9d63fdfbacf9f04b9f0d35e6d63f537563efd46272900f89492d");
  ByteString hash;
  // The hash of no messages is passed where the hash of the hellos belongs, so the traffic secrets
  // this leaves in s are not those of the RFC. The handshake and master secrets do not depend on
  // the transcript, and only they are compared.
  ASSERT_EQ(0, ComputeHandshakeSecrets(kPRFSHA256, 16, shared, empty, s));
  EXPECT_EQ("1dc826e93606aa6fdc0aadc12f741b01046aa6b99f691ed221a9f0ca043fbeac",
            HexOf(s.handshakeSecret));
  EXPECT_EQ("18df06843d13a08bf2a449844c5f8a478001bc4d4c627984d5a41da8d0402919",
            HexOf(s.masterSecret));
  ByteString key, iv;
  // For the reason above the server's traffic secret is given here as a literal, not read from s.
  // The key is 16 bytes as asked for, 32 hex digits, and the IV 12 bytes, 24 digits.
  ASSERT_EQ(0, TrafficKeys(kPRFSHA256,
                           B("b67b7d690cc16c4e75e54213cb2d37b4e9c912bcded9105d42befd59d391ad38"),
                           16, key, iv));
  EXPECT_EQ("3fce516009c21727d0f2e4e86ee403bc", HexOf(key));
  EXPECT_EQ("5d313eb2671276ee13000b30", HexOf(iv));
}

// The resumed handshake of RFC 8448 section 4: the client early traffic secret from the early
// secret of the PSK over the hash of its 512-byte ClientHello.
TEST(TLS13KeySchedule, Rfc8448ClientEarlyTrafficSecret) {
  const Bytes hello =
      Hex("010001fc03031bc3ceb6bbe39cff938355b5a50adb6db21b7a6af649d7b4bc419d7876487d95000006130113"
          "03130201"
          "0001cd0000000b0009000006736572766572ff01000100000a00140012001d00170018001901000101010201"
          "03010400"
          "3300260024001d0020e4ffb68ac05f8d96c99da26698346c6be16482badddafe051a66b4f18d668f0b002a00"
          "00002b00"
          "03020304000d0020001e040305030603020308040805080604010501060102010402050206020202002d0002"
          "0101001c"
          "0002400100150057000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000"
          "2900dd00b800b22c035d829359ee5ff7af4ec900000000262a6494dc486d2c8a34cb33fa90bf1b0070ad3c49"
          "8883c936"
          "7c09a2be785abc55cd226097a3a982117283f82a03a143efd3ff5dd36d64e861be7fd61d2827db279cce1450"
          "77d454a3"
          "664d4e6da4d29ee03725a6a4dafcd0fc67d2aea70529513e3da2677fa5906c5b3f7d8f92f228bda40dda7214"
          "70f9fbf2"
          "97b5aea617646fac5c03272e970727c621a79141ef5f7de6505e5bfbc388e93343694093934ae4d357fad6aa"
          "cb002120"
          "3add4fb2d8fdf822a0ca3cf7678ef5e88dae990141c5924d57bb6fa31b9e5f9d");
  // A digit lost from the split literals shows up here and not as an unexplained wrong secret, and
  // the next call can rely on 512 readable bytes.
  ASSERT_EQ(512u, hello.size());
  ByteString hash, secret;
  ASSERT_EQ(0, TranscriptHash(kPRFSHA256, hello.data(), 512, hash));
  ASSERT_EQ(0, DeriveSecret(kPRFSHA256,
                            B("9b2188e9b2fc6d64d71dc329900e20bb41915000f678aa839cbb797cb7d8332c"),
                            "c e traffic", hash, secret));
  EXPECT_EQ("3fb86c4116d420112f6c8af653592a4ba95a2295ab84595fb50bf264ec76c9b0", HexOf(secret));
}

// The ACVP TLS 1.3 KDF: DHE, PSK and PSK-DHE groups for SHA-256 and SHA-384. The transcripts
// of the vectors are the concatenated random strings.
TEST(TLS13KeySchedule, AcvpKdf) {
  test::cipher::Json vectors, expected;
  ASSERT_TRUE(test::tls::LoadAcvp(test::PeerTempDir("acvp-tls13"), "TLS-v1.3", vectors, expected));
  int checked = 0;
  const auto& groups = vectors.items[1]["testGroups"].items;
  // Vectors and expected results are matched by position, g for the group and i for the test, so a
  // group that is skipped must still advance g.
  for (size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    const std::string& alg = group["hmacAlg"].text;
    if (alg != "SHA2-256" && alg != "SHA2-384") continue;
    const int32_t prf = alg == "SHA2-384" ? kPRFSHA384 : kPRFSHA256;
    for (size_t i = 0; i < group["tests"].items.size(); ++i) {
      const auto& t = group["tests"].items[i];
      const auto& want = expected.items[1]["testGroups"].items[g]["tests"].items[i];
      const std::string mode = group["runningMode"].text;
      // An empty PSK is passed on as it is, and ComputeEarlySecret deals with its absence.
      const ByteString psk = mode == "DHE" ? ByteString() : FromBytes(t["psk"].HexBytes());
      ByteString dhe;
      // Without a key exchange the schedule takes zeros of the hash length, 32 or 48 bytes, as the
      // shared secret. Here the caller has to supply them, unlike the PSK.
      if (mode == "PSK") {
        dhe.AppendRepeated(0, TLS13HashLength(prf));
      } else {
        dhe = FromBytes(t["dhe"].HexBytes());
      }
      // The transcript only grows, and it is hashed before each further part is added: h1 covers
      // the ClientHello, h2 runs to the ServerHello, h3 to the server's Finished and h4 to the
      // client's Finished.
      Bytes transcript = t["helloClientRandom"].HexBytes();
      ByteString h1, h2, h3, h4, empty;
      TranscriptHash(prf, transcript.data(), static_cast<int32_t>(transcript.size()), h1);
      Append(transcript, t["helloServerRandom"].HexBytes());
      TranscriptHash(prf, transcript.data(), static_cast<int32_t>(transcript.size()), h2);
      Append(transcript, t["finishedServerRandom"].HexBytes());
      TranscriptHash(prf, transcript.data(), static_cast<int32_t>(transcript.size()), h3);
      Append(transcript, t["finishedClientRandom"].HexBytes());
      TranscriptHash(prf, transcript.data(), static_cast<int32_t>(transcript.size()), h4);
      TLS13Secrets s;
      // Passing h1 is what asks for the client's early traffic secret. The key length of 16 serves
      // for SHA-384 as well, since this test compares secrets and no keys.
      ASSERT_EQ(0, ComputeEarlySecret(prf, 16, psk, &h1, s));
      ByteString earlyExporter;
      // Derived here from the early secret, over the same hash as the client's early traffic
      // secret.
      ASSERT_EQ(0, DeriveSecret(prf, s.earlySecret, "e exp master", h1, earlyExporter));
      ASSERT_EQ(0, ComputeHandshakeSecrets(prf, 16, dhe, h2, s));
      ASSERT_EQ(0, ComputeApplicationSecrets(prf, 16, h3, s));
      ASSERT_EQ(0, ComputeResumptionMasterSecret(prf, h4, s));
      // Pairs each name in the expected results with the value computed for it. The pointers lead
      // into locals of this iteration.
      const std::pair<const char*, const ByteString*> rows[] = {
          {"clientEarlyTrafficSecret", &s.clientEarlyTrafficSecret},
          {"earlyExporterMasterSecret", &earlyExporter},
          {"clientHandshakeTrafficSecret", &s.clientHandshakeTrafficSecret},
          {"serverHandshakeTrafficSecret", &s.serverHandshakeTrafficSecret},
          {"clientApplicationTrafficSecret", &s.clientApplicationTrafficSecret},
          {"serverApplicationTrafficSecret", &s.serverApplicationTrafficSecret},
          {"exporterMasterSecret", &s.exporterMasterSecret},
          {"resumptionMasterSecret", &s.resumptionMasterSecret}};
      for (const auto& row : rows) {
        EXPECT_EQ(want[row.first].text, HexOf(*row.second)) << alg << " " << mode << row.first;
      }
      ++checked;
    }
  }
  // Three modes with two hashes make at least 6 tests. Without this check, vectors in which no
  // group matched would pass unnoticed.
  EXPECT_GE(checked, 6);
}

// SHA-384 suites: every secret and finished key 48 bytes, AES-256 keys 32; the content a
// CertificateVerify signs is 64 + 33 + 1 + H bytes with the signer's text.
TEST(TLS13KeySchedule, LengthsAndCertificateVerifyContent) {
  for (int32_t prf : {kPRFSHA256, kPRFSHA384}) {
    const int32_t h = TLS13HashLength(prf);
    const int32_t keyLength = prf == kPRFSHA384 ? 32 : 16;
    TLS13Secrets s;
    // Short texts serve as shared secret and transcript hash, because the lengths checked below
    // come from the hash function and not from the inputs.
    ByteString shared("shared secret"), hash("hash"), binder, next;
    ASSERT_EQ(0, ComputeEarlySecret(prf, keyLength, ByteString(), &hash, s));
    ASSERT_EQ(0, ComputeHandshakeSecrets(prf, keyLength, shared, hash, s));
    ASSERT_EQ(0, ComputeApplicationSecrets(prf, keyLength, hash, s));
    for (const ByteString* secret :
         {&s.earlySecret, &s.handshakeSecret, &s.clientHandshakeTrafficSecret, &s.serverFinishedKey,
          &s.clientFinishedKey, &s.masterSecret, &s.serverApplicationTrafficSecret,
          &s.exporterMasterSecret}) {
      EXPECT_EQ(h, secret->Length());
    }
    EXPECT_EQ(keyLength, s.clientApplicationKey.Length());
    EXPECT_EQ(12, s.serverHandshakeIV.Length());
    // Both sides' keys come from the same handshake secret and transcript hash, so only the labels
    // for client and server keep them apart.
    EXPECT_FALSE(s.clientHandshakeKey.Equals(s.serverHandshakeKey));
    ByteString hello;
    hello.AppendRepeated(7, 200);
    // Of the 200 bytes the last SingleBinderLength(prf) count as the binders. The master secret
    // serves as the resumption secret, since only the length of the result is checked.
    ASSERT_EQ(0, CalcPSKBinder(prf, ByteString(), hello.Bytes(), 200, SingleBinderLength(prf),
                               s.masterSecret, ByteString(), binder));
    EXPECT_EQ(h, binder.Length());
    ASSERT_EQ(0, NextTrafficSecret(prf, s.clientApplicationTrafficSecret, next));
    EXPECT_EQ(h, next.Length());
    ByteString content;
    ASSERT_EQ(0, CertificateVerifyContent(prf, hello, true, content));
    // Gives 130 bytes for SHA-256 and 146 for SHA-384. The 200-byte hello adds only h bytes, so
    // the function hashes the transcript itself. A shorter result must stop the test here, before
    // the fixed offsets below are read.
    ASSERT_EQ(64 + 33 + 1 + h, content.Length());
    EXPECT_EQ(0x20, content.Bytes()[63]);
    // Compares 34 bytes for a text of 33: the literal's closing zero is matched with the zero byte
    // that separates the text from the hash, at offset 97.
    EXPECT_EQ(0, memcmp(content.Bytes() + 64, "TLS 1.3, client CertificateVerify", 34));
    // The same content is used again, so the call has to replace what it held. Appending would
    // leave the client's text at offset 64.
    ASSERT_EQ(0, CertificateVerifyContent(prf, hello, false, content));
    EXPECT_EQ(0, memcmp(content.Bytes() + 64, "TLS 1.3, server CertificateVerify", 34));
  }
}

// The binder covers everything before the binders vector and the messages before the hello
// (the message_hash and HelloRetryRequest of a second ClientHello); the binders themselves
// are not covered.
TEST(TLS13KeySchedule, BinderCoversPartialHelloAndPrecedingMessages) {
  // The length is given because the nonce begins with a zero byte, at which a C string would end.
  const ByteString secret("resumption secret"), nonce("\x00\x01", 2);
  ByteString hello;
  hello.AppendRepeated(1, 100);
  hello.AppendRepeated(0, SingleBinderLength(kPRFSHA256));
  const int32_t binders = SingleBinderLength(kPRFSHA256);
  ByteString first, sameWithBinder, afterRetry, otherNonce;
  ASSERT_EQ(0, CalcPSKBinder(kPRFSHA256, ByteString(), hello.Bytes(), hello.Length(), binders,
                             secret, nonce, first));
  ByteString withBinder;
  withBinder.AppendString(hello);
  // The last byte lies within the binders, so this hello differs from the first one only in the
  // part that is not covered.
  withBinder.Bytes()[withBinder.Length() - 1] = 0x55;
  ASSERT_EQ(0, CalcPSKBinder(kPRFSHA256, ByteString(), withBinder.Bytes(), withBinder.Length(),
                             binders, secret, nonce, sameWithBinder));
  EXPECT_TRUE(first.Equals(sameWithBinder));
  ASSERT_EQ(0, CalcPSKBinder(kPRFSHA256, ByteString("message_hash+HRR"), hello.Bytes(),
                             hello.Length(), binders, secret, nonce, afterRetry));
  EXPECT_FALSE(first.Equals(afterRetry));
  // The nonce goes into the derivation of the PSK from the resumption secret, so another nonce
  // gives another binder key although the hello is the same.
  ASSERT_EQ(0, CalcPSKBinder(kPRFSHA256, ByteString(), hello.Bytes(), hello.Length(), binders,
                             secret, ByteString(), otherNonce));
  EXPECT_FALSE(first.Equals(otherNonce));
  ByteString none;
  // Binders of 20 bytes in a hello of 10 would leave -10 bytes to hash, and the call has to report
  // an error.
  EXPECT_NE(0, CalcPSKBinder(kPRFSHA256, ByteString(), hello.Bytes(), 10, 20, secret, nonce, none));
}

}  // namespace
}  // namespace tavrel
