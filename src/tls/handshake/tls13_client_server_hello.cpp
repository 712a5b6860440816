// The client's reading of a ServerHello when TLS 1.3 is offered: the selected version and the
// downgrade sentinel, the HelloRetryRequest with its transcript rewrite and second
// ClientHello, and the TLS 1.3 ServerHello with its suite, identity and key share.
#include <algorithm>
#include <cstring>

#include "crypto/crypto_provider.h"
#include "tls/cipher_suite_lists.h"
#include "tls/key_derivation.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

constexpr uint8_t kAlertMissingExtension = 109;
// Set once the ServerHello is accepted. Being non-zero, it also makes a further ServerHello
// unexpected.
constexpr int32_t kStateEncryptedExtensions = 30;
// Handshake type of the synthetic message that stands for the first ClientHello in the transcript
// after a HelloRetryRequest.
constexpr uint8_t kMessageHash = 254;

// SHA-256("HelloRetryRequest"), the random of a HelloRetryRequest (RFC 8446 4.1.3).
constexpr uint8_t kHelloRetryRandom[32] = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

// The sixteen groups a TLS 1.3 key share may name.
bool IsKnownTLS13Group(int32_t code) {
  // Resolves the default list by name on each call, so that list alone decides which codes are
  // known.
  StringList names;
  SplitTrimmed(kDefaultTLS13SupportedGroups, ',', names);
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (NamedGroupFromName(names.Item(i)) == code) return true;
  }
  return false;
}

}  // namespace

// Returns 0 when there is nothing to object to, including for a selected version of TLS 1.3 or a
// random that is not 32 bytes long; otherwise it refuses the record with illegal_parameter.
int TLSEngine::CheckDowngradeSentinel(const ByteString& serverRandom, uint16_t selected) {
  if (serverRandom.Length() != 32 || selected >= kVersionTLS13) return 0;
  // The mark is the last eight bytes of the random: "DOWNGRD" in bytes 24 to 30, then 01 for TLS
  // 1.2 or 00 for anything lower. With TLS 1.3 off, TLS 1.2 on and TLS 1.1 selected, a final 00 is
  // refused while a final 01 passes.
  const uint8_t* tail = serverRandom.Bytes() + 24;
  if (std::memcmp(tail, "DOWNGRD", 7) != 0 || tail[7] > 1) return 0;
  // A client able to speak TLS 1.3 refuses both forms; one whose top is TLS 1.2 refuses the
  // form that marks TLS 1.1 or lower (RFC 8446 4.1.3).
  const bool refused = IsTLS13Enabled() || (tail[7] == 0 && IsVersionEnabled(kVersionTLS12) &&
                                            selected < kVersionTLS12);
  if (!refused) return 0;
  return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                      "Downgrade protection sentinel in the ServerHello random");
}

