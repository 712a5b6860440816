// The instances of InlineBuffer: ByteString is the general byte string; TextString,
// AltTextString and ShortTextString are the member-less subclasses used for text members.
#pragma once

#include "core/text/inline_buffer.h"

namespace tavrel {

class ByteString : public InlineBuffer<99> {
 public:
  using InlineBuffer<99>::InlineBuffer;
  ByteString() = default;
  explicit ByteString(const char* text) { AssignCStr(text); }
  ByteString(const void* data, int32_t length) { Assign(data, length); }
};

class TextString : public ByteString {
 public:
  using ByteString::ByteString;
  TextString() = default;
  static TextString TextStringFromCStr(const char* text) { return TextString(text); }
  static TextString TextStringCopy(const TextString& other) { return TextString(other); }
  // A new heap copy, or null when it cannot be allocated.
  TextString* Clone() const;
};

// A text whose bytes are wiped before their memory is released whatever the ZeroMemory switch
// says: for passwords, salts and keys held only while a derivation runs.
class WipingString : public TextString {
 public:
  using TextString::TextString;
  WipingString() = default;
  ~WipingString() override {
    // The whole capacity: a shorter value assigned later leaves older bytes beyond its end.
    plat::WipeBytes(Data(), static_cast<std::size_t>(Capacity()) + 1);
    Clear();
  }
  bool IsZeroMemoryOn() const override { return true; }
};

class AltTextString : public TextString {
 public:
  using TextString::TextString;
  AltTextString() = default;
};

class ShortString : public InlineBuffer<20> {
 public:
  using InlineBuffer<20>::InlineBuffer;
  ShortString() = default;
  explicit ShortString(const char* text) { AssignCStr(text); }
};

class ShortTextString : public ShortString {
 public:
  using ShortString::ShortString;
  ShortTextString() = default;
};

// Stores a user name and a password into the two ShortString members (user, password) of an
// authentication settings record; proxy, firewall and HTTP authentication share the layout.
template <class Record>
int SetUserPassword(Record& record, const char* user, int32_t userLength, const char* password,
                    int32_t passwordLength) {
  int result = record.user.Assign(user, userLength);
  return result ? result : record.password.Assign(password, passwordLength);
}

using ByteString30 = InlineBuffer<30>;
using ByteString50 = InlineBuffer<50>;
using ByteString1K = InlineBuffer<1024>;
using ByteString4K = InlineBuffer<4096>;
using ByteString16K = InlineBuffer<16384>;

}  // namespace tavrel
