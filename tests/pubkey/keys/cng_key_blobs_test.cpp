// The CNG key blobs and derivation lists against blobs packed by Python's struct module from
// keys of python3-cryptography (cng_blob_peer.py): what the writers build equals the peer's
// bytes, and the readers give the peer's parts back; short or lying headers are refused.
#include "pubkey/keys/cng_key_blobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "../pubkey_test_support.h"
#include "crypto/cng/cng_names.h"

namespace tavrel {
namespace {

using test::BytesHex;

// The peer's lines as name -> hex, made once for the suite (DSA-3072 generation takes seconds).
const std::map<std::string, std::string>& Peer() {
  // The lambda fills a function-local static, so the peer script runs on the first call and later
  // calls get the same map.
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t;
    for (const std::string& line : test::ReferenceLines("keys/cng_blob_peer.py")) {
      const auto fields = test::Split(line);
      // A name printed twice keeps its last value; lines of three or more fields are dropped.
      if (fields.size() == 2) t[fields[0]] = fields[1];
      // A name with nothing after it stands for an empty value. It must still be in the map, or
      // PeerBytes would count it as missing and fail the test.
      if (fields.size() == 1) t[fields[0]] = "";
    }
    return t;
  }();
  return table;
}

// Looks up one name and decodes its hex. A missing name records a failure and gives an empty
// string, and the caller runs on: gtest's ASSERT macros need a void function, so this uses EXPECT
// plus an early return.
ByteString PeerBytes(const std::string& name) {
  const auto found = Peer().find(name);
  EXPECT_NE(found, Peer().end()) << name;
  if (found == Peer().end()) return ByteString();
  const std::vector<uint8_t> bytes = test::HexBytes(found->second);
  return ByteString(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Copies the listed numbers of the peer into parts. targets and all are parallel arrays, so their
// order must match. A part that is not listed keeps what it had, and a name outside the eight is
// passed over without an error.
void LoadRSA(RSAKeyParts& parts, const char* const* names, int count) {
  ByteString* targets[] = {&parts.e,  &parts.n,  &parts.p,  &parts.q,
                           &parts.dp, &parts.dq, &parts.qi, &parts.d};
  const char* const all[] = {"e", "n", "p", "q", "dp", "dq", "qi", "d"};
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < 8; ++j)
      if (std::strcmp(names[i], all[j]) == 0) *targets[j] = PeerBytes(std::string("rsa.") + all[j]);
}

TEST(CNGKeyBlobs, RSABlobFollowsThePartsPresent) {
  const char* const pub[] = {"e", "n"};
  const char* const primes[] = {"e", "n", "p", "q"};
  // d and dp are present but dq and qi are not. The expected bytes are those of the four-part set,
  // so an incomplete set of private numbers is left out of the blob altogether.
  const char* const some[] = {"e", "n", "p", "q", "d", "dp"};
  const char* const full[] = {"e", "n", "p", "q", "dp", "dq", "qi", "d"};
  const struct {
    const char* const* names;
    int count;
    const char* blob;
    const char16_t* type;
  } cases[] = {{pub, 2, "rsa.RSA1", u"RSAPUBLICBLOB"},
               {primes, 4, "rsa.RSA2", u"RSAPRIVATEBLOB"},
               {some, 6, "rsa.RSA2", u"RSAPRIVATEBLOB"},
               {full, 8, "rsa.RSA3", u"RSAFULLPRIVATEBLOB"}};
  for (const auto& c : cases) {
    RSAKeyParts parts;
    LoadRSA(parts, c.names, c.count);
    ByteString blob;
    const char16_t* type = nullptr;
    ASSERT_EQ(BuildRSAKeyBlob(parts, blob, &type), 0);
    EXPECT_EQ(BytesHex(blob), BytesHex(PeerBytes(c.blob))) << c.blob << " from " << c.count;
    EXPECT_TRUE(SameWideText(type, c.type)) << c.blob;
  }
}

TEST(CNGKeyBlobs, RSAReaderGivesThePeersParts) {
  RSAKeyParts parts;
  const ByteString full = PeerBytes("rsa.RSA3");
  ASSERT_EQ(ReadRSAKeyBlob(full.Bytes(), full.Length(), true, parts), 0);
  const char* names[] = {"e", "n", "p", "q", "dp", "dq", "qi", "d"};
  const ByteString* got[] = {&parts.e,  &parts.n,  &parts.p,  &parts.q,
                             &parts.dp, &parts.dq, &parts.qi, &parts.d};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(BytesHex(*got[i]), BytesHex(PeerBytes(std::string("rsa.") + names[i]))) << names[i];
  RSAKeyParts pub;
  const ByteString one = PeerBytes("rsa.RSA1");
  ASSERT_EQ(ReadRSAKeyBlob(one.Bytes(), one.Length(), false, pub), 0);
  EXPECT_EQ(BytesHex(pub.n), BytesHex(PeerBytes("rsa.n")));
  EXPECT_TRUE(pub.d.IsEmpty());
}

// Each reader given a blob cut short, or a header that claims more than the bytes hold, refuses
// it with -2 and leaves the parts untouched.
TEST(CNGKeyBlobs, ReadersRefuseShortAndLyingBlobs) {
  const ByteString rsa = PeerBytes("rsa.RSA3");
  const ByteString dsa1 = PeerBytes("dsa1024seed.private");
  const ByteString dsa2 = PeerBytes("dsa2048.private");
  const ByteString dh = PeerBytes("dh.DHPV");
  ByteString lyingRSA(rsa), lyingDSA(dsa2), lyingDH(dh);
  // Byte 14 is the third byte of the little-endian field at offset 12, so 0x10 there adds
  // 0x100000: the header now claims a modulus of more than a million bytes.
  lyingRSA.Bytes()[14] = 0x10;  // cbModulus
  // The field held 32, the byte length of q. At 64 the header asks for 32 bytes more for q and 32
  // more for x than the blob has.
  lyingDSA.Bytes()[20] = 0x40;  // cbGroupSize
  // The field starts at offset 4 and held 256, stored as 00 01 00 00. With 0x10 as its second byte
  // it reads 0x1000, or 4096.
  lyingDH.Bytes()[5] = 0x10;    // cbKey
  // The cuts sit at the edges of the headers: 8 is a whole DH header with no numbers behind it, 23
  // and 24 are one short of and exactly the RSA header, 51 is one short of the 52-byte version 1
  // DSA header, and 100 ends inside the numbers.
  for (int32_t cut : {0, 3, 8, 23, 24, 51, 100}) {
    RSAKeyParts r;
    // The marker would be lost if the reader stored parts before it had checked the lengths.
    r.e.AssignCStr("kept");
    EXPECT_EQ(ReadRSAKeyBlob(rsa.Bytes(), cut, true, r), -2) << cut;
    EXPECT_STREQ(r.e.CStr(), "kept");
    DSAKeyParts d;
    EXPECT_EQ(ReadDSAKeyBlob(dsa1.Bytes(), cut, d), -2) << cut;
    EXPECT_EQ(ReadDSAKeyBlob(dsa2.Bytes(), cut, d), -2) << cut;
    ByteString y, x;
    EXPECT_EQ(ReadDHPrivateBlob(dh.Bytes(), cut, y, x), -2) << cut;
  }
  RSAKeyParts r;
  // Here the header is whole and truthful and just the last byte is missing, so the reader has to
  // compare the sum of the part lengths with the length it was given.
  EXPECT_EQ(ReadRSAKeyBlob(rsa.Bytes(), rsa.Length() - 1, true, r), -2);
  EXPECT_EQ(ReadRSAKeyBlob(lyingRSA.Bytes(), lyingRSA.Length(), false, r), -2);
  DSAKeyParts d;
  EXPECT_EQ(ReadDSAKeyBlob(dsa1.Bytes(), dsa1.Length() - 1, d), -2);
  EXPECT_EQ(ReadDSAKeyBlob(lyingDSA.Bytes(), lyingDSA.Length(), d), -2);
  EXPECT_TRUE(d.p.IsEmpty());
  ByteString y, x;
  EXPECT_EQ(ReadDHPrivateBlob(lyingDH.Bytes(), lyingDH.Length(), y, x), -2);
  ByteString other(dsa1);
  // The length and the size fields stay those of a valid blob, so the refusal can come from the
  // unknown magic alone.
  std::memcpy(other.Bytes(), "DSPX", 4);
  EXPECT_EQ(ReadDSAKeyBlob(other.Bytes(), other.Length(), d), -2);
}

// Fills parts from the peer's lines under name. Without withPrivate, x stays empty in a fresh
// DSAKeyParts, and that is what makes BuildDSAKeyBlob write a public blob, since it takes no flag
// for the kind. The counter is read as a big-endian 32-bit number.
void LoadDSA(const std::string& name, DSAKeyParts& parts, bool withPrivate) {
  parts.p = PeerBytes(name + ".p");
  parts.q = PeerBytes(name + ".q");
  parts.g = PeerBytes(name + ".g");
  parts.y = PeerBytes(name + ".y");
  if (withPrivate) parts.x = PeerBytes(name + ".x");
  parts.seed = PeerBytes(name + ".seed");
  parts.counter = static_cast<int32_t>(PeerBytes(name + ".counter").GetUInt32BE());
}

TEST(CNGKeyBlobs, DSABlobsOfBothVersionsEqualThePeers) {
  const struct {
    const char* name;
    const char16_t* privateType;
  } cases[] = {{"dsa1024seed", u"DSAPRIVATEBLOB"},
               {"dsa1024", u"DSAPRIVATEBLOB"},
               {"dsa2048", u"DSAPRIVATEBLOB"},
               {"dsa3072", u"DSAPRIVATEBLOB"}};
  for (const auto& c : cases) {
    for (bool withPrivate : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withPrivate ? " private" : " public"));
      DSAKeyParts parts;
      LoadDSA(c.name, parts, withPrivate);
      ByteString blob;
      const char16_t* type = nullptr;
      ASSERT_EQ(BuildDSAKeyBlob(parts, blob, &type), 0);
      const ByteString expected =
          PeerBytes(std::string(c.name) + (withPrivate ? ".private" : ".public"));
      EXPECT_EQ(BytesHex(blob), BytesHex(expected));
      EXPECT_TRUE(SameWideText(type, withPrivate ? u"DSAPRIVATEBLOB" : u"DSAPUBLICBLOB"));
      // Read back: a seed-less key comes back with counter 0 and no seed.
      DSAKeyParts read;
      // The reader gets the peer's bytes and not the blob built above, so a mistake shared by
      // writer and reader cannot cancel out.
      ASSERT_EQ(ReadDSAKeyBlob(expected.Bytes(), expected.Length(), read), 0);
      EXPECT_EQ(BytesHex(read.p), BytesHex(parts.p));
      EXPECT_EQ(BytesHex(read.q), BytesHex(parts.q));
      EXPECT_EQ(BytesHex(read.y), BytesHex(parts.y));
      // In the public round both sides are empty, which shows that the reader leaves x alone when
      // the blob has none.
      EXPECT_EQ(BytesHex(read.x), BytesHex(parts.x));
      EXPECT_EQ(BytesHex(read.seed), BytesHex(parts.seed));
      EXPECT_EQ(read.counter, parts.seed.IsEmpty() ? 0 : parts.counter);
    }
  }
}

