#include "net/proxy/firewall_log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

std::string Log(const std::string& bytes, bool mask) {
  ByteString out;
  EXPECT_EQ(0, FirewallLogText(bytes.data(), static_cast<uint32_t>(bytes.size()), mask, out));
  return std::string(out.CStr(), out.Length());
}

TEST(FirewallLogText, PrintableBytesStayAndOthersAreShownInHex) {
  EXPECT_EQ("0x50x10x00x1f\r\nA~0xff", Log(std::string("\x05\x01\x00\x1f\r\nA~\xff", 9), false));
}

TEST(FirewallLogText, ProxyCredentialsAreMasked) {
  const std::string request =
      "CONNECT h:443 HTTP/1.1\r\nProxy-Authorization: Basic dTpw\r\n"
      "proxy-authorization:  Digest username=\"u\", response=\"x\"\r\n\r\n";
  EXPECT_EQ(
      "CONNECT h:443 HTTP/1.1\r\nProxy-Authorization: Basic ******\r\n"
      "proxy-authorization:  Digest ******\r\n\r\n",
      Log(request, true));
  EXPECT_EQ(request, Log(request, false));
}

TEST(FirewallLogText, Socks5PasswordIsMasked) {
  const std::string credentials("\x01\x04user\x08s3cretpw", 15);
  EXPECT_EQ("0x10x4user******", Log(credentials, true));
  EXPECT_EQ("0x10x4user0x8s3cretpw", Log(credentials, false));
  // An empty user and password; a length that does not fill the request is no such request.
  EXPECT_EQ("0x10x0******", Log(std::string("\x01\x00\x02pw", 5), true));
  EXPECT_EQ("0x10x4user0x8s3cr", Log(std::string("\x01\x04user\x08s3cr", 11), true));
  // SOCKS 5 greetings and connect requests carry no secret.
  EXPECT_EQ("0x50x10x2", Log(std::string("\x05\x01\x02", 3), true));
}

}  // namespace
}  // namespace tavrel
