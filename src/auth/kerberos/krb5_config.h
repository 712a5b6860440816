// The krb5.conf text: the default realm, the KDCs of each realm, the domain realms and capaths.
// Only read; the domain realms and capaths are kept for callers and not used by the client.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"

namespace tavrel {

struct Krb5RealmEntry {
  TextString name;
  TextString defaultDomain;
  StringList kdcs;  // in file order
};

struct Krb5CapathEntry {
  TextString name;
  StringList keys;
  StringList values;  // parallel to keys
};

class Krb5Config : public EngineBase {
 public:
  // Empties the realms, domain realms and capaths (the file name and default realm stay until
  // the next parse replaces them).
  void Reset();
  // Reads the file (an empty name: nothing to read, success). A line without "=" in a handled
  // section fails with 202 "Invalid Krb5 config file"; what was read before it stays.
  int Parse(const char* fileName);
  // The KDCs of the first realm named realm (any case); an empty list when there is none.
  int GetKDCs(const char* realm, StringList& out) const;

  TextString FileName;
  TextString DefaultRealm;
  PtrArray<Krb5RealmEntry, Deletion::kDelete> Realms;
  StringList DomainRealms;  // domain, realm, domain, realm, ...
  PtrArray<Krb5CapathEntry, Deletion::kDelete> Capaths;
};

}  // namespace tavrel
