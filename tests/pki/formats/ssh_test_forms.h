// Fingerprint texts as the SSH tools print them, built from SSHPublicKeyFingerprint's form.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "core/text/byte_string.h"

namespace tavrel::test {

// "MD5:aa:bb:..." or "SHA256:<base64 without padding>" from "aa:bb:...".
inline std::string SSHKeygenForm(const ByteString& hexWithColons, bool sha256) {
  if (!sha256) return std::string("MD5:") + hexWithColons.CStr();
  ByteString hex(hexWithColons);
  hex.ReplaceAllCStr(":", "");
  ByteString bytes, text;
  EXPECT_EQ(0, HexDecode(bytes, hex.CStr()));
  EXPECT_EQ(0, Base64Encode(text, bytes.CStr(), bytes.Length(), false, 0, false));
  std::string out = std::string("SHA256:") + text.CStr();
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

}  // namespace tavrel::test
