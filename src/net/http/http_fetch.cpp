#include "net/http/http_fetch.h"

#include "net/http/http_client.h"
#include "net/http/portable/http_text.h"
#include "net/http/wininet_request.h"

namespace tavrel {

int HTTPFetch(const char* url, const StringList* headerPairs, const void* body, int32_t bodyLength,
              ByteString& out) {
  HTTPClient client;
  int result = client.Reset();
  if (result) return result;
  // The system's WinINet carries the request; without it the client's own connection does.
  client.UseWinInet = WinINetAvailable() ? 1 : 0;
  client.ProxyAutoDetect = 1;
  client.FollowRedirects = 1;
  client.SetTimeout(10, true);
  if (headerPairs) {
    for (int32_t i = 0; i + 1 < headerPairs->Count(); i += 2) {
      if (http::EqualsNoCase(headerPairs->Item(i), "Content-Type")) {
        result =
            client.ContentType.Assign(headerPairs->Item(i + 1), headerPairs->ItemLength(i + 1));
        if (result) return result;
      }
    }
  }
  if (bodyLength > 0) {
    result = client.PostData.Assign(body, bodyLength);
    if (!result) result = client.Post(url);
  } else {
    result = client.Get(url);
  }
  if (!result) result = out.AssignString(client.TransferredData);
  return result;
}

}  // namespace tavrel