TEST(CNGKeyBlobs, DSASizesOutsideTheVersionsAreRefused) {
  DSAKeyParts parts;
  LoadDSA("dsa2048", parts, true);
  ByteString blob;
  const char16_t* type = nullptr;
  // 2048 bits with a 28-byte q (N = 224) has no blob here.
  parts.q.DeleteLeft(4);
  EXPECT_EQ(BuildDSAKeyBlob(parts, blob, &type), -2);
  DSAKeyParts small;
  LoadDSA("dsa1024", small, false);
  small.p.DeleteLeft(72);  // 448 bits
  EXPECT_EQ(BuildDSAKeyBlob(small, blob, &type), -2);
  // The size goes to the nearest multiple of 64 bits, halves upward. 124 bytes are 992 bits, or
  // 15.5 units, and give 16 * 64 = 1024; 123 bytes are 15.375 units and give 15 * 64 = 960. A p
  // that is a few bytes short thus still counts as its nominal size.
  EXPECT_EQ(DSAKeyBits(128), 1024);
  EXPECT_EQ(DSAKeyBits(256), 2048);
  EXPECT_EQ(DSAKeyBits(124), 1024);
  EXPECT_EQ(DSAKeyBits(123), 960);
}

TEST(CNGKeyBlobs, ECBlobMagicsAndFitting) {
  const struct {
    const char* name;
    int32_t curveId;
    // Last character of the public blob's magic; the private blob has the next digit up.
    int digit;
  } curves[] = {{"ec1", 0, 1}, {"ec3", 1, 3}, {"ec5", 2, 5}};
  for (const auto& c : curves) {
    ECKeyParts parts;
    parts.curveId = c.curveId;
    parts.x = PeerBytes(std::string(c.name) + ".x");
    parts.y = PeerBytes(std::string(c.name) + ".y");
    parts.d = PeerBytes(std::string(c.name) + ".d");
    for (bool agreement : {false, true})
      for (bool priv : {false, true}) {
        // For ec3 this gives "ECS3" with both flags clear and "ECK4" with both set.
        const std::string magic =
            std::string("EC") + (agreement ? "K" : "S") + std::to_string(c.digit + (priv ? 1 : 0));
        ByteString blob;
        ASSERT_EQ(parts.ToCNGBlob(priv, agreement, blob), 0) << magic;
        EXPECT_EQ(BytesHex(blob), BytesHex(PeerBytes(std::string(c.name) + "." + magic))) << magic;
        ECKeyParts back;
        ASSERT_EQ(back.FromCNGBlob(blob), 0);
        // FromCNGBlob is told no curve, so the id has to come from the blob itself, for both the S
        // and the K magics.
        EXPECT_EQ(back.curveId, c.curveId);
      }
    // A copy without d. Asked for a private blob it returns 0 and leaves the output as it was, so
    // a caller cannot take 0 as proof that a blob was written.
    ECKeyParts publicOnly;
    publicOnly.Assign(parts, false);
    ByteString untouched("left");
    EXPECT_EQ(publicOnly.ToCNGBlob(true, false, untouched), 0);
    EXPECT_STREQ(untouched.CStr(), "left");
  }
  ECKeyParts other;
  // An id outside the three above is an error with a code of its own, unlike the missing d.
  other.curveId = 7;
  ByteString blob;
  EXPECT_EQ(other.ToCNGBlob(false, false, blob), 1410);
  EXPECT_EQ(NISTCurveCoordinateBytes(1), 48);
}

