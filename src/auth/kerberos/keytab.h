// MIT keytab files, versions 1 and 2: long-term keys in place of a password, and the service
// keys with which an acceptor opens tickets. Only read.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"

namespace tavrel {

struct KeytabEntry {
  int32_t EntrySize = 0;
  int32_t ComponentCount = 0;
  int32_t NameType = 0;
  int32_t TimeStamp = 0;
  int32_t KeyVersion8 = 0;
  int32_t KeyVersion32 = 0;  // 0 when the entry carries none
  int32_t KeyType = 0;
  TextString Realm;
  StringList Components;
  WipingString Key;

  // The 32-bit key version when it is above 0, else the 8-bit one.
  int32_t KeyVersion() const { return KeyVersion32 > 0 ? KeyVersion32 : KeyVersion8; }
};

class Keytab {
 public:
  // Forgets the file, its entries and the selection.
  void Reset();
  // Reads the file named in FileName (converted by codePage); the entries read before a
  // failure stay.
  int ReadFile(uint32_t codePage);
  // Picks an entry of keyType, narrowed by realm (any case) and key version (1 or more) while
  // several are left; true when one was selected. Nothing is selected without a file name.
  bool SelectEntry(int32_t keyType, const char* realm, int32_t keyVersion);
  // Reads a keytab image (the format byte, the version and the entries).
  int Load(const ByteString& image);

  int32_t Format = 0;
  int32_t Version = 0;
  PtrArray<KeytabEntry, Deletion::kDelete> Entries;
  TextString FileName;
  WipingString SelectedKey;
  TextString SelectedRealm;
  TextString SelectedPrincipal;  // the components joined by "/"
};

// Reads the file named in keytab.FileName into keytab.
int ReadKeytabFile(Keytab& keytab, uint32_t codePage);

}  // namespace tavrel
