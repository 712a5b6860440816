// HostList: a server's AllowedClients or DeniedClients list, a text of ","-separated entries.
// Each entry (trimmed of blanks) is a case-insensitive wildcard pattern of the peer's address
// text ("*", "10.0.*", "::1"). An entry that looks like a host name is resolved once, when the
// list is set, so that checking a connecting client never waits on a name look-up; a name that
// does not resolve matches nothing.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// Appends the address texts of a host name to out; 0 when the name resolved.
using HostNameResolver = int (*)(void* context, const char* name, StringList* out);

class HostList {
 public:
  // Takes the list; host-name entries are resolved now (no resolver: they match nothing).
  // 0, or 200 when the heap is exhausted.
  int Set(const char* text, HostNameResolver resolver, void* context);
  const char* Text() const { return text_.CStr(); }
  bool IsEmpty() const { return entries_.Count() == 0; }
  // The list admits every address: empty or "*".
  bool AdmitsAll() const { return IsEmpty() || text_.EqualsNoCase("*"); }
  // An entry matches the address text (null or empty matches nothing).
  bool Matches(const char* address) const;

 private:
  TextString text_;
  StringList entries_;
  StringList resolved_;  // the addresses of the host-name entries
};

// The entry names a host rather than an address pattern: a letter or '-' and no ':'.
bool LooksLikeHostName(const char* entry);

// The server's checks: a null address is never denied and always allowed; an empty deny list
// denies nothing, an empty or "*" allow list admits everything.
bool IsHostDenied(const HostList& denied, const char* address);
bool IsHostAllowed(const HostList& allowed, const char* address);

}  // namespace tavrel