// Checks form, version, suite and extensions first, for both kinds of message. A HelloRetryRequest
// then ends in a second ClientHello and leaves the state at 0; a real ServerHello ends in the
// handshake secrets and the next state. Without supported_versions in answer to the first hello,
// control passes to the older OnServerHello.
int TLSEngine::OnServerHelloTLS13(const uint8_t* body, int32_t length) {
  if (!role || handshakeState != 0) {
    ReportStatus("ServerHello message received");
    return OnUnexpectedMessage("ServerHello");
  }
  ServerHelloInfo hello;
  // Byte 34 follows the 2-byte version and 32-byte random and holds the session id length. With a
  // 32-byte id, fixed is 2 + 32 + 1 + 32 + 2 + 1 = 70, and a body of exactly 70 bytes has no
  // extensions.
  const int32_t sessionIdLength = length > 34 ? body[34] : 0;
  const int32_t fixed = 2 + 32 + 1 + sessionIdLength + 2 + 1;
  bool wellFormed = hello.Read(body, length) == 0 && hello.random.Length() == 32 && length >= fixed;
  if (wellFormed && length > fixed) {
    // The extension block must end exactly where the body ends, so trailing bytes are refused.
    WireReader rest(body + fixed, length - fixed);
    ByteString block;
    wellFormed = rest.ReadVector(2, block) && rest.Remaining() == 0;
    // Compares each extension with the ones before it, because a type may appear only once. A
    // duplicate is reported as a malformed message.
    for (int32_t i = 0; wellFormed && i < hello.extensions.Count(); ++i) {
      for (int32_t j = 0; j < i; ++j)
        wellFormed &= hello.extensions.At(j).type != hello.extensions.At(i).type;
    }
  }
  if (!wellFormed) {
    ReportStatus("ServerHello message received");
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed ServerHello");
  }
  const TLSExtension* versions = hello.extensions.Find(kExtSupportedVersions);
  const uint16_t selected = SelectedVersion(hello.version, hello.extensions);
  if (!IsVersionAcceptable(selected)) {
    ReportStatus("ServerHello message received");
    SendFatalAlert(kAlertProtocolVersion, nullptr);
    return Fail(kResultTLSProtocol,
                "Error during handshake: The client and server cannot communicate, because they "
                "do not possess a common algorithm.");
  }
  // After a HelloRetryRequest there is no way back to an older version: a ServerHello without
  // supported_versions then falls through to the refusal below.
  if (!versions && !helloRetryRequested) {
    // TLS 1.2 or lower: the older handshake takes over (it checks the sentinel).
    return OnServerHello(body, length);
  }
  ReportStatus("ServerHello message received");
  // supported_versions names exactly TLS 1.3 once TLS 1.3 is on the way.
  if (!versions || versions->data.Length() != 2 || selected != kVersionTLS13 ||
      hello.version != kVersionTLS12) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "Invalid supported_versions in ServerHello");
  }
  // A HelloRetryRequest has the same message type as a ServerHello and is told apart by its fixed
  // random. A second one is refused, so a server cannot keep the client sending hellos.
  const bool retry = hello.random.EqualsBytes(kHelloRetryRandom, 32);
  if (retry && helloRetryRequested) return OnUnexpectedMessage("HelloRetryRequest");
  if (!IsVersionEnabled(kVersionTLS13)) {
    return RefuseRecord(kAlertProtocolVersion, kResultTLSProtocol, "ServerHello");
  }
  TextString line;
  SelectedVersionText(selected, line);
  ReportStatus(line.CStr());
  // A TLS 1.3 server echoes the session id of the ClientHello and selects null compression.
  if (!hello.sessionId.Equals(pending.sessionId) || hello.compressionMethod != 0) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "ServerHello does not match the ClientHello");
  }
  // A TLS 1.3 suite of the offer; after a HelloRetryRequest the one it chose.
  const CipherSuiteParameters* row = FindCipherSuiteById(hello.cipherSuite);
  const bool offered = std::find(offeredSuites.begin(), offeredSuites.end(), hello.cipherSuite) !=
                       offeredSuites.end();
  // offeredSuites can hold suites of older versions too, so being in the offer is not enough; the
  // row must also be a TLS 1.3 one.
  if (!offered || !row || row->minVersion != kVersionTLS13 ||
      (helloRetryRequested && hello.cipherSuite != helloRetrySuite)) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "ServerHello selected a cipher suite that was not offered");
  }
  // Only the extensions that belong to a ServerHello or a HelloRetryRequest, and offered ones.
  for (int32_t i = 0; i < hello.extensions.Count(); ++i) {
    const int32_t type = hello.extensions.At(i).type;
    // The allowed set depends on the kind of message: a cookie is illegal in a real ServerHello,
    // and pre_shared_key is illegal in a HelloRetryRequest.
    const bool belongs = type == kExtSupportedVersions || type == kExtKeyShare ||
                         (retry ? type == kExtCookie : type == kExtPreSharedKey);
    if (!belongs) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "Illegal extension in ServerHello");
    }
    // A cookie is exempt because the server introduces it; the first ClientHello has none to
    // offer.
    if (!offeredExtensions.Has(type) && type != kExtCookie) {
      return RefuseRecord(kAlertUnsupportedExtension, kResultTLSProtocol,
                          "Unsolicited extension in ServerHello");
    }
  }
  pending.version = kVersionTLS13;
  tls13 = 1;
  int rc = LoadSuiteIntoSlot(hello.cipherSuite, pending.readContext);
  if (!rc) rc = LoadSuiteIntoSlot(hello.cipherSuite, pending.writeContext);
  if (rc) return rc;
  // Needs the suite loaded above. The transcript rewrite and the pre-shared key check below both
  // rely on pending.prfHash.
  pending.UpdatePRFHash();
  line.AssignCStr("Selected cipher suite: ");
  line.AppendCStr(pending.readContext.suite.DisplayName());
  ReportStatus(line.CStr());
  pskAccepted = 0;
  const TLSExtension* share = hello.extensions.Find(kExtKeyShare);
  if (retry) {
    // Stays set for the rest of the handshake: it marks the next hello as the second one and holds
    // the following ServerHello to helloRetrySuite.
    helloRetryRequested = 1;
    helloRetrySuite = hello.cipherSuite;
    if (const TLSExtension* cookie = hello.extensions.Find(kExtCookie)) {
      if (ReadCookie(*cookie, helloRetryCookie) || helloRetryCookie.IsEmpty()) {
        return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed cookie");
      }
    }
    if (share) {
      uint16_t group = 0;
      // In a HelloRetryRequest key_share is just the two-byte group, with no key after it.
      if (ReadUInt16(*share, group) || share->data.Length() != 2 || !IsKnownTLS13Group(group)) {
        return RefuseRecord(kAlertDecodeError, kResultTLSProtocol,
                            "HelloRetryRequest selected an unknown group");
      }
      // A group of our supported_groups that has no share yet.
      bool shared = false;
      // Asking for a group that already had a share would gain nothing, so it counts as an invalid
      // selection.
      for (const auto& k : keyShares) shared |= k->groupId == group;
      const bool listed =
          std::find(offeredGroups.begin(), offeredGroups.end(), group) != offeredGroups.end();
      if (!listed || shared) {
        return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                            "HelloRetryRequest selected an invalid group");
      }
      helloRetryGroup = group;
    } else if (helloRetryCookie.IsEmpty()) {
      // A request that would not change the hello.
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "HelloRetryRequest without a change to the ClientHello");
    }
    ReportStatus("HelloRetryRequest message received");
    // ClientHello1 becomes message_hash(Hash(ClientHello1)); the HelloRetryRequest follows.
    const uint8_t* t = transcript.Bytes();
    // The transcript starts with ClientHello1, whose header gives its length. A header of 01 00 01
    // 2C means 4 + 300 = 304 bytes, and what starts at offset 304 is kept as it is. A transcript
    // too short for a header yields 0 and is refused below.
    const int32_t first = transcript.Length() >= 4 ? 4 + (t[1] << 16 | t[2] << 8 | t[3]) : 0;
    if (first <= 4 || first > transcript.Length()) return kResultTLSProtocol;
    WipingString hash;
    if ((rc = TranscriptHash(pending.prfHash, t, first, hash))) return rc;
    ByteString rewritten;
    // For SHA-256 the header is FE 00 00 20, so 36 bytes replace the whole first hello. Hash
    // lengths fit in the last length byte.
    const uint8_t header[4] = {kMessageHash, 0, 0, static_cast<uint8_t>(hash.Length())};
    rc = rewritten.Assign(header, 4);
    if (!rc) rc = rewritten.AppendString(hash);
    // t still points into the transcript, so the new one is built separately and moved in only
    // when complete.
    if (!rc) rc = rewritten.Append(t + first, transcript.Length() - first);
    if (rc) return rc;
    transcript = std::move(rewritten);
    // Comes after the rewrite because the second hello's binder covers the rewritten transcript.
    return SendClientHelloTLS13();
  }
  if (int r = pending.serverRandom.AssignString(hello.random)) return r;
  // Hashes are compared, not suites: a ticket from 0x1301 can be accepted under 0x1303, as both
  // use SHA-256, but not under 0x1302 with SHA-384.
  if (const TLSExtension* psk = hello.extensions.Find(kExtPreSharedKey)) {
    // Starts at a value other than 0 so that a failed read cannot pass for the first identity.
    uint16_t identity = 0xFFFF;
    // Our only identity, under a suite with the ticket's hash.
    if (ReadUInt16(*psk, identity) || psk->data.Length() != 2 || identity != 0 || !pskSuite ||
        PRFHashForVersion(CipherSuiteInfo(pskSuite), kVersionTLS13) != pending.prfHash) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "ServerHello selected an invalid pre-shared key");
    }
    pskAccepted = 1;
  }
  // Required even when the pre-shared key was accepted, so resumption still runs a fresh key
  // exchange.
  if (!share) {
    return RefuseRecord(kAlertMissingExtension, kResultTLSProtocol,
                        "ServerHello without a key_share");
  }
  if (pending.keyExchange.groupId != 0) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol, "Repeated key_share");
  }
  WireReader in(share->data);
  uint16_t group = 0;
  ByteString key;
  // A ServerHello carries a single entry, group and key, that must fill the extension.
  if (ReadKeyShareEntry(in, group, key) || in.Remaining() != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed key_share");
  }
  TextString name;
  NamedGroupName(group, name);
  line.AssignCStr("Selected Group: ");
  line.AppendString(name);
  ReportStatus(line.CStr());
  KeyExchangeParams* chosen = nullptr;
  // chosen points into keyShares, so it must not be used after the list is cleared below.
  for (const auto& k : keyShares) {
    if (k->groupId == group) chosen = k.get();
  }
  if (!chosen) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "ServerHello selected a group without a key share");
  }
  if ((rc = pending.keyExchange.Copy(*chosen))) return rc;
  if (pending.keyExchange.SetPeerPublicValue(key.Bytes(), key.Length()) != 0) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "Invalid key exchange value received");
  }
  // A peer value can also turn out bad while the secrets are derived; that gets the same alert as
  // one refused above. Other errors are returned without an alert from here.
  if ((rc = DeriveHandshakeSecrets())) {
    if (rc == kResultKexBadPeerValue) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "Invalid key exchange value received");
    }
    return rc;
  }
  // The other shares' private keys are no longer needed.
  keyShares.clear();
  handshakeState = kStateEncryptedExtensions;
  return 0;
}

}  // namespace tavrel
