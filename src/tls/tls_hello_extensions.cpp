// The extensions of the client's hellos, in the order of each kind, and the client's checks of
// what a server answers in its ServerHello and EncryptedExtensions.
#include <cstring>

#include "core/process_switches.h"
#include "core/text/string_list.h"
#include "tls/cipher_suite_lists.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"

namespace tavrel {
namespace {

constexpr char kFIPSGroups[] =
    "ecdhe_secp256r1,ecdhe_secp384r1,ecdhe_secp521r1,ffdhe_2048,ffdhe_3072,ffdhe_4096";

// The codes of a comma-separated group list; -1 for a name that is not known. With only, a
// name must also be one of only's names.
int GroupCodes(const char* names, const char* only, std::vector<uint16_t>& out) {
  StringList pieces, allowed;
  int rc = SplitTrimmed(names, ',', pieces);
  if (!rc && only) rc = SplitTrimmed(only, ',', allowed);
  for (int32_t i = 0; !rc && i < pieces.Count(); ++i) {
    const int32_t code = NamedGroupFromName(pieces.Item(i));
    if (code < 0) return -1;
    if (only && allowed.Find(pieces.Item(i)) < 0) continue;
    out.push_back(static_cast<uint16_t>(code));
  }
  return rc;
}

bool IsOneOfNames(const TextString& name, const char* list) {
  StringList names;
  SplitTrimmed(list, ',', names);
  return names.Find(name.CStr()) >= 0;
}

}  // namespace

int TLSEngine::BuildClientHelloExtensions12(const uint16_t* suites, int32_t count,
                                            const ByteString& ticket, TLSExtensionList& out) {
  out.Clear();
  int rc = 0;
  if (!serverName.IsEmpty() && IsHostNameForSNI(serverName.CStr())) {
    rc = WriteServerName(out.AppendNew(), serverName.CStr());
  }
  if (!rc && ListHasECCSuite(suites, count)) {
    std::vector<uint16_t> groups;
    if ((rc = GroupCodes(supportedGroups12.CStr(), nullptr, groups))) return rc;
    rc = WriteSupportedGroups(out.AppendNew(), groups.data(), static_cast<int32_t>(groups.size()));
    const uint8_t uncompressed = 0;
    if (!rc) rc = SetVectorData(out.AppendNew(), kExtECPointFormats, &uncompressed, 1, 1);
  }
  if (!rc && IsVersionEnabled(kVersionTLS12)) {
    ByteString pairs;
    rc = EncodeTLS12SignatureAlgorithms(signatureAlgorithms12.CStr(), pairs);
    if (!rc && !pairs.IsEmpty()) {
      rc =
          SetVectorData(out.AppendNew(), kExtSignatureAlgorithms, pairs.Bytes(), pairs.Length(), 2);
    }
  }
  if (!rc && !alpnProtocols.IsEmpty()) rc = WriteALPN(out.AppendNew(), alpnProtocols.CStr());
  if (!rc && useExtendedMasterSecret) {
    rc = SetVectorData(out.AppendNew(), kExtExtendedMasterSecret, nullptr, 0, 0);
  }
  if (!rc && secureRenegotiation) {
    rc = SetVectorData(out.AppendNew(), kExtRenegotiationInfo, clientVerifyData.Bytes(),
                       clientVerifyData.Length(), 1);
  }
  if (!rc)
    rc = SetVectorData(out.AppendNew(), kExtSessionTicket, ticket.Bytes(), ticket.Length(), 0);
  if (!rc) rc = offeredExtensions.CopyFrom(out);
  return rc;
}

int TLSEngine::BuildClientHelloExtensions13(const uint16_t* shareGroups,
                                            const ByteString* shareKeys, int32_t shareCount,
                                            const ByteString& cookie, TLSExtensionList& out) {
  out.Clear();
  // SSL 3.0 is never offered.
  uint16_t versions[4] = {kVersionTLS13};
  int32_t n = 1;
  for (uint16_t v : {kVersionTLS12, kVersionTLS11, kVersionTLS10}) {
    if (IsVersionEnabled(v)) versions[n++] = v;
  }
  int rc = WriteSupportedVersions(out.AppendNew(), versions, n);
  std::vector<uint16_t> groups;
  const bool fips = Switches().useFIPSCompliantAPI.load(std::memory_order_relaxed);
  if (!rc) rc = GroupCodes(supportedGroups13.CStr(), fips ? kFIPSGroups : nullptr, groups);
  if (!rc) {
    rc = WriteSupportedGroups(out.AppendNew(), groups.data(), static_cast<int32_t>(groups.size()));
  }
  if (!rc) rc = WriteKeyShares(out.AppendNew(), shareGroups, shareKeys, shareCount);
  if (!rc && !cookie.IsEmpty()) rc = WriteCookie(out.AppendNew(), cookie);
  const uint8_t pskDheKe = 1;
  if (!rc) rc = SetVectorData(out.AppendNew(), kExtPSKKeyExchangeModes, &pskDheKe, 1, 1);
  if (!rc && !serverName.IsEmpty() && IsHostNameForSNI(serverName.CStr())) {
    rc = WriteServerName(out.AppendNew(), serverName.CStr());
  }
  if (!rc) rc = WriteSignatureSchemes(out.AppendNew(), signatureSchemes13.CStr());
  if (!rc && !alpnProtocols.IsEmpty()) rc = WriteALPN(out.AppendNew(), alpnProtocols.CStr());
  if (!rc && useExtendedMasterSecret) {
    rc = SetVectorData(out.AppendNew(), kExtExtendedMasterSecret, nullptr, 0, 0);
  }
  if (!rc) rc = SetVectorData(out.AppendNew(), kExtSessionTicket, nullptr, 0, 0);
  if (!rc) rc = offeredExtensions.CopyFrom(out);
  return rc;
}

int TLSEngine::KeyShareGroups(std::vector<uint16_t>& out) const {
  out.clear();
  StringList supported, shares;
  int rc = SplitTrimmed(supportedGroups13.CStr(), ',', supported);
  if (!rc) rc = SplitTrimmed(keyShareGroups13.CStr(), ',', shares);
  for (int32_t i = 0; !rc && i < supported.Count(); ++i) {
    // Whole names: "x25519_mlkem_768" does not give "mlkem_768" a share.
    if (shares.Find(supported.Item(i)) < 0) continue;
    const int32_t code = NamedGroupFromName(supported.Item(i));
    if (code < 0) return -1;
    out.push_back(static_cast<uint16_t>(code));
  }
  return rc;
}

int TLSEngine::ParseServerHelloExtensions(const uint8_t* data, int32_t length) {
  WireReader in(data, length);
  TLSExtensionList seen;
  while (in.Remaining() > 0) {
    TLSExtension ext;
    ext.type = static_cast<int32_t>(in.ReadUInt(2));
    if (!in.ReadVector(2, ext.data)) {
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol,
                          "Malformed extensions in ServerHello");
    }
    if (seen.Has(ext.type)) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "Repeated extension in ServerHello");
    }
    seen.AppendNew() = ext;
    // An answer may only carry what the ClientHello offered (RFC 5246 7.4.1.4).
    if (!offeredExtensions.Has(ext.type)) {
      return RefuseRecord(kAlertUnsupportedExtension, kResultTLSProtocol,
                          "Unsolicited extension in ServerHello");
    }
    switch (ext.type) {
      case kExtALPN: {
        TextString names;
        if (ReadALPN(ext, names) || names.IsEmpty() || names.FindChar(',', 0) >= 0 ||
            !IsOneOfNames(names, alpnProtocols.CStr())) {
          return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                              "Invalid ALPN answer in ServerHello");
        }
        negotiatedAlpn.AssignString(names);
        break;
      }
      case kExtExtendedMasterSecret:
        if (useExtendedMasterSecret) extendedMasterSecret = 1;
        break;
      case kExtRenegotiationInfo: {
        // RFC 5746: the verify data of both sides of the previous handshake, none on the first.
        ByteString expected(clientVerifyData);
        expected.AppendString(serverVerifyData);
        WireReader info(ext.data);
        ByteString got;
        if (!info.ReadVector(1, got) || info.Remaining() != 0 || !got.Equals(expected)) {
          return RefuseRecord(kAlertHandshakeFailure, kResultTLSProtocol,
                              "Invalid renegotiation_info in ServerHello");
        }
        peerSecureRenegotiation = 1;
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

int TLSEngine::OnEncryptedExtensions(const uint8_t* body, int32_t length) {
  WireReader outer(body, length);
  ByteString list;
  if (!outer.ReadVector(2, list) || outer.Remaining() != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed EncryptedExtensions");
  }
  WireReader in(list);
  TLSExtensionList seen;
  while (in.Remaining() > 0) {
    TLSExtension ext;
    ext.type = static_cast<int32_t>(in.ReadUInt(2));
    if (!in.ReadVector(2, ext.data)) {
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed EncryptedExtensions");
    }
    if (seen.Has(ext.type)) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "Repeated extension in EncryptedExtensions");
    }
    seen.AppendNew() = ext;
    const bool understood =
        ext.type == kExtServerName || ext.type == kExtSupportedGroups || ext.type == kExtALPN;
    if (!understood) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "Illegal extension in EncryptedExtensions");
    }
    if (!offeredExtensions.Has(ext.type)) {
      return RefuseRecord(kAlertUnsupportedExtension, kResultTLSProtocol,
                          "Unsolicited extension in EncryptedExtensions");
    }
    if (ext.type == kExtSupportedGroups) {
      WireReader groups(ext.data);
      const uint32_t n = groups.ReadUInt(2);
      if (groups.Failed() || n % 2 || static_cast<int32_t>(n) + 2 != ext.data.Length()) {
        return RefuseRecord(kAlertDecodeError, kResultTLSProtocol,
                            "Malformed supported_groups in EncryptedExtensions");
      }
    } else if (ext.type == kExtALPN) {
      TextString names;
      if (ReadALPN(ext, names) || names.IsEmpty() || names.FindChar(',', 0) >= 0 ||
          !IsOneOfNames(names, alpnProtocols.CStr())) {
        return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                            "Invalid ALPN answer in EncryptedExtensions");
      }
      negotiatedAlpn.AssignString(names);
    }
  }
  return 0;
}

}  // namespace tavrel
