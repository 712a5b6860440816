// DNS record data items and record texts over records built from the input: every name and text
// is an exact-size heap copy, so a read past a record's strings is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text/string_list.h"
#include "net/portable/dns_record_text.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (pos_ < size_ ? data_[pos_++] : 0);
    return v;
  }
  // A UTF-16 text of up to 16 units (zero-terminated), or null.
  const char16_t* Text(std::vector<std::unique_ptr<char16_t[]>>& keep) {
    const uint32_t n = Take(1);
    if (n == 0xFF) return nullptr;
    const uint32_t units = n % 17;
    keep.emplace_back(new char16_t[units + 1]);
    for (uint32_t i = 0; i < units; ++i) keep.back()[i] = static_cast<char16_t>(Take(2) | 1);
    keep.back()[units] = 0;
    return keep.back().get();
  }
  bool More() const { return pos_ < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  Reader in(data, size);
  std::vector<std::unique_ptr<char16_t[]>> texts;
  std::vector<std::unique_ptr<const char16_t*[]>> arrays;
  std::vector<std::unique_ptr<uint8_t[]>> masks;
  bool first = true;
  while (in.More()) {
    DnsRecordView r;
    r.name = in.Text(texts);
    const uint32_t pick = in.Take(1);
    r.type = pick == 0xFF ? kDnsTypeWINSR : static_cast<uint16_t>(pick % 45);
    r.ttl = in.Take(4);
    r.dataLength = static_cast<uint16_t>(in.Take(2));
    r.address = in.Take(4);
    r.names[0] = in.Text(texts);
    r.names[1] = in.Text(texts);
    const uint32_t strings = in.Take(1) % 4;
    if (strings) {
      arrays.emplace_back(new const char16_t*[strings]);
      for (uint32_t i = 0; i < strings; ++i) arrays.back()[i] = in.Text(texts);
      r.strings = arrays.back().get();
      r.stringCount = strings;
    }
    if (in.Take(1) & 1) {
      masks.emplace_back(new uint8_t[1]{static_cast<uint8_t>(in.Take(1))});
      r.wksBitMask = masks.back().get();
    }
    r.wksProtocol = static_cast<uint8_t>(in.Take(1));
    r.priority = static_cast<uint16_t>(in.Take(2));
    r.weight = static_cast<uint16_t>(in.Take(2));
    r.port = static_cast<uint16_t>(in.Take(2));
    r.mappingFlag = in.Take(4);
    StringList list;
    FormatDnsRecordData(r, 65001, list);
    TextString text, items;
    if (FormatDnsRecordText(r, first, 65001, text, items) == 0 &&
        std::strlen(text.CStr()) < 24)
      abort();  // every record text holds at least its fixed lines
    first = false;
  }
  return 0;
}
