// The extra parameters of an OAuth client: outgoing entries (the host's and the engine's own
// authorization-URL parameters) and received entries (members of the last token response or
// parameters of the last redirect), in one ordered list.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int kResultParamIndex = 169;
extern const char kParamIndexText[];  // "Invalid param index (out of range)."

class OAuthParams {
 public:
  int32_t Count() const { return names_.Count(); }
  bool ValidIndex(int32_t index) const { return index >= 0 && index < Count(); }

  const char* Name(int32_t index) const { return ValidIndex(index) ? names_.Item(index) : ""; }
  const char* Value(int32_t index) const { return ValidIndex(index) ? values_.Item(index) : ""; }
  bool IsOutgoing(int32_t index) const { return ValidIndex(index) && flags_.CStr()[index] == 1; }
  // 0, or kResultParamIndex for an index outside the list.
  int SetName(int32_t index, const char* text);
  int SetValue(int32_t index, const char* text);
  int SetOutgoing(int32_t index, bool outgoing);

  // Truncates or extends the list; new entries are outgoing and empty.
  int SetCount(int32_t count);
  void Clear() { SetCount(0); }

  // Index of the first entry of that name (without case) and direction, or -1.
  int32_t Find(const char* name, bool outgoing) const;
  // Replaces the value of an outgoing entry of that name, else appends one.
  int Add(const char* name, const char* value);
  // Appends an outgoing entry unless one of that name exists or the value is empty.
  int AddDefault(const char* name, const char* value);
  // Appends a received entry.
  int AddReceived(const char* name, const char* value);
  // The first entry of that name whatever its direction, or an empty text.
  const char* Get(const char* name) const;
  // The first received entry of that name, or an empty text.
  const char* GetReceived(const char* name) const;

 private:
  int Append(const char* name, const char* value, bool outgoing);

  StringList names_;
  StringList values_;
  ByteString flags_;  // 1 outgoing, 0 received, one byte per entry
};

}  // namespace tavrel