TEST(CNGKeyBlobs, DERSignatureTurnsIntoFittedRS) {
  const ByteString der = PeerBytes("ecdsa.der");
  // In DER, byte 3 is the length of r, after the sequence tag, its length and the integer tag. At
  // 33 the conversion must drop one byte to reach the 32-byte width; a shorter r would not test
  // that.
  ASSERT_EQ(der.Bytes()[3], 33);  // r has its leading zero byte
  ByteString raw;
  ASSERT_EQ(ECDSASignatureDERToCNG(der.Bytes(), der.Length(), 32, raw), 0);
  EXPECT_EQ(BytesHex(raw), BytesHex(PeerBytes("ecdsa.raw")));
  ByteString again;
  // A signature that is already a raw 64-byte pair must pass through unchanged.
  ASSERT_EQ(ECDSASignatureDERToCNG(raw.Bytes(), raw.Length(), 32, again), 0);
  EXPECT_EQ(BytesHex(again), BytesHex(raw));
}

TEST(CNGKeyBlobs, DHBlobsAndTheKeySizeOfP) {
  const ByteString p = PeerBytes("dh.p"), peer = PeerBytes("dh.peer");
  const ByteString y = PeerBytes("dh.y"), x = PeerBytes("dh.x");
  // One byte shorter than the key size, so the public blob below matches only if this value is
  // padded in front to 256 bytes.
  ASSERT_EQ(peer.Length(), 255);
  ASSERT_EQ(CheckDHSizes(p.Length(), peer.Length()), 0);
  const int32_t cbKey = DHKeyBytes(p.Length());
  EXPECT_EQ(cbKey, 256);
  ByteString g;
  g.AppendByte(2);
  ByteString header, pub, priv;
  ASSERT_EQ(BuildDHParameterHeader(p, g, cbKey, header), 0);
  EXPECT_EQ(BytesHex(header), BytesHex(PeerBytes("dh.DHPM")));
  // A null x gives the public blob; the call with &x below gives the private one.
  ASSERT_EQ(BuildDHKeyBlob(p, g, peer, nullptr, cbKey, pub), 0);
  EXPECT_EQ(BytesHex(pub), BytesHex(PeerBytes("dh.DHPB")));
  ASSERT_EQ(BuildDHKeyBlob(p, g, y, &x, cbKey, priv), 0);
  EXPECT_EQ(BytesHex(priv), BytesHex(PeerBytes("dh.DHPV")));
  ByteString readY, readX, fittedY, fittedX;
  ASSERT_EQ(ReadDHPrivateBlob(priv.Bytes(), priv.Length(), readY, readX), 0);
  // The reader returns y and x at the full field width, leading zeros included, so the expected
  // values are widened the same way before the comparison.
  FitBytesToLength(y.Bytes(), y.Length(), 256, fittedY);
  FitBytesToLength(x.Bytes(), x.Length(), 256, fittedX);
  EXPECT_EQ(BytesHex(readY), BytesHex(fittedY));
  EXPECT_EQ(BytesHex(readX), BytesHex(fittedX));
  // p sets the size: a 129-byte p is never cut, and peer values beyond p or 512 bytes are refused.
  EXPECT_EQ(DHKeyBytes(129), 136);
  EXPECT_EQ(DHKeyBytes(132), 136);
  EXPECT_EQ(DHKeyBytes(128), 128);
  // The peer value may be as long as p but no longer, and p may have up to 512 bytes. The second
  // call fails on p alone, as 100 is well within it.
  EXPECT_EQ(CheckDHSizes(256, 257), 9998);
  EXPECT_EQ(CheckDHSizes(513, 100), 9998);
  EXPECT_EQ(CheckDHSizes(512, 512), 0);
}

