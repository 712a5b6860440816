#include "net/http/http2/hpack_block.h"

#include <cstring>

#include "core/text/format_string.h"
#include "net/http/http2/hpack_coding.h"
#include "net/http/http2/hpack_huffman.h"
#include "net/http/http2/http2_names.h"

namespace tavrel {

namespace {

// One of the credential names of HPACKIsSensitiveHeader, by length first.
bool IsSensitiveName(const char* name, int32_t length) {
  switch (length) {
    case 6:
      return AsciiEqualsNoCase(name, length, "cookie");
    case 13:
      return AsciiEqualsNoCase(name, length, "authorization");
    case 19:
      return AsciiEqualsNoCase(name, length, "proxy-authorization");
    default:
      return false;
  }
}

// True when name is one of the comma-separated names of the list (any case, spaces trimmed).
bool IsListedName(const char* name, int32_t length, const char* list) {
  if (!list || !*list) return false;
  const char* p = list;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ',') ++p;
    const char* stop = p;
    while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    const int32_t n = static_cast<int32_t>(stop - start);
    if (n == length && n > 0) {
      int32_t i = 0;
      for (; i < n; ++i) {
        char a = start[i], b = name[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) break;
      }
      if (i == n) return true;
    }
    if (*p == ',') ++p;
  }
  return false;
}

int EncodePrefixed(uint32_t value, int prefixBits, uint8_t pattern, ByteString& out) {
  const int32_t at = out.Length();
  int result = HPACKEncodeInteger(value, prefixBits, out);
  if (result == 0) out.Bytes()[at] |= pattern;
  return result;
}

// Writes the prefixed integer at o (at most 6 bytes) with the pattern in its first byte.
uint8_t* PutPrefixed(uint8_t* o, uint32_t value, int prefixBits, uint8_t pattern) {
  const uint32_t mask = (1u << prefixBits) - 1;
  if (value < mask) {
    *o++ = static_cast<uint8_t>(pattern | value);
    return o;
  }
  *o++ = static_cast<uint8_t>(pattern | mask);
  value -= mask;
  while (value >= 128) {
    *o++ = static_cast<uint8_t>(value % 128 + 128);
    value /= 128;
  }
  *o++ = static_cast<uint8_t>(value);
  return o;
}

// The room a string literal may take: its length prefix and its bytes, coded or raw.
int64_t LiteralRoom(int32_t length, int32_t coded) {
  return 6 + static_cast<int64_t>(coded >= 0 ? coded : length);
}

uint8_t* PutLiteral(uint8_t* o, const char* data, int32_t length, int32_t coded) {
  if (coded >= 0) {
    o = PutPrefixed(o, static_cast<uint32_t>(coded), 7, 0x80);
    return HPACKHuffmanEncodeTo(data, length, o);
  }
  o = PutPrefixed(o, static_cast<uint32_t>(length), 7, 0x00);
  if (length > 0) std::memcpy(o, data, static_cast<size_t>(length));
  return o + length;
}

int EncodeSizeUpdates(HPACKTable& table, ByteString& out) {
  if (!table.SizeUpdatePending) return 0;
  int result = 0;
  if (table.SmallestPendingSize < table.MaxSize) {
    result = EncodePrefixed(static_cast<uint32_t>(table.SmallestPendingSize), 5, 0x20, out);
  }
  if (result == 0) result = EncodePrefixed(static_cast<uint32_t>(table.MaxSize), 5, 0x20, out);
  if (result == 0) {
    table.SizeUpdatePending = false;
    table.SmallestPendingSize = table.MaxSize;
  }
  return result;
}

