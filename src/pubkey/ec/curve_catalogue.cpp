// The key curve ids: names, object identifiers, sizes and the parameter set of each.
#include <cstring>

#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

// Keeps one fixed table of key curves and answers lookups on it in both directions. An id is
// simply a row's position, so the getters that take an id share one bounds-checked lookup, while
// the searches by OID or name scan the rows and return the index of the match. A miss is reported
// through the return value, as a negative number or an empty string. Nothing here changes at run
// time, so the calls need no order and the returned strings last as long as the program.
struct KeyCurve {
  const char* name;
  const char* oid;
  int32_t fieldBytes;
  int32_t keyBits;
  int32_t namedId;
};

// Row order is the id itself: inserting or moving a row renumbers the curves after it, and
// ECAgreeRaw tests for ids 5 and 6, the x25519 and x448 rows. namedId does not lead back to a
// single row, since 3 and 4 each occur twice.
const KeyCurve kKeyCurves[] = {
    {"secp256r1", "1.2.840.10045.3.1.7", 32, 256, 0},
    {"secp384r1", "1.3.132.0.34", 48, 384, 1},
    {"secp521r1", "1.3.132.0.35", 66, 521, 2},
    {"ed25519", "1.3.101.112", 32, 256, 3},
    {"ed448", "1.3.101.113", 57, 456, 4},
    {"x25519", "1.3.101.110", 32, 256, 3},
    {"x448", "1.3.101.111", 56, 448, 4},
    {"secp160k1", "1.3.132.0.9", 20, 160, 7},
    {"secp192k1", "1.3.132.0.31", 24, 192, 10},
    {"secp224k1", "1.3.132.0.32", 28, 224, 12},
    {"secp256k1", "1.3.132.0.10", 32, 256, 14},
    {"brainpoolp160r1", "1.3.36.3.3.2.8.1.1.1", 20, 160, 64},
    {"brainpoolp192r1", "1.3.36.3.3.2.8.1.1.3", 24, 192, 66},
    {"brainpoolp224r1", "1.3.36.3.3.2.8.1.1.5", 28, 224, 68},
    {"brainpoolp256r1", "1.3.36.3.3.2.8.1.1.7", 32, 256, 70},
    {"brainpoolp320r1", "1.3.36.3.3.2.8.1.1.9", 40, 320, 72},
    {"brainpoolp384r1", "1.3.36.3.3.2.8.1.1.11", 48, 384, 74},
    {"brainpoolp512r1", "1.3.36.3.3.2.8.1.1.13", 64, 512, 76},
    {"brainpoolp160t1", "1.3.36.3.3.2.8.1.1.2", 20, 160, 65},
    {"brainpoolp192t1", "1.3.36.3.3.2.8.1.1.4", 24, 192, 67},
    {"brainpoolp224t1", "1.3.36.3.3.2.8.1.1.6", 28, 224, 69},
    {"brainpoolp256t1", "1.3.36.3.3.2.8.1.1.8", 32, 256, 71},
    {"brainpoolp320t1", "1.3.36.3.3.2.8.1.1.10", 40, 320, 73},
    {"brainpoolp384t1", "1.3.36.3.3.2.8.1.1.12", 48, 384, 75},
    {"brainpoolp512t1", "1.3.36.3.3.2.8.1.1.14", 64, 512, 77},
};
constexpr int32_t kKeyCurveCount = static_cast<int32_t>(sizeof(kKeyCurves) / sizeof(kKeyCurves[0]));

const KeyCurve* Find(int32_t id) {
  return id >= 0 && id < kKeyCurveCount ? &kKeyCurves[id] : nullptr;
}

}  // namespace

int32_t CurveFieldSize(int32_t id) {
  const KeyCurve* c = Find(id);
  return c ? c->fieldBytes : -1;
}

int32_t CurveBitSize(int32_t id) {
  const KeyCurve* c = Find(id);
  // For an unknown id the fallback works out as 8 * -1 = -8, so a caller that compares with -1
  // would miss it.
  return c ? c->keyBits : 8 * CurveFieldSize(id);
}

int32_t NamedIdFromCurveId(int32_t id) {
  const KeyCurve* c = Find(id);
  return c ? c->namedId : -1;
}

int32_t CurveIdFromOid(const char* oid) {
  if (!oid) return -1;
  for (int32_t i = 0; i < kKeyCurveCount; ++i)
    if (std::strcmp(kKeyCurves[i].oid, oid) == 0) return i;
  return -1;
}

int32_t CurveIdFromName(const char* name) {
  if (!name) return -1;
  // The match is exact and case-sensitive: "secp256r1" gives 0, "SECP256R1" gives -1.
  for (int32_t i = 0; i < kKeyCurveCount; ++i)
    if (std::strcmp(kKeyCurves[i].name, name) == 0) return i;
  return -1;
}

const char* CurveOidFromId(int32_t id) {
  const KeyCurve* c = Find(id);
  return c ? c->oid : "";
}

const char* CurveNameFromId(int32_t id) {
  const KeyCurve* c = Find(id);
  return c ? c->name : "";
}

}  // namespace tavrel
