// An entry of the SChannel credentials cache that the platform TLS path keeps: the nine values
// its credentials were acquired with, so a later connection with the same values reuses them.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

struct SChannelCredentialValues {
  const char* firstText = nullptr;
  uint32_t values[4] = {};
  const char* secondText = nullptr;
  uint8_t flag = 0;
  uint32_t lastValues[2] = {};
};

class SChannelCredentialEntry {
 public:
  // Copies the nine values; 0 or the text copy's code.
  int Fill(const SChannelCredentialValues& values);
  // All nine equal, the texts compared as C strings (null as empty).
  bool Matches(const SChannelCredentialValues& values) const;

  TextString FirstText;
  uint32_t Values[4] = {};
  TextString SecondText;
  uint8_t Flag = 0;
  uint32_t LastValues[2] = {};
};

}  // namespace tavrel