// Appends the representation of one field (and adds it to the table where it is indexed).
int EncodeField(bool huffman, const HeaderFieldRef& field, HPACKTable& table,
                const char* withoutIndexing, ByteString& out) {
  const int32_t nameLength = field.NameLength > 0 ? field.NameLength : 0;
  const int32_t valueLength = field.ValueLength > 0 ? field.ValueLength : 0;
  const bool neverIndexed = IsSensitiveName(field.Name, nameLength);
  const bool noIndex = neverIndexed || IsListedName(field.Name, nameLength, withoutIndexing);
  int32_t nameIndex = -1;
  const int32_t full =
      table.FindEntryAndName(field.Name, nameLength, field.Value, valueLength, &nameIndex);
  const int32_t at = out.Length();
  // Credentials are never matched against the table either: an indexed credential would
  // have had to be stored there first.
  if (full > 0 && !neverIndexed) {
    if (out.SetData(at + 6, nullptr) != 0) return kResultOutOfMemory;
    uint8_t* end = PutPrefixed(out.Bytes() + at, static_cast<uint32_t>(full), 7, 0x80);
    return out.TruncateKeepCapacity(static_cast<int32_t>(end - out.Bytes()));
  }
  const int32_t nameCoded =
      nameIndex > 0 || !huffman ? -1 : HPACKHuffmanEncodedLength(field.Name, nameLength);
  const int32_t valueCoded = huffman ? HPACKHuffmanEncodedLength(field.Value, valueLength) : -1;
  const int64_t room = 6 + (nameIndex > 0 ? 0 : LiteralRoom(nameLength, nameCoded)) +
                       LiteralRoom(valueLength, valueCoded);
  if (at + room > INT32_MAX) return kResultOutOfMemory;
  if (out.SetData(at + static_cast<int32_t>(room), nullptr) != 0) return kResultOutOfMemory;
  const uint8_t literalPattern = neverIndexed ? 0x10 : noIndex ? 0x00 : 0x40;
  uint8_t* o = out.Bytes() + at;
  if (nameIndex > 0) {
    o = PutPrefixed(o, static_cast<uint32_t>(nameIndex), noIndex ? 4 : 6, literalPattern);
  } else {
    *o++ = literalPattern;
    o = PutLiteral(o, field.Name, nameLength, nameCoded);
  }
  o = PutLiteral(o, field.Value, valueLength, valueCoded);
  out.TruncateKeepCapacity(static_cast<int32_t>(o - out.Bytes()));
  if (noIndex) return 0;
  int result = table.AddDynamic(field.Name, nameLength, field.Value, valueLength);
  if (result == 0) table.EvictTo(table.MaxSize);
  return result;
}

}  // namespace

bool HPACKIsSensitiveHeader(const ByteString& name) {
  return IsSensitiveName(name.Data(), name.Length());
}

int HPACKEncodeHeaderFields(bool huffman, const HeaderFieldRef* fields, int32_t count,
                            HPACKTable& table, const char* withoutIndexing, ByteString& out) {
  if (count <= 0 && !table.SizeUpdatePending) return 0;
  int result = EncodeSizeUpdates(table, out);
  for (int32_t i = 0; result == 0 && i < count; ++i) {
    result = EncodeField(huffman, fields[i], table, withoutIndexing, out);
  }
  return result;
}

int HPACKEncodeHeaderBlock(bool huffman, const HeaderFieldList& headerList, HPACKTable& table,
                           const char* withoutIndexing, ByteString& out) {
  if (headerList.Count() == 0 && !table.SizeUpdatePending) return 0;
  int result = EncodeSizeUpdates(table, out);
  for (int32_t i = 0; result == 0 && i < headerList.Count(); ++i) {
    const HeaderField* field = headerList.GetAt(i);
    if (!field) continue;
    const HeaderFieldRef ref{field->Name.Data(), field->Name.Length(), field->Value.Data(),
                             field->Value.Length()};
    result = EncodeField(huffman, ref, table, withoutIndexing, out);
  }
  return result;
}

namespace {

int Malformed(TextString& error, const char* text) {
  error.AssignCStr(text);
  return kHPACKMalformed;
}

int IndexFault(TextString& error, uint32_t index) {
  FormatString(error, "COMPRESSION_ERROR: Header index %u is not in the table.", index);
  return kHPACKMalformed;
}

}  // namespace

