/*
 * Keeps the images and linked files that go with an HTML message and gives each new one a content
 * id for the HTML to refer to. EmbedImage and LinkFile look a file up by name and add it when it
 * is new; ImageDataToCID does the same for the bytes in a data: URI, named by their digest. Index
 * i means the same image in the table and in the lists beside it, so code that adds or drops an
 * entry must bring the lists along.
 */
#include "docs/smtp/portable/html_images.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "crypto/crypto_provider.h"

namespace tavrel {

const char kTextNoImages[] = "No images available.";
const char kTextInvalidImageIndex[] = "Invalid image index.";

namespace {

bool IsAlphaNumeric(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

const char* TextOf(const ByteString* text) {
  return text ? text->CStr() : "";
}

}  // namespace

// Different names can give one id, as "a.gif" and "a46gif" do; UniqueContentId tells them apart.
// The result holds no hyphen, since that byte is written as "45". Null gives an empty id.
int MakeContentId(const char* text, ByteString& out) {
  out.Clear();
  for (const char* p = text ? text : ""; *p; ++p) {
    // A plain char may be negative above 127, which would spoil the digits below.
    const uint8_t b = static_cast<uint8_t>(*p);
    if (IsAlphaNumeric(b)) {
      if (int r = out.AppendByte(b)) return r;
      continue;
    }
    char digits[4];
    int n = 0;
    // No leading zeros: a tab gives "9", a dot "46". Byte 200 gives "200", its middle zero kept
    // because the test for tens looks at the whole byte.
    if (b >= 100) digits[n++] = static_cast<char>('0' + b / 100);
    if (b >= 10) digits[n++] = static_cast<char>('0' + b / 10 % 10);
    digits[n++] = static_cast<char>('0' + b % 10);
    if (int r = out.Append(digits, n)) return r;
  }
  return 0;
}

bool IsImageFileName(const char* name) {
  if (!name) return false;
  size_t n = std::strlen(name);
  while (n > 0 && name[n - 1] == ' ') --n;
  for (const char* ending : {".jpg", ".bmp", ".png", ".gif", ".jpeg"}) {
    const size_t e = std::strlen(ending);
    if (n < e) continue;
    bool same = true;
    for (size_t i = 0; same && i < e; ++i) {
      char c = name[n - e + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == ending[i];
    }
    if (same) return true;
  }
  return false;
}

bool IsHexText(const char* text, int32_t length) {
  if (length % 2) return false;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// An empty table is reported first, so index 0 gives the "no images" text there, not the one for a
// bad index.
int HTMLImageTable::CheckImageIndex(int32_t index) {
  if (ImageCount() == 0) {
    SetImageError(kResultBadImageIndex, kTextNoImages);
    return kResultBadImageIndex;
  }
  if (index < 0 || index >= ImageCount()) {
    SetImageError(kResultBadImageIndex, kTextInvalidImageIndex);
    return kResultBadImageIndex;
  }
  return 0;
}

int HTMLImageTable::SetImageCount(int32_t n) {
  if (n < 0) {
    SetImageError(kResultBadImageIndex, kTextInvalidImageIndex);
    return kResultBadImageIndex;
  }
  // The limit is checked before any list changes, so the lists stay in step with the table.
  if (n > kXMLTableCapacity) return kXMLErrorOutOfMemory;
  // The lists change first, then the table, one empty pair at a time. If a Push fails halfway, the
  // pairs already added stay and the lists are cut to that count, not to the count before the
  // call.
  int r = types_.SetCount(n);
  if (!r) r = data_.SetCount(n);
  if (!r) r = dataFromURI_.SetCount(n);
  while (!r && images_.Count() < n) r = images_.Push("", "");
  while (!r && images_.Count() > n) images_.Pop();
  if (r) {
    // Back to the table's count, so every list names the same entries.
    types_.SetCount(images_.Count());
    data_.SetCount(images_.Count());
    dataFromURI_.SetCount(images_.Count());
  }
  return r;
}

const char* HTMLImageTable::GetImageFile(int32_t index) const {
  return TextOf(images_.NameAt(index));
}

const char* HTMLImageTable::GetImageId(int32_t index) const {
  return TextOf(images_.ValueAt(index));
}

const char* HTMLImageTable::GetLinkedFile(int32_t index) const {
  return TextOf(linked_.NameAt(index));
}

const char* HTMLImageTable::GetLinkedFileId(int32_t index) const {
  return TextOf(linked_.ValueAt(index));
}

void HTMLImageTable::GetImageData(int32_t index, const char** data, int32_t* length) const {
  *data = data_.Item(index);
  *length = data_.ItemLength(index);
}

int HTMLImageTable::SetImageFile(int32_t index, const char* file) {
  if (int r = CheckImageIndex(index)) return r;
  ByteString* name = images_.NameText(index);
  return name ? name->AssignCStr(file) : kXMLErrorOutOfMemory;
}

int HTMLImageTable::SetImageId(int32_t index, const char* id) {
  if (int r = CheckImageIndex(index)) return r;
  ByteString* value = images_.ValueText(index);
  return value ? value->AssignCStr(id) : kXMLErrorOutOfMemory;
}

int HTMLImageTable::SetImageType(int32_t index, const char* type) {
  if (int r = CheckImageIndex(index)) return r;
  return types_.SetItemCStr(index, type ? type : "");
}

// The text "4142" is stored as the two bytes "AB"; "414" has an odd length and is stored as its
// three characters. Null bytes or a length of 0 leave the item empty.
int HTMLImageTable::SetImageData(int32_t index, const void* bytes, int32_t length) {
  if (int r = CheckImageIndex(index)) return r;
  const char* text = static_cast<const char*>(bytes);
  if (!text) length = 0;
  int r = 0;
  if (IsHexText(text, length)) {
    ByteString decoded;
    r = decoded.SetLength(length / 2);
    for (int32_t i = 0; !r && i < length / 2; ++i) {
      const char pair[3] = {text[2 * i], text[2 * i + 1], 0};
      decoded.Bytes()[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
    }
    if (!r) r = data_.SetItem(index, decoded.Data(), decoded.Length());
  } else {
    r = data_.SetItem(index, text, length);
  }
  // Without this the next ClearForImport would take the bytes for an import's and drop them.
  if (!r) r = dataFromURI_.SetItemCStr(index, "");
  return r;
}

bool HTMLImageTable::IdTaken(const ByteString& id) const {
  for (const XMLAttributeTable* table : {&images_, &linked_}) {
    for (int32_t i = 0; i < table->Count(); ++i) {
      const ByteString* value = table->ValueAt(i);
      if (value && value->Equals(id)) return true;
    }
  }
  return false;
}

int HTMLImageTable::UniqueContentId(const char* name, ByteString& id) const {
  ByteString base;
  if (int r = MakeContentId(name, base)) return r;
  if (int r = id.AssignString(base)) return r;
  // Each round starts again from base, so the third name to give "a46gif" gets "a46gif-3", not
  // "a46gif-2-3". The loop ends because the tables are finite.
  for (int32_t n = 2; IdTaken(id); ++n) {
    char suffix[16];
    const int length = std::snprintf(suffix, sizeof suffix, "-%d", n);
    if (int r = id.AssignString(base)) return r;
    if (int r = id.Append(suffix, length)) return r;
  }
  return 0;
}

// A file the HTML names twice gets one entry and one id. A full table returns the same code as a
// lack of memory; WriteEmbedded tells the two apart by the count.
int HTMLImageTable::Embed(XMLAttributeTable& table, const char* file, ByteString& id) {
  int32_t index = -1;
  if (const ByteString* found =
          table.Find(file, static_cast<int32_t>(std::strlen(file)), false, &index)) {
    return id.AssignString(*found);
  }
  if (table.IsFull()) return kXMLErrorOutOfMemory;
  if (int r = UniqueContentId(file, id)) return r;
  return table.Push(file, static_cast<int32_t>(std::strlen(file)), id.Data(), id.Length());
}

int HTMLImageTable::EmbedImage(const char* file, ByteString& id) {
  const int32_t before = ImageCount();
  int r = Embed(images_, file ? file : "", id);
  if (!r && ImageCount() > before) {
    r = types_.SetCount(ImageCount());
    if (!r) r = data_.SetCount(ImageCount());
    if (!r) r = dataFromURI_.SetCount(ImageCount());
    if (r) images_.Pop();
  }
  return r;
}

int HTMLImageTable::LinkFile(const char* file, ByteString& id) {
  return Embed(linked_, file ? file : "", id);
}

// "data:image/png;base64,QUJD" has the type "image/png", the parameters ";base64" and the bytes
// "ABC", and its id begins with "data-image47png-sha1-". A 0 stands for a URI of another form as
// well as for a lack of memory, and id may then hold a part.
int HTMLImageTable::ImageDataToCID(const char* uri, ByteString& id) {
  if (!uri) return 0;
  size_t n = std::strlen(uri);
  while (n > 0 && uri[n - 1] == ' ') --n;
  if (n < 5 || std::strncmp(uri, "data:", 5) != 0) return 0;
  const char* start = uri + 5;
  const char* end = uri + n;
  const char* semicolon = static_cast<const char*>(std::memchr(start, ';', end - start));
  if (!semicolon) return 0;
  const char* comma = static_cast<const char*>(std::memchr(semicolon, ',', end - semicolon));
  if (!comma) return 0;
  const char* typeEnd = semicolon;
  while (typeEnd > start && typeEnd[-1] == ' ') --typeEnd;
  ByteString type(start, static_cast<int32_t>(typeEnd - start));
  ByteString parameters(semicolon, static_cast<int32_t>(comma - semicolon));
  if (parameters.Find("base64", 0) < 0) return 0;
  ByteString bytes(comma + 1, static_cast<int32_t>(end - comma - 1));
  if (Base64Decode(bytes, false, true, true) != 0) return 0;
  ByteString digest;
  if (ComputeHashByName("SHA1", bytes.Data(), bytes.Length(), digest) != 0) return 0;
  ByteString hex;
  if (HexEncodeCase(digest.Data(), digest.Length(), true, hex) != 0) return 0;
  ByteString typeId;
  if (MakeContentId(type.CStr(), typeId) != 0) return 0;
  // These ids skip UniqueContentId: they hold at least three hyphens and the ids made there at
  // most one, so the two kinds cannot clash.
  if (id.AssignCStr("data-") || id.AppendString(typeId) || id.AppendCStr("-sha1-") ||
      id.AppendString(hex))
    return 0;
  int32_t index = -1;
  // The id is also the entry's name, so equal bytes of the same type are found here. Under another
  // type they get an entry of their own.
  if (images_.Find(id.Data(), id.Length(), false, &index)) return 1;
  if (images_.IsFull()) return 0;
  const int32_t at = ImageCount();
  if (images_.Push(id.Data(), id.Length(), id.Data(), id.Length())) return 0;
  int r = types_.SetCount(at);
  if (!r) r = types_.AppendCStr(type.CStr());
  if (!r) r = data_.SetCount(at);
  if (!r) r = data_.Append(bytes.Data(), bytes.Length());
  if (!r) r = dataFromURI_.SetCount(at);
  if (!r) r = dataFromURI_.AppendCStr("1");
  // The table and the lists go back to the count before the Push, or one index would mean
  // different images in them.
  if (r) {
    images_.Pop();
    types_.SetCount(at);
    data_.SetCount(at);
    dataFromURI_.SetCount(at);
    return 0;
  }
  return 1;
}

void HTMLImageTable::ClearForImport() {
  images_.Clear(false);
  linked_.Clear(false);
  types_.Clear();
  // Data the host set stays for the entry at its index; data an import took from a data: URI
  // belongs to that import only.
  for (int32_t i = 0; i < dataFromURI_.Count(); ++i) {
    if (*dataFromURI_.Item(i)) data_.SetItem(i, "", 0);
  }
  dataFromURI_.Clear();
  dataFromURI_.SetCount(data_.Count());
}

}  // namespace tavrel
