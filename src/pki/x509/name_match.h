// Choosing and comparing certificates by subject name text.
#pragma once

#include <cstdint>

#include "core/text/string_list.h"

namespace tavrel {

// The index of the entry whose subject is the wanted one (empty or "*": the first entry), else
// the first partial match (every NAME=value pair of the wanted text in the entry, or a wanted
// text without "=" equal to one whole value), else -1.
int32_t SelectCertificateBySubject(const StringList& subjects, const char* wanted);
// Normalised forms equal without regard to case.
bool CompareNameTexts(const char* a, const char* b);
// Normalised forms equal byte for byte.
bool NameTextsEqual(const char* a, const char* b);

}  // namespace tavrel
