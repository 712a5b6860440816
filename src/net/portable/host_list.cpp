#include "net/portable/host_list.h"

#include "core/text/tokenizer.h"
#include "core/text/wildcard.h"
#include "platform/text.h"

namespace tavrel {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool LooksLikeHostName(const char* entry) {
  bool nameByte = false;
  for (const char* p = entry; *p; ++p) {
    const char c = *p;
    if (c == ':') return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-') nameByte = true;
  }
  return nameByte;
}

int HostList::Set(const char* text, HostNameResolver resolver, void* context) {
  entries_.Clear();
  resolved_.Clear();
  int result = text_.AssignCStr(text);
  if (result != 0) return result;
  Tokenizer tokens;
  result = tokens.Init(text_.CStr(), ",");
  if (result != 0) return result;
  while (tokens.position < tokens.text.Length()) {
    const char* token = tokens.Next();
    if (tokens.status != 0) break;
    int32_t start = 0;
    int32_t end = 0;
    while (token[end]) ++end;
    while (start < end && IsBlank(token[start])) ++start;
    while (end > start && IsBlank(token[end - 1])) --end;
    if (end == start) continue;
    result = entries_.Append(token + start, end - start);
    if (result != 0) return result;
    const char* entry = entries_.Item(entries_.Count() - 1);
    if (resolver && LooksLikeHostName(entry)) {
      StringList addresses;
      if (resolver(context, entry, &addresses) != 0) continue;
      for (int32_t i = 0; i < addresses.Count(); ++i) {
        result = resolved_.AppendCStr(addresses.Item(i));
        if (result != 0) return result;
      }
    }
  }
  return 0;
}

bool HostList::Matches(const char* address) const {
  if (!address || !*address) return false;
  for (int32_t i = 0; i < entries_.Count(); ++i)
    if (WildcardMatchCStr(address, entries_.Item(i), true)) return true;
  for (int32_t i = 0; i < resolved_.Count(); ++i)
    if (plat::lstrcmpiA(resolved_.Item(i), address) == 0) return true;
  return false;
}

bool IsHostDenied(const HostList& denied, const char* address) {
  if (!address || denied.IsEmpty()) return false;
  return denied.Matches(address);
}

bool IsHostAllowed(const HostList& allowed, const char* address) {
  if (!address || allowed.AdmitsAll()) return true;
  return allowed.Matches(address);
}

}  // namespace tavrel
