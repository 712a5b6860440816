// XMLAttributeTable: a fixed table of up to 256 name/value pairs. The XML engine keeps the
// attributes of the tag being read, its open elements with their collected text and the
// namespace declarations in scope in tables of this kind; the HTML mailer keeps its own lists.
#pragma once

#include <cstdint>
#include <memory>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int32_t kXMLTableCapacity = 256;
constexpr int kXMLErrorOutOfMemory = 200;
constexpr int kXMLErrorBadIndex = 432;

class XMLAttributeTable {
 public:
  XMLAttributeTable() = default;
  XMLAttributeTable(const XMLAttributeTable&) = delete;
  XMLAttributeTable& operator=(const XMLAttributeTable&) = delete;

  int32_t Count() const { return count_; }
  bool IsFull() const { return count_ >= kXMLTableCapacity; }

  // 200 when the table already holds 256 entries (nothing changes); otherwise the entry is
  // added. A null value leaves the entry's value empty.
  int Push(const char* name, int32_t nameLength, const char* value, int32_t valueLength);
  int Push(const char* name, const char* value);

  // The entry's texts; null for an index not below the count.
  const ByteString* NameAt(int32_t index) const;
  const ByteString* ValueAt(int32_t index) const;
  // The value text of an entry (created when missing); null for a bad index.
  ByteString* ValueText(int32_t index);
  ByteString* NameText(int32_t index);
  // 432 for an index not below the count, else 0 with both texts.
  int PairAt(int32_t index, const ByteString** name, const ByteString** value) const;
  // The value of the first entry (from the first or the last) whose name is these bytes
  // exactly; null and index -1 when none.
  const ByteString* Find(const char* name, int32_t length, bool fromEnd, int32_t* index) const;
  // Drops the last entry.
  void Pop();
  // Count 0; the texts are emptied, or freed with the flag.
  void Clear(bool free);

 private:
  ByteString& Slot(std::unique_ptr<ByteString>* texts, int32_t index);

  int32_t count_ = 0;
  std::unique_ptr<ByteString> names_[kXMLTableCapacity];
  std::unique_ptr<ByteString> values_[kXMLTableCapacity];
};

}  // namespace tavrel
