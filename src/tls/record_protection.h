// Record protection: a plaintext record into its protected form and back, for RC4, CBC
// (MAC-then-encrypt with a constant-time padding and MAC check, or encrypt-then-MAC), and the
// AEAD forms of TLS 1.2 and 1.3. Records are whole: 5-byte header and fragment.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "tls/cipher_slot.h"

namespace tavrel {

constexpr int32_t kRecordHeaderLength = 5;
constexpr int32_t kMaxPlaintextLength = 16384;
constexpr int32_t kMaxCiphertextExpansion = 2048;
constexpr int32_t kMaxTLS13Expansion = 256;

constexpr int kResultTLSProtocol = 276;
constexpr int kResultTLSUnsupported = 278;
constexpr int kResultTLSRecord = 286;

// How a refused record is answered: the alert to send, the code and text to fail with.
struct RecordFailure {
  uint8_t alert = 0;
  int code = 0;
  const char* text = "";
};

// The rules a state's version sets: the MAC version, explicit IVs, the TLS 1.3 inner type.
struct RecordRules {
  uint16_t version = 0;
  bool tls13 = false;
};

// Fills bytes for CBC IVs; 0 or a result code.
class RecordRandom {
 public:
  virtual ~RecordRandom() = default;
  virtual int Fill(uint8_t* bytes, int32_t length) = 0;
};

extern const char kInvalidMACText[];      // "Invalid MAC found in encrypted packet"
extern const char kInvalidPaddingText[];  // "Invalid padding found in encrypted packet"
extern const char kAEADTooShortText[];    // "AEAD encrypted packet is too short."

// The record MAC of SSL 3.0 (version below 0x0301) or TLS into out (MACLength bytes).
int ComputeRecordMAC(const CipherSuiteInfo& suite, uint16_t version, uint64_t sequence,
                     uint8_t type, const uint8_t* data, int32_t length, uint8_t* out);

// Protects a plaintext of type and record version through the write slot; out receives the
// whole record. The slot's sequence number advances.
int SealRecord(CipherSlot& slot, const RecordRules& rules, uint8_t type, uint16_t recordVersion,
               const uint8_t* data, int32_t length, RecordRandom& random, ByteString& out);

// Removes the protection of a whole record through the read slot; plain receives the record
// with its real type, the received version and the content. On refusal failure says how to
// answer and its code is returned.
int OpenRecord(CipherSlot& slot, const RecordRules& rules, const uint8_t* record, int32_t length,
               ByteString& plain, RecordFailure& failure);

}  // namespace tavrel
