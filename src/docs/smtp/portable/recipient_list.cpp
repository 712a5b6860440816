#include "docs/smtp/portable/recipient_list.h"

#include <cstdlib>
#include <cstring>

#include "docs/mime/header_words.h"
#include "docs/smtp/portable/list_items.h"

namespace tavrel {

namespace {

constexpr int kResultBadRowIndex = 432;

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text from start up to its zero byte, without leading and trailing white space.
void TrimmedRange(const char* start, const char*& begin, int32_t& length) {
  const char* end = start + std::strlen(start);
  while (start < end && IsWhite(*start)) ++start;
  while (end > start && IsWhite(end[-1])) --end;
  begin = start;
  length = static_cast<int32_t>(end - start);
}

// Appends a display name inside its double quotes. Pairs that are already escaped stay as they
// are; a lone quote or a trailing backslash is escaped, so a name can never close the quotes
// early and smuggle further addresses into the header.
int AppendQuotedName(ByteString& out, const char* name) {
  int r = out.AppendByte('"');
  for (const char* p = name; !r && *p; ++p) {
    if (*p == '\\') {
      r = out.AppendByte('\\');
      if (!r) r = out.AppendByte(p[1] ? static_cast<uint8_t>(*++p) : '\\');
    } else {
      if (*p == '"') r = out.AppendByte('\\');
      if (!r) r = out.AppendByte(static_cast<uint8_t>(*p));
    }
  }
  if (!r) r = out.AppendByte('"');
  return r;
}

// The four items of the next row; false after the last row.
bool ReadRow(ListItems& items, const char* (&text)[4], int32_t (&length)[4]) {
  for (int32_t c = 0; c < 4; ++c) {
    if (!items.Next(text[c], length[c])) return false;
  }
  return true;
}

}  // namespace

void RecipientList::Reset() {
  rows_.Clear();
  LineLimit = 72;
  CharsetMode = 0;
}

int RecipientList::CheckRowIndex(int32_t index) const {
  return index < 0 || index >= RowCount() ? kResultBadRowIndex : 0;
}

const char* RecipientList::Cell(int32_t index, int32_t column) const {
  if (CheckRowIndex(index)) return "";
  return rows_.Item(index * kItemsPerRow + column);
}

int RecipientList::SetCell(int32_t index, int32_t column, const char* text) {
  if (int r = CheckRowIndex(index)) return r;
  return rows_.SetItemCStr(index * kItemsPerRow + column, text ? text : "");
}

int32_t RecipientList::GetKind(int32_t index) const {
  if (CheckRowIndex(index)) return 0;
  return rows_.ItemInt(index * kItemsPerRow + 3);
}

int RecipientList::SetKind(int32_t index, int32_t kind) {
  if (int r = CheckRowIndex(index)) return r;
  return rows_.SetItemInt(index * kItemsPerRow + 3, kind);
}

int RecipientList::SetRowCount(int32_t count) {
  if (count < 0 || count > StringList::kMaxItemLength) return 0;
  return rows_.SetCount(count * kItemsPerRow);
}

void RecipientList::RemoveRow(int32_t index) {
  if (CheckRowIndex(index)) return;
  for (int32_t i = 0; i < kItemsPerRow; ++i) rows_.RemoveAt(index * kItemsPerRow);
}

int RecipientList::AddRow(const char* name, const char* address, const char* options,
                          int32_t kind) {
  const int32_t before = rows_.Count();
  int r = rows_.AppendCStr(address ? address : "");
  if (!r) r = rows_.AppendCStr(name ? name : "");
  if (!r) r = rows_.AppendCStr(options ? options : "");
  if (!r) r = rows_.AppendInt(kind);
  if (r) rows_.SetCount(before);
  return r;
}

int RecipientList::ParseAddress(const char* piece, int32_t kind) {
  ByteString copy;
  if (int r = copy.AssignCStr(piece ? piece : "")) return r;
  char* p = copy.Data();
  const int32_t n = copy.Length();
  static const char kEmpty[] = "";
  const char* name = kEmpty;
  const char* address = kEmpty;
  const char* bare = kEmpty;
  bool quoted = false;
  for (int32_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\r' || c == '\n') {
      p[i] = 0;
    } else if (c == '"') {
      p[i] = 0;
      if (!quoted) name = p + i + 1;
      quoted = !quoted;
    } else if (quoted) {
      if (c == '\\') ++i;
    } else if (c == '(' || c == '<') {
      p[i] = 0;
      address = p + i + 1;
    } else if (c == ')' || c == '>') {
      p[i] = 0;
    } else if (!*bare) {
      bare = p + i;
    }
  }
  if (*bare) {
    if (!*address && std::strchr(bare, '@')) {
      address = bare;
    } else if (!*name) {
      name = bare;
    }
  }
  const char* nameBegin;
  const char* addressBegin;
  int32_t nameLength;
  int32_t addressLength;
  TrimmedRange(name, nameBegin, nameLength);
  TrimmedRange(address, addressBegin, addressLength);
  ByteString trimmedName;
  ByteString trimmedAddress;
  int r = trimmedName.Assign(nameBegin, nameLength);
  if (!r) r = trimmedAddress.Assign(addressBegin, addressLength);
  if (!r) r = AddRow(trimmedName.CStr(), trimmedAddress.CStr(), "", kind);
  return r;
}