int HPACKDecodeHeaderBlock(const uint8_t* data, int32_t start, int32_t end, HPACKTable& table,
                           int32_t allowedTableSize, StringList& out, TextString& error,
                           HPACKSizeUpdateListener* listener) {
  if (start < 0 || end < start) return Malformed(error, "COMPRESSION_ERROR: Bad header block.");
  HPACKReader reader{data + start, data + end};
  TextString name;
  TextString value;
  int64_t listSize = 0;
  bool fieldSeen = false;
  while (reader.at < reader.end) {
    const uint8_t b = *reader.at;
    uint32_t index = 0;
    int result = 0;
    if ((b & 0xE0) == 0x20) {
      result = HPACKDecodeInteger(reader, 5, &index);
      if (result != 0) return Malformed(error, "COMPRESSION_ERROR: Truncated table size update.");
      if (fieldSeen) {
        return Malformed(error, "COMPRESSION_ERROR: Table size update after a header field.");
      }
      if (index > static_cast<uint32_t>(allowedTableSize)) {
        FormatString(error, "COMPRESSION_ERROR: Table size update %u above the limit %d.", index,
                     allowedTableSize);
        return kHPACKMalformed;
      }
      table.MaxSize = static_cast<int32_t>(index);
      table.EvictTo(table.MaxSize);
      if (listener) listener->OnTableSizeUpdate(table.MaxSize);
      continue;
    }
    fieldSeen = true;
    const HeaderField* entry = nullptr;
    bool addToTable = false;
    if (b & 0x80) {
      result = HPACKDecodeInteger(reader, 7, &index);
      if (result != 0) return Malformed(error, "COMPRESSION_ERROR: Truncated header index.");
      if (index == 0 || index >= static_cast<uint32_t>(table.Count())) {
        return IndexFault(error, index);
      }
      entry = table.Entry(static_cast<int32_t>(index));
      listSize += entry->Size();
      if (listSize > kHPACKMaxDecodedList) {
        return Malformed(error, "COMPRESSION_ERROR: Header list too large.");
      }
      result = out.Append(entry->Name.Data(), entry->Name.Length());
      if (result == 0) result = out.Append(entry->Value.Data(), entry->Value.Length());
      if (result != 0) return result;
      continue;
    }
    const int prefixBits = (b & 0x40) ? 6 : 4;
    addToTable = (b & 0x40) != 0;
    result = HPACKDecodeInteger(reader, prefixBits, &index);
    if (result != 0) return Malformed(error, "COMPRESSION_ERROR: Truncated header literal.");
    // A field for the table is decoded straight into the table's free slot; the others into
    // this call's strings. An indexed name is read where the table holds it.
    HeaderField* slot = nullptr;
    if (addToTable && !(slot = table.PrepareDynamic())) return kResultOutOfMemory;
    ByteString& nameOut = slot ? slot->Name : name;
    ByteString& valueOut = slot ? slot->Value : value;
    const char* nameData = nullptr;
    int32_t nameLength = 0;
    if (index != 0) {
      if (index >= static_cast<uint32_t>(table.Count())) return IndexFault(error, index);
      entry = table.Entry(static_cast<int32_t>(index));
      if (slot) result = slot->Name.AssignString(entry->Name);
      nameData = slot ? slot->Name.Data() : entry->Name.Data();
      nameLength = entry->Name.Length();
    } else {
      result = HPACKDecodeString(reader, nameOut);
      nameData = nameOut.Data();
      nameLength = nameOut.Length();
    }
    if (result == 0) result = HPACKDecodeString(reader, valueOut);
    if (result == kResultOutOfMemory) return result;
    if (result != 0) return Malformed(error, "COMPRESSION_ERROR: Bad header literal.");
    listSize += static_cast<int64_t>(nameLength) + valueOut.Length() + 32;
    if (listSize > kHPACKMaxDecodedList) {
      return Malformed(error, "COMPRESSION_ERROR: Header list too large.");
    }
    result = out.Append(nameData, nameLength);
    if (result == 0) result = out.Append(valueOut.Data(), valueOut.Length());
    if (result != 0) return result;
    if (slot) {
      table.CommitDynamic();
      table.EvictTo(table.MaxSize);
    }
  }
  return 0;
}

}  // namespace tavrel
