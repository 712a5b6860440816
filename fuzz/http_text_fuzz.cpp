// The text parsers of the HTTP client, chosen by the first byte: header blocks, URLs (plain and
// as redirects, with the encodings), Set-Cookie values stored and matched, Digest challenges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/http/portable/cookie_list.h"
#include "net/http/portable/digest_state.h"
#include "net/http/portable/header_list.h"
#include "net/http/portable/url_resolve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  int32_t length = static_cast<int32_t>(size - 1);
  switch (data[0] % 4) {
    case 0: {
      tavrel::HeaderList list;
      if (list.ParseText(text, length)) std::abort();
      if (list.Count() % 2) std::abort();
      for (int32_t i = 0; i < list.FieldCount(); ++i) {
        tavrel::ByteString value;
        // A name holding a zero byte cannot be asked for by its text.
        if (std::strlen(list.Name(i)) != static_cast<size_t>(list.ItemLength(2 * i))) continue;
        if (list.Find(list.Name(i), value)) std::abort();
      }
      break;
    }
    case 1: {
      tavrel::URLParts parts;
      parts.path.AssignCStr("/base/dir/page?q");
      tavrel::URLEncoding encoding{(data[0] & 4) != 0, (data[0] & 8) != 0};
      // A port that is no number from 1 to 65535 is refused; anything else resolves to a path.
      const int result = tavrel::ResolveURL(text, length, (data[0] & 16) != 0, encoding, parts);
      if (result == tavrel::kResultBadURLPort) break;
      if (result || parts.path.IsEmpty()) std::abort();
      break;
    }
    case 2: {
      // The value, a NUL, then the request host and path.
      std::string all(text, length);
      size_t nul = all.find('\0');
      std::string value = all.substr(0, nul);
      std::string host = nul == std::string::npos ? "h.example.com" : all.substr(nul + 1);
      host = host.c_str();
      tavrel::SetCookieFields fields;
      if (tavrel::ParseSetCookie(value.data(), static_cast<int32_t>(value.size()), fields))
        std::abort();
      tavrel::CookieList list;
      int result = 0;
      tavrel::CookieTarget request{host.c_str(), "/a/b", false};
      bool stored = list.StoreFromServer(fields, request, &result);
      if (result || stored != (list.CookieCount() == 1)) std::abort();
      // A stored cookie without Secure goes back to the very request that set it when its
      // path allows it.
      tavrel::ByteString header;
      int32_t count = 0;
      if (list.BuildCookieHeader({host.c_str(), "/a/b", true}, header, &count)) std::abort();
      if (count > list.CookieCount()) std::abort();
      if (stored && fields.path.IsEmpty() && count != 1) std::abort();
      break;
    }
    case 3: {
      tavrel::DigestState state;
      if (state.ParseChallenge(text, length)) std::abort();
      if (!state.qop.IsEmpty() && state.cnonce.Length() != 8) std::abort();
      break;
    }
  }
  return 0;
}
