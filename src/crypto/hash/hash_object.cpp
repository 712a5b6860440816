/*
 * Runs all the hash algorithms through one table of function pointers indexed by hash id, so
 * HashObject never needs to know a concrete context type. SetAlgorithm creates or restarts the
 * context of the selected id, Update and Final dispatch to it, and Final stores the result in
 * digest. A context that could not be created stays null in its slot and is reported by the next
 * Update or Final. Final does not restart the context, so a new message needs Reset or
 * SetAlgorithm first.
 */
#include "crypto/hash/hash_object.h"

#include <cstring>
#include <utility>

#include "crypto/hash/heap_new.h"
#include "crypto/hash/keccak_hash.h"
#include "crypto/hash/md2.h"
#include "crypto/hash/md4.h"
#include "crypto/hash/md5.h"
#include "crypto/hash/md5sha1.h"
#include "crypto/hash/ripemd160.h"
#include "crypto/hash/sha1.h"
#include "crypto/hash/sha256.h"
#include "crypto/hash/sha512.h"

namespace tavrel {
namespace {

// What HashObject needs of one algorithm's context, behind a type-erased pointer.
struct ContextOps {
  void* (*create)();  // allocated and initialised, or null
  void (*destroy)(void*);
  void (*init)(void*);     // what Reset does
  void (*restart)(void*);  // as good as a new context (what SetAlgorithm needs)
  void (*update)(void*, const void*, uint32_t);
  const uint8_t* (*finish)(void*, int32_t& length);  // null when no digest can be given
  void (*copy)(void*, const void*);
};

// The plain-record contexts of the classic hashes.
template <class Ctx, void (*Init)(Ctx&), auto UpdateFn, const uint8_t* (*FinalFn)(Ctx&),
          int (*CopyFn)(Ctx&, const Ctx&), int32_t kDigest>
constexpr ContextOps RecordOps() {
  return {
      []() -> void* {
        Ctx* c = HeapNew<Ctx>();
        if (c) Init(*c);
        return c;
      },
      [](void* c) { HeapDelete(static_cast<Ctx*>(c)); },
      [](void* c) { Init(*static_cast<Ctx*>(c)); },
      [](void* c) { Init(*static_cast<Ctx*>(c)); },
      [](void* c, const void* d, uint32_t n) { UpdateFn(*static_cast<Ctx*>(c), d, n); },
      [](void* c, int32_t& length) -> const uint8_t* {
        length = kDigest;
        return FinalFn(*static_cast<Ctx*>(c));
      },
      [](void* d, const void* s) { CopyFn(*static_cast<Ctx*>(d), *static_cast<const Ctx*>(s)); },
  };
}

// The SHA-2 families: initialised through their virtual Init, so a variant keeps its values.
template <class Ctx, class Base, void (*UpdateFn)(Base&, const void*, uint32_t),
          const uint8_t* (*FinalFn)(Base&), int (*CopyFn)(Base&, const Base&), int32_t kDigest>
constexpr ContextOps Sha2Ops() {
  // The update, final and copy functions are those of the family's base type, so the digest length
  // has to come from the table: SHA-224 runs SHA256Final and reports 28 bytes.
  return {
      []() -> void* { return HeapNew<Ctx>(); },
      [](void* c) { HeapDelete(static_cast<Ctx*>(c)); },
      [](void* c) { static_cast<Ctx*>(c)->Init(); },
      [](void* c) { static_cast<Ctx*>(c)->Init(); },
      [](void* c, const void* d, uint32_t n) { UpdateFn(*static_cast<Ctx*>(c), d, n); },
      [](void* c, int32_t& length) -> const uint8_t* {
        length = kDigest;
        return FinalFn(*static_cast<Ctx*>(c));
      },
      [](void* d, const void* s) { CopyFn(*static_cast<Ctx*>(d), *static_cast<const Ctx*>(s)); },
  };
}

// Drops any result of SHA1Update; a message that is too long shows at Final, where finish gives
// null.
void Sha1UpdateIgnoringOverflow(SHA1Context& c, const void* d, uint32_t n) {
  SHA1Update(c, d, n);
}

// The Keccak classes, kept as KeccakHash pointers so KeccakContext can hand them out.
template <class Ctx>
Ctx* AsKeccak(void* c) {
  // The void pointer was made from a KeccakHash pointer, so it must return to that type before the
  // downcast; a direct cast to Ctx would skip any base offset.
  return static_cast<Ctx*>(static_cast<KeccakHash*>(c));
}

template <class Ctx, bool kXof>
constexpr ContextOps KeccakOps() {
  return {
      []() -> void* { return static_cast<KeccakHash*>(HeapNew<Ctx>()); },
      [](void* c) { HeapDelete(AsKeccak<Ctx>(c)); },
      [](void* c) { AsKeccak<Ctx>(c)->Reset(); },
      [](void* c) {
        // Back to the constructor's rate, output length and padding, in the same block.
        Ctx* k = AsKeccak<Ctx>(c);
        // The destructor runs first so that the old object gives up what it owns before a new one
        // is built over it.
        k->~Ctx();
        new (k) Ctx();
      },
      [](void* c, const void* d, uint32_t n) { AsKeccak<Ctx>(c)->Absorb(d, n); },
      [](void* c, int32_t& length) -> const uint8_t* {
        Ctx* k = AsKeccak<Ctx>(c);
        const uint8_t* out = k->Final();
        // Read after Final, since outputBits set by a caller can make it differ from the default
        // size.
        length = k->output.Length();
        return out;
      },
      [](void* d, const void* s) {
        const Ctx& source = *AsKeccak<Ctx>(const_cast<void*>(s));
        if constexpr (kXof) {
          AsKeccak<Ctx>(d)->CopyWithStrength(source);
        } else {
          AsKeccak<Ctx>(d)->CopyFrom(source);
        }
      },
  };
}

// Indexed by HashId, so the order must match the enum exactly. Entry 15 is KeccakHash itself,
// which serves as SHA3-512.
const ContextOps kOps[kHashIdCount] = {
    RecordOps<SHA1Context, SHA1Init, Sha1UpdateIgnoringOverflow, SHA1Final, SHA1Copy, 20>(),
    RecordOps<MD5Context, MD5Init, MD5Update, MD5Final, MD5Copy, 16>(),
    Sha2Ops<SHA256Context, SHA256Context, SHA256Update, SHA256Final, SHA256Copy, 32>(),
    Sha2Ops<SHA224Context, SHA256Context, SHA256Update, SHA256Final, SHA256Copy, 28>(),
    Sha2Ops<SHA512Context, SHA512Context, SHA512Update, SHA512Final, SHA512Copy, 64>(),
    Sha2Ops<SHA512_224Context, SHA512Context, SHA512Update, SHA512Final, SHA512Copy, 28>(),
    Sha2Ops<SHA512_256Context, SHA512Context, SHA512Update, SHA512Final, SHA512Copy, 32>(),
    Sha2Ops<SHA384Context, SHA512Context, SHA512Update, SHA512Final, SHA512Copy, 48>(),
    RecordOps<RIPEMD160Context, RIPEMD160Init, RIPEMD160Update, RIPEMD160Final, RIPEMD160Copy,
              20>(),
    RecordOps<MD4Context, MD4Init, MD4Update, MD4Final, MD4Copy, 16>(),
    RecordOps<MD2Context, MD2Init, MD2Update, MD2Final, MD2Copy, 16>(),
    RecordOps<MD5SHA1Context, MD5SHA1Init, MD5SHA1Update, MD5SHA1Final, MD5SHA1Copy, 36>(),
    KeccakOps<SHA3_224Hash, false>(),
    KeccakOps<SHA3_256Hash, false>(),
    KeccakOps<SHA3_384Hash, false>(),
    KeccakOps<KeccakHash, false>(),
    KeccakOps<SHAKE128Hash, true>(),
    KeccakOps<SHAKE256Hash, true>(),
};

// Ids 12 to 17 are contiguous, and just these slots hold KeccakHash pointers; the casts in
// SetKeccakPadding and KeccakContext depend on that.
bool IsKeccakId(uint32_t id) {
  return id >= kHashSHA3_224 && id <= kHashSHAKE256;
}

struct NamedId {
  const char* name;
  uint32_t id;
};

// Compared in this order after upper-casing; the first match wins.
const NamedId kNames[] = {
    {"SHA1", 0},        {"SHA-1", 0},      {"MD5", 1},         {"SHA256", 2},     {"SHA-256", 2},
    {"SHA224", 3},      {"SHA-224", 3},    {"SHA512", 4},      {"SHA-512", 4},    {"SHA512/224", 5},
    {"SHA-512/224", 5}, {"SHA512/256", 6}, {"SHA-512/256", 6}, {"SHA384", 7},     {"SHA-384", 7},
    {"SHA3_224", 12},   {"SHA-3-224", 12}, {"SHA3_256", 13},   {"SHA-3-256", 13}, {"SHA3_384", 14},
    {"SHA-3-384", 14},  {"SHA3_512", 15},  {"SHA-3-512", 15},  {"SHAKE128", 16},  {"SHAKE256", 17},
    {"RIPEMD160", 8},   {"RIPEMD-160", 8}, {"MD160", 8},       {"MD4", 9},        {"MD2", 10},
    {"MD5SHA1", 11},
};

}  // namespace

// Same order as kOps. Id 11 gives 36, the 16 bytes of MD5 plus the 20 of SHA-1.
int32_t HashDigestSize(uint32_t id) {
  static const int32_t kSizes[kHashIdCount] = {20, 16, 32, 28, 64, 28, 32, 48, 20,
                                               16, 16, 36, 28, 32, 48, 64, 32, 64};
  return id < kHashIdCount ? kSizes[id] : 0;
}

// The result can be ignored: a failed allocation leaves a null slot, and Update or Final then
// returns 200.
HashObject::HashObject() {
  SetAlgorithm(kHashSHA1);
}

HashObject::~HashObject() {
  ReleaseContexts();
  digest.Clear();
}

// Walks all slots because CopyFrom can leave contexts of several ids. Clearing each pointer makes
// a second call harmless.
void HashObject::ReleaseContexts() {
  for (uint32_t i = 0; i < kHashIdCount; ++i) {
    if (contexts_[i]) kOps[i].destroy(contexts_[i]);
    contexts_[i] = nullptr;
  }
}

int HashObject::SetAlgorithm(uint32_t newId) {
  id = newId;
  // A context of the same id starts over in place: HMAC and MGF1 restart this way for every
  // block, and a fresh context would cost a heap block each time.
  void* kept = nullptr;
  // Taking the context out of its slot protects it from ReleaseContexts below. The range check
  // must come first, as newId may be any value.
  if (id < kHashIdCount) std::swap(kept, contexts_[id]);
  ReleaseContexts();
  if (id >= kHashIdCount) return 0;
  if (kept) {
    kOps[id].restart(kept);
    contexts_[id] = kept;
  } else {
    contexts_[id] = kOps[id].create();
  }
  return 0;
}

// Folds ASCII letters only, then looks for a whole-name match: "sha3_256" becomes "SHA3_256" and
// selects id 13.
int HashObject::SetAlgorithmByName(const char* name) {
  ByteString upper;
  if (int rc = upper.AssignCStr(name)) return rc;
  for (int32_t i = 0; i < upper.Length(); ++i) {
    char& c = upper[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const NamedId& entry : kNames) {
    if (std::strcmp(upper.CStr(), entry.name) == 0 &&
        static_cast<std::size_t>(upper.Length()) == std::strlen(entry.name)) {
      return SetAlgorithm(entry.id);
    }
  }
  return kResultUnknownHash;
}

int HashObject::Update(const void* data, uint32_t length) {
  if (id >= kHashIdCount) return kResultUnknownHash;
  if (!contexts_[id]) return kResultOutOfMemory;
  // Tested after the id and the context, so even an empty Update reports an unknown id or a
  // missing context.
  if (length == 0 || !data) return 0;
  kOps[id].update(contexts_[id], data, length);
  return 0;
}

int HashObject::Final() {
  if (id >= kHashIdCount) return kResultUnknownHash;
  if (!contexts_[id]) return kResultOutOfMemory;
  int32_t length = 0;
  const uint8_t* out = kOps[id].finish(contexts_[id], length);
  // Only the SHA-1 length overflow or a SHAKE output that cannot be stored gives no digest.
  if (!out) return IsKeccakId(id) ? kResultOutOfMemory : kResultUnknownHash;
  const int32_t size = HashDigestSize(id);
  // Fixed-size hashes are cut to their nominal digest size; SHAKE is exempt because its caller
  // chooses the output length through outputBits.
  if (id < kHashSHAKE128 && length > size) length = size;
  return digest.Assign(out, length);
}

// Uses init, not restart, so a Keccak context goes through its own Reset instead of being rebuilt
// with the constructor's settings.
int HashObject::Reset() {
  for (uint32_t i = 0; i < kHashIdCount; ++i) {
    if (contexts_[i]) kOps[i].init(contexts_[i]);
  }
  return 0;
}

// Contexts that only this object holds are left alone: a new SHA-1 object copying a SHA-256 one
// ends with slots 0 and 2 filled and id 2. On failure the id, and perhaps some contexts, have
// already changed, so the target should not be used as a copy.
int HashObject::CopyFrom(const HashObject& source) {
  if (&source == this) return 0;
  id = source.id;
  if (int rc = digest.AssignString(source.digest)) return rc;
  for (uint32_t i = 0; i < kHashIdCount; ++i) {
    if (!source.contexts_[i]) continue;
    if (!contexts_[i]) contexts_[i] = kOps[i].create();
    if (!contexts_[i]) return kResultOutOfMemory;
    kOps[i].copy(contexts_[i], source.contexts_[i]);
  }
  return 0;
}

// Discards any running state of the object. The digest member is overwritten too, and out is
// assigned only after Final succeeds.
int HashObject::HashData(const void* data, uint32_t length, ByteString& out) {
  if (int rc = Reset()) return rc;
  if (int rc = Update(data, length)) return rc;
  if (int rc = Final()) return rc;
  return out.AssignString(digest);
}

// Other ids, SHAKE included, ignore the flag and return 0. The setting does not survive
// SetAlgorithm, which rebuilds the context even for the same id, so set it after selecting.
int HashObject::SetKeccakPadding(int32_t flag) {
  if (id < kHashSHA3_224 || id > kHashSHA3_512) return 0;
  if (!contexts_[id]) return kResultOutOfMemory;
  static_cast<KeccakHash*>(contexts_[id])->keccakPadding = flag;
  return 0;
}

// Also null when the context could not be created. The object keeps ownership: selecting another
// id frees the context, and selecting the same id resets what the caller set on it.
KeccakHash* HashObject::KeccakContext() const {
  if (!IsKeccakId(id)) return nullptr;
  return static_cast<KeccakHash*>(contexts_[id]);
}

}  // namespace tavrel
