#include "docs/xml/xml_attribute_table.h"

#include <cstring>
#include <new>

namespace tavrel {

namespace {
const ByteString kEmpty;
}  // namespace

ByteString& XMLAttributeTable::Slot(std::unique_ptr<ByteString>* texts, int32_t index) {
  if (!texts[index]) texts[index].reset(new ByteString());
  return *texts[index];
}

int XMLAttributeTable::Push(const char* name, int32_t nameLength, const char* value,
                            int32_t valueLength) {
  if (count_ >= kXMLTableCapacity) return kXMLErrorOutOfMemory;
  ByteString& n = Slot(names_, count_);
  ByteString& v = Slot(values_, count_);
  if (n.Assign(name, nameLength) != 0) return kXMLErrorOutOfMemory;
  if (!value) {
    v.SetData(0, nullptr);
  } else if (v.Assign(value, valueLength) != 0) {
    return kXMLErrorOutOfMemory;
  }
  ++count_;
  return 0;
}

int XMLAttributeTable::Push(const char* name, const char* value) {
  return Push(name, static_cast<int32_t>(std::strlen(name)), value,
              value ? static_cast<int32_t>(std::strlen(value)) : 0);
}

const ByteString* XMLAttributeTable::NameAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return names_[index] ? names_[index].get() : &kEmpty;
}

const ByteString* XMLAttributeTable::ValueAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return values_[index] ? values_[index].get() : &kEmpty;
}

ByteString* XMLAttributeTable::ValueText(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  return &Slot(values_, index);
}

ByteString* XMLAttributeTable::NameText(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  return &Slot(names_, index);
}

int XMLAttributeTable::PairAt(int32_t index, const ByteString** name,
                              const ByteString** value) const {
  if (index < 0 || index >= count_) return kXMLErrorBadIndex;
  *name = NameAt(index);
  *value = ValueAt(index);
  return 0;
}

const ByteString* XMLAttributeTable::Find(const char* name, int32_t length, bool fromEnd,
                                          int32_t* index) const {
  for (int32_t k = 0; k < count_; ++k) {
    const int32_t i = fromEnd ? count_ - 1 - k : k;
    const ByteString& entry = names_[i] ? *names_[i] : kEmpty;
    if (entry.EqualsBytes(name, length)) {
      if (index) *index = i;
      return ValueAt(i);
    }
  }
  if (index) *index = -1;
  return nullptr;
}

void XMLAttributeTable::Pop() {
  if (count_ > 0) --count_;
}

void XMLAttributeTable::Clear(bool free) {
  if (free) {
    for (int32_t i = 0; i < kXMLTableCapacity; ++i) {
      names_[i].reset();
      values_[i].reset();
    }
  } else {
    // Entries past the count are already empty or are assigned again by Push.
    for (int32_t i = 0; i < count_; ++i) {
      if (names_[i]) names_[i]->SetLength(0);
      if (values_[i]) values_[i]->SetLength(0);
    }
  }
  count_ = 0;
}

}  // namespace tavrel