int RecipientList::ParseAddresses(const char* text, int32_t kind) {
  if (!text) text = "";
  if (RowCount() == 0 && !*text) return 0;
  // The rows of other kinds are copied in one pass: removing rows one by one would cost the
  // square of the list's size.
  StringList kept;
  ListItems items(rows_);
  const char* text4[kItemsPerRow];
  int32_t length4[kItemsPerRow];
  while (ReadRow(items, text4, length4)) {
    if (std::atoi(text4[3]) == kind) continue;
    for (int32_t c = 0; c < kItemsPerRow; ++c) {
      if (int r = kept.Append(text4[c], length4[c])) return r;
    }
  }
  rows_ = std::move(kept);
  ByteString piece;
  bool quoted = false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (!quoted && (c == ',' || c == ';')) {
      if (int r = ParseAddress(piece.CStr(), kind)) return r;
      piece.Clear();
      continue;
    }
    if (int r = piece.AppendByte(static_cast<uint8_t>(c))) return r;
    if (quoted && c == '\\' && p[1]) {
      if (int r = piece.AppendByte(static_cast<uint8_t>(*++p))) return r;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '\\') {
      quoted = true;
    }
  }
  return piece.IsEmpty() ? 0 : ParseAddress(piece.CStr(), kind);
}

int RecipientList::FormatKind(int32_t kind, ByteString& out) const {
  out.Clear();
  ListItems items(rows_);
  const char* text4[kItemsPerRow];
  int32_t length4[kItemsPerRow];
  while (ReadRow(items, text4, length4)) {
    if (std::atoi(text4[3]) != kind) continue;
    int r = out.IsEmpty() ? 0 : out.AppendCStr(", ");
    const char* name = text4[1];
    if (!r && *name) {
      r = AppendQuotedName(out, name);
      if (!r) r = out.AppendCStr(" <");
      if (!r) r = out.AppendCStr(text4[0]);
      if (!r) r = out.AppendByte('>');
    } else if (!r) {
      r = out.AppendCStr(text4[0]);
    }
    if (r) return r;
  }
  return 0;
}

int EncodeRecipientsHeader(const RecipientList& list, int32_t kind, ByteString& out) {
  ByteString formatted;
  if (int r = list.FormatKind(kind, formatted)) return r;
  ByteString encoded;
  if (int r = EncodeAddressHeader(encoded, formatted.CStr(), list.LineLimit, list.CharsetMode, ""))
    return r;
  return out.AssignString(encoded);
}

}  // namespace tavrel
