/*
 * Checks the conversions between distinguished names as text and as DER, with the name tables they
 * rest on. Text is split into pairs of attribute OID and value, encoded with a string type chosen
 * from the value or the attribute, and formatted back. SplitQuotedList is tested separately,
 * because it treats quotes and escapes by rules of its own.
 */
#include "pki/x509/dn_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec/hex.h"
#include "pki/x509/oid_names.h"

namespace tavrel {
namespace {

// Copies with the stored length, so the comparison covers the full item and not just the part up
// to a zero byte.
std::vector<std::string> Items(const StringList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.emplace_back(list.Item(i), list.ItemLength(i));
  return out;
}

std::string Hex(const ByteString& s) {
  ByteString out;
  HexEncodeCase(s.CStr(), s.Length(), true, out);
  return out.CStr();
}

// OidToName falls back to the dotted text it was given, and to an empty string for null, so
// callers can print the result without a check.
TEST(OidNames, TableAttributesAndKeyTypes) {
  struct Case {
    const char* oid;
    const char* name;
  } cases[] = {{"1.2.840.113549.1.1.4", "RSA_MD5RSA"},
               {"1.2.840.113549.2.5", "RSA_MD5"},
               {"1.2.840.113549.1.7.5", "RSA_digestedData"},
               {"1.2.3.4", "1.2.3.4"},
               {"1.3.14.3.2.29", "OIWSEC_sha1RSASign"},
               {"2.16.840.1.101.2.1.1.21", "INFOSEC_mosaicUpdatedInteg"},
               {"1.2.840.10045.4.3.4", "ECDSA_SHA512"},
               {"2.5", "DS"}};
  for (const Case& c : cases) EXPECT_STREQ(OidToName(c.oid), c.name);
  EXPECT_STREQ(OidToName(nullptr), "");
  ByteString oid;
  // Names match without regard to case or surrounding blanks.
  for (const char* name : {"postalcode", "POSTALCODE", "  PostalCode "}) {
    ASSERT_EQ(AttributeOidFromName(name, oid), 0);
    EXPECT_STREQ(oid.CStr(), "2.5.4.17");
  }
  ASSERT_EQ(AttributeOidFromName("1.2.3.4", oid), 0);
  EXPECT_STREQ(oid.CStr(), "1.2.3.4");
  // An unknown name still returns 0 and comes back in upper case, so success alone does not mean
  // that the output is an OID. IsDottedOid tells the two apart.
  ASSERT_EQ(AttributeOidFromName("foo", oid), 0);
  EXPECT_STREQ(oid.CStr(), "FOO");
  EXPECT_STREQ(KeyTypeFromAlgorithmOid("1.2.840.113549.1.1.10"), "RSA");
  EXPECT_STREQ(KeyTypeFromAlgorithmOid("1.3.101.110"), "EdDSA");
  EXPECT_STREQ(KeyTypeFromAlgorithmOid("1.2.840.10040.4.1"), "DSA");
  EXPECT_STREQ(KeyTypeFromAlgorithmOid("1.2.3"), "Unknown");
  // At least two arcs are needed, digits only, with no empty arc at the start, middle or end.
  for (const char* yes : {"1.2", "2.5.4.3", "0.9.2342"}) EXPECT_TRUE(IsDottedOid(yes)) << yes;
  for (const char* no : {"", "1", ".1.2", "1.2.", "1..2", "CN", "1.a"})
    EXPECT_FALSE(IsDottedOid(no)) << no;
  ByteString text;
  // Names are listed from the high bit down: 0xA0 is 0x80 + 0x20, Digital Signature and Key
  // Encipherment. Zero replaces the earlier text with an empty one.
  ASSERT_EQ(KeyUsageToText(0xA0, text), 0);
  EXPECT_STREQ(text.CStr(), "Digital Signature, Key Encipherment");
  ASSERT_EQ(KeyUsageToText(0, text), 0);
  EXPECT_STREQ(text.CStr(), "");
  ASSERT_EQ(KeyUsageToText(0xFF, text), 0);
  EXPECT_STREQ(text.CStr(),
               "Digital Signature, Non-Repudiation, Key Encipherment, Data Encipherment, Key "
               "Agreement, Certificate Signing, CRL Signing, Encipher Only");
}

// The result alternates OID and value, so two attributes give four items. A blank before the
// equals sign is dropped while one after it stays in the value. Quotes protect a comma and are
// removed then, but those around plain ab are kept. A part without an equals sign is skipped and
// the call still returns 0.
TEST(DNText, ParsesQuotesSpacesAndNames) {
  struct Case {
    const char* text;
    std::vector<std::string> pairs;
  } cases[] = {
      {"CN = x", {"2.5.4.3", " x"}},
      {"CN=\"a,b\", O=Org", {"2.5.4.3", "a,b", "2.5.4.10", "Org"}},
      {"CN=\"ab\"", {"2.5.4.3", "\"ab\""}},
      {"CN=\"say \\\"hi\\\"\"", {"2.5.4.3", "say \"hi\""}},
      {"cn=a,1.2.3=b,E=m@x", {"2.5.4.3", "a", "1.2.3", "b", "1.2.840.113549.1.9.1", "m@x"}},
      {"CN=a, trailing", {"2.5.4.3", "a"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    StringList pairs;
    ASSERT_EQ(ParseDNText(c.text, pairs), 0);
    EXPECT_EQ(Items(pairs), c.pairs) << c.text;
  }
}

// The string type follows the content: Joe fits PrintableString (13), the underscore moves Joe_x
// to UTF8String (0C), and E and DC use IA5String (16). For CN=Joe the OID and the string take 5
// bytes each, so the lengths grow outward as 0A, 0C, 0E.
TEST(DNText, EncodesStringTypesAndFormatsBack) {
  struct Case {
    const char* text;
    const char* der;
  } cases[] = {
      {"CN=Joe",
       "300E310C300A0603550403"
       "13034A6F65"},
      {"CN=Joe_x",
       "3010310E300C0603550403"
       "0C054A6F655F78"},
      {"E=a@b",
       "30143112301006092A864886F70D010901"
       "1603614062"},
      {"DC=com",
       "301531133011060A0992268993F22C640119"
       "1603636F6D"},
  };
  for (const Case& c : cases) {
    DERBuffer der;
    ASSERT_EQ(TextToName(c.text, der), 0);
    EXPECT_EQ(Hex(der), c.der) << c.text;
    ByteString back;
    ASSERT_EQ(NameToText(der.CStr(), der.Length(), back), 0);
    EXPECT_STREQ(back.CStr(), c.text);
  }
  // Latin-1 bytes that are not UTF-8 go into a BMPString and come back as they were.
  DERBuffer der;
  ASSERT_EQ(TextToName("CN=caf\xE9", der), 0);
  ByteString back;
  ASSERT_EQ(NameToText(der.CStr(), der.Length(), back), 0);
  EXPECT_STREQ(back.CStr(), "CN=caf\xE9");

  // Values that need quoting, a multi-valued RDN, a wide BMPString.
  DERBuffer name;
  name.BeginConstructed(0x30);
  name.BeginConstructed(0x31);
  // The third column carries the string tag as a one-character string, so the table needs a single
  // element type. Both attributes go into the same SET, which the text shows with a blank between
  // them instead of a comma.
  const char* values[][3] = {{"2.5.4.3", "x", "\x0c"}, {"0.9.2342.19200300.100.1.1", "y", "\x0c"}};
  for (auto& v : values) {
    name.BeginConstructed(0x30);
    name.WriteOid(v[0]);
    // A length of -1 takes the text up to its terminator.
    name.WriteString(v[1], -1, static_cast<uint8_t>(v[2][0]));
    name.EndConstructed();
  }
  name.EndConstructed();
  for (const char* v : {"a,b", "say \"hi\"", " lead"}) {
    name.BeginConstructed(0x31);
    name.BeginConstructed(0x30);
    name.WriteOid("2.5.4.10");
    name.WriteString(v, -1, 12);
    name.EndConstructed();
    name.EndConstructed();
  }
  name.BeginConstructed(0x31);
  name.BeginConstructed(0x30);
  name.WriteOid("2.5.4.11");
  // The explicit length is needed because the second character contains a zero byte.
  name.WriteString("\x04\x3F\x00\x41", 4, 30);  // U+043F U+0041
  name.EndConstructed();
  name.EndConstructed();
  name.EndConstructed();
  ASSERT_EQ(NameToText(name.CStr(), name.Length(), back), 0);
  // A comma, a quote or a leading blank makes the formatter quote the value. The literal is split
  // before A because A is a hex digit and would otherwise be read as part of the escape.
  EXPECT_STREQ(back.CStr(),
               "CN=x UID=y, O=\"a,b\", O=\"say \\\"hi\\\"\", O=\" lead\", OU=\xD0\xBF"
               "A");
  // The SEQUENCE announces five bytes and one follows, so formatting must fail.
  EXPECT_NE(NameToText("\x30\x05\x31", 3, back), 0);
}

// Here quotes are removed wherever they stand in an item, and a backslash takes either the next
// character or two hex digits, so \2C becomes a comma that does not split. An empty item between
// two commas is kept, but empty text gives no items.
TEST(DNText, SplitsQuotedLists) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"dns:a.b.c, ip:10.0.0.1", {"dns:a.b.c", "ip:10.0.0.1"}},
      {"CN=a\\2Cb", {"CN=a,b"}},
      {"CN=\"x, y\", O=z", {"CN=x, y", "O=z"}},
      {"a,,b", {"a", "", "b"}},
      {"a\\,b\\\\c", {"a,b\\c"}},
      {"\"q\\\"x\"", {"q\"x"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    StringList items;
    ASSERT_EQ(SplitQuotedList(c.text, items), 0);
    EXPECT_EQ(Items(items), c.items) << c.text;
  }
}

}  // namespace
}  // namespace tavrel
