// NextDNToken.
#include "pubkey/keys/dn_token.h"

namespace tavrel {

namespace {

int AssignTrimmed(const char* begin, const char* end, ByteString& token) {
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  return token.Assign(begin, static_cast<int32_t>(end - begin));
}

}  // namespace

int NextDNToken(const char*& position, ByteString& token) {
  if (int e = token.Clear()) return e;
  const char* text = position;
  if (!text || !*text) return 0;
  if (*text == '=' || *text == ',') {
    position = text + 1;
    return token.Assign(text, 1);
  }
  if (*text == '"') {
    // The closing quote is the first one that no backslash escapes.
    const char* p = text + 1;
    while (*p && *p != '"') p += (*p == '\\' && p[1]) ? 2 : 1;
    if (*p != '"') return 0;
    position = p + 1;
    return AssignTrimmed(text, p + 1, token);
  }
  const char* p = text;
  while (*p && *p != ',' && *p != '=') p += (*p == '\\' && p[1]) ? 2 : 1;
  position = p;
  return AssignTrimmed(text, p, token);
}

}  // namespace tavrel
