// The result codes of the DER and BER code. They carry no text: the caller that reports one
// sets its own.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr int kAsn1WriteFailed = 445;  // a writer could not place its bytes
constexpr int kAsn1Malformed = 446;    // a malformed element, wrong tag or undecodable value
constexpr int kAsn1NotFound = 447;     // no element at the index, or nothing scannable

// Tag values used across the certificate and key code.
constexpr uint8_t kTagBoolean = 1;
constexpr uint8_t kTagInteger = 2;
constexpr uint8_t kTagBitString = 3;
constexpr uint8_t kTagOctetString = 4;
constexpr uint8_t kTagNull = 5;
constexpr uint8_t kTagOid = 6;
constexpr uint8_t kTagUTF8String = 12;
constexpr uint8_t kTagPrintableString = 19;
constexpr uint8_t kTagIA5String = 22;
constexpr uint8_t kTagUTCTime = 23;
constexpr uint8_t kTagGeneralizedTime = 24;
constexpr uint8_t kTagBMPString = 30;
constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kTagSet = 0x31;
constexpr uint8_t kTagConstructedBit = 0x20;
constexpr uint8_t kTagContext = 0x80;
constexpr uint8_t kTagContextConstructed = 0xA0;

// OIDs hold at most this many arcs and content bytes.
constexpr int32_t kMaxOidArcs = 256;
constexpr int32_t kMaxOidContent = 256;

}  // namespace tavrel
