// Bytes of a redirect-server connection through the request reader, cut into lines as the
// connection's line mode cuts them (the first byte picks where lines break across reads), then
// the target and query split, the parameter parse and the answer assembly.
#include <cstddef>
#include <cstdint>

#include "oauth/oauth_params.h"
#include "oauth/redirect_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t piece = 1 + data[0] % 61;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const uint32_t n = static_cast<uint32_t>(size - 1);
  tavrel::RedirectRequestReader reader;
  bool body = false;
  uint32_t start = 0;
  for (uint32_t i = 0; i < n && !reader.Finished();) {
    tavrel::RedirectRead result;
    if (body) {
      const uint32_t take = n - i < piece ? n - i : piece;
      result = reader.Feed(text + i, take, false);
      i += take;
    } else if (text[i] == '\n' || i - start + 1 == piece) {
      const bool ends = text[i] == '\n';
      result = reader.Feed(text + start, i - start + (ends ? 0 : 1), ends);
      start = ++i;
    } else {
      ++i;
      continue;
    }
    if (result == tavrel::RedirectRead::kBodyStarts) {
      body = true;
    }
  }
  if (!reader.Finished()) return 0;
  tavrel::ByteString path, query, answer;
  tavrel::SplitRedirectTarget(reader.Target(), reader.Body(), path, query);
  tavrel::OAuthParams params;
  tavrel::ParseRedirectQuery(query.CStr(), params);
  tavrel::AssembleRedirectResponse(path, query, answer);
  return 0;
}