// Text of an entry whose length counts bytes and includes the ending NUL: for u"SHA1" it is 10,
// and 10 / 2 - 1 = 4 characters. The entry must hold at least the NUL, or the subtraction wraps.
std::u16string Wide(const CNGBuffer& b) {
  return std::u16string(static_cast<const char16_t*>(b.data), b.length / 2 - 1);
}

TEST(CNGKeyBlobs, KDFNamesHashesAndListsByMethod) {
  const uint8_t first[3] = {1, 2, 3}, second[64] = {}, key[5] = {9};
  const struct {
    int32_t method;
    const char16_t* kdf;
    const char16_t* hash;  // null: no hash entry
    // Expected entry types in list order; those past count are not compared.
    uint32_t types[4];
    uint32_t count;
  } cases[] = {
      {0, u"HASH", u"SHA1", {0, 1, 2}, 3},
      {1, u"HASH", u"SHA256", {0, 1, 2}, 3},
      {2, u"HASH", u"SHA384", {0, 1, 2}, 3},
      {3, u"HASH", u"SHA512", {0, 1, 2}, 3},
      {4, u"HASH", u"MD2", {0, 1, 2}, 3},
      {5, u"HASH", u"MD4", {0, 1, 2}, 3},
      {6, u"HASH", u"MD5", {0, 1, 2}, 3},
      {7, u"HMAC", u"SHA1", {0, 3, 1, 2}, 4},
      {8, u"HMAC", u"SHA256", {0, 3, 1, 2}, 4},
      {9, u"HMAC", u"SHA384", {0, 3, 1, 2}, 4},
      {10, u"HMAC", u"SHA512", {0, 3, 1, 2}, 4},
      {11, u"HMAC", u"MD5", {0, 3, 1, 2}, 4},
      {12, u"TLS_PRF", nullptr, {4, 5}, 2},
      {99, u"TRUNCATE", nullptr, {}, 0},
      {13, u"", nullptr, {1, 2}, 2},
  };
  // The HMAC methods have a type 3 entry between the hash name and types 1 and 2. Method 99 has no
  // entries at all, while 13 gets an empty name and still lists both inputs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    KDFParameters params;
    BuildKDFParameters(c.method, first, 3, second, 64, key, 5, params);
    EXPECT_TRUE(SameWideText(params.kdf, c.kdf));
    ASSERT_EQ(params.list.count, c.count);
    // An empty list is handed out as a null pointer, not as a list with count 0.
    EXPECT_EQ(params.List() == nullptr, c.count == 0);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(params.buffers[i].type, c.types[i]) << i;
    if (c.hash) {
      EXPECT_EQ(Wide(params.buffers[0]), std::u16string(c.hash));
    }
    // With no entries, count - 1 would wrap to a huge unsigned index, so entry 0 is named instead
    // and then not looked at.
    const CNGBuffer& last = params.buffers[c.count ? c.count - 1 : 0];
    if (c.count) {
      // Compared by address: the entry points at the caller's bytes and holds no copy, so second
      // has to outlive params.
      EXPECT_EQ(last.data, static_cast<const void*>(second));
      EXPECT_EQ(last.length, 64u);
    }
  }
  KDFParameters concat;
  // The fourth input is null with length 0 and leaves no entry, so five inputs give four entries
  // and the types jump from 10 to 12.
  BuildConcatKDFParameters(first, 3, first, 1, first, 2, nullptr, 0, key, 5, concat);
  EXPECT_TRUE(SameWideText(concat.kdf, u"SP800_56A_CONCAT"));
  ASSERT_EQ(concat.list.count, 4u);
  const uint32_t types[] = {8, 9, 10, 12};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(concat.buffers[i].type, types[i]);
}

