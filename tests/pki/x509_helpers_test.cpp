// The text helpers of the certificate code: times, alternative names, host names, subject
// selection, name normalising and the small encoders.
#include <gtest/gtest.h>

#include <string>

#include "core/codec/hex.h"
#include "pki/asn1/asn1_results.h"
#include "pki/x509/dn_normalize.h"
#include "pki/x509/ip_text.h"
#include "pki/x509/name_match.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_encode.h"
#include "pki/x509/x509_verify.h"

namespace tavrel {
namespace {

std::string Hex(const ByteString& s) {
  ByteString out;
  HexEncodeCase(s.CStr(), s.Length(), true, out);
  return out.CStr();
}

// The offset is taken off the local time to reach UTC: 01:00:00 at +0100 becomes 00:00:00, and
// 00:00:00 at -0130 becomes 01:30:00. Minutes and seconds may be left out and count as zero, so
// ten digits are enough, but six digits, month 13 and a three-digit offset are malformed.
TEST(X509Helpers, TimeTextsWithZonesAndFractions) {
  struct Case {
    const char* text;
    int result;
    const char* formatted;
  } cases[] = {
      {"20240101010000+0100", 0, "20240101000000.000"},
      {"20240101000000-0130", 0, "20240101013000.000"},
      {"20240229235959.5Z", 0, "20240229235959.500"},
      {"2024010112", 0, "20240101120000.000"},
      {"202401011230Z", 0, "20240101123000.000"},
      {"20240101000000+010", kAsn1Malformed, ""},
      {"202401", kAsn1Malformed, ""},
      {"20241301000000Z", kAsn1Malformed, ""},
  };
  for (const Case& c : cases) {
    ByteString out;
    bool zone = false;
    EXPECT_EQ(FormatASN1TimeText(c.text, "yyyyMMddHHmmss.fff", out, false, &zone), c.result)
        << c.text;
    if (c.result == 0) {
      EXPECT_STREQ(out.CStr(), c.formatted) << c.text;
    }
  }
}

TEST(X509Helpers, GeneralNamesEncodeAndRead) {
  struct Case {
    const char* text;
    int result;
    const char* der;
  } cases[] = {
      {"ip:10.0.0.1", 0, "87040A000001"},
      {"dns:a.b.c", 0, "8205612E622E63"},
      {" email:x@y ", 0, "8103784079"},
      {"ip:10.0.1", -1, ""},
      {"ip:2001:db8::1", 0, "871020010DB8000000000000000000000001"},
      {"ftp:x", -1, ""},
      // A directoryName holds the Name itself: [4] { SEQUENCE { SET { CN "Dir" } } }.
      {"dirname:CN=Dir", 0, "A410300E310C300A06035504031303446972"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    DERBuffer out;
    EXPECT_EQ(EncodeGeneralName(c.text, out), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(Hex(out), c.der) << c.text;
    }
  }
  DERBuffer names;
  names.BeginConstructed(0x30);
  EncodeGeneralName("dns:a.b.c", names);
  EncodeGeneralName("ip:10.0.0.1", names);
  names.WriteString("x", 1, 0xA3);  // x400Address: no entry
  EncodeGeneralName("ip:::1", names);
  names.EndConstructed();
  ByteString text;
  // The flag picks the form: true keeps the type prefixes and joins with a bare comma, false joins
  // the values alone with a comma and a blank. The skipped entry must leave no empty item in
  // either.
  ASSERT_EQ(GeneralNamesToText(names.CStr(), names.Length(), true, text), 0);
  EXPECT_STREQ(text.CStr(), "dns:a.b.c,ip:10.0.0.1,ip:::1");
  ASSERT_EQ(GeneralNamesToText(names.CStr(), names.Length(), false, text), 0);
  EXPECT_STREQ(text.CStr(), "a.b.c, 10.0.0.1, ::1");
  // The groups are 2001:db8:0:0:1:0:0:1, with two equal runs of zero groups; the first run is the
  // one shortened to ::.
  uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(FormatIPAddress(v6, 16, text), 0);
  EXPECT_STREQ(text.CStr(), "2001:db8::1:0:0:1");
}

TEST(X509Helpers, HostNames) {
  // The wildcard stands for exactly one label and letter case is ignored: *.b.c takes A.B.C but
  // neither b.c nor z.a.b.c.
  EXPECT_EQ(MatchCertCommonName("CN=*.b.c, O=Org", "A.B.C"), 1);
  EXPECT_EQ(MatchCertCommonName("CN=*.b.c", "b.c"), 0);
  EXPECT_EQ(MatchCertCommonName("CN=*.b.c", "z.a.b.c"), 0);
  EXPECT_EQ(MatchCertCommonName("CN=first, CN=second", "second"), 0);
  EXPECT_EQ(MatchCertCommonName("CN=first, CN=second", "first"), 1);
  EXPECT_EQ(MatchCertAltNames("dns:a.b.c,dns:d.b.c", "d.b.c"), 1);
  EXPECT_EQ(MatchCertAltNames("ip:10.0.0.1", "10.0.0.1"), 1);
  EXPECT_EQ(MatchCertAltNames("ip:10.0.0.1", "10.0.0.10"), 0);
  EXPECT_EQ(MatchCertAltNames("", "a"), 0);
  EXPECT_EQ(MatchCertAltNames("dns:a", ""), 0);
  EXPECT_EQ(MatchCertAltNames("dns:a*.b.c", "ab.b.c"), 0);
  // The CN counts only without dns: and ip: names; an address matches ip: names alone.
  EXPECT_EQ(MatchCertHostName("CN=host.example", "dns:other.example", "host.example"), 0);
  EXPECT_EQ(MatchCertHostName("CN=host.example", "email:a@b", "host.example"), 1);
  EXPECT_EQ(MatchCertHostName("CN=10.0.0.1", "", "10.0.0.1"), 0);
  // The host is an address, so the equal text under dns: does not count and the differing ip: name
  // decides.
  EXPECT_EQ(MatchCertHostName("CN=x", "dns:10.0.0.1,ip:10.0.0.2", "10.0.0.1"), 0);
  EXPECT_EQ(MatchCertHostName("CN=x", "ip:2001:db8::1", "2001:DB8:0:0::1"), 1);
  // Control characters are refused even though both sides are equal byte for byte.
  EXPECT_EQ(MatchCertHostName("CN=a.b.c\x01", "", "a.b.c\x01"), 0);
  EXPECT_EQ(MatchCertHostName("CN=x", "dns:a.b\x1f.c", "a.b\x1f.c"), 0);
}

TEST(X509Helpers, SubjectSelectionAndNormalising) {
  StringList subjects;
  subjects.AppendCStr("CN=Test2, O=Org");
  subjects.AppendCStr("");
  subjects.AppendCStr("O=Org, CN=Test");
  subjects.AppendCStr("CN=Other, OU=Unit+CN=Test");
  // The result is the index of the first subject that holds the attributes asked for, in whatever
  // order: index 2 lists O before CN and still matches. Values are compared whole, so CN=Test2 at
  // index 0 is passed over, and index 3 also holds CN=Test but comes later.
  EXPECT_EQ(SelectCertificateBySubject(subjects, "CN=Test, O=Org"), 2);
  EXPECT_EQ(SelectCertificateBySubject(subjects, "cn=test"), 2);
  EXPECT_EQ(SelectCertificateBySubject(subjects, "Test"), 2);
  EXPECT_EQ(SelectCertificateBySubject(subjects, "*"), 0);
  EXPECT_EQ(SelectCertificateBySubject(subjects, ""), 0);
  EXPECT_EQ(SelectCertificateBySubject(subjects, "OU=Unit"), 3);
  EXPECT_EQ(SelectCertificateBySubject(subjects, "CN=Nobody"), -1);
  StringList empty;
  EXPECT_EQ(SelectCertificateBySubject(empty, "CN=x"), -1);

  ByteString normal;
  // Type names are brought to one spelling, S to ST, EMAILADDRESS to E and OID.2.5.4.11 to OU, and
  // the parts are sorted, so O=a comes before O=b although it was given second.
  ASSERT_EQ(NormalizeDNText("S=Bay, cn=x, O=b, O=a, EMAILADDRESS=m@x, OID.2.5.4.11=u", normal), 0);
  EXPECT_STREQ(normal.CStr(), "CN=x,E=m@x,O=a,O=b,OU=u,ST=Bay");
  ASSERT_EQ(NormalizeDNText("CN=x+O=y", normal), 0);
  EXPECT_STREQ(normal.CStr(), "CN=x,O=y");
  ASSERT_EQ(NormalizeDNText("not a name", normal), 0);
  EXPECT_STREQ(normal.CStr(), "not a name");
  EXPECT_FALSE(CompareNameTexts("garbage one", "garbage two"));
  EXPECT_TRUE(CompareNameTexts("CN=a, O=b", "o=B,cn=A"));
  // Both comparisons ignore the order of attributes, but this one minds letter case: the next line
  // passes with the order alone changed.
  EXPECT_FALSE(NameTextsEqual("CN=a, O=b", "o=B,cn=A"));
  EXPECT_TRUE(NameTextsEqual("CN=a, O=b", "O=b,CN=a"));
}

TEST(X509Helpers, ValidityBoundsAndEncodings) {
  // Both bounds belong to the period: the second of notAfter gives 0, one second later gives 1,
  // and a time before notBefore gives -1.
  EXPECT_EQ(CheckValidityPeriodAt("20240101000000", "20241231235959", "20241231235959"), 0);
  EXPECT_EQ(CheckValidityPeriodAt("20240101000000", "20241231235959", "20250101000000"), 1);
  EXPECT_EQ(CheckValidityPeriodAt("20240101000000", "20241231235959", "20240101000000"), 0);
  EXPECT_EQ(CheckValidityPeriodAt("20240101000000", "20241231235959", "20231231235959"), -1);
  X509Extension extension;
  extension.oid.AssignCStr("2.5.29.19");
  // The value holds the whole OCTET STRING, tag and length included, and EncodeExtension writes it
  // as it stands. The length 4 is passed because the last byte is zero.
  extension.value.Assign("\x04\x02\x30\x00", 4);
  DERBuffer plain, critical;
  ASSERT_EQ(EncodeExtension(extension, plain), 0);
  EXPECT_EQ(Hex(plain), "30090603551D1304023000");
  // The flag adds the BOOLEAN 01 01 FF, so the length grows from 9 to 12 (0C); a false flag is
  // left out, as DER demands for a default value.
  extension.critical = 1;
  ASSERT_EQ(EncodeExtension(extension, critical), 0);
  EXPECT_EQ(Hex(critical), "300C0603551D130101FF04023000");
  AlgorithmIdentifier rsa("1.2.840.113549.1.1.11"), ecdsa("1.2.840.10045.4.3.2");
  DERBuffer a, b, c;
  // With true an RSA identifier gets the NULL parameters 05 00, so its length is 13 against 11
  // without; ECDSA gets none even with true.
  ASSERT_EQ(EncodeAlgorithmIdentifier(rsa, a, true), 0);
  EXPECT_EQ(Hex(a), "300D06092A864886F70D01010B0500");
  ASSERT_EQ(EncodeAlgorithmIdentifier(rsa, b, false), 0);
  EXPECT_EQ(Hex(b), "300B06092A864886F70D01010B");
  ASSERT_EQ(EncodeAlgorithmIdentifier(ecdsa, c, true), 0);
  EXPECT_EQ(Hex(c), "300A06082A8648CE3D040302");
  TBSCertificate tbs;
  // 80 has its top bit set, so the INTEGER needs a leading zero byte to stay positive: 02 02 00
  // 80.
  tbs.serialText.AssignCStr("80");
  tbs.signature.oid.AssignCStr("1.2.840.10045.4.3.2");
  tbs.issuerText.AssignCStr("CN=a");
  tbs.subjectText.AssignCStr("CN=a");
  // Years up to 2049 are written as UTCTime (tag 17) and later ones as GeneralizedTime (tag 18),
  // so this period needs one of each.
  tbs.notBefore.AssignCStr("20490601000000");
  tbs.notAfter.AssignCStr("20500601000000");
  DERBuffer out;
  ASSERT_EQ(EncodeTBSCertificate(tbs, out), 0);
  std::string hex = Hex(out);
  // The first four digits are the tag and a one-byte length, which holds while the body stays
  // under 128 bytes.
  EXPECT_EQ(hex.substr(4, 8), "02020080");  // v1: no [0] version, the serial first
  EXPECT_NE(hex.find("170D3439303630313030303030305A"), std::string::npos);
  EXPECT_NE(hex.find("180F32303530303630313030303030305A"), std::string::npos);
  tbs.serialText.Clear();
  DERBuffer none;
  EXPECT_EQ(EncodeTBSCertificate(tbs, none), kAsn1WriteFailed);
  KeyHolder x25519;
  x25519.keyType = kKeyEdDSA;
  x25519.edParts.curveId = 5;
  DERBuffer spki;
  EXPECT_EQ(EncodeSubjectPublicKeyInfo(x25519, spki), -1);
}

}  // namespace
}  // namespace tavrel
