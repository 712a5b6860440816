// The offer lists: the full default list, the reduced base list and its FIPS variants, and the
// two views the engine looks suites up in, chosen by the process's FIPS switches at each call.
#pragma once

#include <cstdint>

#include "tls/cipher_suite_catalogue.h"

namespace tavrel {

struct CipherSuiteList {
  const CipherSuiteParameters* const* rows = nullptr;
  int32_t count = 0;
};

// The list "*" means: the full default list, or in FIPS mode the FIPS list of the allowances.
CipherSuiteList DefaultCipherSuiteList();
// Where names and ids are looked up: the catalogue, or in FIPS mode the same FIPS list.
CipherSuiteList SelectableCipherSuites();
// The reduced base list without the suites the three filters drop.
CipherSuiteList FIPSCipherSuiteList(bool allow3DES, bool allowSHA1, bool allowRSAKeyExchange);

// A suite of SelectableCipherSuites by exact name, or by code; null when it is not there.
const CipherSuiteParameters* FindCipherSuiteByName(const char* name);
const CipherSuiteParameters* FindCipherSuiteById(uint32_t id);
int32_t CipherSuiteIdByName(const char* name);
bool IsDefaultCipherSuiteName(const char* name);

}  // namespace tavrel