TEST(CNGKeyBlobs, DerivationChecksInOrder) {
  ECKeyParts own, peer, publicOnly, otherCurve;
  own.curveId = peer.curveId = publicOnly.curveId = 0;
  otherCurve.curveId = 1;
  for (ECKeyParts* k : {&own, &peer, &publicOnly, &otherCurve}) {
    // These texts just make x and y non-empty. They are no curve points, and the rows that expect
    // 0 show that the checks do not ask for any.
    k->x.AssignCStr("x");
    k->y.AssignCStr("y");
  }
  own.d.AssignCStr("d");
  ECKeyParts none;
  // Several rows break more than one rule, so the code returned shows which check runs first: own
  // private part (1404), peer's public part (1403), same curve (1414). Method 12 then refuses a
  // second input of 63 bytes (1407) before an empty first one (1408); methods 0 and 99 accept both
  // lengths as given.
  const struct {
    const ECKeyParts* own;
    const ECKeyParts* peer;
    int32_t method, firstLength, secondLength;
    int expected;
  } derive[] = {
      {&publicOnly, &none, 12, 0, 0, 1404},
      {&own, &none, 12, 0, 0, 1403},
      {&own, &otherCurve, 12, 0, 0, 1414},
      {&own, &peer, 12, 0, 63, 1407},
      {&own, &peer, 12, 0, 64, 1408},
      {&own, &peer, 12, 1, 64, 0},
      {&own, &peer, 0, 0, 0, 0},
      {&own, &peer, 99, 0, 3, 0},
  };
  for (const auto& c : derive)
    EXPECT_EQ(CheckDeriveKey(*c.own, *c.peer, c.method, c.firstLength, c.secondLength), c.expected);
  // The same three key checks come first, then id, u and v must each be above zero, in that order
  // (1411, 1412, 1413). The row with -1 shows that a negative length is refused like zero.
  const struct {
    const ECKeyParts* own;
    const ECKeyParts* peer;
    int32_t id, u, v;
    int expected;
  } concat[] = {
      {&publicOnly, &none, 0, 0, 0, 1404}, {&own, &none, 0, 0, 0, 1403},
      {&own, &otherCurve, 0, 0, 0, 1414},  {&own, &peer, 0, 0, 0, 1411},
      {&own, &peer, 1, 0, 0, 1412},        {&own, &peer, 1, 1, 0, 1413},
      {&own, &peer, -1, 1, 1, 1411},       {&own, &peer, 1, 1, 1, 0},
  };
  for (const auto& c : concat)
    EXPECT_EQ(CheckDeriveKeyConcat(*c.own, *c.peer, c.id, c.u, c.v), c.expected);
}

