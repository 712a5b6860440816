/*
 * Checks that labels holding UTF-8 bytes become their xn-- form, while plain ASCII labels, letter
 * case and a trailing dot pass through.
 */
#include "net/http/portable/host_name.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrel {
namespace {

TEST(HostNameToASCII, EncodesTheLabelsWithHighBytes) {
  // Some literals are split because a hex escape would otherwise take the following c as another
  // digit.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"example.com", "example.com"},
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"B\xC3\xBC"
       "cher.Example",
       "xn--bcher-kva.Example"},
      {"\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "xn--r8jz45g.xn--zckzah"},
      {"m\xC3\xBCnchen.de.", "xn--mnchen-3ya.de."},
      {"", ""},
  };
  for (const auto& c : cases) {
    ByteString out;
    ASSERT_EQ(0, HostNameToASCII(c.in, static_cast<int32_t>(std::strlen(c.in)), out)) << c.in;
    EXPECT_STREQ(out.CStr(), c.out) << c.in;
  }
  ByteString out;
  // A lead byte followed by a dot is broken UTF-8.
  EXPECT_EQ(434, HostNameToASCII("bad\xC3.com", 8, out));
}

}  // namespace
}  // namespace tavrel
