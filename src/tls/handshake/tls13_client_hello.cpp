// The TLS 1.3-capable ClientHello: the offered suites and groups, one key share per group of
// the key-share setting (after a HelloRetryRequest only for the group it asked for), the
// cookie, and the session's ticket offered as a pre-shared key with its binder.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tls/cipher_suite_lists.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Gives the hash a suite uses under TLS 1.3. Two suites with the same result can share a ticket,
// which is why callers compare hashes and not suite ids.
int32_t SuiteHash(uint32_t suite) {
  return PRFHashForVersion(CipherSuiteInfo(suite), kVersionTLS13);
}

// identities<7..2^16-1> (the ticket and its obfuscated age) and binders<33..2^16-1> (one binder
// of the hash's length, zero until it is computed).
int WritePreSharedKey(TLSExtension& ext, const ByteString& ticket, uint32_t obfuscatedAge,
                      int32_t hashLength) {
  // With a 100-byte ticket and a 32-byte hash, identity is 2 + 100 + 4 = 106 bytes and binders 1 +
  // 32 = 33. With their own two-byte lengths the extension data is 108 + 35 = 143 bytes. The zero
  // binder must have its final size here, because the lengths written around it are not touched
  // again when SendClientHelloTLS13 fills it in.
  ByteString identity, binders, binder;
  int rc = AppendVector(identity, ticket.Bytes(), ticket.Length(), 2);
  if (!rc) rc = AppendUInt(identity, obfuscatedAge, 4);
  if (!rc) rc = binder.SetLength(hashLength);
  if (!rc) std::memset(binder.Bytes(), 0, static_cast<size_t>(hashLength));
  if (!rc) rc = AppendVector(binders, binder.Bytes(), binder.Length(), 1);
  ext.type = kExtPreSharedKey;
  ext.data.Clear();
  if (!rc) rc = AppendVector(ext.data, identity.Bytes(), identity.Length(), 2);
  if (!rc) rc = AppendVector(ext.data, binders.Bytes(), binders.Length(), 2);
  return rc;
}

}  // namespace

// Compares against the whole mask, so a setting with just some of its bits does not count as
// enabled.
bool TLSEngine::IsTLS13Enabled() const {
  return (enabledProtocols & kProtocolMaskTLS13) == kProtocolMaskTLS13;
}

// Either a session id or a ticket is enough here. The TLS 1.3 path adds its own conditions on
// ticket, host and suite before it offers anything.
bool TLSEngine::CanResume() {
  return reuseSession && (!session.sessionId.IsEmpty() || !session.ticket.IsEmpty()) &&
         session.IsValid(Environment(), SessionLifetime());
}

// Sends the first ClientHello and also the second one: OnServerHelloTLS13 calls it again after a
// HelloRetryRequest, once it has rewritten the transcript. A non-empty transcript together with
// helloRetryRequested tells the two apart.
int TLSEngine::SendClientHelloTLS13() {
  // OnServerHelloTLS13 refuses a ServerHello in any state but 0, so the state goes back to 0 for
  // the second hello too.
  handshakeState = 0;
  const bool second = !transcript.IsEmpty() && helloRetryRequested;
  // Skipped for the second hello, which has to repeat the random, session id and suites of the
  // first. Clearing the transcript there would also lose the message_hash that the binder must
  // cover.
  if (!second) {
    pendingHandshake.Clear();
    transcript.Clear();
    certificateRequested = serverMessagesSeen = resumed = extendedMasterSecret = 0;
    localSignatureScheme.Clear();
    remoteSignatureScheme.Clear();
    helloRetryRequested = helloRetryGroup = 0;
    helloRetrySuite = 0;
    helloRetryCookie.Clear();
    certificateRequestContext.Clear();
    pskAccepted = 0;
    tls13 = 0;
    if (int rc = PreparePendingState()) return rc;
    // The version field of the hello stays at TLS 1.2 even when TLS 1.3 is offered; the real offer
    // is made in supported_versions.
    pending.clientVersion = pending.version = kVersionTLS12;
    TextString line;
    EnabledVersionsText(line);
    ReportStatus(line.CStr());
    if (int rc = BuildOfferedCipherSuites(enabledCipherSuites.CStr(), kVersionTLS13,
                                          allowWeakParameters, enabledProtocols, offeredSuites)) {
      return rc;
    }
    if (offeredSuites.empty()) {
      return Fail(kResultTLSUnsupported, "No cipher suites enabled for the enabled protocols");
    }
    line.AssignCStr("Cipher Suites:");
    for (uint16_t id : offeredSuites) {
      char code[16];
      std::snprintf(code, sizeof code, " 0x%04X", id);
      line.AppendCStr(code);
    }
    ReportStatus(line.CStr());
  }
  // The ticket of a TLS 1.3 session for this host, when its suite is offered (after a
  // HelloRetryRequest only when the suite it chose has the ticket's hash).
  pskSuite = 0;
  // If one condition fails, pskSuite stays 0 and the hello goes out without a pre-shared key.
  // After a HelloRetryRequest the transcript is hashed with the chosen suite's hash, so a SHA-256
  // ticket is dropped when the server chose a SHA-384 suite.
  if (CanResume() && session.ticket.Length() > 0 && session.HoldsTLS13Ticket() &&
      session.MatchesHost(serverName.CStr()) &&
      std::find(offeredSuites.begin(), offeredSuites.end(), session.cipherSuite) !=
          offeredSuites.end() &&
      (!second || SuiteHash(helloRetrySuite) == SuiteHash(session.cipherSuite))) {
    pskSuite = session.cipherSuite;
    int rc = resumptionSecret.AssignString(session.resumptionSecret);
    if (!rc) rc = ticketNonce.AssignString(session.ticketNonce);
    if (rc) return rc;
  }
  ByteString message;
  if (int rc = BuildClientHelloTLS13(message)) return rc;
  if (pskSuite) {
    // The binder covers the hello up to the binders and what precedes it in the transcript.
    const int32_t prf = SuiteHash(pskSuite);
    const int32_t hashLength = TLS13HashLength(prf);
    WipingString binder;
    // Runs on the finished message, since the binder covers its header and lengths as well. With a
    // 32-byte hash the binders take 2 + 1 + 32 = 35 bytes at the end; those are left out of the
    // hash, and the last 32 are then overwritten.
    if (int rc = CalcPSKBinder(prf, transcript, message.Bytes(), message.Length(),
                               SingleBinderLength(prf), resumptionSecret, ticketNonce, binder)) {
      return rc;
    }
    // A binder of another length would make the copy below read or write the wrong bytes.
    if (binder.Length() != hashLength) return kResultTLSProtocol;
    std::memcpy(message.Bytes() + message.Length() - hashLength, binder.Bytes(),
                static_cast<size_t>(hashLength));
    ReportStatus("Resuming previous SSL session.");
  }
  if (int rc = SendHandshakeMessage(message)) return rc;
  ReportStatus("ClientHello message sent");
  return 0;
}