TEST(CNGKeyBlobs, SmartCardPinAndExportPolicy) {
  ByteString pin;
  ASSERT_EQ(WideTextProperty("1234", pin), 0);
  // Two little-endian bytes per character plus a two-byte terminator: 4 * 2 + 2 = 10 bytes.
  EXPECT_EQ(BytesHex(pin), "31003200330034000000");
  // pin still holds the ten bytes from above, so length 0 shows that empty text clears the output
  // and writes no lone terminator.
  ASSERT_EQ(WideTextProperty("", pin), 0);
  EXPECT_EQ(pin.Length(), 0);
  // 0x80 and 0xff are the two ends of the non-ASCII range. Where char is signed both are negative,
  // so comparing a plain char with 0x7f would miss them.
  EXPECT_TRUE(HasNonAsciiByte("12\x80"));
  EXPECT_TRUE(HasNonAsciiByte("\xff"));
  EXPECT_FALSE(HasNonAsciiByte("1234~"));
  EXPECT_FALSE(HasNonAsciiByte(nullptr));
  // The name must match exactly to give 0: another case, a trailing space, an empty name and null
  // all give 3.
  const struct {
    const char* name;
    uint32_t policy;
  } providers[] = {{"Microsoft Platform Crypto Provider", 0},
                   {"microsoft platform crypto provider", 3},
                   {"Microsoft Platform Crypto Provider ", 3},
                   {"Microsoft Software Key Storage Provider", 3},
                   {"Microsoft Smart Card Key Storage Provider", 3},
                   {"", 3},
                   {nullptr, 3}};
  for (const auto& c : providers)
    EXPECT_EQ(StorageProviderExportPolicy(c.name), c.policy) << (c.name ? c.name : "null");
}

}  // namespace
}  // namespace tavrel
