#include "tls/tls_extensions.h"

#include <algorithm>
#include <cstring>

#include "core/text/string_list.h"
#include "tls/tls_settings.h"

namespace tavrel {

TLSExtension& TLSExtensionList::AppendNew() {
  items_.emplace_back();
  return items_.back();
}

int TLSExtensionList::CopyFrom(const TLSExtensionList& other) {
  items_ = other.items_;
  return 0;
}

const TLSExtension* TLSExtensionList::Find(int32_t type) const {
  for (const TLSExtension& ext : items_) {
    if (ext.type == type) return &ext;
  }
  return nullptr;
}

TLSExtension* TLSExtensionList::FindOrAdd(int32_t type, bool create) {
  for (TLSExtension& ext : items_) {
    if (ext.type == type) return &ext;
  }
  if (!create) return nullptr;
  TLSExtension& ext = AppendNew();
  ext.type = type;
  return &ext;
}

int TLSExtensionList::Write(ByteString& out) const {
  const int32_t start = out.Length();
  int rc = AppendUInt(out, 0, 2);
  for (const TLSExtension& ext : items_) {
    if (!rc) rc = AppendUInt(out, static_cast<uint32_t>(ext.type), 2);
    if (!rc) rc = AppendVector(out, ext.data.Bytes(), ext.data.Length(), 2);
  }
  if (!rc) PatchUInt(out, start, static_cast<uint32_t>(out.Length() - start - 2), 2);
  return rc;
}

int TLSExtensionList::Read(WireReader& in) {
  // The records are read inside the block alone, so one that would run past the total, or a
  // total that ends inside a record, fails the block (RFC 8446 4.2, RFC 5246 7.4.1.4).
  ByteString block;
  if (!in.ReadVector(2, block)) return in.Result();
  WireReader records(block);
  while (!records.Failed() && records.Remaining() > 0) {
    TLSExtension& ext = AppendNew();
    ext.type = static_cast<int32_t>(records.ReadUInt(2));
    records.ReadVector(2, ext.data);
  }
  return records.Result();
}

bool TLSExtensionList::HasDuplicateType() const {
  // Sorted, so a block of thousands of records costs n log n.
  std::vector<int32_t> types;
  types.reserve(items_.size());
  for (const TLSExtension& ext : items_) types.push_back(ext.type);
  std::sort(types.begin(), types.end());
  return std::adjacent_find(types.begin(), types.end()) != types.end();
}

int TLSExtensionList::ReadBlock(WireReader& in) {
  in.Skip(2);
  while (!in.Failed() && in.Remaining() > 0) {
    TLSExtension& ext = AppendNew();
    ext.type = -1;
    const int32_t type = static_cast<int32_t>(in.ReadUInt(2));
    if (in.ReadVector(2, ext.data)) ext.type = type;
  }
  return in.Result();
}

int SetVectorData(TLSExtension& ext, int32_t type, const uint8_t* bytes, int32_t length,
                  int32_t lengthBytes) {
  ext.type = type;
  ext.data.Clear();
  return AppendVector(ext.data, bytes, length, lengthBytes);
}

namespace {

int SetUInt16Vector(TLSExtension& ext, int32_t type, const uint16_t* values, int32_t count,
                    int32_t lengthBytes) {
  ByteString list;
  int rc = 0;
  for (int32_t i = 0; !rc && i < count; ++i) rc = AppendUInt(list, values[i], 2);
  return rc ? rc : SetVectorData(ext, type, list.Bytes(), list.Length(), lengthBytes);
}

}  // namespace

int WriteSupportedVersions(TLSExtension& ext, const uint16_t* versions, int32_t count) {
  return SetUInt16Vector(ext, kExtSupportedVersions, versions, count, 1);
}

int WriteSelectedVersion(TLSExtension& ext, uint16_t version) {
  return SetUInt16Vector(ext, kExtSupportedVersions, &version, 1, 0);
}

int WriteALPN(TLSExtension& ext, const char* protocols) {
  StringList names;
  int rc = SplitTrimmed(protocols, ',', names);
  ByteString list;
  for (int32_t i = 0; !rc && i < names.Count(); ++i) {
    const int32_t n = names.ItemLength(i);
    if (n >= 256) continue;
    rc = AppendVector(list, reinterpret_cast<const uint8_t*>(names.Item(i)), n, 1);
  }
  return rc ? rc : SetVectorData(ext, kExtALPN, list.Bytes(), list.Length(), 2);
}

int WriteSupportedGroups(TLSExtension& ext, const uint16_t* groups, int32_t count) {
  return SetUInt16Vector(ext, kExtSupportedGroups, groups, count, 2);
}

int WriteKeyShareEntry(ByteString& out, uint16_t group, const ByteString& key) {
  const int rc = AppendUInt(out, group, 2);
  return rc ? rc : AppendVector(out, key.Bytes(), key.Length(), 2);
}

int WriteKeyShares(TLSExtension& ext, const uint16_t* groups, const ByteString* keys,
                   int32_t count) {
  ByteString list;
  int rc = 0;
  for (int32_t i = 0; !rc && i < count; ++i) rc = WriteKeyShareEntry(list, groups[i], keys[i]);
  return rc ? rc : SetVectorData(ext, kExtKeyShare, list.Bytes(), list.Length(), 2);
}

int WriteServerKeyShare(TLSExtension& ext, uint16_t group, const ByteString& key) {
  ext.type = kExtKeyShare;
  ext.data.Clear();
  return WriteKeyShareEntry(ext.data, group, key);
}

int WriteCookie(TLSExtension& ext, const ByteString& cookie) {
  return SetVectorData(ext, kExtCookie, cookie.Bytes(), cookie.Length(), 2);
}

int WriteSignatureSchemes(TLSExtension& ext, const char* names) {
  StringList pieces;
  int rc = SplitTrimmed(names, ',', pieces);
  std::vector<uint16_t> codes;
  for (int32_t i = 0; !rc && i < pieces.Count(); ++i) {
    const int32_t code = SignatureSchemeFromName(pieces.Item(i));
    if (code < 0) return -1;
    codes.push_back(static_cast<uint16_t>(code));
  }
  return rc ? rc
            : SetUInt16Vector(ext, kExtSignatureAlgorithms, codes.data(),
                              static_cast<int32_t>(codes.size()), 2);
}

int WriteServerName(TLSExtension& ext, const char* host) {
  const int32_t n = static_cast<int32_t>(std::strlen(host));
  ext.type = kExtServerName;
  ext.data.Clear();
  int rc = AppendUInt(ext.data, static_cast<uint32_t>(n + 3), 2);
  if (!rc) rc = AppendUInt(ext.data, 0, 1);
  if (!rc) rc = AppendVector(ext.data, reinterpret_cast<const uint8_t*>(host), n, 2);
  return rc;
}

int WriteSelectedIdentity(TLSExtension& ext, uint16_t index) {
  return SetUInt16Vector(ext, kExtPreSharedKey, &index, 1, 0);
}

int WriteEarlyDataLimit(TLSExtension& ext, uint32_t limit) {
  ext.type = kExtEarlyData;
  ext.data.Clear();
  return AppendUInt(ext.data, limit, 4);
}

int ReadSupportedVersions(const TLSExtension& ext, std::vector<uint16_t>& out) {
  out.clear();
  if (ext.data.IsEmpty()) return 0;
  WireReader in(ext.data);
  ByteString list;
  in.ReadVector(1, list);
  for (int32_t i = 0; i + 1 < list.Length(); i += 2) {
    out.push_back(static_cast<uint16_t>(list.Bytes()[i] << 8 | list.Bytes()[i + 1]));
  }
  return in.Result();
}

int ReadALPN(const TLSExtension& ext, TextString& out) {
  WireReader in(ext.data);
  ByteString list;
  in.ReadVector(2, list);
  WireReader names(list);
  while (!names.Failed() && names.Remaining() > 0) {
    ByteString name;
    if (!names.ReadVector(1, name)) break;
    if (!out.IsEmpty()) out.AppendCStr(",");
    out.AppendString(name);
  }
  return in.Failed() ? in.Result() : names.Result();
}

int ReadUInt16List(const TLSExtension& ext, std::vector<uint16_t>& out) {
  out.clear();
  WireReader in(ext.data);
  const int32_t n = static_cast<int32_t>(in.ReadUInt(2));
  for (int32_t i = 0; !in.Failed() && i + 1 < n; i += 2) {
    out.push_back(static_cast<uint16_t>(in.ReadUInt(2)));
  }
  return in.Result();
}

int ReadSignatureSchemeNames(const TLSExtension& ext, TextString& out) {
  std::vector<uint16_t> codes;
  const int rc = ReadUInt16List(ext, codes);
  for (uint16_t code : codes) {
    const char* name = SignatureSchemeName(code);
    if (!*name) continue;
    if (!out.IsEmpty()) out.AppendCStr(",");
    out.AppendCStr(name);
  }
  return rc;
}

int ReadUInt16(const TLSExtension& ext, uint16_t& value) {
  WireReader in(ext.data);
  value = static_cast<uint16_t>(in.ReadUInt(2));
  return in.Result();
}

int ReadUInt32(const TLSExtension& ext, uint32_t& value) {
  WireReader in(ext.data);
  value = in.ReadUInt(4);
  return in.Result();
}

int ReadKeyShareEntry(WireReader& in, uint16_t& group, ByteString& key) {
  group = static_cast<uint16_t>(in.ReadUInt(2));
  in.ReadVector(2, key);
  return in.Result();
}

int ReadCookie(const TLSExtension& ext, ByteString& cookie) {
  WireReader in(ext.data);
  in.ReadVector(2, cookie);
  return in.Result();
}

}  // namespace tavrel
