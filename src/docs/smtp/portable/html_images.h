// HTMLImageTable: what an HTML message embeds beside its HTML: up to 256 images (file name and
// content id, with a content type and optional bytes in parallel lists) and up to 256 linked
// files (style sheets, other backgrounds), each named by a content id no other entry holds.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "docs/xml/xml_attribute_table.h"

namespace tavrel {

constexpr int kResultBadImageIndex = 169;
extern const char kTextNoImages[];           // "No images available."
extern const char kTextInvalidImageIndex[];  // "Invalid image index."

// Letters and digits copied, every other byte as its decimal value: "a.gif" gives "a46gif".
int MakeContentId(const char* text, ByteString& out);
// The name (lower case, trailing spaces ignored) ends with .jpg, .bmp, .png, .gif or .jpeg.
bool IsImageFileName(const char* name);
// Only hexadecimal digits, an even number of them (an empty text counts).
bool IsHexText(const char* text, int32_t length);

class HTMLImageTable {
 public:
  virtual ~HTMLImageTable() = default;
  virtual void SetImageError(int code, const char* text) { (void)code, (void)text; }

  int32_t ImageCount() const { return images_.Count(); }
  int32_t LinkedFileCount() const { return linked_.Count(); }
  // 169 with "No images available." for an empty table, "Invalid image index." for another bad
  // index.
  int CheckImageIndex(int32_t index);
  // Every list and the table take n entries; more than 256 gives 200 and a negative count 169,
  // both before anything changes.
  int SetImageCount(int32_t n);

  const char* GetImageFile(int32_t index) const;
  const char* GetImageId(int32_t index) const;
  const char* GetImageType(int32_t index) const { return types_.Item(index); }
  void GetImageData(int32_t index, const char** data, int32_t* length) const;
  int SetImageFile(int32_t index, const char* file);
  int SetImageId(int32_t index, const char* id);
  int SetImageType(int32_t index, const char* type);
  // Hexadecimal text is stored decoded, anything else as it is.
  int SetImageData(int32_t index, const void* bytes, int32_t length);
  const char* GetLinkedFile(int32_t index) const;
  const char* GetLinkedFileId(int32_t index) const;

  // The entry for the file (added when missing, with a content id of its own); its id goes to
  // id. 200 when the table is full.
  int EmbedImage(const char* file, ByteString& id);
  int LinkFile(const char* file, ByteString& id);
  // A "data:" URI with base64 data becomes an image entry named by its id
  // ("data-<type id>-sha1-<digest>"); equal images share one. 1 on success, 0 otherwise.
  int ImageDataToCID(const char* uri, ByteString& id);

  // Empties both tables; image data the host set stays, data taken from data: URIs goes.
  void ClearForImport();

 private:
  int Embed(XMLAttributeTable& table, const char* file, ByteString& id);
  // The content id for the name, with "-2", "-3", ... when another name of either table holds it.
  int UniqueContentId(const char* name, ByteString& id) const;
  bool IdTaken(const ByteString& id) const;

  XMLAttributeTable images_;
  StringList types_;
  StringList data_;
  StringList dataFromURI_;  // "1" where the data came from a data: URI of an import
  XMLAttributeTable linked_;
};

}  // namespace tavrel
