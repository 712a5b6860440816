// Hash_DRBG (NIST SP 800-90A section 10.1.1).
#include "crypto/hash_drbg.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

namespace {

// Produces pseudorandom bytes by hashing successive values of a secret counter-like state, v_.
// Instantiation and reseeding pass their seed material through Update, which derives v_ and the
// constant c_ and restarts reseedCounter_. Generate then serves a request in bounded steps, each
// of which hashes copies of v_ for output and afterwards moves v_ on. Instantiation must succeed
// before Generate delivers anything, and a nonzero result from any helper ends the call at once.
constexpr uint8_t kOne = 1;

void AppendBE32(ByteString& s, uint32_t n) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                            static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  s.Append(bytes, 4);
}

}  // namespace

int HashDRBG::SetHash(uint32_t hashId) {
  if (int result = hash_.SetAlgorithm(hashId)) return result;
  if (HashDigestSize(hashId) == 0) return kResultUnknownHash;
  // The length of v_ and c_: 111 bytes for the two larger hashes, 55 for the rest.
  seedBits_ = (hashId == kHashSHA384 || hashId == kHashSHA512) ? 888 : 440;
  return 0;
}

int HashDRBG::HashDF(const uint8_t* input, int32_t length, ByteString& out) {
  ByteString copy;  // input may lie in out
  if (int result = copy.Assign(input, length)) return result;
  return HashDf(copy, out);
}

int HashDRBG::HashGen(uint8_t* out, int32_t count) {
  const int32_t seedBytes = seedBits_ / 8;
  ByteString data(v_), w;
  // A copy that failed shows up only as a length mismatch.
  if (data.Length() != v_.Length()) return kResultOutOfMemory;
  for (int32_t done = 0; done < count;) {
    if (int result = hash_.HashData(data.Bytes(), data.Length(), w)) return result;
    const int32_t take = std::min(count - done, w.Length());
    std::memcpy(out + done, w.Bytes(), static_cast<size_t>(take));
    done += take;
    // Only the copy is incremented, so v_ stays intact for GenerateStep. With a 32-byte digest,
    // 100 bytes take four hashes, the last giving 4 bytes.
    AddBytesBigEndian(data.Bytes(), seedBytes, &kOne, 1);
  }
  return 0;
}

int HashDRBG::HashDf(const ByteString& input, ByteString& out) {
  const int32_t seedBytes = seedBits_ / 8;
  // Cleared before input is read, so the two must be different objects.
  out.Clear();
  ByteString block;
  // For 55 bytes from a 32-byte digest, counters 1 and 2 give 64 bytes, and the final SetLength
  // drops the last 9.
  for (uint8_t counter = 1; out.Length() < seedBytes; ++counter) {
    block.Clear();
    block.AppendByte(counter);
    AppendBE32(block, static_cast<uint32_t>(seedBits_));
    block.AppendString(input);
    if (int result = hash_.HashData(block.Bytes(), block.Length(), block)) return result;
    if (int result = out.AppendString(block)) return result;
  }
  return out.SetLength(seedBytes);
}

// The prefix byte keeps hashes for different purposes apart even over the same v_: 2 mixes in
// additional input, 3 advances the state.
int HashDRBG::HashParts(uint8_t prefix, const ByteString& a, const uint8_t* b, int32_t bLength,
                        ByteString& out) {
  scratch_.Clear();
  scratch_.AppendByte(prefix);
  scratch_.AppendString(a);
  if (b && bLength > 0) scratch_.Append(b, bLength);
  return hash_.HashData(scratch_.Bytes(), scratch_.Length(), out);
}

int HashDRBG::Update(const ByteString& seedMaterial) {
  if (int result = HashDf(seedMaterial, v_)) return result;
  // c_ depends on the new v_, so v_ has to be derived first.
  ByteString zeroV;
  zeroV.AppendByte(0);
  zeroV.AppendString(v_);
  if (int result = HashDf(zeroV, c_)) return result;
  reseedCounter_ = 1;
  ready_ = true;
  return 0;
}

