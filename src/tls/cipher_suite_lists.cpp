/*
 * Prepares the offer lists once and hands out views of them. The first call of TheLists fills
 * gLists through CallOnce, and after that the arrays are only read. Each public call reads the
 * FIPS switches again and picks a list by them, so the same lookup can give another answer after a
 * switch changes, while views returned earlier still point to valid arrays.
 */
#include "tls/cipher_suite_lists.h"

#include <cstring>

#include "core/process_switches.h"
#include "platform/once.h"

namespace tavrel {
namespace {

// Leaves out the catalogue's DSS, static DH, single DES, RC4, export and anonymous suites. Each
// code needs a catalogue row, because users of the list dereference its entries without a null
// check.
constexpr uint16_t kFullDefault[] = {
    0x1302, 0x1303, 0x1301, 0xC02C, 0xC02B, 0xC02F, 0xC030, 0xC02E, 0x009D, 0x009C, 0xC02D, 0x009F,
    0xC032, 0xC031, 0x009E, 0xC024, 0xC023, 0xC026, 0x003D, 0xC028, 0xC02A, 0x006B, 0x0067, 0xC027,
    0x003C, 0xC025, 0xC029, 0x0035, 0xC00A, 0xC014, 0xC005, 0x0039, 0xC00F, 0x002F, 0xC013, 0xC009,
    0xC004, 0xC00E, 0x0033, 0xC008, 0xC012, 0xC003, 0xC00D, 0x0016, 0x000A,
};

// Starting point of the FIPS variants. BuildLists dereferences the row of each code, so these must
// be in the catalogue too. The TLS 1.3 suites stand last here, and filtering keeps this order.
constexpr uint16_t kReducedBase[] = {
    0xC02C, 0xC02B, 0xC02F, 0x009D, 0x009C, 0xC024, 0xC023, 0x003D, 0xC027, 0x003C,
    0x0035, 0xC00A, 0xC014, 0xC013, 0xC009, 0xC008, 0xC012, 0x000A, 0x1302, 0x1301,
};

constexpr int kFullCount = sizeof kFullDefault / sizeof kFullDefault[0];
constexpr int kReducedCount = sizeof kReducedBase / sizeof kReducedBase[0];

// Process-wide lists of pointers into the catalogue: plain arrays, nothing to destroy.
struct Lists {
  const CipherSuiteParameters* catalogue[kCipherSuiteCount];
  const CipherSuiteParameters* full[kFullCount];
  int32_t fipsCount[8];
  const CipherSuiteParameters* fips[8][kReducedCount];
};

Lists gLists;
plat::OnceFlag gListsOnce;

// One bit per allowance gives 0 to 7. BuildLists takes the index apart with the same bits, so both
// must change together.
int FipsIndex(bool allow3DES, bool allowSHA1, bool allowRSA) {
  return (allow3DES ? 1 : 0) | (allowSHA1 ? 2 : 0) | (allowRSA ? 4 : 0);
}

void BuildLists() {
  for (int i = 0; i < kCipherSuiteCount; ++i) gLists.catalogue[i] = &CipherSuiteCatalogue()[i];
  for (int i = 0; i < kFullCount; ++i) gLists.full[i] = FindCatalogueSuite(kFullDefault[i]);
  for (int index = 0; index < 8; ++index) {
    const bool allow3DES = index & 1, allowSHA1 = index & 2, allowRSA = index & 4;
    int32_t n = 0;
    for (uint16_t id : kReducedBase) {
      const CipherSuiteParameters* row = FindCatalogueSuite(id);
      // With nothing allowed, the RSA filter takes the 20 base suites to 14, the 3DES filter to 12
      // and the SHA-1 filter to 8. TLS 1.3 rows pass all three.
      if (!allowRSA && row->keyExchange == kKexRSA) continue;
      if (!allow3DES && std::strcmp(row->cipherName, "3DES") == 0) continue;
      if (!allowSHA1 && row->macAlgorithm == kHMACSHA1) continue;
      gLists.fips[index][n++] = row;
    }
    gLists.fipsCount[index] = n;
  }
}

const Lists& TheLists() {
  plat::CallOnce(gListsOnce, BuildLists);
  return gLists;
}

bool FIPSMode() {
  return Switches().useFIPSCompliantAPI.load(std::memory_order_relaxed);
}

CipherSuiteList CurrentFIPSList() {
  const ProcessSwitches& s = Switches();
  return FIPSCipherSuiteList(s.allow3DESInFIPS.load(std::memory_order_relaxed),
                             s.allowSHA1InFIPS.load(std::memory_order_relaxed),
                             s.allowPKCS1InFIPS.load(std::memory_order_relaxed));
}

}  // namespace

// The arguments (true, false, true) give index 4, not 5, and a list of 12 suites.
CipherSuiteList FIPSCipherSuiteList(bool allow3DES, bool allowSHA1, bool allowRSAKeyExchange) {
  // Without SHA-1 the 3DES suites (all SHA-1 suites) go as well.
  const int index = FipsIndex(allow3DES && allowSHA1, allowSHA1, allowRSAKeyExchange);
  const Lists& lists = TheLists();
  return {lists.fips[index], lists.fipsCount[index]};
}

CipherSuiteList DefaultCipherSuiteList() {
  if (FIPSMode()) return CurrentFIPSList();
  return {TheLists().full, kFullCount};
}

// In FIPS mode a suite outside the FIPS list cannot be found by name or code, even though the
// catalogue has it.
CipherSuiteList SelectableCipherSuites() {
  if (FIPSMode()) return CurrentFIPSList();
  return {TheLists().catalogue, kCipherSuiteCount};
}

namespace {

// Suite names compare without regard to ASCII case: the enabled-suite text is kept upper-case,
// and the registry writes "anon" in lower case.
bool SameSuiteName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    // Reached only when both characters are equal, so a zero means both names ended together. A
    // shorter name already fails at its terminator.
    if (!x) return true;
  }
}

}  // namespace

const CipherSuiteParameters* FindCipherSuiteByName(const char* name) {
  if (!name) return nullptr;
  const CipherSuiteList list = SelectableCipherSuites();
  for (int32_t i = 0; i < list.count; ++i) {
    if (SameSuiteName(list.rows[i]->name, name)) return list.rows[i];
  }
  return nullptr;
}

const CipherSuiteParameters* FindCipherSuiteById(uint32_t id) {
  const CipherSuiteList list = SelectableCipherSuites();
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.rows[i]->id == id) return list.rows[i];
  }
  return nullptr;
}

// -1 cannot be mistaken for a suite, since catalogue codes fit in 16 bits.
int32_t CipherSuiteIdByName(const char* name) {
  const CipherSuiteParameters* row = FindCipherSuiteByName(name);
  return row ? static_cast<int32_t>(row->id) : -1;
}

// Letter case counts here, unlike in FindCipherSuiteByName.
bool IsDefaultCipherSuiteName(const char* name) {
  if (!name) return false;
  const CipherSuiteList list = DefaultCipherSuiteList();
  for (int32_t i = 0; i < list.count; ++i) {
    if (std::strcmp(list.rows[i]->name, name) == 0) return true;
  }
  return false;
}

}  // namespace tavrel
