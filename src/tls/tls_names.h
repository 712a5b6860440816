// The small vocabulary every part of the TLS engine shares: protocol versions and their names,
// content types, alert codes and names, and the mapping between curve ids and named groups.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr uint16_t kVersionSSL30 = 0x0300;
constexpr uint16_t kVersionTLS10 = 0x0301;
constexpr uint16_t kVersionTLS11 = 0x0302;
constexpr uint16_t kVersionTLS12 = 0x0303;
constexpr uint16_t kVersionTLS13 = 0x0304;
constexpr uint16_t kVersionDTLS12 = 0xFEFD;

// Bits of the enabled-protocols mask; a version counts as enabled only with both of its bits.
constexpr int32_t kProtocolMaskPCT1 = 0x0003;
constexpr int32_t kProtocolMaskSSL2 = 0x000C;
constexpr int32_t kProtocolMaskSSL3 = 0x0030;
constexpr int32_t kProtocolMaskTLS10 = 0x00C0;
constexpr int32_t kProtocolMaskTLS11 = 0x0300;
constexpr int32_t kProtocolMaskTLS12 = 0x0C00;
constexpr int32_t kProtocolMaskTLS13 = 0x3000;

enum ContentType : uint8_t {
  kContentChangeCipherSpec = 20,
  kContentAlert = 21,
  kContentHandshake = 22,
  kContentApplicationData = 23,
};

enum AlertLevel : uint8_t { kAlertWarning = 1, kAlertFatal = 2 };

enum AlertDescription : uint8_t {
  kAlertCloseNotify = 0,
  kAlertUnexpectedMessage = 10,
  kAlertBadRecordMAC = 20,
  kAlertRecordOverflow = 22,
  kAlertHandshakeFailure = 40,
  kAlertIllegalParameter = 47,
  kAlertDecodeError = 50,
  kAlertDecryptError = 51,
  kAlertProtocolVersion = 70,
  kAlertInsufficientSecurity = 71,
  kAlertInternalError = 80,
  kAlertInappropriateFallback = 86,
  kAlertUnsupportedExtension = 110,
};

// The mask bits of a version (0 for values outside SSL 3.0 to TLS 1.3).
int32_t ProtocolMaskBits(uint16_t version);
// "SSL3.0", "TLS1.0", ... "TLS1.3", or "Unknown SSL/TLS version".
const char* TLSVersionName(uint16_t version);
// The name of an alert description, "UNKOWN_ALERT" for codes without one.
const char* AlertName(int32_t description);

// Curve ids of the public-key code (0 P-256, 1 P-384, 2 P-521, 3/5 X25519, 4/6 X448) and the
// named groups of the TLS registry; -1 where there is no counterpart.
int32_t CurveIdToNamedGroup(int32_t curveId);
int32_t NamedGroupToCurveId(int32_t group);
bool IsEccCipherSuite(uint32_t suite);
bool IsEcGroup(int32_t group);
bool IsMlKemGroup(int32_t group);
bool IsHybridGroup(int32_t group);

}  // namespace tavrel