// Builds the extensions twice: once without shares to learn which groups are really offered, then
// again with the key shares made for them. Expects pskSuite to be decided already.
int TLSEngine::BuildClientHelloTLS13(ByteString& out) {
  const ByteString noCookie;
  const bool retry = helloRetryRequested != 0;
  // The groups of supported_groups as the extension writes them (FIPS filter included).
  TLSExtensionList extensions;
  int rc = BuildClientHelloExtensions13(nullptr, nullptr, 0, noCookie, extensions);
  if (rc) return rc;
  offeredGroups.clear();
  if (const TLSExtension* groups = extensions.Find(kExtSupportedGroups)) {
    WireReader in(groups->data);
    // Steps over the two-byte length of the group list; the rest is one two-byte code per group.
    in.Skip(2);
    while (in.Remaining() >= 2) offeredGroups.push_back(static_cast<uint16_t>(in.ReadUInt(2)));
  }
  std::vector<uint16_t> shareGroups;
  if (retry && helloRetryGroup) {
    shareGroups.push_back(static_cast<uint16_t>(helloRetryGroup));
  } else {
    std::vector<uint16_t> wanted;
    if ((rc = KeyShareGroups(wanted))) return rc;
    // A share may only name a group that supported_groups lists, so a configured group that the
    // extension left out gets no key. The configured order is kept.
    for (uint16_t g : wanted) {
      if (std::find(offeredGroups.begin(), offeredGroups.end(), g) != offeredGroups.end()) {
        shareGroups.push_back(g);
      }
    }
  }
  // Replaces the private keys of an earlier hello. The public values share the index of
  // shareGroups, and the private halves wait in keyShares until the ServerHello picks a group.
  keyShares.clear();
  std::vector<ByteString> publicValues(shareGroups.size());
  for (size_t i = 0; i < shareGroups.size(); ++i) {
    auto share = std::make_unique<KeyExchangeParams>(1);
    rc = SetKeyExchangeGroup(*share, shareGroups[i]);
    if (!rc && (rc = GenerateKeyShareKey(*share)) != 0) return FailKeyExchangeKey(rc);
    if (!rc) rc = share->GetPublicValue(publicValues[i]);
    if (rc) return rc;
    keyShares.push_back(std::move(share));
  }
  rc = BuildClientHelloExtensions13(shareGroups.data(), publicValues.data(),
                                    static_cast<int32_t>(shareGroups.size()),
                                    retry ? helloRetryCookie : noCookie, extensions);
  if (!rc && pskSuite) {
    // pre_shared_key comes last.
    const uint32_t age = static_cast<uint32_t>(session.ObfuscatedTicketAge(Environment()));
    // SendClientHelloTLS13 writes the binder over the last bytes of the message, so nothing may be
    // appended to the extensions after this.
    rc = WritePreSharedKey(extensions.AppendNew(), session.ticket, age,
                           TLS13HashLength(SuiteHash(pskSuite)));
    // The ServerHello check refuses extensions missing from offeredExtensions, so pre_shared_key
    // has to be recorded there for the server to be able to accept it.
    if (!rc) rc = offeredExtensions.CopyFrom(extensions);
  }
  ClientHelloInfo hello;
  hello.version = kVersionTLS12;
  if (!rc) rc = hello.random.AssignString(pending.clientRandom);
  if (!rc) rc = hello.sessionId.AssignString(pending.sessionId);
  hello.cipherSuites = offeredSuites;
  hello.compressionMethods = {0};
  hello.extensions.CopyFrom(extensions);
  ByteString body;
  if (!rc) rc = hello.Write(body);
  if (!rc) rc = BeginHandshakeMessage(1, out);
  if (!rc) rc = out.AppendString(body);
  if (rc) return rc;
  // The length follows the one-byte message type and is known only now. A body of 300 bytes puts
  // 00 01 2C into bytes 1 to 3.
  PatchUInt(out, 1, static_cast<uint32_t>(body.Length()), 3);
  return 0;
}

}  // namespace tavrel
