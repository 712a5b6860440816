#include "oauth/oauth_params.h"

#include "platform/text.h"

namespace tavrel {

const char kParamIndexText[] = "Invalid param index (out of range).";

int OAuthParams::SetName(int32_t index, const char* text) {
  if (!ValidIndex(index)) return kResultParamIndex;
  return names_.SetItemCStr(index, text ? text : "");
}

int OAuthParams::SetValue(int32_t index, const char* text) {
  if (!ValidIndex(index)) return kResultParamIndex;
  return values_.SetItemCStr(index, text ? text : "");
}

int OAuthParams::SetOutgoing(int32_t index, bool outgoing) {
  if (!ValidIndex(index)) return kResultParamIndex;
  flags_.Bytes()[index] = outgoing ? 1 : 0;
  return 0;
}

int OAuthParams::SetCount(int32_t count) {
  if (count < 0) count = 0;
  int32_t old = Count();
  if (int rc = names_.SetCount(count)) return rc;
  if (int rc = values_.SetCount(count)) return rc;
  if (int rc = flags_.SetLength(count)) return rc;
  for (int32_t i = old; i < count; ++i) flags_.Bytes()[i] = 1;
  return 0;
}

int32_t OAuthParams::Find(const char* name, bool outgoing) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (IsOutgoing(i) == outgoing && plat::lstrcmpiA(names_.Item(i), name ? name : "") == 0) {
      return i;
    }
  }
  return -1;
}

int OAuthParams::Append(const char* name, const char* value, bool outgoing) {
  int32_t at = Count();
  if (int rc = SetCount(at + 1)) return rc;
  int rc = names_.SetItemCStr(at, name ? name : "");
  if (!rc) rc = values_.SetItemCStr(at, value ? value : "");
  if (rc) {
    SetCount(at);
    return rc;
  }
  flags_.Bytes()[at] = outgoing ? 1 : 0;
  return 0;
}

int OAuthParams::Add(const char* name, const char* value) {
  int32_t at = Find(name, true);
  if (at >= 0) return values_.SetItemCStr(at, value ? value : "");
  return Append(name, value, true);
}

int OAuthParams::AddDefault(const char* name, const char* value) {
  if (!value || !*value || Find(name, true) >= 0) return 0;
  return Append(name, value, true);
}

int OAuthParams::AddReceived(const char* name, const char* value) {
  return Append(name, value, false);
}

const char* OAuthParams::Get(const char* name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (plat::lstrcmpiA(names_.Item(i), name ? name : "") == 0) return values_.Item(i);
  }
  return "";
}

const char* OAuthParams::GetReceived(const char* name) const {
  int32_t at = Find(name, false);
  return at >= 0 ? values_.Item(at) : "";
}

}  // namespace tavrel
