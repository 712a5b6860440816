// Result codes of the public-key code (0 is success; 200 is the heap's kResultOutOfMemory).
#pragma once

namespace tavrel {

constexpr int kResultBigDivideByZero = 2001;
constexpr int kResultBigNotInvertible = 2002;
constexpr int kResultBigBadModulus = 2003;
constexpr int kResultBigNegativeExponent = 2004;

constexpr int kResultFixedOverflow = 0x5000;
constexpr int kResultFixedZeroModulus = 0x5001;

constexpr int kResultECInvalidCurve = 1401;
constexpr int kResultECUnknownCurve = 1410;
constexpr int kResultECTooWide = 1419;

}  // namespace tavrel
