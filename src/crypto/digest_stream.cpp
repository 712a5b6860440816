// The digests and HMAC of a whole source, through the crypto provider.
#include "core/codec/hex.h"
#include "core/codec/stream_coder_rules.h"
#include "core/codec/stream_coders.h"
#include "crypto/crypto_provider.h"

namespace tavrel {
namespace {

constexpr int32_t kPiece = 1021;
constexpr int32_t kDefaultMode = 2;

// Selects the hash, feeds it the source piece by piece, closes it, then writes the digest as hex
// text or raw bytes. Provider errors leave through FailCoding; a failed sink ends through
// FinishCoding, before another piece is read.
int DigestStream(CodecStream& source, CodecStream& sink, int32_t id, bool hexText, bool upperCase) {
  BeginCoding(source);
  CryptoProvider provider;
  if (int result = provider.SelectHash(id, kDefaultMode)) return FailCoding(source, result);
  HashEngine* hash = provider.Hash();
  uint8_t piece[kPiece + 1];
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, false);
    int32_t n = source.ReadLine(piece, kPiece + 1);
    if (n <= 0) break;
    if (int result = hash->Update(piece, n, 0)) return FailCoding(source, result);
  }
  // This closing call carries the last-data flag and no bytes. It also runs for an empty source,
  // which so yields the digest of the empty message, and it must come before the digest is read.
  if (int result = hash->Update(nullptr, 0, 1)) return FailCoding(source, result);
  int32_t length = hash->DigestLength();
  if (hexText) {
    char text[128];
    HexEncodeInto(text, hash->Digest(), length, upperCase);
    WriteBytes(sink, text, length * 2);
  } else {
    WriteBytes(sink, hash->Digest(), length);
  }
  return FinishCoding(source, sink, false);
}

}  // namespace

int MD5HexStream(CodecStream& source, CodecStream& sink, int32_t, bool hexText, bool upperCase) {
  return DigestStream(source, sink, 24, hexText, upperCase);
}

int SHA1HexStream(CodecStream& source, CodecStream& sink, int32_t, bool hexText, bool upperCase) {
  return DigestStream(source, sink, 23, hexText, upperCase);
}

int SHA256HexStream(CodecStream& source, CodecStream& sink, int32_t, bool hexText, bool upperCase) {
  return DigestStream(source, sink, 25, hexText, upperCase);
}

// Collects the whole source in memory, because the MAC gets it in a single Update that is also the
// last.
int HMACStream(CodecStream& source, CodecStream& sink, const char* key, int32_t algorithm,
               int32_t outputLength) {
  BeginCoding(source);
  ByteString keyBytes;
  int result = 0;
  // The prefix is case-sensitive: "0x0b0b" becomes two key bytes, while "0X0b0b" is used as six
  // characters of text. A null key leaves keyBytes empty.
  if (key && key[0] == '0' && key[1] == 'x')
    result = HexDecode(keyBytes, key + 2);
  else if (key)
    result = keyBytes.AssignCStr(key);
  ByteString data;
  uint8_t piece[kPiece + 1];
  // A key that failed to decode skips the reading altogether.
  while (!result) {
    int32_t n = source.ReadLine(piece, kPiece + 1);
    if (n <= 0) break;
    result = data.Append(piece, n);
  }
  if (result) return FailCoding(source, result);
  CryptoProvider provider;
  result = provider.SelectHMAC(algorithm, keyBytes.Bytes(), keyBytes.Length(), kDefaultMode);
  if (!result) result = provider.MAC()->Update(data.Bytes(), data.Length(), 1);
  if (result) return FailCoding(source, result);
  MACEngine* mac = provider.MAC();
  int32_t length = mac->MACLength();
  // With a 32-byte MAC, 16 keeps its first 16 bytes, 0 writes none, and -1 or 40 writes the full
  // 32.
  if (outputLength >= 0 && outputLength < length) length = outputLength;
  if (!sink.ErrorCode) WriteBytes(sink, mac->MAC(), length);
  return FinishCoding(source, sink, false);
}

}  // namespace tavrel
