/*
 * Encodes and decodes LZW data between two Streams in 64 KB blocks. The encoder looks up (prefix
 * code, byte) pairs in LzwTable and packs codes through BitWriter; the decoder reads codes from a
 * sliding buffer and rebuilds strings from prefix and suffix arrays. Both sides must widen, pad
 * and clear at exactly the same code, so the encoder also tracks the decoder's dictionary size.
 * After each block read, the sink gets the progress and may stop the run. Output written before a
 * failure or stop stays in the stream.
 */
#include "core/archive/unix_compress.h"

#include <cstring>

#include "platform/heap.h"

namespace tavrel {
namespace {

constexpr uint32_t kBlockSize = 65536;
constexpr int kInitBits = 9;
constexpr uint32_t kClearCode = 256;
// Codes 0 to 255 stand for single bytes and 256 for the clear, so strings start here.
constexpr uint32_t kFirstFree = 257;
constexpr int64_t kRatioCheckGap = 10000;

// Heap block released with its owner.
template <typename T>
struct HeapArray {
  // The elements are raw memory with no constructors run, so T must be a plain type. Owners test
  // items for null before use.
  explicit HeapArray(size_t n) : items(static_cast<T*>(plat::HeapAlloc(n * sizeof(T)))) {}
  ~HeapArray() { plat::HeapFree(items); }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;
  T* items;
};

// Reads up to one block from a Stream that only reads whole counts: what is left of its size.
int32_t ReadBlockFrom(Stream& input, uint8_t* buffer, uint32_t size, bool* failed) {
  // A return of 0 means either the end of the input or a failed read; only the failed flag tells
  // them apart.
  int64_t left = input.Size() - input.Position();
  if (left <= 0) return 0;
  uint32_t n = left < size ? static_cast<uint32_t>(left) : size;
  if (input.Read(buffer, n) != 0) {
    *failed = true;
    return 0;
  }
  return static_cast<int32_t>(n);
}

// Rounds a bit count since the last width change up to whole groups of eight codes.
uint64_t PadToGroup(uint64_t position, uint64_t groupStart, int bits) {
  // Eight codes of a given width fill exactly that many bytes. At 9 bits a group is 72 bits, so
  // three codes (27 bits) past groupStart round up to 72, while a count already at 72 stays there.
  uint64_t group = static_cast<uint64_t>(bits) * 8;
  uint64_t used = position - groupStart;
  return groupStart + (used + group - 1) / group * group;
}

// Packs codes lowest bit first into a borrowed buffer, which must hold kBlockSize bytes and
// outlive the writer. Finish has to follow the last code, or the buffered tail is lost.
class BitWriter {
 public:
  BitWriter(Stream& output, uint8_t* buffer) : output_(output), buffer_(buffer) {}

  bool Put(uint32_t code, int bits) {
    // The code must fit in bits, or its excess would mix into the next code. At most 7 bits are
    // left over from earlier calls, so the accumulator cannot overflow.
    accumulator_ |= static_cast<uint64_t>(code) << filled_;
    filled_ += bits;
    position_ += static_cast<uint64_t>(bits);
    while (filled_ >= 8) {
      if (!PutByte(static_cast<uint8_t>(accumulator_))) return false;
      accumulator_ >>= 8;
      filled_ -= 8;
    }
    return true;
  }
  // Zero bits up to the given bit position.
  bool PadTo(uint64_t position) {
    while (position_ < position) {
      int bits = position - position_ > 16 ? 16 : static_cast<int>(position - position_);
      if (!Put(0, bits)) return false;
    }
    return true;
  }
  bool Finish() {
    // The unused high bits of the last byte go out as zeros.
    if (filled_ > 0 && !PutByte(static_cast<uint8_t>(accumulator_))) return false;
    filled_ = 0;
    return Flush();
  }
  // Counts bits put so far, padding included but not the three header bytes, which bypass the
  // writer.
  uint64_t Position() const { return position_; }

 private:
  bool PutByte(uint8_t b) {
    buffer_[used_++] = b;
    return used_ < kBlockSize || Flush();
  }
  bool Flush() {
    if (used_ && output_.Write(buffer_, used_) != 0) return false;
    used_ = 0;
    return true;
  }