int HashDRBG::InstantiateWithEntropy(uint32_t hashId, const uint8_t* entropy, int32_t entropyLength,
                                     const uint8_t* nonce, int32_t nonceLength,
                                     const uint8_t* personalization,
                                     int32_t personalizationLength) {
  // Until Update succeeds, Generate refuses to run, so a failed instantiation can't be used.
  ready_ = false;
  if (int result = SetHash(hashId)) return result;
  ByteString seed;
  seed.Append(entropy, entropyLength);
  if (nonce && nonceLength > 0) seed.Append(nonce, nonceLength);
  if (personalization && personalizationLength > 0)
    seed.Append(personalization, personalizationLength);
  return Update(seed);
}

int HashDRBG::Instantiate(uint32_t hashId, const uint8_t* nonce, int32_t nonceLength,
                          const uint8_t* personalization, int32_t personalizationLength,
                          int32_t securityStrength, bool predictionResistance) {
  // Rounds up to whole bytes (128 bits give 16) and is kept for later reseeds that draw their own
  // entropy.
  entropyBytes_ = (securityStrength + 7) / 8;
  predictionResistance_ = predictionResistance;
  ByteString entropy;
  if (int result = entropy.SetLength(entropyBytes_)) return result;
  if (int result = entropySource_.Generate(entropy.Bytes(), 0, entropyBytes_)) return result;
  return InstantiateWithEntropy(hashId, entropy.Bytes(), entropy.Length(), nonce, nonceLength,
                                personalization, personalizationLength);
}

int HashDRBG::Reseed(const uint8_t* additional, int32_t additionalLength, const uint8_t* entropy,
                     int32_t entropyLength) {
  ByteString fresh;
  if (entropy) {
    fresh.Append(entropy, entropyLength);
  } else {
    if (int result = fresh.SetLength(entropyBytes_)) return result;
    if (int result = entropySource_.Generate(fresh.Bytes(), 0, entropyBytes_)) return result;
  }
  ByteString seed;
  seed.AppendByte(1);
  // The old v_ goes into the new seed, so earlier state still contributes beside the fresh
  // entropy.
  seed.AppendString(v_);
  seed.AppendString(fresh);
  if (additional && additionalLength > 0) seed.Append(additional, additionalLength);
  return Update(seed);
}

int HashDRBG::GenerateStep(uint8_t* out, int32_t count, const uint8_t* additional,
                           int32_t additionalLength) {
  if (predictionResistance_) {
    if (int result = Reseed(additional, additionalLength)) return result;
    // The reseed has already absorbed the additional input; clearing it avoids mixing it in twice.
    additional = nullptr;
  }
  const int32_t seedBytes = seedBits_ / 8;
  ByteString w;
  if (additional && additionalLength > 0) {
    if (int result = HashParts(2, v_, additional, additionalLength, w)) return result;
    AddBytesBigEndian(v_.Bytes(), seedBytes, w.Bytes(), w.Length());
  }
  if (int result = HashGen(out, count)) return result;
  // Hashes v_ as it stood for the output, so this must precede the additions below, which advance
  // v_ by this hash, c_ and the counter.
  if (int result = HashParts(3, v_, nullptr, 0, w)) return result;
  AddBytesBigEndian(v_.Bytes(), seedBytes, w.Bytes(), w.Length());
  AddBytesBigEndian(v_.Bytes(), seedBytes, c_.Bytes(), c_.Length());
  const uint8_t counter[4] = {
      static_cast<uint8_t>(reseedCounter_ >> 24), static_cast<uint8_t>(reseedCounter_ >> 16),
      static_cast<uint8_t>(reseedCounter_ >> 8), static_cast<uint8_t>(reseedCounter_)};
  AddBytesBigEndian(v_.Bytes(), seedBytes, counter, 4);
  // Incremented after use: the first step after seeding adds 1, the next adds 2.
  ++reseedCounter_;
  return 0;
}

int HashDRBG::Generate(uint8_t* buffer, int32_t offset, int32_t count, const uint8_t* additional,
                       int32_t additionalLength) {
  if (!buffer || count <= 0) return 0;
  if (!ready_) return kResultNoRandomSource;
  for (int32_t done = 0; done < count;) {
    const int32_t step = std::min(count - done, kMaxRequestBytes);
    // Additional input enters only the first step. If a later step fails, the bytes of earlier
    // steps remain in the buffer.
    if (int result = GenerateStep(buffer + offset + done, step, done ? nullptr : additional,
                                  additionalLength))
      return result;
    done += step;
  }
  return 0;
}

}  // namespace tavrel
