#include "pubkey/keys/cng_key_blobs.h"

#include <cstring>

#include "crypto/cng/cng_names.h"
#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_derivation.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {
namespace {

constexpr int32_t kRSAHeader = 24;
constexpr int32_t kDSAV1Header = 52;  // up to q
constexpr int32_t kDSAV2Header = 28;
constexpr int32_t kDSAV1GroupSize = 20;
constexpr int32_t kMaxDHKeyBytes = 512;
constexpr uint32_t kNoSeedCount = 0xFFFFFFFF;

uint32_t ReadLE(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int AppendLE(ByteString& out, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return out.Append(b, 4);
}

int AppendBE(ByteString& out, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return out.Append(b, 4);
}

// part right-aligned in width bytes; a part that stays wider than width is refused, as it
// would shift every field after it.
int AppendFitted(ByteString& out, const ByteString& part, int32_t width) {
  ByteString fitted;
  if (int e = FitBytesToLength(part.Bytes(), part.Length(), width, fitted)) return e;
  if (fitted.Length() != width) return kResultBadCNGBlob;
  return out.Append(fitted.Bytes(), width);
}

int AppendFill(ByteString& out, uint8_t byte, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (int e = out.AppendByte(byte)) return e;
  return 0;
}

// Hands out the fields of a blob in order, each checked against what is left.
class BlobReader {
 public:
  BlobReader(const uint8_t* blob, int32_t length, int32_t offset)
      : blob_(blob), length_(length), offset_(offset) {}
  bool Fits(uint64_t total) const { return total <= static_cast<uint64_t>(length_); }
  int Take(uint32_t size, ByteString& out) {
    if (static_cast<uint64_t>(offset_) + size > static_cast<uint64_t>(length_))
      return kResultBadCNGBlob;
    if (int e = out.Assign(blob_ + offset_, static_cast<int32_t>(size))) return e;
    offset_ += static_cast<int32_t>(size);
    return 0;
  }

 private:
  const uint8_t* blob_;
  int32_t length_;
  int32_t offset_;
};

}  // namespace

int BuildRSAKeyBlob(const RSAKeyParts& parts, ByteString& blob, const char16_t** blobType) {
  const bool hasPrimes = !parts.p.IsEmpty() && !parts.q.IsEmpty();
  const bool full = hasPrimes && !parts.dp.IsEmpty() && !parts.dq.IsEmpty() &&
                    !parts.qi.IsEmpty() && !parts.d.IsEmpty();
  const char* magic = full ? "RSA3" : hasPrimes ? "RSA2" : "RSA1";
  *blobType = full ? u"RSAFULLPRIVATEBLOB" : hasPrimes ? u"RSAPRIVATEBLOB" : u"RSAPUBLICBLOB";
  blob.Clear();
  int e = blob.Append(magic, 4);
  if (!e) e = AppendLE(blob, static_cast<uint32_t>(parts.n.Length()) * 8);
  if (!e) e = AppendLE(blob, static_cast<uint32_t>(parts.e.Length()));
  if (!e) e = AppendLE(blob, static_cast<uint32_t>(parts.n.Length()));
  if (!e) e = AppendLE(blob, hasPrimes ? static_cast<uint32_t>(parts.p.Length()) : 0);
  if (!e) e = AppendLE(blob, hasPrimes ? static_cast<uint32_t>(parts.q.Length()) : 0);
  const ByteString* order[] = {&parts.e,  &parts.n,  &parts.p,  &parts.q,
                               &parts.dp, &parts.dq, &parts.qi, &parts.d};
  const int count = full ? 8 : hasPrimes ? 4 : 2;
  for (int i = 0; i < count && !e; ++i) e = blob.AppendString(*order[i]);
  return e;
}

int ReadRSAKeyBlob(const uint8_t* blob, int32_t length, bool withPrivate, RSAKeyParts& out) {
  if (!blob || length < kRSAHeader) return kResultBadCNGBlob;
  const uint32_t cbE = ReadLE(blob + 8), cbN = ReadLE(blob + 12), cbP = ReadLE(blob + 16),
                 cbQ = ReadLE(blob + 20);
  uint64_t total = kRSAHeader + static_cast<uint64_t>(cbE) + cbN;
  if (withPrivate) total += 3ull * cbP + 2ull * cbQ + cbN;
  BlobReader reader(blob, length, kRSAHeader);
  if (!reader.Fits(total)) return kResultBadCNGBlob;
  RSAKeyParts read;
  int e = reader.Take(cbE, read.e);
  if (!e) e = reader.Take(cbN, read.n);
  if (withPrivate) {
    if (!e) e = reader.Take(cbP, read.p);
    if (!e) e = reader.Take(cbQ, read.q);
    if (!e) e = reader.Take(cbP, read.dp);
    if (!e) e = reader.Take(cbQ, read.dq);
    if (!e) e = reader.Take(cbP, read.qi);
    if (!e) e = reader.Take(cbN, read.d);
  }
  return e ? e : out.Copy(read);
}

int32_t DSAKeyBits(int32_t pLength) {
  return ((pLength + 4) / 8) * 64;
}

int BuildDSAKeyBlob(const DSAKeyParts& parts, ByteString& blob, const char16_t** blobType) {
  const int32_t bits = DSAKeyBits(parts.p.Length());
  if (bits < 512 || bits > 3072) return kResultBadCNGBlob;
  const bool v2 = bits > 1024;
  const int32_t groupSize = v2 ? 32 : kDSAV1GroupSize;
  // Version 1 has room for a 160-bit q and seed only; version 2 is defined here for N = 256.
  if (parts.q.Length() > groupSize) return kResultBadCNGBlob;
  if (v2 && parts.q.Length() != groupSize) return kResultBadCNGBlob;
  const bool noSeed = parts.seed.IsEmpty();
  if (!v2 && !noSeed && parts.seed.Length() != kDSAV1GroupSize) return kResultBadCNGBlob;
  const bool isPrivate = !parts.x.IsEmpty();
  const int32_t cbKey = bits / 8;
  *blobType = isPrivate ? u"DSAPRIVATEBLOB" : u"DSAPUBLICBLOB";
  const char* magic = v2 ? (isPrivate ? "DPV2" : "DPB2") : (isPrivate ? "DSPV" : "DSPB");
  const int32_t seedLength = noSeed ? groupSize : parts.seed.Length();
  blob.Clear();
  int e = blob.Append(magic, 4);
  if (!e) e = AppendLE(blob, static_cast<uint32_t>(cbKey));
  if (v2) {
    if (!e) e = AppendLE(blob, 1);  // SHA-256
    if (!e) e = AppendLE(blob, 1);  // FIPS 186-3
    if (!e) e = AppendLE(blob, static_cast<uint32_t>(seedLength));
    if (!e) e = AppendLE(blob, static_cast<uint32_t>(groupSize));
  }
  if (!e) e = AppendBE(blob, noSeed ? kNoSeedCount : static_cast<uint32_t>(parts.counter));
  if (!e) e = noSeed ? AppendFill(blob, 0xFF, seedLength) : blob.AppendString(parts.seed);
  if (!e) e = AppendFitted(blob, parts.q, groupSize);
  if (!e) e = AppendFitted(blob, parts.p, cbKey);
  if (!e) e = AppendFitted(blob, parts.g, cbKey);
  if (!e) e = AppendFitted(blob, parts.y, cbKey);
  if (!e && isPrivate) e = AppendFitted(blob, parts.x, groupSize);
  return e;
}

int ReadDSAKeyBlob(const uint8_t* blob, int32_t length, DSAKeyParts& out) {
  if (!blob || length < 8) return kResultBadCNGBlob;
  const bool v1 = std::memcmp(blob, "DSPB", 4) == 0 || std::memcmp(blob, "DSPV", 4) == 0;
  const bool v2 = std::memcmp(blob, "DPB2", 4) == 0 || std::memcmp(blob, "DPV2", 4) == 0;
  if (!v1 && !v2) return kResultBadCNGBlob;
  const bool priv = v1 ? blob[3] == 'V' : blob[2] == 'V';
  const uint32_t cbKey = ReadLE(blob + 4);
  uint32_t seedLength = kDSAV1GroupSize, groupSize = kDSAV1GroupSize;
  int32_t countAt = 8, header = kDSAV1Header - kDSAV1GroupSize * 2;
  if (v2) {
    if (length < kDSAV2Header) return kResultBadCNGBlob;
    seedLength = ReadLE(blob + 16);
    groupSize = ReadLE(blob + 20);
    countAt = 24;
    header = kDSAV2Header;
  } else if (length < kDSAV1Header) {
    return kResultBadCNGBlob;
  }
  const uint64_t total = static_cast<uint64_t>(header) + seedLength + groupSize + 3ull * cbKey +
                         (priv ? groupSize : 0);
  BlobReader reader(blob, length, header);
  if (!reader.Fits(total)) return kResultBadCNGBlob;
  const uint8_t* c = blob + countAt;
  const uint32_t count = (static_cast<uint32_t>(c[0]) << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
  DSAKeyParts read;
  int e = reader.Take(seedLength, read.seed);
  if (!e) e = reader.Take(groupSize, read.q);
  if (!e) e = reader.Take(cbKey, read.p);
  if (!e) e = reader.Take(cbKey, read.g);
  if (!e) e = reader.Take(cbKey, read.y);
  if (!e && priv) e = reader.Take(groupSize, read.x);
  if (e) return e;
  if (count == kNoSeedCount) {
    read.counter = 0;
    read.seed.Clear();
  } else {
    read.counter = static_cast<int32_t>(count);
  }
  return out.Copy(read);
}

int ECKeyParts::ToCNGBlob(bool privateBlob, bool agreement, ByteString& out) const {
  const int32_t size = NISTCurveCoordinateBytes(curveId);
  if (!size) return kResultECUnknownCurve;
  if (privateBlob && d.IsEmpty()) return 0;
  const char magic[4] = {'E', 'C', agreement ? 'K' : 'S',
                         static_cast<char>('1' + 2 * curveId + (privateBlob ? 1 : 0))};
  ByteString blob;
  int e = blob.Append(magic, 4);
  if (!e) e = AppendLE(blob, static_cast<uint32_t>(size));
  if (!e) e = AppendFitted(blob, x, size);
  if (!e) e = AppendFitted(blob, y, size);
  if (!e && privateBlob) e = AppendFitted(blob, d, size);
  return e ? e : out.TakeString(blob);
}

int ECDSASignatureDERToCNG(const uint8_t* signature, int32_t length, int32_t coordinateSize,
                           ByteString& out) {
  ByteString r, s;
  if (!ParseDERSignature(signature, length, r, s)) return out.Assign(signature, length);
  ByteString fittedR, fittedS;
  int e = FitBytesToLength(r.Bytes(), r.Length(), coordinateSize, fittedR);
  if (!e) e = FitBytesToLength(s.Bytes(), s.Length(), coordinateSize, fittedS);
  if (!e) e = out.TakeString(fittedR);
  return e ? e : out.AppendString(fittedS);
}

int32_t DHKeyBytes(int32_t pLength) {
  return (pLength + 7) / 8 * 8;
}

int CheckDHSizes(int32_t pLength, int32_t peerLength) {
  if (pLength <= 0 || pLength > kMaxDHKeyBytes) return kResultCNGBadArgument;
  if (peerLength > pLength || peerLength > kMaxDHKeyBytes) return kResultCNGBadArgument;
  return 0;
}

int BuildDHParameterHeader(const ByteString& p, const ByteString& g, int32_t cbKey,
                           ByteString& out) {
  ByteString blob;
  int e = AppendLE(blob, static_cast<uint32_t>(12 + 2 * cbKey));
  if (!e) e = blob.Append("DHPM", 4);
  if (!e) e = AppendLE(blob, static_cast<uint32_t>(cbKey));
  if (!e) e = AppendFitted(blob, p, cbKey);
  if (!e) e = AppendFitted(blob, g, cbKey);
  return e ? e : out.TakeString(blob);
}

int BuildDHKeyBlob(const ByteString& p, const ByteString& g, const ByteString& y,
                   const ByteString* x, int32_t cbKey, ByteString& out) {
  ByteString blob;
  int e = blob.Append(x ? "DHPV" : "DHPB", 4);
  if (!e) e = AppendLE(blob, static_cast<uint32_t>(cbKey));
  if (!e) e = AppendFitted(blob, p, cbKey);
  if (!e) e = AppendFitted(blob, g, cbKey);
  if (!e) e = AppendFitted(blob, y, cbKey);
  if (!e && x) e = AppendFitted(blob, *x, cbKey);
  return e ? e : out.TakeString(blob);
}

int ReadDHPrivateBlob(const uint8_t* blob, int32_t length, ByteString& y, ByteString& x) {
  if (!blob || length < 8 || std::memcmp(blob, "DHPV", 4) != 0) return kResultBadCNGBlob;
  const uint32_t cbKey = ReadLE(blob + 4);
  BlobReader reader(blob, length, 8);
  if (cbKey > static_cast<uint32_t>(kMaxDHKeyBytes) || !reader.Fits(8 + 4ull * cbKey))
    return kResultBadCNGBlob;
  ByteString skip, readY, readX;
  int e = reader.Take(2 * cbKey, skip);
  if (!e) e = reader.Take(cbKey, readY);
  if (!e) e = reader.Take(cbKey, readX);
  if (!e) e = y.TakeString(readY);
  return e ? e : x.TakeString(readX);
}

const char16_t* CNGKDFNameForMethod(int32_t method) {
  if (method >= 0 && method <= 6) return CNGKDFName(0);
  if (method >= 7 && method <= 11) return CNGKDFName(1);
  if (method == kDeriveTlsPrf) return CNGKDFName(2);
  if (method == kDeriveTruncate) return CNGKDFName(99);
  return u"";
}

void KDFParameters::Add(uint32_t type, const void* data, int32_t length) {
  if (list.count >= sizeof buffers / sizeof buffers[0]) return;
  buffers[list.count++] = CNGBuffer{static_cast<uint32_t>(length < 0 ? 0 : length), type, data};
}

namespace {

int32_t WideBytes(const char16_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return 2 * (n + 1);
}

}  // namespace

int CheckDeriveKey(const ECKeyParts& own, const ECKeyParts& peer, int32_t method,
                   int32_t firstLength, int32_t secondLength) {
  if (int e = AgreementPreCheck(own, peer)) return e;
  if (method == kDeriveTlsPrf) {
    if (secondLength != kTlsPrfSeedLength) return kResultECPrfSeedLength;
    if (firstLength < 1) return kResultECPrfLabel;
  }
  return 0;
}

void BuildKDFParameters(int32_t method, const uint8_t* first, int32_t firstLength,
                        const uint8_t* second, int32_t secondLength, const uint8_t* hmacKey,
                        int32_t hmacKeyLength, KDFParameters& out) {
  out.list.count = 0;
  out.kdf = CNGKDFNameForMethod(method);
  if (method == kDeriveTruncate) return;
  const bool hash = method >= 0 && method <= 6, hmac = method >= 7 && method <= 11;
  if (hash || hmac) {
    const char16_t* name = CNGHashAlgorithmName(method);
    out.Add(kKDFHashAlgorithm, name, WideBytes(name));
  }
  if (hmac) out.Add(kKDFHmacKey, hmacKey, hmacKeyLength);
  if (method == kDeriveTlsPrf) {
    out.Add(kKDFTlsPrfLabel, first, firstLength);
    out.Add(kKDFTlsPrfSeed, second, secondLength);
  } else {
    out.Add(kKDFSecretPrepend, first, firstLength);
    out.Add(kKDFSecretAppend, second, secondLength);
  }
}

int CheckDeriveKeyConcat(const ECKeyParts& own, const ECKeyParts& peer, int32_t algorithmIdLength,
                         int32_t partyUInfoLength, int32_t partyVInfoLength) {
  if (int e = AgreementPreCheck(own, peer)) return e;
  if (algorithmIdLength <= 0) return kResultECAlgorithmIdLength;
  if (partyUInfoLength <= 0) return kResultECPartyUInfoLength;
  if (partyVInfoLength <= 0) return kResultECPartyVInfoLength;
  return 0;
}

void BuildConcatKDFParameters(const uint8_t* algorithmId, int32_t algorithmIdLength,
                              const uint8_t* partyUInfo, int32_t partyUInfoLength,
                              const uint8_t* partyVInfo, int32_t partyVInfoLength,
                              const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                              const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                              KDFParameters& out) {
  out.list.count = 0;
  out.kdf = u"SP800_56A_CONCAT";
  out.Add(kKDFAlgorithmId, algorithmId, algorithmIdLength);
  out.Add(kKDFPartyUInfo, partyUInfo, partyUInfoLength);
  out.Add(kKDFPartyVInfo, partyVInfo, partyVInfoLength);
  if (suppPubInfoLength > 0) out.Add(kKDFSuppPubInfo, suppPubInfo, suppPubInfoLength);
  if (suppPrivInfoLength > 0) out.Add(kKDFSuppPrivInfo, suppPrivInfo, suppPrivInfoLength);
}

int WideTextProperty(const char* text, ByteString& out) {
  out.Clear();
  if (!text || !*text) return 0;
  for (const char* c = text; *c; ++c) {
    const uint8_t unit[2] = {static_cast<uint8_t>(*c), 0};
    if (int e = out.Append(unit, 2)) return e;
  }
  const uint8_t zero[2] = {0, 0};
  return out.Append(zero, 2);
}

bool HasNonAsciiByte(const char* text) {
  for (const char* c = text; c && *c; ++c)
    if (static_cast<uint8_t>(*c) >= 0x80) return true;
  return false;
}

uint32_t StorageProviderExportPolicy(const char* providerName) {
  return providerName && std::strcmp(providerName, "Microsoft Platform Crypto Provider") == 0 ? 0
                                                                                              : 3;
}

}  // namespace tavrel