  Stream& output_;
  uint8_t* buffer_;
  uint32_t used_ = 0;
  uint64_t accumulator_ = 0;
  int filled_ = 0;
  uint64_t position_ = 0;
};

// Open-addressing table of (prefix code, byte) -> code.
class LzwTable {
 public:
  // At most 65279 strings are stored between clears, about a quarter of the slots, so a probe soon
  // meets an empty one and Find ends.
  static constexpr uint32_t kSlots = 1u << 18;
  LzwTable() : keys_(kSlots), codes_(kSlots) {}
  bool Ready() const { return keys_.items && codes_.items; }
  // All-ones marks an empty slot. A real key takes only 24 bits (16 of prefix, 8 of byte) and
  // can't equal it. The codes need no reset, since they are read only after a key matches. This
  // must run before the first Find.
  void Clear() { std::memset(keys_.items, 0xFF, kSlots * sizeof(uint32_t)); }
  // The code of the pair, or -1 with the slot to store it in.
  int32_t Find(uint32_t key, uint32_t* slot) const {
    // The multiplication wraps at 32 bits, and the shift by 14 keeps the top 18, the width of a
    // slot index.
    uint32_t i = (key * 2654435761u) >> 14;
    while (keys_.items[i] != 0xFFFFFFFFu) {
      if (keys_.items[i] == key) return codes_.items[i];
      i = (i + 1) & (kSlots - 1);
    }
    *slot = i;
    return -1;
  }
  void Store(uint32_t slot, uint32_t key, uint32_t code) {
    keys_.items[slot] = key;
    codes_.items[slot] = static_cast<int32_t>(code);
  }

 private:
  HeapArray<uint32_t> keys_;
  HeapArray<int32_t> codes_;
};

}  // namespace

LzwStatus LzwCompress(Stream& input, Stream& output, LzwSink& sink, int* stopCode) {
  const int maxBits = kLzwMaxBits;
  const uint32_t maxMaxCode = 1u << maxBits;
  HeapArray<uint8_t> in(kBlockSize);
  HeapArray<uint8_t> out(kBlockSize);
  LzwTable table;
  // A failed allocation is also reported as kWriteFailed.
  if (!in.items || !out.items || !table.Ready()) return LzwStatus::kWriteFailed;
  table.Clear();
  const uint8_t header[3] = {0x1F, 0x9D, static_cast<uint8_t>(kLzwBlockMode | maxBits)};
  if (output.Write(header, 3) != 0) return LzwStatus::kWriteFailed;

  BitWriter writer(output, out.items);
  int bits = kInitBits;
  uint32_t maxCode = (1u << bits) - 1;
  uint64_t groupStart = 0;
  uint32_t freeEntry = kFirstFree;    // the next entry of our dictionary
  uint32_t decoderFree = kFirstFree;  // the decoder's next entry when it reads our next code
  bool firstCode = true;
  int32_t prefix = -1;
  int64_t total = 0;

  auto emit = [&](uint32_t code, bool definesEntry = true) {
    // The width grows just before the code that needs it, when the decoder does the same. At full
    // width maxCode becomes 65536, which the capped decoderFree can't exceed, so there is no
    // 17-bit step.
    if (decoderFree > maxCode) {
      if (!writer.PadTo(PadToGroup(writer.Position(), groupStart, bits))) return false;
      groupStart = writer.Position();
      ++bits;
      maxCode = bits == maxBits ? maxMaxCode : (1u << bits) - 1;
    }
    if (!writer.Put(code, bits)) return false;
    // The decoder defines an entry with each code except the first and the clear code, so it runs
    // one entry behind freeEntry.
    if (definesEntry && !firstCode && decoderFree < maxMaxCode) ++decoderFree;
    firstCode = false;
    return true;
  };
  // Once the dictionary is full it is cleared whenever the ratio stops improving, as compress
  // does, so that it follows the data. The decoder starts over at 9 bits with entry 256.
  int64_t nextCheck = 0;
  uint64_t bestRatio = 0;
  auto clear = [&]() {
    if (!emit(kClearCode, false)) return false;
    if (!writer.PadTo(PadToGroup(writer.Position(), groupStart, bits))) return false;
    groupStart = writer.Position();
    bits = kInitBits;
    maxCode = (1u << bits) - 1;
    // The decoder still remembers its last code across a clear, so the next code makes it define
    // entry 256. Starting at 256 here keeps its count in step; 257 would widen one code too early.
    decoderFree = kClearCode;
    freeEntry = kFirstFree;
    table.Clear();
    bestRatio = 0;
    return true;
  };

  for (;;) {
    bool failed = false;
    int32_t n = ReadBlockFrom(input, in.items, kBlockSize, &failed);
    if (failed) return LzwStatus::kReadFailed;
    if (n == 0) break;
    total += n;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t c = in.items[i];
      // The first byte has no prefix and becomes one itself, as its value is its code.
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      uint32_t key = (static_cast<uint32_t>(prefix) << 8) | c;
      uint32_t slot = 0;
      int32_t code = table.Find(key, &slot);
      if (code >= 0) {
        prefix = code;
        continue;
      }
      if (!emit(static_cast<uint32_t>(prefix))) return LzwStatus::kWriteFailed;
      // The slot from Find is still valid because emit doesn't touch the table. Once the
      // dictionary is full, coding goes on with the existing strings.
      if (freeEntry < maxMaxCode) table.Store(slot, key, freeEntry++);
      prefix = c;
      int64_t consumed = total - n + i + 1;
      if (freeEntry >= maxMaxCode && consumed >= nextCheck) {
        nextCheck = consumed + kRatioCheckGap;
        uint64_t written = writer.Position() / 8 + 1;
        // Input bytes per output byte, scaled by 256 and measured from the start of the input:
        // 400000 bytes read and 200000 written give 512. A later check that doesn't exceed the
        // best value clears the dictionary.
        uint64_t ratio = static_cast<uint64_t>(consumed) * 256 / written;
        if (ratio > bestRatio)
          bestRatio = ratio;
        else if (!clear())
          return LzwStatus::kWriteFailed;
      }
    }
    sink.Progress(total);
    int stop = sink.BetweenBlocks();
    if (stop != 0) {
      *stopCode = stop;
      return LzwStatus::kStopped;
    }
  }
  // The string still being matched has not been emitted yet. Empty input has none and yields just
  // the header.
  if (prefix >= 0 && !emit(static_cast<uint32_t>(prefix))) return LzwStatus::kWriteFailed;
  return writer.Finish() ? LzwStatus::kOK : LzwStatus::kWriteFailed;
}

