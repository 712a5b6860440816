#include "pki/formats/pem.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

TEST(PEMArmour, WriterLinesAndEmptyData) {
  std::string data(48, 'x');
  ByteString out;
  ASSERT_EQ(PEMWriter::Write(out, "CERTIFICATE", data.data(), 48), 0);
  std::string text(out.CStr(), out.Length());
  std::string line;
  for (int i = 0; i < 16; ++i) line += "eHh4";
  EXPECT_EQ(text, "-----BEGIN CERTIFICATE-----\r\n" + line + "\r\n-----END CERTIFICATE-----\r\n");
  data.push_back('y');
  ASSERT_EQ(PEMWriter::Write(out, "X", data.data(), 49), 0);
  text.assign(out.CStr(), out.Length());
  EXPECT_NE(text.find("\r\neQ==\r\n-----END X-----\r\n"), std::string::npos);
  ASSERT_EQ(PEMWriter::Write(out, "X", "", 0), 0);
  EXPECT_STREQ(out.CStr(), "-----BEGIN X-----\r\n\r\n-----END X-----\r\n");
  ByteString kept("unchanged");
  ASSERT_EQ(PEMEncode("ab", 2, "K", kept), 0);
  EXPECT_STREQ(kept.CStr(), "-----BEGIN K-----\r\nYWI=\r\n-----END K-----\r\n");
}

TEST(PEMArmour, ReaderBlocksHeadersAndErrors) {
  const char* text =
      "comment\n-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\r\n"
      "between\r\n-----BEGIN RSA PRIVATE KEY-----\r\nProc-Type: 4,ENCRYPTED\r\n"
      "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\r\n\r\nZGVm\r\n"
      "-----END RSA PRIVATE KEY-----\n-----BEGIN DANGLING-----\nYWJj\n";
  StringList labels, headers, bodies;
  ByteString error;
  ASSERT_EQ(PEMReader::ReadBlocks(text, -1, labels, headers, bodies, error), 0);
  ASSERT_EQ(labels.Count(), 2);
  EXPECT_STREQ(labels.Item(0), "CERTIFICATE");
  EXPECT_STREQ(bodies.Item(0), "abc");
  EXPECT_STREQ(headers.Item(0), "");
  EXPECT_STREQ(labels.Item(1), "RSA PRIVATE KEY");
  EXPECT_STREQ(headers.Item(1),
               "Proc-Type: 4,ENCRYPTED\r\nDEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF");
  EXPECT_STREQ(bodies.Item(1), "def");
  EXPECT_STREQ(error.CStr(), "");
  StringList pairs;
  ASSERT_EQ(PEMReader::ParseHeaders(headers.Item(1), pairs), 0);
  ASSERT_EQ(pairs.Count(), 4);
  EXPECT_STREQ(pairs.Item(0), "Proc-Type");
  EXPECT_STREQ(pairs.Item(3), "AES-128-CBC,00112233445566778899AABBCCDDEEFF");

  const char* ssh =
      "---- BEGIN SSH2 PUBLIC KEY ----\nComment: \"a key\\\nYWJj\"\nZGVm\n---- END SSH2 PUBLIC KEY "
      "----\n";
  StringList l2, h2, b2;
  ASSERT_EQ(PEMReader::ReadBlocks(ssh, -1, l2, h2, b2, error), 0);
  EXPECT_STREQ(l2.Item(0), "SSH2 PUBLIC KEY");
  EXPECT_STREQ(h2.Item(0), "Comment: \"a key\\\r\nYWJj\"");
  EXPECT_STREQ(b2.Item(0), "def");

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"-----BEGIN X-----\nYWJj\n-----END x-----\n", "Invalid end: -----END x-----"},
      {"------BEGIN X------\nYWJj\n", "Invalid begin: ------BEGIN X------"},
      {"-----BEGIN X-----\n%%%\n", "Invalid PEM line: %%%"},
      {"-----BEGIN X-----\nYWJ\n-----END X-----\n", "Failed to Base64 decode body: YWJ"},
  };
  for (const Bad& b : bad) {
    StringList l, h, bo;
    EXPECT_EQ(PEMReader::ReadBlocks(b.text, -1, l, h, bo, error), -1) << b.text;
    EXPECT_STREQ(error.CStr(), b.error);
  }
}

