// Argon2 (RFC 9106): H0, the first two blocks of each lane, the segment-by-segment fill with
// data-dependent or address-block indexing, and the final tag. The block memory is one heap
// allocation, wiped before it is released, as are H0 and the address blocks.
#include "crypto/hash/argon2.h"

#include <cstring>

#include "crypto/crypto_provider.h"
#include "crypto/pbkdf2.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

// This goes into H0, so changing it changes every tag. It also belongs with the exclusive-or that
// FillSegment asks for after the first pass.
constexpr uint32_t kVersion = 0x13;
constexpr int kWordsPerBlock = 128;
constexpr int32_t kMaxLanes = (1 << 24) - 1;
constexpr uint64_t kMaxBlockBytes = 0xFFFFFFFFULL;

// Shared by the whole process and read without a lock, so the hook has to be set while no
// derivation is running.
Argon2PassObserver g_passObserver = nullptr;
void* g_passObserverContext = nullptr;

// Exactly 1024 bytes, which is why a count of KiB serves as a count of blocks in Check and Hash.
struct Block {
  uint64_t v[kWordsPerBlock];
};

// Clears memory before it goes back; the empty asm keeps the compiler from dropping the stores.
void Wipe(void* p, std::size_t n) {
  std::memset(p, 0, n);
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// n must be 1 to 63; 0 would shift by 64, which is undefined.
inline uint64_t Rotr(uint64_t x, int n) {
  return (x >> n) | (x << (64 - n));
}

// Addition plus twice the product of the low halves, modulo 2^64. For 3 and 5 it gives 3 + 5 + 2 *
// 15 = 38.
inline uint64_t BlaMka(uint64_t a, uint64_t b) {
  return a + b + 2 * (a & 0xFFFFFFFFULL) * (b & 0xFFFFFFFFULL);
}

// The BLAKE2b mixing step with BlaMka in place of plain addition and no message words.
inline void GB(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
  a = BlaMka(a, b);
  d = Rotr(d ^ a, 32);
  c = BlaMka(c, d);
  b = Rotr(b ^ c, 24);
  a = BlaMka(a, b);
  d = Rotr(d ^ a, 16);
  c = BlaMka(c, d);
  b = Rotr(b ^ c, 63);
}

// The permutation P over sixteen words given by their indexes into the block.
inline void Permute(uint64_t* v, int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7,
                    int i8, int i9, int i10, int i11, int i12, int i13, int i14, int i15) {
  // Seen as a 4 by 4 square, the words are mixed by columns here and by diagonals in the last four
  // calls.
  GB(v[i0], v[i4], v[i8], v[i12]);
  GB(v[i1], v[i5], v[i9], v[i13]);
  GB(v[i2], v[i6], v[i10], v[i14]);
  GB(v[i3], v[i7], v[i11], v[i15]);
  GB(v[i0], v[i5], v[i10], v[i15]);
  GB(v[i1], v[i6], v[i11], v[i12]);
  GB(v[i2], v[i7], v[i8], v[i13]);
  GB(v[i3], v[i4], v[i9], v[i14]);
}

// next = G(prev, ref), exclusive-or next's old content when withXor.
void FillBlock(const Block& prev, const Block& ref, Block& next, bool withXor) {
  // Working in local copies lets next be the same block as prev or ref; NextAddresses depends on
  // that.
  Block r, tmp;
  for (int i = 0; i < kWordsPerBlock; ++i) r.v[i] = prev.v[i] ^ ref.v[i];
  if (withXor) {
    // The old content has to be taken before next is overwritten at the end.
    for (int i = 0; i < kWordsPerBlock; ++i) tmp.v[i] = r.v[i] ^ next.v[i];
  } else {
    tmp = r;
  }
  // The block is an 8 by 8 matrix of word pairs. This loop mixes its rows, 16 consecutive words
  // each, and the next its columns: for i = 1 words 2, 3, 18, 19 and so on to 114, 115.
  for (int i = 0; i < 8; ++i) {
    const int b = 16 * i;
    Permute(r.v, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10, b + 11,
            b + 12, b + 13, b + 14, b + 15);
  }
  for (int i = 0; i < 8; ++i) {
    const int b = 2 * i;
    Permute(r.v, b, b + 1, b + 16, b + 17, b + 32, b + 33, b + 48, b + 49, b + 64, b + 65, b + 80,
            b + 81, b + 96, b + 97, b + 112, b + 113);
  }
  for (int i = 0; i < kWordsPerBlock; ++i) next.v[i] = tmp.v[i] ^ r.v[i];
}

void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void LoadBlock(Block& b, const uint8_t* bytes) {
  for (int i = 0; i < kWordsPerBlock; ++i) {
    uint64_t w = 0;
    for (int k = 7; k >= 0; --k) w = (w << 8) | bytes[8 * i + k];
    b.v[i] = w;
  }
}

void StoreBlock(uint8_t* bytes, const Block& b) {
  for (int i = 0; i < kWordsPerBlock; ++i) {
    for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<uint8_t>(b.v[i] >> (8 * k));
  }
}

// The work of one derivation: the geometry, the blocks and the address-block scratch.
class Filler {
 public:
  // The blocks stay owned by the caller, who must have filled the first two of each lane.
  // laneLength must be a multiple of 4, or the segments would not cover the lane.
  Filler(int32_t type, uint32_t passes, uint32_t lanes, uint32_t laneLength, Block* blocks)
      : type_(type),
        passes_(passes),
        lanes_(lanes),
        laneLength_(laneLength),
        segmentLength_(laneLength / 4),
        blocks_(blocks) {}
  ~Filler() {
    Wipe(&address_, sizeof address_);
    Wipe(&input_, sizeof input_);
  }

  // A slice is finished in every lane before the next begins, because blocks may refer to earlier
  // slices of other lanes. Swapping the two inner loops would read blocks not yet filled.
  void Run() {
    for (uint32_t pass = 0; pass < passes_; ++pass) {
      for (uint32_t slice = 0; slice < 4; ++slice) {
        for (uint32_t lane = 0; lane < lanes_; ++lane) FillSegment(pass, slice, lane);
      }
      if (g_passObserver) {
        g_passObserver(static_cast<int32_t>(pass), blocks_[0].v,
                       static_cast<std::size_t>(laneLength_) * lanes_, g_passObserverContext);
      }
    }
  }

 private:
  // Makes the next 128 pseudo-random words from the position data in input_. The counter rises
  // first, so the first address block of a segment uses 1.
  void NextAddresses() {
    ++input_.v[6];
    static const Block kZero = {};
    FillBlock(kZero, input_, address_, false);
    FillBlock(kZero, address_, address_, false);
  }

  // Maps the low 32 bits to a block of the reference lane. With segments of 8 in pass 0, slice 1,
  // index 3 of the same lane, area is 8 + 3 - 1 = 10. For 0x80000000, x becomes 2^30, a quarter of
  // the range, so relative is 10 - 1 - 2 = 7 and block 7 is chosen.
  uint32_t ReferenceIndex(uint32_t pass, uint32_t slice, uint32_t index, uint32_t pseudoRandom,
                          bool sameLane) const {
    uint32_t area;
    if (pass == 0) {
      if (slice == 0) {
        // index is at least 2 here, so area is at least 1. The block just before the current one
        // is left out, as FillBlock already takes it as prev.
        area = index - 1;
      } else if (sameLane) {
        area = slice * segmentLength_ + index - 1;
      } else {
        // Another lane offers its finished slices only, less their last block when this segment is
        // at its start.
        area = slice * segmentLength_ - (index == 0 ? 1 : 0);
      }
    } else if (sameLane) {
      area = laneLength_ - segmentLength_ + index - 1;
    } else {
      area = laneLength_ - segmentLength_ - (index == 0 ? 1 : 0);
    }
    uint64_t x = pseudoRandom;
    // Squaring favours small values, and a small x lands near the end of the area, on the most
    // recent blocks.
    x = (x * x) >> 32;
    const uint64_t relative = area - 1 - ((static_cast<uint64_t>(area) * x) >> 32);
    // In later passes the window opens at the segment after the current one, the oldest content,
    // and wraps round the lane. After slice 3 that segment is the lane's first, hence 0.
    const uint32_t start = (pass != 0 && slice != 3) ? (slice + 1) * segmentLength_ : 0;
    return static_cast<uint32_t>((start + relative) % laneLength_);
  }

  void FillSegment(uint32_t pass, uint32_t slice, uint32_t lane) {
    // Argon2i takes its indexes from address blocks throughout, Argon2id only in the first half of
    // the first pass, and Argon2d never.
    const bool independent = type_ == 1 || (type_ == 2 && pass == 0 && slice < 2);
    // The first two blocks of a lane were derived from H0 and must not be overwritten in the first
    // pass.
    uint32_t first = (pass == 0 && slice == 0) ? 2 : 0;
    if (independent) {
      input_ = Block{};
      input_.v[0] = pass;
      input_.v[1] = lane;
      input_.v[2] = slice;
      input_.v[3] = static_cast<uint64_t>(laneLength_) * lanes_;
      input_.v[4] = passes_;
      input_.v[5] = static_cast<uint64_t>(type_);
      // Starting at index 2 misses the refill at index 0 in the loop, so the first addresses are
      // made here.
      if (first == 2) NextAddresses();
    }
    uint32_t current = lane * laneLength_ + slice * segmentLength_ + first;
    // The first block of a lane follows the lane's last one. When the loop then steps to the
    // second block, previous has run past the lane and is set back to current - 1.
    uint32_t previous = (current % laneLength_ == 0) ? current + laneLength_ - 1 : current - 1;
    for (uint32_t index = first; index < segmentLength_; ++index, ++current, ++previous) {
      if (current % laneLength_ == 1) previous = current - 1;
      uint64_t pseudo;
      if (independent) {
        if (index % 128 == 0) NextAddresses();
        pseudo = address_.v[index % 128];
      } else {
        pseudo = blocks_[previous].v[0];
      }
      // The high half of the word picks the lane and the low half the block. In the very first
      // slice other lanes have no finished segment, so the reference stays in this lane.
      const uint32_t refLane =
          (pass == 0 && slice == 0) ? lane : static_cast<uint32_t>((pseudo >> 32) % lanes_);
      const uint32_t refIndex =
          ReferenceIndex(pass, slice, index, static_cast<uint32_t>(pseudo), refLane == lane);
      FillBlock(blocks_[previous], blocks_[refLane * laneLength_ + refIndex], blocks_[current],
                pass != 0);
    }
  }

  int32_t type_;
  uint32_t passes_, lanes_, laneLength_, segmentLength_;
  Block* blocks_;
  Block address_ = {};
  Block input_ = {};
};

bool EqualsAsciiNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

// Up to 64 bytes are one plain hash. Longer tags chain 64-byte hashes, keeping the first 32 bytes
// of each, and end with a full hash of 33 to 64 bytes. A tag of 80 is 32 + 48 with no turn of the
// loop; 1024 is 32 + 29 * 32 + 64.
void Argon2VarHash(BLAKE2bState& state, int32_t tagLength, uint8_t* out) {
  if (tagLength <= 64) {
    state.Final(out);
    return;
  }
  uint8_t value[64];
  state.Final(value);
  std::memcpy(out, value, 32);
  out += 32;
  int32_t remaining = tagLength - 32;
  while (remaining > 64) {
    // Final ended the previous hash, so the next Update starts a new one and mixes in
    // outputLength; it has to be set first.
    state.outputLength = 64;
    state.Update(value, 64);
    state.Final(value);
    std::memcpy(out, value, 32);
    out += 32;
    remaining -= 32;
  }
  state.outputLength = remaining;
  state.Update(value, 64);
  state.Final(out);
  Wipe(value, sizeof value);
}

int Argon2Params::Check(const char** text) const {
  auto refuse = [text](int code, const char* message) {
    if (text) *text = message;
    return code;
  };
  if (type < 0 || type > 2)
    return refuse(kResultBadArgon2Parameter, "The Argon2 type must be 0, 1 or 2.");
  if (passes < 1) return refuse(kResultBadIterationCount, "The Argon2 passes must be at least 1.");
  if (lanes < 1 || lanes > kMaxLanes)
    return refuse(kResultBadArgon2Parameter, "The Argon2 lanes must be 1 to 16777215.");
  if (static_cast<int64_t>(memoryKiB) < 8 * static_cast<int64_t>(lanes))
    return refuse(kResultBadArgon2Parameter,
                  "The Argon2 memory must be at least 8 KiB for each lane.");
  if (tagLength < 4)
    return refuse(kResultBadArgon2Parameter, "The Argon2 tag length must be at least 4 bytes.");
  // Memory is rounded down to whole segments: 100 KiB for 3 lanes gives 4 * 8 * 3 = 96 blocks. The
  // lanes check above keeps the divisor from being zero, and the limits below apply to the rounded
  // figure.
  const uint64_t blocks = 4ULL * (static_cast<uint64_t>(memoryKiB) / (4ULL * lanes)) * lanes;
  if (blocks * 1024 > kMaxBlockBytes)
    return refuse(kResultBadArgon2Parameter, "The Argon2 memory exceeds a 32-bit size.");
  const int32_t cap = (memoryCapKiB < 1 || memoryCapKiB > kArgon2DefaultMemoryCapKiB)
                          ? kArgon2DefaultMemoryCapKiB
                          : memoryCapKiB;
  if (blocks > static_cast<uint64_t>(cap))
    return refuse(kResultBadArgon2Parameter, "The Argon2 memory exceeds the memory limit.");
  return 0;
}

void Argon2Params::FeedLength(BLAKE2bState& state, uint32_t value) {
  StoreLE32(lengthScratch, value);
  state.Update(lengthScratch, 4);
}

int Argon2Params::Hash(const void* password, int32_t passwordLength, ByteString& out,
                       const char** text) {
  const int refused = Check(text);
  if (refused) return refused;
  if (passwordLength < 0) passwordLength = 0;

  BLAKE2bState state;
  state.outputLength = 64;
  // Order and width of these fields are part of the algorithm. memoryKiB goes in as requested, not
  // rounded, so 96 and 100 KiB with 3 lanes fill equally many blocks but give different tags.
  for (uint32_t v : {static_cast<uint32_t>(lanes), static_cast<uint32_t>(tagLength),
                     static_cast<uint32_t>(memoryKiB), static_cast<uint32_t>(passes), kVersion,
                     static_cast<uint32_t>(type)}) {
    FeedLength(state, v);
  }
  FeedLength(state, static_cast<uint32_t>(passwordLength));
  state.Update(password, passwordLength);
  for (const WipingString* s : {&salt, &secret, &associatedData}) {
    FeedLength(state, static_cast<uint32_t>(s->Length()));
    state.Update(s->Bytes(), s->Length());
  }
  uint8_t seed[72];  // H0, then the block number and the lane
  state.Final(seed);

  const uint32_t p = static_cast<uint32_t>(lanes);
  const uint32_t laneLength = 4 * (static_cast<uint32_t>(memoryKiB) / (4 * p));
  const std::size_t blockCount = static_cast<std::size_t>(laneLength) * p;
  const std::size_t bytes = blockCount * sizeof(Block);
  Block* blocks = static_cast<Block*>(plat::HeapAlloc(bytes));
  if (!blocks) {
    Wipe(seed, sizeof seed);
    return kResultOutOfMemory;
  }
  std::memset(blocks, 0, bytes);

  uint8_t blockBytes[1024];
  for (uint32_t lane = 0; lane < p; ++lane) {
    for (uint32_t k = 0; k < 2; ++k) {
      // Bytes 64 to 67 hold the block number and 68 to 71 the lane, so every starting block gets
      // its own input.
      StoreLE32(seed + 64, k);
      StoreLE32(seed + 68, lane);
      state.outputLength = 64;
      FeedLength(state, 1024);
      state.Update(seed, sizeof seed);
      Argon2VarHash(state, 1024, blockBytes);
      LoadBlock(blocks[lane * laneLength + k], blockBytes);
    }
  }
  Wipe(seed, sizeof seed);

  {
    // The inner scope ends the filler, and so wipes its address blocks, before the tag is made.
    Filler filler(type, static_cast<uint32_t>(passes), p, laneLength, blocks);
    filler.Run();
  }

  // The last blocks of the lanes are combined by exclusive-or, which must happen before the block
  // memory is wiped.
  Block final = blocks[laneLength - 1];
  for (uint32_t lane = 1; lane < p; ++lane) {
    const Block& last = blocks[lane * laneLength + laneLength - 1];
    for (int i = 0; i < kWordsPerBlock; ++i) final.v[i] ^= last.v[i];
  }
  Wipe(blocks, bytes);
  plat::HeapFree(blocks);
  StoreBlock(blockBytes, final);
  Wipe(&final, sizeof final);

  // Sizes the output before the tag is written straight into it. This is the first touch of out,
  // after the large allocation has succeeded.
  int result = out.SetData(tagLength, nullptr);
  if (result == 0) {
    state.outputLength = tagLength < 64 ? tagLength : 64;
    FeedLength(state, static_cast<uint32_t>(tagLength));
    state.Update(blockBytes, sizeof blockBytes);
    Argon2VarHash(state, tagLength, out.Bytes());
  }
  Wipe(blockBytes, sizeof blockBytes);
  return result;
}

// Checks the parameters before copying salt, secret and associated data; Hash checks again because
// it can be called directly. A null pointer for one of these three counts as length 0.
int Argon2DeriveKey(int32_t type, const void* password, int32_t passwordLength, const void* salt,
                    int32_t saltLength, int32_t passes, int32_t memoryKiB, int32_t lanes,
                    int32_t tagLength, ByteString& out, const void* secret, int32_t secretLength,
                    const void* associatedData, int32_t associatedDataLength, int32_t memoryCapKiB,
                    const char** errorText) {
  if (IsFIPSModeOn()) return kProviderFIPSRefused;
  Argon2Params params;
  params.type = type;
  params.passes = passes;
  params.memoryKiB = memoryKiB;
  params.lanes = lanes;
  params.tagLength = tagLength;
  params.memoryCapKiB = memoryCapKiB;
  const int refused = params.Check(errorText);
  if (refused) return refused;
  int result = params.salt.Assign(salt, salt ? saltLength : 0);
  if (!result) result = params.secret.Assign(secret, secret ? secretLength : 0);
  if (!result)
    result =
        params.associatedData.Assign(associatedData, associatedData ? associatedDataLength : 0);
  if (result) return result;
  return params.Hash(password, passwordLength, out, errorText);
}

void SetArgon2PassObserver(Argon2PassObserver observer, void* context) {
  g_passObserver = observer;
  g_passObserverContext = context;
}

// The position in kNames is the type number, so the order of the names matters.
int32_t Argon2TypeFromName(const char* name) {
  if (!name) return -1;
  static const char* const kNames[] = {"Argon2d", "Argon2i", "Argon2id"};
  for (int32_t i = 0; i < 3; ++i) {
    if (EqualsAsciiNoCase(name, kNames[i])) return i;
  }
  return -1;
}

}  // namespace tavrel
