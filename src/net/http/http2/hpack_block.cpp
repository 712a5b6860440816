#include "net/http/http2/hpack_block.h"

#include "core/text/format_string.h"
#include "net/http/http2/hpack_coding.h"
#include "net/http/http2/http2_names.h"

namespace tavrel {

bool HPACKIsSensitiveHeader(const ByteString& name) {
  for (const char* sensitive : {"authorization", "proxy-authorization", "cookie"}) {
    if (AsciiEqualsNoCase(name.Data(), name.Length(), sensitive)) return true;
  }
  return false;
}

namespace {

// True when name is one of the comma-separated names of the list (any case, spaces trimmed).
bool IsListedName(const ByteString& name, const char* list) {
  if (!list || !*list) return false;
  const char* p = list;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ',') ++p;
    const char* stop = p;
    while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    const int32_t n = static_cast<int32_t>(stop - start);
    if (n == name.Length() && n > 0) {
      int32_t i = 0;
      for (; i < n; ++i) {
        char a = start[i], b = name.CharAt(i);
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

}  // namespace

int HPACKEncodeHeaderBlock(bool huffman, const HeaderFieldList& headerList, HPACKTable& table,
                           const char* withoutIndexing, ByteString& out) {
  if (headerList.Count() == 0 && !table.SizeUpdatePending) return 0;
  int result = EncodeSizeUpdates(table, out);
  for (int32_t i = 0; result == 0 && i < headerList.Count(); ++i) {
    const HeaderField* field = headerList.GetAt(i);
    if (!field) continue;
    const bool neverIndexed = HPACKIsSensitiveHeader(field->Name);
    const bool noIndex = neverIndexed || IsListedName(field->Name, withoutIndexing);
    // Credentials are never matched against the table either: an indexed credential would
    // have had to be stored there first.
    int32_t nameIndex = -1;
    const int32_t full = table.FindEntryAndName(field->Name, field->Value, &nameIndex);
    if (full > 0 && !neverIndexed) {
      result = EncodePrefixed(static_cast<uint32_t>(full), 7, 0x80, out);
      continue;
    }
    const uint8_t literalPattern = neverIndexed ? 0x10 : noIndex ? 0x00 : 0x40;
    const int prefixBits = noIndex ? 4 : 6;
    if (nameIndex > 0) {
      result = EncodePrefixed(static_cast<uint32_t>(nameIndex), prefixBits, literalPattern, out);
    } else {
      result = out.AppendByte(literalPattern);
      if (result == 0) {
        result = HPACKEncodeString(field->Name.Data(), field->Name.Length(), huffman, out);
      }
    }
    if (result == 0) {
      result = HPACKEncodeString(field->Value.Data(), field->Value.Length(), huffman, out);
    }
    if (result == 0 && !noIndex) {
      result = table.AddDynamic(field->Name.Data(), field->Name.Length(), field->Value.Data(),
                                field->Value.Length());
      if (result == 0) table.EvictTo(table.MaxSize);
    }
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
    if (index != 0) {
      if (index >= static_cast<uint32_t>(table.Count())) return IndexFault(error, index);
      result = name.AssignString(table.Entry(static_cast<int32_t>(index))->Name);
    } else {
      result = HPACKDecodeString(reader, name);
    }
    if (result == 0) result = HPACKDecodeString(reader, value);
    if (result == kResultOutOfMemory) return result;
    if (result != 0) return Malformed(error, "COMPRESSION_ERROR: Bad header literal.");
    listSize += static_cast<int64_t>(name.Length()) + value.Length() + 32;
    if (listSize > kHPACKMaxDecodedList) {
      return Malformed(error, "COMPRESSION_ERROR: Header list too large.");
    }
    if (addToTable) {
      result = table.AddDynamic(name.Data(), name.Length(), value.Data(), value.Length());
      if (result != 0) return result;
      table.EvictTo(table.MaxSize);
    }
    result = out.Append(name.Data(), name.Length());
    if (result == 0) result = out.Append(value.Data(), value.Length());
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace tavrel
