// The record trace of LogSSLPackets: a description line and hex dumps of the protected and the
// plain form. Key material never appears in it; header values that carry credentials are
// masked in application data while sensitive data is masked.
#include <cstdio>

#include "core/codec/hex.h"
#include "core/script_log.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

const char* HandshakeName(int type) {
  switch (type) {
    case 0:
      return "Hello Request";
    case 1:
      return "Client Hello";
    case 2:
      return "Server Hello";
    case 4:
      return "New Session Ticket";
    case 5:
      return "End of Early Data";
    case 8:
      return "Encrypted Extensions";
    case 11:
      return "Certificate";
    case 12:
      return "Server Key Exchange";
    case 13:
      return "Certificate Request";
    case 14:
      return "Server Hello Done";
    case 15:
      return "Certificate Verify";
    case 16:
      return "Client Key Exchange";
    case 20:
      return "Finished";
    default:
      return nullptr;
  }
}

void Describe(const uint8_t* plain, int32_t length, char* out, size_t size) {
  const int type = plain[0];
  switch (type) {
    case kContentChangeCipherSpec:
      std::snprintf(out, size, "ChangeCipherSpecProtocol: ChangeCipherSpec");
      return;
    case kContentAlert:
      std::snprintf(out, size, "Alert");
      return;
    case kContentApplicationData:
      std::snprintf(out, size, "Application Data Protocol: Application Data");
      return;
    case kContentHandshake: {
      const int handshake = length > 5 ? plain[5] : -1;
      if (const char* name = HandshakeName(handshake)) {
        std::snprintf(out, size, "Handshake Protocol: %s", name);
      } else {
        std::snprintf(out, size, "Handshake Protocol: Unknown (%d)", handshake);
      }
      return;
    }
    default:
      std::snprintf(out, size, "Unknown SSL Content Type (%d)", type);
  }
}

}  // namespace

void TLSEngine::TraceRecord(bool outgoing, const uint8_t* plain, int32_t plainLength,
                            const uint8_t* wire, int32_t wireLength) {
  if (plainLength < kRecordHeaderLength) return;
  char description[96], line[160];
  Describe(plain, plainLength, description, sizeof description);
  std::snprintf(line, sizeof line, "[TLS] %s %s (%d bytes)\r\n", outgoing ? "Outgoing" : "Incoming",
                description, wireLength > 0 ? wireLength : plainLength);
  TextString text(line);
  ByteString masked;
  if (plain[0] == kContentApplicationData && maskSensitiveData &&
      MaskSensitiveHeaders(plain, static_cast<uint32_t>(plainLength), masked)) {
    plain = masked.Bytes();
    plainLength = masked.Length();
  }
  if (wireLength > 0) {
    HexDump(text, wire, wireLength, nullptr);
    std::snprintf(line, sizeof line, "\r\n-----Decrypted (%d bytes)-----\r\n", plainLength);
    text.AppendCStr(line);
  }
  HexDump(text, plain, plainLength, nullptr);
  ReportStatus(text.CStr());
}

}  // namespace tavrel
