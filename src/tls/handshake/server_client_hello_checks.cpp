// The form of the ClientHello extensions a server reads: a list whose length does not match
// its data, an empty list where the RFCs ask for one entry or more, or values no client may
// send end the handshake before anything is chosen from them.
#include "tls/handshake/server_choice.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// A vector of lengthBytes that fills data exactly and holds at least one byte.
bool FilledVector(const ByteString& data, int32_t lengthBytes, ByteString& list) {
  WireReader in(data);
  return in.ReadVector(lengthBytes, list) && in.Remaining() == 0 && !list.IsEmpty();
}

// server_name (RFC 6066 3): a non-empty list of (type, vector16 name) entries; a host_name is
// not empty, holds no NUL, control byte or blank, and comes once.
uint8_t CheckServerName(const ByteString& data) {
  ByteString list;
  if (!FilledVector(data, 2, list)) return kAlertDecodeError;
  WireReader entries(list);
  bool hostName = false;
  while (entries.Remaining() > 0) {
    const uint32_t type = entries.ReadUInt(1);
    ByteString name;
    if (!entries.ReadVector(2, name) || name.IsEmpty()) return kAlertDecodeError;
    if (type != 0) continue;
    if (hostName) return kAlertIllegalParameter;
    hostName = true;
    for (int32_t i = 0; i < name.Length(); ++i) {
      const uint8_t c = name.Bytes()[i];
      if (c <= 0x20 || c == 0x7F) return kAlertIllegalParameter;
    }
  }
  return 0;
}

// A vector16 of 16-bit codes (supported_groups, signature_algorithms): not empty, even.
uint8_t CheckCodeList(const ByteString& data) {
  ByteString list;
  if (!FilledVector(data, 2, list) || (list.Length() & 1)) return kAlertDecodeError;
  return 0;
}

// ec_point_formats (RFC 8422 5.1.2): a non-empty vector8 that names uncompressed (0).
uint8_t CheckPointFormats(const ByteString& data) {
  ByteString list;
  if (!FilledVector(data, 1, list)) return kAlertDecodeError;
  for (int32_t i = 0; i < list.Length(); ++i) {
    if (list.Bytes()[i] == 0) return 0;
  }
  return kAlertIllegalParameter;
}

}  // namespace

uint8_t CheckClientHelloExtensions(const ClientHelloInfo& hello, bool tls13) {
  for (int32_t i = 0; i < hello.extensions.Count(); ++i) {
    const TLSExtension& ext = hello.extensions.At(i);
    uint8_t alert = 0;
    switch (ext.type) {
      case kExtServerName:
        alert = CheckServerName(ext.data);
        break;
      case kExtSupportedGroups:
      case kExtSignatureAlgorithms:
        alert = CheckCodeList(ext.data);
        break;
      case kExtExtendedMasterSecret:
        // RFC 7627 5.1: the extension's data is empty.
        if (!ext.data.IsEmpty()) alert = kAlertDecodeError;
        break;
      case kExtECPointFormats:
        // TLS 1.3 has no point formats; its hello may carry the extension for older servers.
        if (!tls13) alert = CheckPointFormats(ext.data);
        break;
      default:
        break;
    }
    if (alert) return alert;
  }
  return 0;
}

}  // namespace tavrel