LzwStatus LzwDecompress(Stream& input, Stream& output, LzwSink& sink, int* stopCode) {
  uint8_t magic[2];
  int64_t size = input.Size() - input.Position();
  if (size < 2 || input.Read(magic, 2) != 0) return LzwStatus::kNoMagic;
  if (magic[0] != 0x1F || magic[1] != 0x9D) return LzwStatus::kBadMagic;
  int flags = input.ReadByte();
  if (flags < 0) return LzwStatus::kNoHeader;
  // The low five bits hold the largest width: 0x90 gives 16 bits with block mode on.
  int maxBits = flags & 0x1F;
  if (maxBits > kLzwMaxBits) return LzwStatus::kTooManyBits;
  if (flags & 0x20) return LzwStatus::kExtensionBit;
  if (flags & 0x40) return LzwStatus::kBit6Set;
  // Codes start at 9 bits, so a smaller width in the header is treated as 9.
  if (maxBits < kInitBits) maxBits = kInitBits;
  bool blockMode = (flags & kLzwBlockMode) != 0;
  const uint32_t maxMaxCode = 1u << maxBits;

  HeapArray<uint8_t> in(kBlockSize + 8);
  HeapArray<uint8_t> out(kBlockSize);
  HeapArray<uint16_t> prefixOf(maxMaxCode);
  HeapArray<uint8_t> suffixOf(maxMaxCode);
  // Holds the longest string an entry can spell, filled from the end.
  HeapArray<uint8_t> stack(maxMaxCode + 1);
  if (!in.items || !out.items || !prefixOf.items || !suffixOf.items || !stack.items)
    return LzwStatus::kWriteFailed;
  for (uint32_t i = 0; i < 256; ++i) {
    prefixOf.items[i] = 0;
    suffixOf.items[i] = static_cast<uint8_t>(i);
  }

  // The bit buffer holds bytes [bufferStart, bufferStart + bufferLength) of the code data.
  uint64_t bufferStart = 0;
  uint32_t bufferLength = 0;
  bool inputDone = false;
  uint64_t position = 0;
  uint64_t groupStart = 0;
  int64_t consumed = 3;
  uint32_t outUsed = 0;

  auto fill = [&]() -> LzwStatus {
    // Keeps the byte holding the next unread bit, as a code may straddle two blocks. Padding can
    // move position past the buffered bytes, hence the limit on drop; a later fill then drops the
    // rest.
    uint64_t keepFrom = position / 8;
    uint32_t drop = static_cast<uint32_t>(keepFrom - bufferStart);
    if (drop > bufferLength) drop = bufferLength;
    std::memmove(in.items, in.items + drop, bufferLength - drop);
    bufferLength -= drop;
    bufferStart += drop;
    bool failed = false;
    int32_t n = ReadBlockFrom(input, in.items + bufferLength, kBlockSize - bufferLength, &failed);
    if (failed) return LzwStatus::kReadFailed;
    if (n == 0) inputDone = true;
    bufferLength += static_cast<uint32_t>(n);
    consumed += n;
    return LzwStatus::kOK;
  };
  auto flushOut = [&]() {
    if (outUsed && output.Write(out.items, outUsed) != 0) return false;
    outUsed = 0;
    return true;
  };
  auto put = [&](const uint8_t* bytes, uint32_t n) {
    while (n > 0) {
      uint32_t room = kBlockSize - outUsed;
      uint32_t chunk = n < room ? n : room;
      std::memcpy(out.items + outUsed, bytes, chunk);
      outUsed += chunk;
      bytes += chunk;
      n -= chunk;
      if (outUsed == kBlockSize && !flushOut()) return false;
    }
    return true;
  };

  int bits = kInitBits;
  uint32_t maxCode = (1u << bits) - 1;
  // Without block mode 256 is an ordinary entry, not the clear code.
  uint32_t freeEntry = blockMode ? kFirstFree : 256;
  int32_t oldCode = -1;
  uint8_t finalChar = 0;

  for (;;) {
    if (freeEntry > maxCode && bits < maxBits) {
      position = PadToGroup(position, groupStart, bits);
      groupStart = position;
      ++bits;
      maxCode = bits == maxBits ? maxMaxCode : (1u << bits) - 1;
      continue;
    }
    // Enough bits for one code?
    while (!inputDone &&
           (position + static_cast<uint64_t>(bits) + 7) / 8 > bufferStart + bufferLength) {
      LzwStatus status = fill();
      if (status != LzwStatus::kOK) return status;
      sink.Progress(consumed);
      int stop = sink.BetweenBlocks();
      if (stop != 0) {
        *stopCode = stop;
        return LzwStatus::kStopped;
      }
    }
    // Too few bits for another code end the data. One 9-bit code takes two bytes, and its 7 spare
    // bits are ignored here.
    if (position + static_cast<uint64_t>(bits) > (bufferStart + bufferLength) * 8) break;
    uint32_t byteIndex = static_cast<uint32_t>(position / 8 - bufferStart);
    uint32_t word = 0;
    for (int k = 0; k < 4 && byteIndex + static_cast<uint32_t>(k) < bufferLength; ++k)
      word |= static_cast<uint32_t>(in.items[byteIndex + k]) << (8 * k);
    // The offset within the byte is at most 7 and a code at most 16 bits, so the 32-bit word
    // covers it. Position 9 reads from byte 1, shifted by 1.
    uint32_t code = (word >> (position % 8)) & ((1u << bits) - 1);
    position += static_cast<uint64_t>(bits);

    // The first code has no predecessor, so it must be a plain byte and defines no entry.
    if (oldCode < 0) {
      if (code > 255) return LzwStatus::kBadCode;
      oldCode = static_cast<int32_t>(code);
      finalChar = static_cast<uint8_t>(code);
      if (!put(&finalChar, 1)) return LzwStatus::kWriteFailed;
      continue;
    }
    if (code == kClearCode && blockMode) {
      // oldCode is kept, so the next code fills entry 256. That entry is never used, since 256 is
      // read as a clear.
      freeEntry = kFirstFree - 1;
      position = PadToGroup(position, groupStart, bits);
      groupStart = position;
      bits = kInitBits;
      maxCode = (1u << bits) - 1;
      continue;
    }
    uint32_t inCode = code;
    uint32_t top = maxMaxCode + 1;
    if (code >= freeEntry) {
      // Only the entry being defined right now may be referred to.
      if (code > freeEntry) return LzwStatus::kBadCode;
      // The entry being defined is the previous string plus that string's own first byte. For
      // "aaa" the codes are 97 and 257: 257 is not defined yet, so it becomes "a" followed by "a".
      stack.items[--top] = finalChar;
      code = static_cast<uint32_t>(oldCode);
    }
    // Walks from the last byte of the string to its first, so filling the stack downwards leaves
    // the bytes in output order.
    while (code >= 256) {
      if (top == 0) return LzwStatus::kBadCode;
      stack.items[--top] = suffixOf.items[code];
      code = prefixOf.items[code];
    }
    finalChar = suffixOf.items[code];
    stack.items[--top] = finalChar;
    if (!put(stack.items + top, maxMaxCode + 1 - top)) return LzwStatus::kWriteFailed;
    if (freeEntry < maxMaxCode) {
      // The new entry is the previous string plus the first byte of this one, so it can only be
      // added after this string is decoded.
      prefixOf.items[freeEntry] = static_cast<uint16_t>(oldCode);
      suffixOf.items[freeEntry] = finalChar;
      ++freeEntry;
    }
    // The walk has reduced code to a single byte, so the code as read is kept instead.
    oldCode = static_cast<int32_t>(inCode);
  }
  return flushOut() ? LzwStatus::kOK : LzwStatus::kWriteFailed;
}

}  // namespace tavrel
