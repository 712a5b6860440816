#include "tls/tls_names.h"

namespace tavrel {

int32_t ProtocolMaskBits(uint16_t version) {
  switch (version) {
    case kVersionSSL30:
      return kProtocolMaskSSL3;
    case kVersionTLS10:
      return kProtocolMaskTLS10;
    case kVersionTLS11:
      return kProtocolMaskTLS11;
    case kVersionTLS12:
      return kProtocolMaskTLS12;
    case kVersionTLS13:
      return kProtocolMaskTLS13;
    default:
      return 0;
  }
}

const char* TLSVersionName(uint16_t version) {
  switch (version) {
    case kVersionSSL30:
      return "SSL3.0";
    case kVersionTLS10:
      return "TLS1.0";
    case kVersionTLS11:
      return "TLS1.1";
    case kVersionTLS12:
      return "TLS1.2";
    case kVersionTLS13:
      return "TLS1.3";
    default:
      return "Unknown SSL/TLS version";
  }
}

const char* AlertName(int32_t description) {
  struct Row {
    int32_t code;
    const char* name;
  };
  static constexpr Row kNames[] = {
      {0, "CLOSE_NOTIFY"},
      {10, "UNEXPECTED_MESSAGE"},
      {20, "BAD_RECORD_MAC"},
      {21, "DECRYPTION_FAILED"},
      {22, "RECORD_OVERFLOW"},
      {30, "DECOMPRESSION_FAILURE"},
      {40, "HANDSHAKE_FAILURE"},
      {41, "NO_CERTIFICATE_RESERVED"},
      {42, "BAD_CERTIFICATE"},
      {43, "UNSUPPORTED_CERTIFICATE"},
      {44, "CERTIFICATE_REVOKED"},
      {45, "CERTIFICATE_EXPIRED"},
      {46, "CERTIFICATE_UNKNOWN"},
      {47, "ILLEGAL_PARAMETER"},
      {48, "UNKNOWN_CA"},
      {49, "ACCESS_DENIED"},
      {50, "DECODE_ERROR"},
      {51, "DECRYPT_ERROR"},
      {60, "EXPORT_RESTRICTION_RESERVED"},
      {70, "PROTOCOL_VERSION"},
      {71, "INSUFFICIENT_SECURITY"},
      {80, "INTERNAL_ERROR"},
      {86, "INAPPROPRIATE_FALLBACK"},
      {90, "USER_CANCELED"},
      {100, "NO_RENEGOTIATION"},
      {109, "MISSING_EXTENSION"},
  };
  for (const Row& row : kNames) {
    if (row.code == description) return row.name;
  }
  return "UNKOWN_ALERT";
}

int32_t CurveIdToNamedGroup(int32_t curveId) {
  switch (curveId) {
    case 0:
      return 23;
    case 1:
      return 24;
    case 2:
      return 25;
    case 3:
    case 5:
      return 29;
    case 4:
    case 6:
      return 30;
    default:
      return -1;
  }
}

int32_t NamedGroupToCurveId(int32_t group) {
  switch (group) {
    case 23:
      return 0;
    case 24:
      return 1;
    case 25:
      return 2;
    case 29:
      return 5;
    case 30:
      return 6;
    default:
      return -1;
  }
}

bool IsEccCipherSuite(uint32_t suite) {
  return (suite >= 0xC001 && suite <= 0xC019) || (suite >= 0xC023 && suite <= 0xC032);
}

bool IsEcGroup(int32_t group) {
  return group == 23 || group == 24 || group == 25 || group == 29 || group == 30;
}

bool IsMlKemGroup(int32_t group) {
  return group >= 512 && group <= 514;
}

bool IsHybridGroup(int32_t group) {
  return group >= 4587 && group <= 4589;
}

}  // namespace tavrel
