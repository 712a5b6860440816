// The catalogue of the 77 cipher suites the engine can negotiate, in preference order. Every
// value of a row follows from the suite's name, so the table is written as names and codes and
// the rest is derived when the table is compiled.
#pragma once

#include <cstdint>

namespace tavrel {

// The crypto provider's HMAC ids used as record MACs.
constexpr int32_t kHMACSHA1 = 45;
constexpr int32_t kHMACMD5 = 46;
constexpr int32_t kHMACSHA256 = 47;
constexpr int32_t kHMACSHA512 = 49;
constexpr int32_t kHMACSHA384 = 50;

enum KeyExchangeKind : int32_t {
  kKexNone = 0,
  kKexRSA = 1,
  kKexRSAExport = 2,
  kKexDHDSS = 3,
  kKexDHRSA = 4,
  kKexDHEDSS = 5,
  kKexDHEDSSExport = 6,
  kKexDHERSA = 7,
  kKexDHERSAExport = 8,
  kKexDHAnon = 9,
  kKexDHAnonExport = 10,
  kKexECDHEECDSA = 11,
  kKexECDHERSA = 12,
  kKexECDHECDSA = 13,
  kKexECDHRSA = 14,
  kKexECDHAnon = 15,
};

// The fixed values of one suite.
struct CipherSuiteParameters {
  uint32_t id = 0;
  const char* name = "";
  int32_t keyExchange = 0;
  int32_t macAlgorithm = 0;
  int32_t prfHash = 0;    // 1 SHA-256, 2 SHA-384
  int32_t keyLength = 0;  // bytes; 5 for the 40-bit export suites
  int32_t minVersion = 0x0301;
  const char* cipherName = "";
};

constexpr int32_t kCipherSuiteCount = 77;

// The rows in catalogue order.
const CipherSuiteParameters* CipherSuiteCatalogue();
// The row of a catalogue code, or null.
const CipherSuiteParameters* FindCatalogueSuite(uint32_t id);
bool IsKnownCipherSuite(uint32_t id);

}  // namespace tavrel
