// The key records: copying, comparing without changing, sizes, the getters and attributes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/heap.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/keys/key_holder.h"
#include "pubkey/pubkey_test_support.h"

namespace tavrel {
namespace {

// The first byte is set apart from the rest so that a test can choose the leading byte, the one
// that decides whether a number has leading zeros.
ByteString Filled(int32_t length, uint8_t first, uint8_t rest) {
  ByteString b;
  b.SetLength(length);
  for (int32_t i = 0; i < length; ++i) b.Bytes()[i] = i == 0 ? first : rest;
  return b;
}

// Gives patterns with the sizes of a 2048-bit key, not numbers that are related as in a real one,
// so they suit copying, comparing and padding but no RSA arithmetic. dq is one byte short of its
// 128 bytes on purpose, which the comparison test uses.
void FillRSA(KeyHolder& k) {
  k.keyType = kKeyRSA;
  k.rsaParts.e = Filled(3, 1, 1);
  k.rsaParts.n = Filled(256, 0xC1, 0x55);
  k.rsaParts.p = Filled(128, 0xE1, 0x11);
  k.rsaParts.q = Filled(128, 0xD1, 0x22);
  k.rsaParts.dp = Filled(128, 0x71, 0x33);
  k.rsaParts.dq = Filled(127, 0x61, 0x44);
  k.rsaParts.qi = Filled(128, 0x51, 0x55);
  k.rsaParts.d = Filled(256, 0x41, 0x66);
}

// Writes the key type and the listed parts as hex with a bar before each. A part that gained or
// lost a leading zero changes the text, although its number is the same, and the bars show which
// part the bytes belong to.
std::string Snapshot(const KeyHolder& k) {
  std::string s = std::to_string(k.keyType);
  for (const ByteString* b :
       {&k.rsaParts.e, &k.rsaParts.n, &k.rsaParts.p, &k.rsaParts.q, &k.rsaParts.dp, &k.rsaParts.dq,
        &k.rsaParts.qi, &k.rsaParts.d, &k.dsaParts.p, &k.dsaParts.x, &k.ecParts.x, &k.ecParts.y,
        &k.ecParts.d, &k.edParts.rawPublic, &k.edParts.rawPrivate})
    s += test::Cat("|", test::BytesHex(*b));
  return s;
}

TEST(KeyHolder, EqualsLeavesBothRecordsAsTheyWere) {
  KeyHolder a, b;
  FillRSA(a);
  FillRSA(b);
  // The same numbers with other leading zeros.
  ByteString padded;
  // b's dq becomes 128 bytes against a's 127: a different length but the same number.
  padded.AppendByte(0);
  padded.AppendString(a.rsaParts.dq);
  b.rsaParts.dq = padded;
  // Taken before Equals runs, so padding or trimming done in place on either record would show.
  const std::string beforeA = Snapshot(a), beforeB = Snapshot(b);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(Snapshot(a), beforeA);
  EXPECT_EQ(Snapshot(b), beforeB);
  // A part longer than half the modulus differs in a byte that cutting would drop.
  KeyHolder c;
  FillRSA(c);
  ByteString longer = Filled(129, 0x09, 0x11);
  // The part is now 0x09 followed by exactly a's 128 bytes. A comparison that kept only the last
  // 128 bytes would call the two equal.
  std::memcpy(longer.Bytes() + 1, a.rsaParts.p.Bytes(), 128);
  c.rsaParts.p = longer;
  EXPECT_FALSE(a.Equals(c));
  // Puts p back so that the changed last bit of d is the only difference left.
  c.rsaParts.p = a.rsaParts.p;
  c.rsaParts.d.Bytes()[255] ^= 1;
  EXPECT_FALSE(a.Equals(c));

  KeyHolder e1, e2;
  e1.keyType = e2.keyType = kKeyEC;
  e1.ecParts.curveId = e2.ecParts.curveId = 0;
  e1.ecParts.x = e2.ecParts.x = Filled(32, 1, 2);
  e1.ecParts.y = Filled(32, 3, 4);
  // The y values share their first byte and differ only after it.
  e2.ecParts.y = Filled(32, 3, 5);
  EXPECT_FALSE(e1.Equals(e2));
  e2.ecParts.y = e1.ecParts.y;
  e2.ecParts.curve = FindNamedCurve(0);  // only the cache differs
  EXPECT_TRUE(e1.Equals(e2));
  // Two fresh records hold the same nothing, but without a key type there is no key to compare, so
  // Equals says false.
  KeyHolder none1, none2;
  EXPECT_FALSE(none1.Equals(none2));
  EXPECT_FALSE(a.Equals(e1));
}

TEST(RSAKeyParts, PadToModulusLength) {
  KeyHolder k;
  FillRSA(k);
  // 255 bytes are rounded up to an even 256, which makes the length of the halves 128; p with 126
  // bytes then gains two leading zeros.
  k.rsaParts.n = Filled(255, 0xC1, 0x55);
  k.rsaParts.p = Filled(126, 0xE1, 0x11);
  ByteString wide;
  wide.AppendByte(0);
  wide.AppendByte(0);
  // q is 130 bytes with two leading zeros, so fitting it to 128 removes just those, and its first
  // byte becomes 0xD1.
  wide.AppendString(Filled(128, 0xD1, 0x22));
  k.rsaParts.q = wide;
  k.rsaParts.qi.Clear();
  ASSERT_EQ(k.rsaParts.PadToModulusLength(), 0);
  EXPECT_EQ(k.rsaParts.n.Length(), 256);
  EXPECT_EQ(k.rsaParts.n.Bytes()[0], 0);
  EXPECT_EQ(k.rsaParts.d.Length(), 256);
  EXPECT_EQ(k.rsaParts.p.Length(), 128);
  EXPECT_EQ(k.rsaParts.q.Length(), 128);
  EXPECT_EQ(k.rsaParts.q.Bytes()[0], 0xD1);
  // An empty part stays empty: filling it with zeros would make a missing value look present.
  EXPECT_TRUE(k.rsaParts.qi.IsEmpty());
  // The public exponent keeps its own length and is not padded to the modulus.
  EXPECT_EQ(k.rsaParts.e.Length(), 3);
  // A part wider than its length keeps its non-zero bytes.
  k.rsaParts.dp = Filled(130, 0x71, 0x33);
  ASSERT_EQ(k.rsaParts.PadToModulusLength(), 0);
  // All 130 bytes count here, so the part stays longer than 128 and the call still succeeds.
  EXPECT_EQ(k.rsaParts.dp.Length(), 130);
}

TEST(KeyHolder, KeyBits) {
  KeyHolder k;
  FillRSA(k);
  k.rsaParts.n = Filled(255, 0xC1, 0x55);
  // 255 bytes round up to 256, and 256 * 8 = 2048.
  EXPECT_EQ(k.GetKeyBits(), 2048);
  k.rsaParts.n = Filled(258, 0, 0x55);
  k.rsaParts.n.Bytes()[1] = 0;
  // The leading zeros do not count: 258 bytes less two zeros leave 256.
  EXPECT_EQ(k.rsaParts.ModulusLength(), 256);
  KeyHolder dsa;
  dsa.keyType = kKeyDSA;
  dsa.dsaParts.p = Filled(128, 0x80, 1);
  EXPECT_EQ(dsa.GetKeyBits(), 1024);
  KeyHolder ec;
  ec.keyType = kKeyEC;
  ec.ecParts.curveId = 2;
  // The size is the curve's true 521 bits, not a number rounded up to whole bytes.
  EXPECT_EQ(ec.GetKeyBits(), 521);
  ec.keyType = kKeyEdDSA;
  ec.edParts.curveId = 4;
  // Ed448 keys have 57 bytes, and 57 * 8 = 456.
  EXPECT_EQ(ec.GetKeyBits(), 456);
  EXPECT_EQ(KeyHolder().GetKeyBits(), 0);
}

TEST(KeyHolder, GettersAndPublicKey) {
  KeyHolder k;
  FillRSA(k);
  RSAKeyParts out;
  // The second argument asks for the public parts only: e and n are copied and the six private
  // parts come back empty.
  ASSERT_EQ(k.GetRSAParts(out, true), 0);
  EXPECT_EQ(test::BytesHex(out.e), test::BytesHex(k.rsaParts.e));
  EXPECT_EQ(test::BytesHex(out.n), test::BytesHex(k.rsaParts.n));
  for (const ByteString* s : {&out.p, &out.q, &out.dp, &out.dq, &out.qi, &out.d})
    EXPECT_TRUE(s->IsEmpty());
  EXPECT_FALSE(k.rsaParts.d.IsEmpty());  // the record keeps its private parts
  EXPECT_TRUE(k.HasPrivateKey());
  DSAKeyParts dsaOut;
  // A marker value, so the refused call below can be shown to leave its output alone.
  dsaOut.p = Filled(4, 1, 1);
  // Asking for the parts of another key type returns -1 instead of giving empty parts with
  // success.
  EXPECT_EQ(k.GetDSAParts(dsaOut, false), -1);
  EXPECT_EQ(dsaOut.p.Length(), 4);  // untouched
  ECKeyParts ecOut;
  EXPECT_EQ(k.GetECParts(ecOut, false), -1);

  KeyHolder ed;
  ed.keyType = kKeyEdDSA;
  ed.edParts.curveId = 3;
  ed.edParts.rawPublic = Filled(32, 9, 9);
  ed.edParts.rawPrivate = Filled(32, 7, 7);
  EXPECT_TRUE(ed.HasPrivateKey());
  KeyHolder pub;
  // GetPublicKey keeps the key type, the curve and the public value and leaves the raw private key
  // out, so HasPrivateKey turns false on the result.
  ASSERT_EQ(ed.GetPublicKey(pub), 0);
  EXPECT_EQ(pub.keyType, kKeyEdDSA);
  EXPECT_EQ(pub.edParts.curveId, 3);
  EXPECT_EQ(pub.edParts.rawPublic.Length(), 32);
  EXPECT_TRUE(pub.edParts.rawPrivate.IsEmpty());
  EXPECT_FALSE(pub.HasPrivateKey());
  EXPECT_TRUE(pub.ecParts.x.IsEmpty());

  KeyHolder dsa;
  dsa.keyType = kKeyDSA;
  dsa.dsaParts.p = Filled(128, 0x80, 1);
  dsa.dsaParts.q = Filled(20, 0x80, 2);
  dsa.dsaParts.g = Filled(128, 0x20, 3);
  dsa.dsaParts.x = Filled(20, 0x10, 4);
  dsa.dsaParts.counter = 77;
  EXPECT_TRUE(dsa.HasPrivateKey());
  ASSERT_EQ(dsa.GetDSAParts(dsaOut, true), 0);
  EXPECT_TRUE(dsaOut.x.IsEmpty());
  // The generation counter is public and comes along even when x is left out.
  EXPECT_EQ(dsaOut.counter, 77);
}

// A completion function that is easy to recognise: it writes a marker into a missing dp, fails
// with 1410 for DSA and does nothing for other keys.
int CompleteByMarking(KeyHolder& holder) {
  if (holder.keyType == kKeyRSA && holder.rsaParts.dp.IsEmpty())
    return holder.rsaParts.dp.AssignCStr("derived");
  return holder.keyType == kKeyDSA ? 1410 : 0;
}

TEST(KeyHolder, CompletionSeamRunsBeforeTheGetters) {
  // The setting is global, so the test sets it back to nullptr at the end; otherwise later tests
  // would run this function too.
  SetKeyCompletion(&CompleteByMarking);
  KeyHolder k;
  FillRSA(k);
  k.rsaParts.dp.Clear();
  RSAKeyParts out;
  // dp was empty before this call, so the marker in the output shows that completion ran before
  // the parts were copied.
  ASSERT_EQ(k.GetRSAParts(out, false), 0);
  EXPECT_STREQ(out.dp.CStr(), "derived");
  KeyHolder dsa;
  dsa.keyType = kKeyDSA;
  DSAKeyParts dsaOut;
  dsaOut.g = Filled(3, 1, 1);
  EXPECT_EQ(dsa.GetDSAParts(dsaOut, false), 1410);
  EXPECT_EQ(dsaOut.g.Length(), 3);  // nothing copied after a failed completion
  SetKeyCompletion(nullptr);
}

TEST(KeyHolder, CopyAndAttributes) {
  KeyHolder a;
  FillRSA(a);
  ASSERT_EQ(a.SetAttribute("PKCS11_SLOT_ID", "3"), 0);
  ASSERT_EQ(a.SetAttribute("PKCS11_KEY_ID", "abc"), 0);
  // Setting a name again replaces its value, so the count below is 2 and not 3.
  ASSERT_EQ(a.SetAttribute("PKCS11_SLOT_ID", "4"), 0);
  EXPECT_STREQ(a.GetAttribute("PKCS11_SLOT_ID"), "4");
  // Names are case-sensitive, and an unknown name gives an empty string that can be compared
  // directly.
  EXPECT_STREQ(a.GetAttribute("pkcs11_slot_id"), "");
  EXPECT_EQ(a.attributeNames.Count(), 2);
  ASSERT_EQ(a.PackAttributes(), 0);
  // Names and values alternate in the packed list: two attributes make four items, and item 2 is
  // the second name.
  EXPECT_EQ(a.attributePairs.Count(), 4);
  EXPECT_STREQ(a.attributePairs.Item(2), "PKCS11_KEY_ID");
  KeyHolder b;
  ASSERT_EQ(b.Copy(a), 0);
  EXPECT_TRUE(b.Equals(a));
  EXPECT_EQ(b.attributePairs.Count(), 0);  // the packed pairs are not copied
  EXPECT_STREQ(b.GetAttribute("PKCS11_KEY_ID"), "abc");
  // Empties both lists so that what GetAttribute returns afterwards can only come from the packed
  // pairs.
  a.attributeNames.Clear();
  a.attributeValues.Clear();
  ASSERT_EQ(a.UnpackAttributes(), 0);
  EXPECT_STREQ(a.GetAttribute("PKCS11_SLOT_ID"), "4");
  EXPECT_STREQ(a.GetAttribute("PKCS11_KEY_ID"), "abc");
  // Unpacking uses the pairs up and leaves their list empty.
  EXPECT_EQ(a.attributePairs.Count(), 0);

  KeyEntry entry;
  entry.label.AssignCStr("signing key");
  ASSERT_EQ(entry.holder.Copy(a), 0);
  // Clone hands over ownership of a raw pointer, which the unique_ptr frees.
  std::unique_ptr<KeyEntry> clone(entry.Clone());
  ASSERT_TRUE(clone);
  EXPECT_STREQ(clone->label.CStr(), "signing key");
  EXPECT_TRUE(clone->holder.Equals(a));
}

TEST(KeyHolder, FailedAllocationGives200) {
  KeyHolder a;
  FillRSA(a);
  a.SetAttribute("PKCS11_DLL_PATH", std::string(300, 'p').c_str());
  int failures = 0;
  // Moves the point of failure one allocation further each round, so that Copy is interrupted at
  // different steps, and a large enough allowance may let it finish.
  for (long allowed = 0; allowed < 12; ++allowed) {
    KeyHolder b;
    plat::SetHeapFailureAfter(allowed);
    const int result = b.Copy(a);
    // Switched off before the checks, so that only Copy runs under the limit.
    plat::SetHeapFailureAfter(-1);
    EXPECT_TRUE(result == 0 || result == 200) << result;
    if (result == 200) ++failures;
  }
  // At least one round must really have failed; otherwise the loop would have tested nothing but
  // successful copies.
  EXPECT_GT(failures, 0);
  KeyEntry entry;
  ASSERT_EQ(entry.holder.Copy(a), 0);
  // Clone has no result code, so a failed allocation inside it shows as a null pointer.
  plat::SetHeapFailureAfter(1);
  KeyEntry* clone = entry.Clone();
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(clone, nullptr);
  delete clone;
}

// A point encodes only with both coordinates present and none wider than the field: a key
// without its public point is refused, not encoded as zeros.
TEST(ECKeyParts, PointsNeedBothCoordinatesWithinTheField) {
  const ECCurve& p256 = *FindNamedCurve(0);
  const ByteString empty, x = Filled(32, 0x12, 0x34), y = Filled(31, 0x56, 0x57),
                          wide = Filled(33, 0x01, 0x02);
  const struct {
    const ByteString* x;
    const ByteString* y;
    int result;
  } kCases[] = {{&empty, &y, 1401}, {&x, &empty, 1401}, {&empty, &empty, 1401},
                {&wide, &y, 1401},  {&x, &wide, 1401},  {&x, &y, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.x->Length() << " " << c.y->Length());
    for (bool compressed : {false, true}) {
      // The preset text shows that a refused point leaves the output as it was.
      ByteString out("unchanged");
      EXPECT_EQ(EncodeECPoint(*c.x, *c.y, p256, compressed, out), c.result);
      if (c.result) {
        EXPECT_TRUE(out.EqualsBytes("unchanged", 9));
        continue;
      }
      // y is right-aligned in the field's 32 bytes.
      ASSERT_EQ(out.Length(), compressed ? 33 : 65);
      // The compressed prefix depends on whether y is odd: y ends in 0x57, which is odd, so it is
      // 3 and not 2.
      EXPECT_EQ(out.Bytes()[0], compressed ? 3 : 4);
      if (!compressed) {
        // After the marker and 32 bytes of x, y starts at offset 33. It has only 31 bytes, so a
        // zero comes first and its own first byte, 0x56, sits at offset 34.
        EXPECT_EQ(out.Bytes()[33], 0);
        EXPECT_EQ(out.Bytes()[34], 0x56);
      }
    }
  }
  ECKeyParts k;
  k.curveId = 0;
  // The private scalar alone is not enough: the point is not computed from d, and encoding works
  // only once both x and y are set.
  k.d = Filled(32, 1, 2);
  ByteString out;
  EXPECT_EQ(k.EncodePublicPoint(false, out), 1401);
  k.x = x;
  EXPECT_EQ(k.EncodePublicPoint(false, out), 1401);
  k.y = y;
  EXPECT_EQ(k.EncodePublicPoint(false, out), 0);
}

TEST(ECKeyParts, CurveTestsAndPoints) {
  ECKeyParts k;
  const struct {
    int32_t id;
    bool eddsa, c25519, c448, raw, platform;
  } cases[] = {{0, false, false, false, false, true},  {3, true, true, false, true, false},
               {4, true, false, true, true, false},    {5, false, true, false, true, false},
               {6, false, false, true, true, false},   {10, false, false, false, false, true},
               {11, false, false, false, false, false}};
  // The same object is reused and only its id changes, so each answer must follow the current id.
  // In this table the raw-key curves are those of the two families, 25519 and 448.
  for (const auto& c : cases) {
    k.curveId = c.id;
    EXPECT_EQ(k.IsEdDSACurve(), c.eddsa) << c.id;
    EXPECT_EQ(k.IsCurve25519Family(), c.c25519) << c.id;
    EXPECT_EQ(k.IsCurve448Family(), c.c448) << c.id;
    EXPECT_EQ(k.IsRawKeyCurve(), c.raw) << c.id;
    EXPECT_EQ(k.IsPlatformCurve(), c.platform) << c.id;
  }
  // Curves are found by object identifier as well as by name.
  EXPECT_EQ(k.SetCurveName("1.3.132.0.35"), 0);
  EXPECT_EQ(k.curveId, 2);
  EXPECT_EQ(k.SetCurveName("brainpoolp256r1"), 0);
  EXPECT_EQ(k.curveId, 14);
  // An unknown name does not leave the earlier id 14 in place: curveId becomes -1, and encoding a
  // point then fails.
  EXPECT_EQ(k.SetCurveName("1.2.3"), -1);
  EXPECT_EQ(k.curveId, -1);
  ByteString out;
  EXPECT_EQ(k.EncodePublicPoint(false, out), 1401);

  k.curveId = 0;
  k.x = Filled(31, 0x12, 0x34);
  // y has 33 bytes, but the first is zero, so it still fits the 32-byte field; x has 31 and is
  // padded.
  k.y = Filled(33, 0x00, 0x57);
  ASSERT_EQ(k.EncodePublicPoint(false, out), 0);
  EXPECT_EQ(out.Length(), 65);
  EXPECT_EQ(out.Bytes()[0], 4);
  EXPECT_EQ(out.Bytes()[1], 0);  // x fitted to 32 bytes
  ASSERT_EQ(k.EncodePublicPoint(true, out), 0);
  EXPECT_EQ(out.Length(), 33);
  EXPECT_EQ(out.Bytes()[0], 3);
  EXPECT_EQ(k.GetCurve(), FindNamedCurve(0));
  k.curveId = 14;  // the cache follows the id
  // The curve for id 0 was looked up just before, so a stale cache would show here. Ids 14 and 70
  // lead to the same curve entry.
  EXPECT_EQ(k.GetCurve(), FindNamedCurve(70));
  k.y = Filled(33, 0x01, 0x57);  // wider than the field
  EXPECT_EQ(k.EncodePublicPoint(false, out), 1401);

  k.curveId = 5;
  k.rawPrivate = Filled(32, 1, 1);
  k.d = Filled(32, 2, 2);
  // For a raw-key curve the private scalar is rawPrivate even when d is filled too. Comparing
  // addresses shows that the field itself is returned, not a copy.
  EXPECT_EQ(&k.PrivateScalar(), &k.rawPrivate);
  ECKeyParts copy;
  // Without the private parts, both rawPrivate and d must be left out, while the curve id is still
  // copied.
  ASSERT_EQ(copy.Assign(k, false), 0);
  EXPECT_TRUE(copy.rawPrivate.IsEmpty());
  EXPECT_TRUE(copy.d.IsEmpty());
  EXPECT_EQ(copy.curveId, 5);
  ASSERT_EQ(copy.Assign(k, true), 0);
  EXPECT_EQ(copy.d.Length(), 32);
  copy.Clear();
  // Clear sets the id to 0, which is a curve of its own and not the -1 used for an unknown name.
  EXPECT_EQ(copy.curveId, 0);
  EXPECT_EQ(copy.curve, nullptr);
  EXPECT_TRUE(copy.x.IsEmpty());

  ByteString fitted;
  const uint8_t bytes[] = {0, 0, 5, 6};
  // Going from four bytes to three drops one leading zero and keeps 5 and 6 at the end; going to
  // six adds two zeros in front.
  ASSERT_EQ(FitBytesToLength(bytes, 4, 3, fitted), 0);
  EXPECT_EQ(test::BytesHex(fitted), "000506");
  ASSERT_EQ(FitBytesToLength(bytes, 4, 6, fitted), 0);
  EXPECT_EQ(test::BytesHex(fitted), "000000000506");
  // A null source succeeds and leaves the bytes of the call before.
  ASSERT_EQ(FitBytesToLength(nullptr, 4, 6, fitted), 0);
  EXPECT_EQ(test::BytesHex(fitted), "000000000506");
}

}  // namespace
}  // namespace tavrel
