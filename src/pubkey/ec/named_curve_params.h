// The published parameter sets of the named curves, as hexadecimal texts.
#pragma once

#include <cstdint>

namespace tavrel {

struct CurveParameterSet {
  int32_t namedId;
  const char* p;
  const char* a;
  const char* b;
  const char* gx;
  const char* gy;
  const char* n;
  int32_t cofactor;
  const char* seed;
};

// The 23 sets in table order: 0, 1, 2, 3, 4, 7, 10, 12, 14, 64 ... 77.
const CurveParameterSet* CurveParameterSets();

}  // namespace tavrel