TEST(PEMArmour, LooksLikeBase64) {
  EXPECT_TRUE(LooksLikeBase64("YWJj\r\nZA==", -1));
  EXPECT_TRUE(LooksLikeBase64("  YWJjZGVm  ", -1));
  EXPECT_FALSE(LooksLikeBase64("YWJjZGU=", 7));
  EXPECT_FALSE(LooksLikeBase64("YWJjZA==x", -1));
  EXPECT_FALSE(LooksLikeBase64("", -1));
  EXPECT_FALSE(LooksLikeBase64(" \n ", -1));
  EXPECT_FALSE(LooksLikeBase64("\x30\x82\x01\x00", 4));
}

TEST(PEMArmour, DecodePEMFindsLabelsAndRefusesUnknownCiphers) {
  ByteString out, error;
  const char* ec = "-----BEGIN EC PRIVATE KEY-----\nYWJj\n-----END EC PRIVATE KEY-----\n";
  ASSERT_EQ(DecodePEM(ec, "PRIVATE KEY", out, nullptr), 0);
  EXPECT_STREQ(out.CStr(), "abc");
  EXPECT_EQ(DecodePEM(ec, "CERTIFICATE", out, nullptr), kResultPEMNotFound);
  EXPECT_EQ(DecodePEM("-----BEGIN CERTIFICATE-----\nYWJj\n", "CERTIFICATE", out, nullptr),
            kResultPEMNotFound);
  ASSERT_EQ(DecodePEM("\x30\x82\xFF", "CERTIFICATE", out, nullptr), 0);
  EXPECT_STREQ(out.CStr(), "\x30\x82\xFF");
  const char* unknown =
      "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: "
      "CAMELLIA-128-CBC,00112233445566778899AABBCCDDEEFF\n\nYWJj\n-----END RSA PRIVATE KEY-----\n";
  out.AssignCStr("old");
  EXPECT_EQ(DecodePEM(unknown, "PRIVATE KEY", out, "pw", &error), kResultUnknownPBECipher);
  EXPECT_STREQ(out.CStr(), "old");
  EXPECT_STREQ(error.CStr(), "Unsupported PEM encryption cipher: CAMELLIA-128-CBC");
  // A body that is no base64 gives the decoder's own code and leaves the output alone.
  for (const char* body : {"YWJ", "YW*J", "YW!jYWJj"}) {
    SCOPED_TRACE(body);
    ByteString alone(body);
    const int decoderCode = Base64Decode(alone, false, true, true);
    ASSERT_NE(decoderCode, 0);
    const std::string text =
        std::string("-----BEGIN CERTIFICATE-----\n") + body + "\n-----END CERTIFICATE-----\n";
    out.AssignCStr("old");
    EXPECT_EQ(DecodePEM(text.c_str(), "CERTIFICATE", out, nullptr), decoderCode);
    EXPECT_STREQ(out.CStr(), "old");
  }

  StringList certs;
  const char* two =
      "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n"
      "-----BEGIN PUBLIC KEY-----\nYWJj\n-----END PUBLIC KEY-----\n"
      "-----BEGIN CERTIFICATE-----\nZGVm\n-----END CERTIFICATE-----\n";
  ASSERT_EQ(FormatCertificatesPEM(two, certs), 0);
  ASSERT_EQ(certs.Count(), 2);
  EXPECT_STREQ(certs.Item(1), "-----BEGIN CERTIFICATE-----\nZGVm\n-----END CERTIFICATE-----\n");
}

TEST(PEMArmour, PyCaTraditionalEncryptedKeyDecrypts) {
  std::string enc, plain;
  ASSERT_TRUE(test::ReadFile(
      test::VectorPath(
          "pyca-vectors/asymmetric/Traditional_OpenSSL_Serialization/testrsa-encrypted.pem"),
      enc));
  ASSERT_TRUE(test::ReadFile(
      test::VectorPath("pyca-vectors/asymmetric/Traditional_OpenSSL_Serialization/testrsa.pem"),
      plain));
  ByteString a, b;
  ASSERT_EQ(DecodePEM(enc.c_str(), "PRIVATE KEY", a, "password"), 0);
  ASSERT_EQ(DecodePEM(plain.c_str(), "PRIVATE KEY", b, nullptr), 0);
  ASSERT_GT(b.Length(), 100);
  EXPECT_EQ(std::string(a.CStr(), b.Length()), std::string(b.CStr(), b.Length()));
}

}  // namespace
}  // namespace tavrel
