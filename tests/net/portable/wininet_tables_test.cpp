#include "net/portable/wininet_tables.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(WinINetTables, StatusTexts) {
  const uint32_t states[] = {1, 2, 16, 256, 512, 3};
  const char* stateTexts[] = {"Online state.",
                              "Offline because no network connection could be established.",
                              "Offline by user request.",
                              "No network requests are being made by Wininet.",
                              "Network requests are being made by Wininet.",
                              "Moved between a secure (HTTPS) and a nonsecure (HTTP) site."};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(stateTexts[i], WinINetStatusText(200, &states[i]));
  EXPECT_STREQ("Looking up the IP address", WinINetStatusText(10, nullptr));
  EXPECT_STREQ("Successfully connected to", WinINetStatusText(21, nullptr));
  EXPECT_STREQ(
      "Received an intermediate (100 level) status code message from the server.",
      WinINetStatusText(120, nullptr));
  EXPECT_STREQ("Unknown state.", WinINetStatusText(999, nullptr));
  for (uint32_t silent : {43u, 60u, 70u}) EXPECT_EQ(nullptr, WinINetStatusText(silent, nullptr));
}

TEST(WinINetTables, ErrorTextsInTheirOrderAndTheFallback) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {12001, "Internet Out Of Handles."},
      {12045, "Invalid Certification Authority."},
      {12037, "The Certificate has an Invalid Name, or different from Host Name."},
      {12168, "Http Redirect Needs Confirmation."},  // listed before 12157
      {12157, "Internet Security Channel Error."},
      {12171, "Failed due to security check."},
      {12112, "The FTP server does not support the passive mode."},
  };
  TextString t;
  for (const auto& c : cases) {
    ASSERT_EQ(0, WinINetErrorTextOf(c.code, t));
    EXPECT_STREQ(c.text, t.CStr()) << c.code;
  }
  for (uint32_t missing : {12035u, 12051u, 12999u, 0u}) {
    ASSERT_EQ(0, WinINetErrorTextOf(missing, t));
    std::string expected("[");  // appended: g++ 12 warns falsely on literal + string
    expected.append(std::to_string(missing)).append("] (no description available)");
    EXPECT_EQ(expected, std::string(t.CStr()));
  }
}

TEST(WinINetTables, SecurityFlagMapAndTheNamesOfTheChecksTurnedOff) {
  const struct {
    uint32_t ssl;
    uint32_t flags;
    bool option47;
    const char* off;
  } cases[] = {
      {0, 0, false, ""},
      {0x10, 0x100, false, "certification authority"},
      {0x4, 0x2000, false, "certificate dates"},
      {0x20, 0x200, false, "certificate usage"},
      {0x200, 0x80 | 0x1000, false, "revocation, host name"},
      {0x80000000u, 0x1000, false, "host name"},
      {0x40000000u, 0, true, "revocation"},
      {0x8000 | 0x1, 0x100 | 0x2000, false, "certificate dates, certification authority"},
  };
  for (const auto& c : cases) {
    const WinINetSecurity s = MapSecurityFlags(c.ssl);
    EXPECT_EQ(c.flags, s.flags) << std::hex << c.ssl;
    EXPECT_EQ(c.option47, s.ignoreRevocationOption) << std::hex << c.ssl;
    TextString names;
    ASSERT_EQ(0, DescribeIgnoredChecks(s, names));
    EXPECT_STREQ(c.off, names.CStr()) << std::hex << c.ssl;
  }
}

}  // namespace
}  // namespace tavrel
