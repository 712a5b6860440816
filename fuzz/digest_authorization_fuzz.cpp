// A Digest authorization value after any challenge text.
#include <cstddef>
#include <cstdint>

#include "net/http/portable/digest_response.h"

// The same bytes serve as challenge and request body. The user name holds a quote and a backslash
// to exercise quoting, and the second build runs on the record the first one left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavrel::DigestState record;
  record.ParseChallenge(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  record.user.AssignCStr("user\"\\");
  record.password.AssignCStr("pass");
  record.SetRequest("POST", "/a?b", data, static_cast<int32_t>(size));
  tavrel::ByteString out;
  for (int i = 0; i < 2; ++i) tavrel::BuildDigestAuthorization(record, out, i == 0);
  return 0;
}
