// The version a server takes from a ClientHello's supported_versions: the first of the
// client's list that is enabled here.
#include <cstdio>

#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel {

int TLSEngine::NegotiateSupportedVersion(uint16_t legacyVersion,
                                         const std::vector<uint16_t>& versions, bool refuse13,
                                         uint16_t& out) {
  out = 0;
  if (legacyVersion < kVersionSSL30) return Fail(kResultTLSUnsupported, "SSL 2.0 not supported");
  for (uint16_t v : versions) {
    // SSL 3.0 is never negotiated by this engine, whatever the mask holds.
    const bool known = v >= kVersionTLS10 && v <= kVersionTLS13;
    const bool enabled =
        known && (v == kVersionTLS13 ? !refuse13 && IsTLS13Enabled() : IsVersionEnabled(v));
    if (enabled) {
      out = v;
      return 0;
    }
  }
  TextString text;
  text.AssignCStr("Negotiate SSL version failed: client wants ");
  for (size_t i = 0; i < versions.size(); ++i) {
    if (i) text.AppendCStr(",");
    if (ProtocolMaskBits(versions[i])) {
      text.AppendCStr(TLSVersionName(versions[i]));
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "0x%04X", versions[i]);
      text.AppendCStr(code);
    }
  }
  SendFatalAlert(kAlertHandshakeFailure, nullptr);
  return Fail(kResultTLSProtocol, text.CStr());
}

}  // namespace tavrel
