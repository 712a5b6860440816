#include "auth/kerberos/keytab.h"

#include "core/file_names.h"
#include "core/text/byte_buffer.h"
#include "platform/text.h"

namespace tavrel {

namespace {

// A 16-bit length and that many bytes.
int ReadCounted16(ByteBuffer& in, ByteString& out) {
  uint32_t length = 0;
  if (int rc = in.ReadUInt16(&length)) return rc;
  if (int rc = in.CheckAvailable(static_cast<int32_t>(length))) return rc;
  return in.Read(static_cast<int32_t>(length), &out);
}

// A removed entry leaves a hole: a negative size whose magnitude counts the bytes it kept.
constexpr int kHole = -1;

int ReadEntry(ByteBuffer& in, int32_t version, KeytabEntry& entry) {
  uint32_t v = 0;
  if (int rc = in.ReadUInt32(&v)) return rc;
  entry.EntrySize = static_cast<int32_t>(v);
  if (entry.EntrySize < 0) {
    const int64_t skip = -static_cast<int64_t>(entry.EntrySize);
    if (skip > in.Remaining()) return kResultPastEnd;
    in.SetCursor(in.Cursor() + static_cast<int32_t>(skip));
    return kHole;
  }
  const int32_t start = in.Cursor();
  if (int rc = in.ReadUInt16(&v)) return rc;
  // Version 1 counted the realm among the components.
  entry.ComponentCount = static_cast<int32_t>(v);
  const int32_t components =
      version == 1 && v > 0 ? static_cast<int32_t>(v) - 1 : static_cast<int32_t>(v);
  if (int rc = ReadCounted16(in, entry.Realm)) return rc;
  ByteString component;
  for (int32_t i = 0; i < components; ++i) {
    if (int rc = ReadCounted16(in, component)) return rc;
    if (int rc = entry.Components.Append(component.CStr(), component.Length())) return rc;
  }
  if (version != 1) {
    if (int rc = in.ReadUInt32(&v)) return rc;
    entry.NameType = static_cast<int32_t>(v);
  }
  if (int rc = in.ReadUInt32(&v)) return rc;
  entry.TimeStamp = static_cast<int32_t>(v);
  const int32_t kvno = in.ReadByte();
  if (kvno < 0) return kResultPastEnd;
  entry.KeyVersion8 = kvno;
  if (int rc = in.ReadUInt16(&v)) return rc;
  entry.KeyType = static_cast<int32_t>(v);
  if (int rc = ReadCounted16(in, entry.Key)) return rc;
  const int64_t used = in.Cursor() - start;
  if (static_cast<int64_t>(entry.EntrySize) - used >= 4) {
    if (int rc = in.ReadUInt32(&v)) return rc;
    entry.KeyVersion32 = static_cast<int32_t>(v);
  }
  // Whatever else the entry holds (a later format's fields) is passed over by its size.
  const int64_t to = static_cast<int64_t>(start) + entry.EntrySize;
  if (entry.EntrySize > 0 && in.Cursor() < to)
    in.SetCursor(to < in.Size() ? static_cast<int32_t>(to) : in.Size());
  return 0;
}

}  // namespace

void Keytab::Reset() {
  Format = 0;
  Version = 0;
  Entries.Clear();
  FileName.Clear();
  SelectedKey.Clear();
  SelectedRealm.Clear();
  SelectedPrincipal.Clear();
}

int Keytab::Load(const ByteString& image) {
  ByteBuffer in = ByteBuffer::FromString(image);
  if (image.Length() > 0 && in.Size() == 0) return 200;
  Format = in.ReadByte();
  Version = in.ReadByte();
  if (Format < 0 || Version < 0) return kResultPastEnd;
  while (in.Remaining() > 0) {
    if (int rc = Entries.SetCount(Entries.Count() + 1)) return rc;
    KeytabEntry* entry = Entries.GetOrCreate(Entries.Count() - 1);
    const int rc = entry ? ReadEntry(in, Version, *entry) : 200;
    if (rc) {
      Entries.RemoveAt(Entries.Count() - 1);
      if (rc == kHole) continue;
      return rc;
    }
  }
  return 0;
}

int Keytab::ReadFile(uint32_t codePage) {
  ByteString image;
  if (int rc = ReadFileToBytesInCodePage(FileName.CStr(), codePage, image)) return rc;
  return Load(image);
}

int ReadKeytabFile(Keytab& keytab, uint32_t codePage) {
  return keytab.ReadFile(codePage);
}

bool Keytab::SelectEntry(int32_t keyType, const char* realm, int32_t keyVersion) {
  if (FileName.IsEmpty()) return false;
  bool byRealm = false, byVersion = false;
  auto matches = [&](const KeytabEntry* e) {
    return e && e->KeyType == keyType &&
           (!byRealm || plat::lstrcmpiA(e->Realm.CStr(), realm) == 0) &&
           (!byVersion || e->KeyVersion() == keyVersion);
  };
  auto count = [&] {
    int32_t n = 0;
    for (int32_t i = 0; i < Entries.Count(); ++i) n += matches(Entries.GetAt(i)) ? 1 : 0;
    return n;
  };
  // Each narrowing applies only while more than one entry is left.
  int32_t left = count();
  if (left > 1 && realm && *realm) {
    byRealm = true;
    left = count();
  }
  if (left > 1 && keyVersion >= 1) {
    byVersion = true;
    left = count();
  }
  const KeytabEntry* chosen = nullptr;
  for (int32_t i = 0; i < Entries.Count() && !chosen; ++i)
    if (matches(Entries.GetAt(i))) chosen = Entries.GetAt(i);
  if (!chosen) return false;
  SelectedKey.AssignString(chosen->Key);
  SelectedRealm.AssignString(chosen->Realm);
  SelectedPrincipal.Clear();
  for (int32_t i = 0; i < chosen->Components.Count(); ++i) {
    if (i) SelectedPrincipal.AppendCStr("/");
    SelectedPrincipal.Append(chosen->Components.Item(i), chosen->Components.ItemLength(i));
  }
  return true;
}

}  // namespace tavrel
