// CipherSlot: one direction of a connection state: the suite with its keys, the record
// sequence number and whether the direction is protected yet.
#pragma once

#include <cstdint>

#include "tls/cipher_suite_info.h"

namespace tavrel {

struct CipherSlot {
  int32_t compression = 0;
  uint64_t sequenceNumber = 0;
  int32_t active = 0;
  // RFC 7366 for CBC suites, when both sides agreed on it.
  bool encryptThenMac = false;
  CipherSuiteInfo suite;
  // Compression-function blocks the record MACs of this direction have run, padding checks
  // included: equal for equal-length records whatever their padding says.
  uint64_t macBlocks = 0;

  int Copy(const CipherSlot& other) {
    compression = other.compression;
    sequenceNumber = other.sequenceNumber;
    active = other.active;
    encryptThenMac = other.encryptThenMac;
    macBlocks = other.macBlocks;
    return suite.Copy(other.suite);
  }
  void Reset() {
    compression = 0;
    sequenceNumber = 0;
    active = 0;
    encryptThenMac = false;
    macBlocks = 0;
    suite = CipherSuiteInfo();
  }
};

}  // namespace tavrel
