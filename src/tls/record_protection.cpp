/*
 * Seals and opens whole TLS records with a CipherSlot, which holds the suite, its running cipher
 * state and the sequence number. SealRecord and OpenRecord pick the AEAD, encrypt-then-MAC or
 * MAC-then-encrypt path from the slot. The sequence number enters the MAC or the additional data,
 * so both ends have to process the same records in the same order. Sealing appends to out; opening
 * rebuilds plain as a record header followed by the content, and a refusal also fills
 * RecordFailure. On the MAC-then-encrypt CBC path, padding and MAC errors end in one common
 * refusal.
 */
#include "tls/record_protection.h"

#include <cstring>

#include "crypto/hash/hash_object.h"
#include "crypto/hash/hmac_object.h"
#include "platform/heap.h"
#include "pubkey/constant_time.h"
#include "pubkey/edwards/ct_declassify.h"
#include "tls/connection_state.h"
#include "tls/record_cbc_mac.h"
#include "tls/record_masks.h"
#include "tls/tls_names.h"

namespace tavrel {

const char kInvalidMACText[] = "Invalid MAC found in encrypted packet";
const char kInvalidPaddingText[] = "Invalid padding found in encrypted packet";
const char kAEADTooShortText[] = "AEAD encrypted packet is too short.";

namespace {

// Size of the stack buffers for computed and received MACs; a suite's MACLength() must not exceed
// it.
constexpr int32_t kMaxMAC = 64;
constexpr int32_t kExplicitNonce = 8;
constexpr int32_t kTag = RecordCipher::kTagLength;

// Writes from the last byte backwards and drops whatever does not fit: 300 in two bytes becomes 01
// 2C.
void PutBE(uint8_t* p, uint64_t value, int n) {
  for (int i = n - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

using recordmask::Equal;
using recordmask::Less;

void Fail(RecordFailure& failure, uint8_t alert, int code, const char* text) {
  failure.alert = alert;
  failure.code = code;
  failure.text = text;
}

// Padding and MAC errors both come through here, so alert, code and text do not tell the peer
// which check failed.
int RefuseMAC(RecordFailure& failure) {
  Fail(failure, kAlertBadRecordMAC, kResultTLSRecord, kInvalidMACText);
  return kResultTLSRecord;
}

int32_t SSL3PadLength(int32_t hashId) {
  return hashId == kHashMD5 ? 48 : 40;
}

int32_t HashBlockBytes(int32_t hashId) {
  return HMACBlockSize(hashId);
}

// SHA-384 and SHA-512 end their padding with a 16-byte message length, the other hashes with 8
// bytes. HashBlocks depends on this to find where an extra block starts.
int32_t HashLengthField(int32_t hashId) {
  return hashId == kHashSHA384 || hashId == kHashSHA512 ? 16 : 8;
}

// Compression-function calls of a hash over n bytes.
int32_t HashBlocks(int32_t hashId, int32_t n) {
  // The added 1 covers the mandatory padding byte along with rounding up. With SHA-1, 55 bytes
  // give 63 / 64 + 1 = 1 block and 56 bytes give 64 / 64 + 1 = 2.
  return (n + HashLengthField(hashId)) / HashBlockBytes(hashId) + 1;
}

// The bytes the inner hash of the record MAC takes in front of the data.
int32_t MACPrefix(const CipherSuiteInfo& suite, uint16_t version) {
  const int32_t hash = suite.MACHashId();
  // SSL 3.0 hashes the secret, the pad and an 11-byte header first: 20 + 40 + 11 = 71 bytes for
  // SHA-1. HMAC starts with one full key block and the 13-byte header, 64 + 13 = 77.
  if (version < kVersionTLS10) return suite.macKey.Length() + SSL3PadLength(hash) + 11;
  return HashBlockBytes(hash) + 13;
}

// Runs `blocks` further compression-function calls that leave no trace in any result.
int RunDummyBlocks(int32_t hashId, int32_t blocks) {
  // Zero or negative counts are accepted. Otherwise each Update feeds exactly one block, and Final
  // is not called because it would add a padding block to the count.
  if (blocks <= 0) return 0;
  static const uint8_t kZeros[128] = {};
  HashObject dummy;
  int rc = dummy.SetAlgorithm(static_cast<uint32_t>(hashId));
  const uint32_t block = static_cast<uint32_t>(HashBlockBytes(hashId));
  for (int32_t i = 0; !rc && i < blocks; ++i) rc = dummy.Update(kZeros, block);
  return rc;
}

// Fills 13 bytes with the version and 11 without it, so the caller's buffer must match
// withVersion. The length takes two bytes, which limits it to 65535.
void MACHeader(uint8_t* header, uint64_t sequence, uint8_t type, uint16_t version, int32_t length,
               bool withVersion) {
  PutBE(header, sequence, 8);
  header[8] = type;
  if (withVersion) {
    PutBE(header + 9, version, 2);
    PutBE(header + 11, static_cast<uint64_t>(length), 2);
  } else {
    PutBE(header + 9, static_cast<uint64_t>(length), 2);
  }
}

// Computes hash(secret, pad2, hash(secret, pad1, header, data)). Unlike in HMAC, the secret is put
// in front of the pads instead of being XORed into them, and the header carries no version.
int SSL3MAC(const CipherSuiteInfo& suite, uint64_t sequence, uint8_t type, const uint8_t* data,
            int32_t length, uint8_t* out) {
  const int32_t hash = suite.MACHashId();
  const int32_t padLength = SSL3PadLength(hash);
  uint8_t pad1[48], pad2[48], header[11];
  std::memset(pad1, 0x36, sizeof pad1);
  std::memset(pad2, 0x5C, sizeof pad2);
  MACHeader(header, sequence, type, 0, length, false);
  HashObject h;
  const uint32_t secretLength = static_cast<uint32_t>(suite.macKey.Length());
  int rc = h.SetAlgorithm(static_cast<uint32_t>(hash));
  if (!rc) rc = h.Update(suite.macKey.Bytes(), secretLength);
  if (!rc) rc = h.Update(pad1, static_cast<uint32_t>(padLength));
  if (!rc) rc = h.Update(header, sizeof header);
  if (!rc) rc = h.Update(data, static_cast<uint32_t>(length));
  if (!rc) rc = h.Final();
  uint8_t inner[64];
  const int32_t innerLength = h.digest.Length();
  // The same object goes on to compute the outer hash, so the inner digest has to be copied out
  // before Reset.
  if (!rc) std::memcpy(inner, h.digest.Bytes(), static_cast<size_t>(innerLength));
  if (!rc) rc = h.Reset();
  if (!rc) rc = h.Update(suite.macKey.Bytes(), secretLength);
  if (!rc) rc = h.Update(pad2, static_cast<uint32_t>(padLength));
  if (!rc) rc = h.Update(inner, static_cast<uint32_t>(innerLength));
  if (!rc) rc = h.Final();
  if (!rc) std::memcpy(out, h.digest.Bytes(), static_cast<size_t>(h.digest.Length()));
  plat::WipeBytes(inner, sizeof inner);
  return rc;
}

// The record MAC over a header length field that may differ from the data hashed (EtM hashes
// IV and ciphertext).
int RecordMAC(const CipherSuiteInfo& suite, uint16_t version, uint64_t sequence, uint8_t type,
              const uint8_t* data, int32_t length, uint8_t* out) {
  if (version < kVersionTLS10) return SSL3MAC(suite, sequence, type, data, length, out);
  uint8_t header[13];
  MACHeader(header, sequence, type, version, length, true);
  HMACObject hmac;
  int rc = hmac.Init(suite.MACHashId(), suite.macKey.Bytes(), suite.macKey.Length());
  if (!rc) rc = hmac.Update(header, sizeof header);
  if (!rc) rc = hmac.Update(data, static_cast<uint32_t>(length));
  if (!rc) rc = hmac.Final();
  if (!rc) std::memcpy(out, hmac.MAC(), static_cast<size_t>(hmac.MACLength()));
  return rc;
}

int SealAEAD(CipherSlot& slot, const RecordRules& rules, uint8_t type, uint16_t recordVersion,
             const uint8_t* data, int32_t length, ByteString& out) {
  CipherSuiteInfo& suite = slot.suite;
  // The number is used up even if a later step fails, so a retry cannot seal other data under the
  // same nonce.
  const uint64_t sequence = slot.sequenceNumber++;
  uint8_t nonce[12] = {}, aad[13];
  // TLS 1.2 GCM and CCM: 4 fixed bytes and the sequence number as explicit nonce; a 12-byte IV
  // (TLS 1.3, and ChaCha20-Poly1305 under TLS 1.2 by RFC 7905) is XORed with it.
  const bool explicitNonce = !rules.tls13 && suite.aeadIV.Length() == 4;
  if (explicitNonce) {
    std::memcpy(nonce, suite.aeadIV.Bytes(), 4);
    PutBE(nonce + 4, sequence, 8);
  } else {
    // A 4-byte IV under TLS 1.3 lands here as well, since the explicit nonce form exists only
    // before TLS 1.3.
    if (suite.aeadIV.Length() != 12) return kResultTLSProtocol;
    std::memcpy(nonce, suite.aeadIV.Bytes(), 12);
    // The sequence number is laid big-endian over the last 8 nonce bytes: number 1 changes only
    // nonce[11].
    for (int i = 0; i < 8; ++i) nonce[4 + i] ^= static_cast<uint8_t>(sequence >> (56 - 8 * i));
  }
  // Everything after the record header: 100 bytes of data with an explicit nonce make 8 + 100 + 16
  // = 124.
  const int32_t fragment = (explicitNonce ? kExplicitNonce : 0) + length + kTag;
  int32_t aadLength;
  if (rules.tls13) {
    // In TLS 1.3 the additional data equals the record header as sent, so its length counts the
    // tag. The older form below holds the sequence number and the length of the plaintext alone.
    aad[0] = type;
    PutBE(aad + 1, recordVersion, 2);
    PutBE(aad + 3, static_cast<uint64_t>(length + kTag), 2);
    aadLength = 5;
  } else {
    MACHeader(aad, sequence, type, recordVersion, length, true);
    aadLength = 13;
  }
  // The record is appended behind whatever out already holds. The pointer into out is taken only
  // after the resize, as growing may move the buffer.
  const int32_t start = out.Length();
  if (int rc = out.SetLength(start + kRecordHeaderLength + fragment)) return rc;
  uint8_t* record = out.Bytes() + start;
  record[0] = type;
  PutBE(record + 1, recordVersion, 2);
  PutBE(record + 3, static_cast<uint64_t>(fragment), 2);
  uint8_t* body = record + kRecordHeaderLength;
  if (explicitNonce) {
    PutBE(body, sequence, 8);
    body += kExplicitNonce;
  }
  return suite.cipher.Seal(nonce, aad, aadLength, data, length, body, body + length);
}

int SealMACAndCipher(CipherSlot& slot, const RecordRules& rules, uint8_t type,
                     uint16_t recordVersion, const uint8_t* data, int32_t length,
                     RecordRandom& random, ByteString& out) {
  CipherSuiteInfo& suite = slot.suite;
  const int32_t block = suite.cipher.BlockSize();
  const bool cbc = suite.cipher.Kind() == RecordCipherKind::kCBC;
  const int32_t ivLength = cbc && UsesExplicitIV(rules.version) ? block : 0;
  const int32_t macLength = suite.MACLength();
  const bool etm = cbc && slot.encryptThenMac;
  int32_t padded = length + (etm ? 0 : macLength);
  int32_t pad = 0;
  if (cbc) {
    // The pad value counts the padding bytes in front of the final length byte. With 16-byte
    // blocks, 30 bytes give 16 - 31 % 16 = 1 and a total of 32; 31 bytes give 16, which is set to
    // 0, and the total is again 32.
    pad = block - ((padded + 1) % block);
    if (pad == block) pad = 0;
    padded += pad + 1;
  }
  const int32_t fragment = ivLength + padded + (etm ? macLength : 0);
  const int32_t start = out.Length();
  if (int rc = out.SetLength(start + kRecordHeaderLength + fragment)) return rc;
  uint8_t* record = out.Bytes() + start;
  record[0] = type;
  PutBE(record + 1, recordVersion, 2);
  PutBE(record + 3, static_cast<uint64_t>(fragment), 2);
  uint8_t* body = record + kRecordHeaderLength;
  // The random IV is drawn before the sequence number is taken, so a failing generator does not
  // use up a number.
  int rc = ivLength ? random.Fill(body, ivLength) : 0;
  if (rc) return rc;
  uint8_t* text = body + ivLength;
  if (length) std::memmove(text, data, static_cast<size_t>(length));
  const uint64_t sequence = slot.sequenceNumber++;
  if (!etm) {
    // Here the MAC covers the plaintext, so it must be written behind the text before padding and
    // encryption.
    if ((rc = RecordMAC(suite, rules.version, sequence, type, text, length, text + length))) {
      return rc;
    }
  }
  if (cbc) {
    // Writes pad + 1 bytes of value pad, the last being the length byte. With pad 1 and a total of
    // 32, bytes 30 and 31 become 01.
    std::memset(text + padded - pad - 1, pad, static_cast<size_t>(pad + 1));
    // The explicit IV is encrypted as the first block; the receiver drops it whatever it
    // decrypts to, and the chaining from it protects the rest.
    if ((rc = suite.cipher.EncryptCBC(body, ivLength + padded))) return rc;
  } else {
    suite.cipher.Stream(text, padded, true);
  }
  // This MAC can only be taken once the ciphertext is final. It covers the IV and the ciphertext,
  // and its header length counts the same bytes.
  if (etm) {
    rc = RecordMAC(suite, rules.version, sequence, type, body, ivLength + padded,
                   body + ivLength + padded);
  }
  return rc;
}

int OpenAEAD(CipherSlot& slot, const RecordRules& rules, const uint8_t* record, int32_t length,
             ByteString& plain, RecordFailure& failure) {
  CipherSuiteInfo& suite = slot.suite;
  const int32_t fragment = length - kRecordHeaderLength;
  const bool explicitNonce = !rules.tls13 && suite.aeadIV.Length() == 4;
  const int32_t overhead = (explicitNonce ? kExplicitNonce : 0) + kTag;
  // TLS 1.3 needs at least one byte besides the tag, because the content type is inside the
  // ciphertext. TLS 1.2 may carry empty content, so 24 bytes are enough with an explicit nonce. A
  // record refused here does not use up a sequence number.
  if (rules.tls13 ? fragment <= kTag : fragment < overhead) {
    Fail(failure, kAlertDecodeError, kResultTLSRecord, kAEADTooShortText);
    return kResultTLSRecord;
  }
  const uint64_t sequence = slot.sequenceNumber++;
  const uint8_t* body = record + kRecordHeaderLength;
  uint8_t nonce[12] = {}, aad[13];
  if (explicitNonce) {
    std::memcpy(nonce, suite.aeadIV.Bytes(), 4);
    // The peer's explicit nonce is used as received, without comparing it to the local counter.
    // The counter goes into the additional data instead, so a record out of sequence fails its
    // tag.
    std::memcpy(nonce + 4, body, 8);
    body += kExplicitNonce;
  } else {
    if (suite.aeadIV.Length() != 12) return RefuseMAC(failure);
    std::memcpy(nonce, suite.aeadIV.Bytes(), 12);
    for (int i = 0; i < 8; ++i) nonce[4 + i] ^= static_cast<uint8_t>(sequence >> (56 - 8 * i));
  }
  const int32_t textLength = fragment - overhead;
  int32_t aadLength = 5;
  if (rules.tls13) {
    std::memcpy(aad, record, 5);
  } else {
    // The length authenticated is that of the plaintext, worked out from the fragment size. Type
    // and version come from the record as received, so changing either makes the tag fail.
    MACHeader(aad, sequence, record[0], static_cast<uint16_t>((record[1] << 8) | record[2]),
              textLength, true);
    aadLength = 13;
  }
  if (int rc = plain.SetLength(kRecordHeaderLength + textLength)) return rc;
  uint8_t* out = plain.Bytes() + kRecordHeaderLength;
  if (int rc = suite.cipher.Open(nonce, aad, aadLength, body, textLength, body + textLength, out)) {
    Fail(failure, kAlertBadRecordMAC, rc, "AEAD decrypt failed.");
    // Drops the whole output, so that a refused record leaves no header with zeroed content
    // behind.
    plain.Clear();
    return rc;
  }
  uint8_t type = record[0];
  int32_t contentLength = textLength;
  // TLS 1.3 plaintext is content, one type byte, then optional zero padding. The scan runs back
  // over the zeros: 68 69 17 00 00 yields type 0x17 and the content 68 69. Nothing but zeros means
  // there is no type, which is refused.
  if (rules.tls13) {
    while (contentLength > 0 && out[contentLength - 1] == 0) --contentLength;
    if (contentLength == 0) {
      Fail(failure, kAlertUnexpectedMessage, kResultTLSRecord,
           "Encrypted record without a content type");
      plain.Clear();
      return kResultTLSRecord;
    }
    type = out[--contentLength];
  }
  uint8_t* header = plain.Bytes();
  // The header now shows the real type and the content length, so the caller sees a record shaped
  // like an unprotected one.
  header[0] = type;
  header[1] = record[1];
  header[2] = record[2];
  PutBE(header + 3, static_cast<uint64_t>(contentLength), 2);
  return plain.SetLength(kRecordHeaderLength + contentLength);
}

// Encrypt-then-MAC: the MAC covers IV and ciphertext and is checked before anything is
// decrypted, so the padding check that follows reveals nothing about the plaintext.
int OpenEncryptThenMAC(CipherSlot& slot, const RecordRules& rules, const uint8_t* record,
                       int32_t length, ByteString& plain, RecordFailure& failure) {
  CipherSuiteInfo& suite = slot.suite;
  const int32_t block = suite.cipher.BlockSize();
  const int32_t ivLength = UsesExplicitIV(rules.version) ? block : 0;
  const int32_t macLength = suite.MACLength();
  const int32_t fragment = length - kRecordHeaderLength;
  const int32_t cipherLength = fragment - macLength;
  // There must be room for the IV, at least one padded block and the MAC: with AES and SHA-1 under
  // TLS 1.2 that is 16 + 16 + 20 = 52 bytes. A negative cipherLength is caught by the first
  // comparison, before the modulo.
  if (cipherLength < ivLength + block || cipherLength % block) return RefuseMAC(failure);
  const uint8_t* body = record + kRecordHeaderLength;
  const uint64_t sequence = slot.sequenceNumber++;
  uint8_t mac[kMaxMAC];
  int rc = RecordMAC(suite, rules.version, sequence, record[0], body, cipherLength, mac);
  if (rc) return rc;
  // The 2 stands for the outer hash: its key block and the block holding the inner digest. The
  // inner key block is already counted in MACPrefix.
  slot.macBlocks += 2 + static_cast<uint64_t>(HashBlocks(
                            suite.MACHashId(), MACPrefix(suite, rules.version) + cipherLength));
  bool same = ct::EqualBytes(mac, body + cipherLength, macLength);
  TAVREL_DECLASSIFY(&same, sizeof same);  // the verdict is public
  if (!same) return RefuseMAC(failure);
  // Copies the header and ciphertext without the MAC, so decryption in place leaves the caller's
  // record untouched.
  if ((rc = plain.Assign(record, kRecordHeaderLength + cipherLength))) return rc;
  uint8_t* text = plain.Bytes() + kRecordHeaderLength;
  if ((rc = suite.cipher.DecryptCBC(text, cipherLength))) return rc;
  // The padding of an authentic record is checked without a branch on its bytes as well.
  const uint32_t m = static_cast<uint32_t>(cipherLength - ivLength);
  uint32_t pad = text[cipherLength - 1];
  // The padding and its length byte must fit in the text after the IV, so pad + 1 may be at most
  // m.
  uint32_t good = ~Less(m, pad + 1);
  const uint32_t toCheck = m < 256 ? m : 256;
  for (uint32_t i = 0; i < toCheck; ++i) {
    // Counting back from the end, bytes 0 to pad must equal pad, and those beyond it pass through
    // the Less mask. For pad 3 the last four bytes must all be 03, while the fifth may hold
    // anything.
    good &= Less(pad, i) | Equal(text[m - 1 - i + static_cast<uint32_t>(ivLength)], pad);
  }
  TAVREL_DECLASSIFY(&good, sizeof good);
  if (ct::Barrier(good) != ~0u) return RefuseMAC(failure);
  TAVREL_DECLASSIFY(&pad, sizeof pad);
  const int32_t content = static_cast<int32_t>(m - pad - 1);
  if (ivLength) std::memmove(text, text + ivLength, static_cast<size_t>(content));
  PutBE(plain.Bytes() + 3, static_cast<uint64_t>(content), 2);
  return plain.SetLength(kRecordHeaderLength + content);
}

// MAC-then-encrypt. For CBC the padding and the MAC are checked together without a branch or
// an early exit on secret data: the pad byte only chooses masks, the MAC is read from its
// position by a scan of every possible position, and the hash runs the same number of
// compression blocks for every pad value.
int OpenMACThenDecrypt(CipherSlot& slot, const RecordRules& rules, const uint8_t* record,
                       int32_t length, ByteString& plain, RecordFailure& failure) {
  CipherSuiteInfo& suite = slot.suite;
  const bool cbc = suite.cipher.Kind() == RecordCipherKind::kCBC;
  const int32_t block = cbc ? suite.cipher.BlockSize() : 1;
  const int32_t ivLength = cbc && UsesExplicitIV(rules.version) ? block : 0;
  const int32_t macLength = suite.MACLength();
  const int32_t hash = suite.MACHashId();
  const int32_t fragment = length - kRecordHeaderLength;
  // Public checks on the length alone.
  const int32_t minimum = ivLength + (cbc ? macLength + 1 : macLength);
  // Also guarantees that largest below is not negative, so its conversions to unsigned cannot
  // wrap.
  if (fragment < minimum || fragment % block || (cbc && fragment - ivLength < block)) {
    return RefuseMAC(failure);
  }
  int rc = plain.Assign(record, length);
  if (rc) return rc;
  uint8_t* body = plain.Bytes() + kRecordHeaderLength;
  if (cbc) {
    if ((rc = suite.cipher.DecryptCBC(body, fragment))) return rc;
  } else {
    suite.cipher.Stream(body, fragment, false);
  }
  uint8_t* text = body + ivLength;
  const uint32_t m = static_cast<uint32_t>(fragment - ivLength);
  uint32_t good = ~0u;
  uint32_t pad = 0;
  if (cbc) {
    pad = text[m - 1];
    // Content, MAC, padding and length byte must all fit. With m = 48 and a 20-byte MAC, pad may
    // be at most 27.
    good &= ~Less(m, pad + 1 + static_cast<uint32_t>(macLength));
    if (rules.version < kVersionTLS10) {
      good &= Less(pad, static_cast<uint32_t>(block));  // SSL 3.0: less than a block
    } else {
      const uint32_t toCheck = m < 256 ? m : 256;
      for (uint32_t i = 0; i < toCheck; ++i) {
        const uint32_t inPad = ~Less(pad, i);  // i <= pad
        good &= ~inPad | Equal(text[m - 1 - i], pad);
      }
    }
    pad &= good;  // a refused padding is read as none, so the MAC still runs
  }
  const uint32_t macEnd = m - (cbc ? 1 : 0);
  // The content length if there were no padding. For m = 48 and a 20-byte MAC it is 47 - 20 = 27;
  // a pad of 7 then gives 20 bytes of content, the MAC at 20 to 39 and padding from 40 to 47.
  const int32_t largest = static_cast<int32_t>(macEnd) - macLength;
  uint32_t contentLength = static_cast<uint32_t>(largest) - pad;
  const uint64_t sequence = slot.sequenceNumber++;
  uint8_t expected[kMaxMAC], received[kMaxMAC] = {};
  if (cbc && rules.version >= kVersionTLS10) {
    // The HMAC over the secret content length runs the blocks of the largest one.
    uint8_t header[13];
    // The header must hold the length left after removing the padding, because that is what the
    // sender authenticated. The value is still secret here, like contentLength itself.
    MACHeader(header, sequence, plain.Bytes()[0], rules.version,
              static_cast<int32_t>(contentLength), true);
    if ((rc = ComputeCBCRecordMAC(hash, suite.macKey.Bytes(), suite.macKey.Length(), header, text,
                                  contentLength, static_cast<uint32_t>(largest), expected))) {
      return rc;
    }
    slot.macBlocks +=
        static_cast<uint64_t>(CBCRecordMACBlocks(hash, static_cast<uint32_t>(largest)));
  } else {
    if ((rc = RecordMAC(suite, rules.version, sequence, plain.Bytes()[0], text,
                        static_cast<int32_t>(contentLength), expected))) {
      return rc;
    }
    const int32_t prefix = MACPrefix(suite, rules.version);
    // RC4 has no padding, so done and most are equal for it. They can differ only for SSL 3.0 CBC,
    // where the dummy blocks make up the gap.
    const int32_t done = HashBlocks(hash, prefix + static_cast<int32_t>(contentLength));
    const int32_t most = HashBlocks(hash, prefix + largest);
    // SSL 3.0 (refused at the handshake) pads its MAC out with further blocks.
    if (cbc && (rc = RunDummyBlocks(hash, most - done))) return rc;
    slot.macBlocks += static_cast<uint64_t>(2 + (cbc ? most : done));
  }
  // Copy the received MAC from its secret position by scanning every candidate position.
  const uint32_t lowest = largest > 255 ? static_cast<uint32_t>(largest) - 255 : 0;
  // A pad byte can move the MAC by at most 255 places, so these are all the positions it can have:
  // for largest = 300, from 45 to 300. The range depends only on public lengths.
  for (uint32_t at = lowest; at <= static_cast<uint32_t>(largest); ++at) {
    // Cut to a byte, the mask is 0xFF at the true position and 0 elsewhere, so the OR below keeps
    // just the MAC bytes although every candidate is read.
    const uint8_t take = static_cast<uint8_t>(Equal(at, contentLength));
    for (int32_t j = 0; j < macLength; ++j) received[j] |= text[at + j] & take;
  }
  uint8_t diff = 0;
  for (int32_t j = 0; j < macLength; ++j) diff |= static_cast<uint8_t>(expected[j] ^ received[j]);
  // The MAC result joins the padding result in one mask. A record with bad padding is refused here
  // even if its MAC happens to match.
  good &= Equal(diff, 0);
  plat::WipeBytes(expected, sizeof expected);
  // The verdict is public, and so is the length of a record that is accepted.
  TAVREL_DECLASSIFY(&good, sizeof good);
  if (ct::Barrier(good) != ~0u) {
    plain.Clear();
    return RefuseMAC(failure);
  }
  TAVREL_DECLASSIFY(&contentLength, sizeof contentLength);
  // Moves the content over the decrypted IV so that it follows the header directly; the two ranges
  // can overlap.
  if (ivLength) std::memmove(text - ivLength, text, contentLength);
  PutBE(plain.Bytes() + 3, contentLength, 2);
  return plain.SetLength(kRecordHeaderLength + static_cast<int32_t>(contentLength));
}

}  // namespace

// Takes the sequence number as a parameter and changes no slot, so the caller has to do any
// counting.
int ComputeRecordMAC(const CipherSuiteInfo& suite, uint16_t version, uint64_t sequence,
                     uint8_t type, const uint8_t* data, int32_t length, uint8_t* out) {
  return RecordMAC(suite, version, sequence, type, data, length, out);
}

int SealRecord(CipherSlot& slot, const RecordRules& rules, uint8_t type, uint16_t recordVersion,
               const uint8_t* data, int32_t length, RecordRandom& random, ByteString& out) {
  ByteString inner;
  if (rules.tls13) {
    // The real type follows the content; the outer type is application data.
    int rc = inner.Assign(data, length);
    if (!rc) rc = inner.AppendByte(type);
    if (rc) return rc;
    // data now points into inner, which therefore has to live until the sealing call below has
    // returned.
    data = inner.Bytes();
    length = inner.Length();
    type = kContentApplicationData;
  }
  // The AEAD path gets no random source, since it builds its nonce from the IV and the sequence
  // number.
  if (slot.suite.IsAEAD()) return SealAEAD(slot, rules, type, recordVersion, data, length, out);
  return SealMACAndCipher(slot, rules, type, recordVersion, data, length, random, out);
}

// Here length is the whole record with its header, and the fragment size is derived from it, not
// from the header's length field. The caller must pass exactly one complete record. Errors that
// are not refusals can return a code while failure stays in its reset state.
int OpenRecord(CipherSlot& slot, const RecordRules& rules, const uint8_t* record, int32_t length,
               ByteString& plain, RecordFailure& failure) {
  failure = RecordFailure();
  if (length < kRecordHeaderLength) return RefuseMAC(failure);
  if (slot.suite.IsAEAD()) return OpenAEAD(slot, rules, record, length, plain, failure);
  // Encrypt-then-MAC applies to CBC only; an RC4 slot with the flag set still takes the
  // MAC-then-encrypt path, matching the choice made when sealing.
  if (slot.encryptThenMac && slot.suite.cipher.Kind() == RecordCipherKind::kCBC) {
    return OpenEncryptThenMAC(slot, rules, record, length, plain, failure);
  }
  return OpenMACThenDecrypt(slot, rules, record, length, plain, failure);
}

}  // namespace tavrel
