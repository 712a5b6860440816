// The engine's TLS 1.0-1.2 server against the engine's own client in memory: each version and
// key exchange, resumption from the shared cache, client certificates, renegotiation, and the
// server's answers to ClientHellos and client flights that break the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "tls/cipher_suite_lists.h"
#include "tls/handshake/server_choice.h"
#include "tls/keys/dh_groups.h"
#include "tls/session_cache.h"
#include "tls/tls_conversation.h"
#include "tls/tls_hello.h"
#include "tls/tls_server_test_support.h"
#include "tls/tls_settings.h"

namespace tavrel {
namespace {

using test::tls::AcceptingTransport;
using test::tls::Bytes;
using test::tls::Conversation;
using test::tls::TheServerFiles;
using test::tls::ToHex;

constexpr int32_t kTLS10 = 0x00C0, kTLS11 = 0x0300, kTLS12 = 0x0C00;

bool HasStatus(const AcceptingTransport& owner, const std::string& text) {
  for (const auto& s : owner.statuses) {
    if (s.find(text) != std::string::npos) return true;
  }
  return false;
}

// The handshake messages of unprotected records, one after another; other records are left out.
Bytes HandshakeMessages(const Bytes& records) {
  Bytes messages;
  for (size_t at = 0; at + 5 <= records.size();) {
    const size_t length = (size_t{records[at + 3]} << 8) | records[at + 4];
    if (at + 5 + length > records.size()) {
      ADD_FAILURE() << "a record runs past the flight";
      break;
    }
    if (records[at] == 22) test::tls::Append(messages, records.data() + at + 5, length);
    at += 5 + length;
  }
  return messages;
}

// One TLS 1.1 handshake record holding messages.
Bytes HandshakeRecord(const Bytes& messages) {
  Bytes record = {22, 3, 2, static_cast<uint8_t>(messages.size() >> 8),
                  static_cast<uint8_t>(messages.size())};
  test::tls::Append(record, messages);
  return record;
}

void AppendUInt24(Bytes& out, size_t n) {
  out.push_back(static_cast<uint8_t>(n >> 16));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
}

void WriteBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// openssl's signature of data under the test key <key>.key in dir: with a digest ("md5",
// "sha256") a PKCS#1 v1.5 signature of its hash, without one the key's own (Ed25519) signature
// of the data; empty when it fails.
std::string OpenSSLSignature(const std::string& dir, const std::string& key,
                             const std::string& digest, const Bytes& data) {
  WriteBytes(dir + "/to-sign.bin", data);
  const std::string d = test::PeerPath(dir);
  const std::string command =
      digest.empty() ? "openssl pkeyutl -sign -rawin -inkey '" + d + "/" + key + ".key' -in '" + d +
                           "/to-sign.bin' -out '" + d + "/signature.bin'"
                     : "openssl dgst -" + digest + " -sign '" + d + "/" + key + ".key' -out '" + d +
                           "/signature.bin' '" + d + "/to-sign.bin'";
  if (test::RunPeerCommand(command) != 0) return "";
  return test::ReadWholeFile(dir + "/signature.bin");
}

std::string OpenSSLEd25519Signature(const std::string& dir, const Bytes& data) {
  return OpenSSLSignature(dir, "ed25519", "", data);
}

// Whether openssl finds signature to be the signature of data under the certificate
// <certificate>.pem in dir, with the digest and, for RSA-PSS, the PSS padding.
bool OpenSSLVerifies(const std::string& dir, const std::string& certificate,
                     const std::string& digest, bool pss, const Bytes& data,
                     const Bytes& signature) {
  WriteBytes(dir + "/to-verify.bin", data);
  WriteBytes(dir + "/signature-to-verify.bin", signature);
  const std::string d = test::PeerPath(dir);
  return test::RunPeerCommand(
             "openssl x509 -in '" + d + "/" + certificate + ".pem' -pubkey -noout > '" + d +
             "/public.pem' && openssl dgst -" + digest +
             (pss ? " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:-1" : "") +
             " -verify '" + d + "/public.pem' -signature '" + d + "/signature-to-verify.bin' '" +
             d + "/to-verify.bin'") == 0;
}

// The description of the last record of a flight when it is an alert, else -1.
int LastAlertOf(const Bytes& wire) {
  size_t at = 0, last = std::string::npos;
  while (at + 5 <= wire.size()) {
    last = at;
    at += 5 + static_cast<size_t>(wire[at + 3] << 8 | wire[at + 4]);
  }
  if (last == std::string::npos || wire[last] != 21 || last + 6 >= wire.size()) return -1;
  return wire[last + 6];
}

// The handshake messages of a stream of them, by type, in order.
std::vector<std::pair<uint8_t, Bytes>> SplitMessages(const Bytes& stream) {
  std::vector<std::pair<uint8_t, Bytes>> out;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const size_t length =
        (size_t{stream[at + 1]} << 16) | (size_t{stream[at + 2]} << 8) | stream[at + 3];
    if (at + 4 + length > stream.size()) {
      ADD_FAILURE() << "a message runs past the stream";
      break;
    }
    out.emplace_back(stream[at],
                     Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + length)));
    at += 4 + length;
  }
  return out;
}

// The records a TLS 1.2 client writes after the server's first flight: its Certificate,
// ClientKeyExchange and CertificateVerify as sent, its ChangeCipherSpec, and the protected
// Finished.
Bytes ClientSecondFlight(Conversation& talk) {
  EXPECT_EQ(0, talk.server.StartHandshake());
  EXPECT_EQ(0, talk.client.StartHandshake());
  const Bytes hello = talk.clientOwner.Take();
  EXPECT_EQ(0, talk.server.ReceiveData(hello.data(), static_cast<int32_t>(hello.size())));
  const Bytes flight = talk.serverOwner.Take();
  EXPECT_EQ(0, talk.client.ReceiveData(flight.data(), static_cast<int32_t>(flight.size())))
      << talk.Failures();
  return talk.clientOwner.Take();
}

// Where the ChangeCipherSpec record of a flight starts; its size when there is none.
size_t ChangeCipherSpecAt(const Bytes& records) {
  for (size_t at = 0; at + 5 <= records.size();
       at += 5 + (size_t{records[at + 3]} << 8 | records[at + 4])) {
    if (records[at] == 20) return at;
  }
  return records.size();
}

// Each version and kind of key exchange, with the strength both ends report: the group of an
// ECDHE exchange (an EC field in whole bytes), the prime of a DHE one, the server key's modulus
// for RSA.
TEST(TLSServerHandshake, EachVersionAndKeyExchangeWithOwnClient) {
  const struct {
    int32_t protocols;
    uint32_t suite;
    const char* certificate;
    const char* protocolText;
    int32_t strength;
    const char* groups = nullptr;  // the client's TLS 1.2 groups; null: the default
    int32_t dhBits = 0;            // the server's DHE prime size; 0: the default
  } cases[] = {
      {kTLS10, 0x002F, "rsa", "TLS1 ", 2048},   // RSA
      {kTLS11, 0xC013, "rsa", "TLS1.1 ", 256},  // ECDHE-RSA, CBC
      {kTLS12, 0xC02F, "rsa", "TLS1.2 ", 256},  // ECDHE-RSA-AES128-GCM
      {kTLS12, 0xC030, "rsa", "TLS1.2 ", 256},  // SHA-384 PRF
      {kTLS12, 0xC02B, "ec", "TLS1.2 ", 256},   // ECDHE-ECDSA P-256
      {kTLS12, 0xC02C, "ec384", "TLS1.2 ", 256},
      {kTLS10, 0xC009, "ec", "TLS1 ", 256},      // ECDSA over SHA-1
      {kTLS12, 0x009E, "rsa", "TLS1.2 ", 2048},  // DHE-RSA
      {kTLS10, 0x0033, "rsa", "TLS1 ", 2048},    // DHE-RSA, CBC
      {kTLS12, 0x009D, "rsa", "TLS1.2 ", 2048},  // RSA, AES-256-GCM
      {kTLS12, 0x003C, "rsa", "TLS1.2 ", 2048},  // RSA, SHA-256 MAC
      {kTLS12, 0xC02F, "rsa", "TLS1.2 ", 384, "ecdhe_secp384r1"},
      {kTLS12, 0xC02F, "rsa", "TLS1.2 ", 528, "ecdhe_secp521r1"},
      {kTLS10, 0xC013, "rsa", "TLS1 ", 528, "ecdhe_secp521r1"},
      {kTLS12, 0xC02B, "ec", "TLS1.2 ", 384, "ecdhe_secp384r1"},
      {kTLS12, 0x009E, "rsa", "TLS1.2 ", 1024, nullptr, 1024},
      {kTLS11, 0x0033, "rsa", "TLS1.1 ", 1536, nullptr, 1536},
      {kTLS12, 0x009E, "rsa", "TLS1.2 ", 3072, nullptr, 3072},
      {kTLS12, 0x009E, "rsa", "TLS1.2 ", 1024, nullptr, 2000},  // no such prime: the default
      {kTLS12, 0x009D, "rsa2040", "TLS1.2 ", 2040},
      {kTLS10, 0x002F, "rsa2040", "TLS1 ", 2040},
      {kTLS12, 0xC02F, "rsa2040", "TLS1.2 ", 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(FindCipherSuiteById(c.suite)->name) + " " + c.certificate + " " +
                 std::to_string(c.strength));
    Conversation talk(c.protocols, c.suite, c.certificate);
    if (c.groups) talk.client.supportedGroups12.AssignCStr(c.groups);
    if (c.dhBits) talk.server.preferredDHBits = c.dhBits;
    ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
    ASSERT_EQ(1, talk.clientOwner.completions) << talk.Failures();
    ASSERT_EQ(1, talk.serverOwner.completions) << talk.Failures();
    EXPECT_EQ(c.suite, talk.server.current.readContext.suite.id);
    EXPECT_EQ(c.suite, talk.client.current.readContext.suite.id);
    EXPECT_NE(std::string::npos,
              std::string(talk.server.negotiatedText.CStr()).find(c.protocolText));
    EXPECT_TRUE(HasStatus(talk.serverOwner, "ServerHelloDone message sent"));
    EXPECT_EQ(c.strength, talk.client.negotiated.keyExchangeSize);
    EXPECT_EQ(c.strength, talk.server.negotiated.keyExchangeSize);
    for (const TLSEngine* engine : {&talk.client, &talk.server}) {
      EXPECT_NE(std::string::npos,
                std::string(engine->negotiatedText.CStr())
                    .find(" Key exchange strength: " + std::to_string(c.strength) + " "));
    }
    talk.ExchangeData();
  }
}

// An Ed25519 or Ed448 certificate signs a TLS 1.2 ServerKeyExchange only for a client whose
// signature_algorithms lists its scheme (see the openssl rows); a TLS 1.2-only client of ours
// lists no EdDSA scheme, and TLS 1.0 has none: the server refuses those with a handshake_failure
// alert instead of sending a signature the client cannot take.
TEST(TLSServerHandshake, EdDSACertificateRefusesClientsWithoutItsScheme) {
  const struct {
    const char* certificate;
    int32_t protocols;
    uint32_t suite;
  } cases[] = {
      {"ed25519", kTLS12, 0xC02B},
      {"ed448", kTLS12, 0xC02C},
      {"ed448", kTLS10, 0xC009},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + FindCipherSuiteById(c.suite)->name);
    Conversation talk(c.protocols, c.suite, c.certificate);
    EXPECT_NE(0, talk.Handshake());
    EXPECT_EQ(0, talk.serverOwner.completions);
    ASSERT_FALSE(talk.serverOwner.failures.empty());
    EXPECT_EQ("278 Could not agree on a cipher suite", talk.serverOwner.failures.back());
    EXPECT_EQ(0, talk.clientOwner.completions);
  }
}

// The client's order decides among the suites that fit the key and the groups.
TEST(TLSServerHandshake, SuiteChoice) {
  const CipherSuiteParameters* rsa = FindCipherSuiteById(0x0035);
  ASSERT_NE(nullptr, rsa);
  ServerKeyKind rsaKey{ServerKeyKind::kRSA, -1}, ecKey{ServerKeyKind::kEC, 0}, none;
  const std::vector<uint16_t> p256{23}, noGroups;
  const struct {
    std::vector<uint16_t> offered;
    ServerKeyKind key;
    const std::vector<uint16_t>* groups;
    const char* enabled;
    uint16_t version;
    int rc;
    uint32_t chosen;
  } cases[] = {
      // Not enabled, then ECDHE-RSA, then RSA: ECDHE-RSA even though the list names RSA first.
      {{0xC030, 0xC02F, 0x0035},
       rsaKey,
       &p256,
       "TLS_RSA_WITH_AES_256_CBC_SHA;TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
       0x0303,
       0,
       0xC02F},
      // Without a common group the ECDHE suite is passed over.
      {{0xC02F, 0x0035}, rsaKey, &noGroups, "*", 0x0303, 0, 0x0035},
      // An EC key never takes an RSA-signed suite.
      {{0xC02F, 0x0035, 0xC02B}, ecKey, &p256, "*", 0x0303, 0, 0xC02B},
      // GCM needs TLS 1.2.
      {{0xC02F, 0xC013}, rsaKey, &p256, "*", 0x0301, 0, 0xC013},
      // No key: only anonymous suites.
      {{0xC02F, 0x0035}, none, &p256, "*", 0x0303, 278, 0},
      {{0x0035, 0x0034}, none, &p256, "TLS_DH_ANON_WITH_AES_128_CBC_SHA", 0x0303, 0, 0x0034},
      // Unknown codes and fixed DH are passed over.
      {{0x1234, 0x0030, 0x002F}, rsaKey, &p256, "*", 0x0303, 0, 0x002F},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    CipherSuiteInfo out;
    const auto& c = cases[i];
    EXPECT_EQ(c.rc, SelectCipherSuite(c.offered, c.key, c.groups, c.enabled, false, false, false,
                                      c.version, out));
    if (!c.rc) {
      EXPECT_EQ(c.chosen, out.id);
    }
  }
}

TEST(TLSServerHandshake, GroupChoiceFollowsClientOrderWithinServerList) {
  std::vector<uint16_t> out;
  AcceptedGroups({29, 23}, "ecdhe_secp256r1,ecdhe_secp384r1,ecdhe_secp521r1", out);
  EXPECT_EQ(std::vector<uint16_t>{23}, out);
  AcceptedGroups({25, 24, 23}, "ecdhe_secp256r1,ecdhe_secp384r1", out);
  EXPECT_EQ((std::vector<uint16_t>{24, 23}), out);
  // In memory: a client offering x25519 first gets secp256r1 from the default server list.
  Conversation talk(kTLS12, 0xC02F, "rsa");
  talk.client.supportedGroups12.AssignCStr("ecdhe_x25519,ecdhe_secp256r1");
  ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
  EXPECT_TRUE(HasStatus(talk.serverOwner, "Selected Group: ecdhe_secp256r1"));
}

// A second connection resumes from the cache shared by the engines of one server, with the
// same host name only.
TEST(TLSServerHandshake, ResumesSessionsFromSharedCache) {
  TLSEngine listening;
  AcceptingTransport listeningOwner;
  listening.Reset(&listeningOwner, 0);
  listening.enabledProtocols = kTLS12;
  test::tls::LoadOwnCertificate(listening, TheServerFiles().dir + "/rsa");
  const uint32_t suites[] = {0xC02F, 0x002F, 0x009E};
  for (uint32_t suite : suites) {
    SCOPED_TRACE(suite);
    Conversation first(kTLS12, suite, "");
    ASSERT_EQ(0, first.server.CopyConfiguration(listening));
    first.server.Reset(&first.serverOwner, 0);
    first.server.CopyConfiguration(listening);
    first.client.reuseSession = 1;
    ASSERT_EQ(0, first.Handshake()) << first.Failures();
    EXPECT_EQ(0, first.server.resumed);

    Conversation second(kTLS12, suite, "");
    second.server.CopyConfiguration(listening);
    second.client.CopyConfiguration(first.client);
    second.client.enabledProtocols = kTLS12;
    ASSERT_EQ(0, second.Handshake()) << second.Failures();
    EXPECT_EQ(1, second.server.resumed);
    EXPECT_EQ(1, second.client.resumed);
    // A resumed handshake exchanges no key.
    EXPECT_EQ(0, second.server.negotiated.keyExchangeSize);
    EXPECT_EQ(0, second.client.negotiated.keyExchangeSize);
    EXPECT_FALSE(HasStatus(second.serverOwner, "ServerHelloDone message sent"));
    second.ExchangeData();

    // The same session offered under another host name runs a full handshake.
    Conversation third(kTLS12, suite, "");
    third.server.CopyConfiguration(listening);
    third.client.CopyConfiguration(first.client);
    third.client.serverName.AssignCStr("other.example");
    third.client.session.serverName.AssignCStr("other.example");
    ASSERT_EQ(0, third.Handshake()) << third.Failures();
    EXPECT_EQ(0, third.server.resumed);
    EXPECT_EQ(0, third.client.resumed);
  }
  EXPECT_GE(listening.sessionCache->Count(), 3);
}

// Without the extended master secret on one side a cached session with it is not resumed.
TEST(TLSServerHandshake, ResumptionKeepsExtendedMasterSecretUse) {
  Conversation first(kTLS12, 0xC02F, "rsa");
  ASSERT_EQ(0, first.Handshake()) << first.Failures();
  EXPECT_EQ(1, first.server.extendedMasterSecret);
  Conversation second(kTLS12, 0xC02F, "");
  second.server.CopyConfiguration(first.server);
  second.client.CopyConfiguration(first.client);
  second.client.useExtendedMasterSecret = 0;
  ASSERT_EQ(0, second.Handshake()) << second.Failures();
  EXPECT_EQ(0, second.server.resumed);
}

TEST(TLSServerHandshake, ClientCertificates) {
  const std::string dir = TheServerFiles().dir;
  for (int32_t protocols : {kTLS12, kTLS10}) {
    SCOPED_TRACE(protocols);
    Conversation talk(protocols, 0, "rsa");
    talk.server.requireClientCertificate = 1;
    test::tls::LoadOwnCertificate(talk.client, dir + "/client");
    ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
    EXPECT_EQ(1, talk.serverOwner.completions);
    EXPECT_EQ(1, talk.serverOwner.authentications);
    EXPECT_FALSE(talk.server.current.peerCertificate.IsEmpty());
    EXPECT_TRUE(HasStatus(talk.serverOwner, "CertificateVerify message received"));
    talk.ExchangeData();
  }
  // No certificate from the client.
  Conversation bare(kTLS12, 0, "rsa");
  bare.server.requireClientCertificate = 1;
  EXPECT_NE(0, bare.Handshake());
  ASSERT_FALSE(bare.serverOwner.failures.empty());
  EXPECT_EQ("276 Client did not send any certificates and SSLAuthenticateClients is true",
            bare.serverOwner.failures.back());
  // The application refuses the certificate.
  Conversation refused(kTLS12, 0, "rsa");
  refused.server.requireClientCertificate = 1;
  refused.serverOwner.acceptPeer = 0;
  test::tls::LoadOwnCertificate(refused.client, dir + "/client");
  EXPECT_NE(0, refused.Handshake());
  EXPECT_EQ(0, refused.serverOwner.completions);
}

// Below TLS 1.2 a CertificateVerify is signed with RSA, DSA or ECDSA only: the client refuses
// to sign with an EdDSA certificate there, and an ECDSA one still proves its key.
TEST(TLSServerHandshake, ClientEdDSACertificateBelowTLS12) {
  const std::string dir = TheServerFiles().dir;
  const struct {
    int32_t protocols;
    const char* certificate;
    bool refused;
  } cases[] = {
      {kTLS11, "ed25519", true},
      {kTLS10, "ed448", true},
      {kTLS11, "ec", false},
      {kTLS10, "ec384", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + std::to_string(c.protocols));
    Conversation talk(c.protocols, 0, "rsa");
    talk.server.requireClientCertificate = 1;
    test::tls::LoadOwnCertificate(talk.client, dir + "/" + c.certificate);
    const int rc = talk.Handshake();
    if (!c.refused) {
      ASSERT_EQ(0, rc) << talk.Failures();
      EXPECT_EQ(1, talk.serverOwner.completions);
      EXPECT_TRUE(HasStatus(talk.serverOwner, "CertificateVerify message received"));
      continue;
    }
    EXPECT_NE(0, rc);
    EXPECT_EQ(0, talk.clientOwner.completions);
    EXPECT_EQ(0, talk.serverOwner.completions);
    ASSERT_FALSE(talk.clientOwner.failures.empty());
    EXPECT_EQ("278 The certificate's key cannot sign a CertificateVerify below TLS 1.2",
              talk.clientOwner.failures.front());
    // The server hears the alert, never a CertificateVerify.
    const Bytes flight = talk.clientOwner.Take();
    EXPECT_NE(0, talk.server.ReceiveData(flight.data(), static_cast<int32_t>(flight.size())));
    EXPECT_FALSE(HasStatus(talk.serverOwner, "CertificateVerify message received"));
    ASSERT_FALSE(talk.serverOwner.failures.empty()) << talk.Failures();
  }
}

// The server's side of the same rule: a client that sends an EdDSA CertificateVerify below
// TLS 1.2 anyway (here the Ed25519 signature openssl makes over the transcript) is refused with
// decrypt_error, however good the signature.
TEST(TLSServerHandshake, ServerRefusesEdDSACertificateVerifyBelowTLS12) {
  const std::string dir = TheServerFiles().dir;
  Conversation talk(kTLS11, 0, "rsa");
  talk.server.requireClientCertificate = 1;
  test::tls::LoadOwnCertificate(talk.client, dir + "/ed25519");
  ASSERT_NE(0, talk.Handshake());
  // The client's Certificate and ClientKeyExchange reach the server, its alert does not.
  const Bytes messages = HandshakeMessages(talk.clientOwner.Take());
  ASSERT_FALSE(messages.empty());
  const Bytes flight = HandshakeRecord(messages);
  ASSERT_EQ(0, talk.server.ReceiveData(flight.data(), static_cast<int32_t>(flight.size())))
      << talk.Failures();
  const Bytes transcript(talk.server.transcript.Bytes(),
                         talk.server.transcript.Bytes() + talk.server.transcript.Length());
  const std::string signature = OpenSSLEd25519Signature(dir, transcript);
  ASSERT_EQ(64u, signature.size());
  Bytes verify = {15};
  AppendUInt24(verify, 2 + signature.size());
  verify.push_back(0);
  verify.push_back(static_cast<uint8_t>(signature.size()));
  test::tls::Append(verify, reinterpret_cast<const uint8_t*>(signature.data()), signature.size());
  const Bytes record = HandshakeRecord(verify);
  EXPECT_EQ(276, talk.server.ReceiveData(record.data(), static_cast<int32_t>(record.size())));
  EXPECT_TRUE(HasStatus(talk.serverOwner, "Could not validate client certificate verify message"));
  EXPECT_EQ(0, talk.serverOwner.completions);
}

// A TLS 1.2 CertificateVerify must be signed with a pair the CertificateRequest listed (never
// MD5 or SHA-1) and hold exactly the pair and one signature: openssl signs the transcript of a
// handshake the server asked a certificate in, and the server answers each form.
TEST(TLSServerHandshake, CertificateVerifyUsesARequestedPair) {
  const std::string dir = TheServerFiles().dir;
  enum Edit { kAsSigned, kByteAfter, kFlipped, kNoSignature };
  const struct {
    const char* name;
    uint16_t scheme;
    const char* digest;
    Edit edit;
    int alert;  // 0: accepted
  } cases[] = {
      {"md5", 0x0101, "md5", kAsSigned, 47},
      {"sha1", 0x0201, "sha1", kAsSigned, 47},
      {"sha224", 0x0301, "sha224", kAsSigned, 47},
      {"sha512", 0x0601, "sha512", kAsSigned, 0},
      {"sha384", 0x0501, "sha384", kAsSigned, 0},
      {"a byte after the signature", 0x0401, "sha256", kByteAfter, 50},
      {"only the pair", 0x0401, "sha256", kNoSignature, 50},
      {"a wrong signature", 0x0401, "sha256", kFlipped, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conversation talk(kTLS12, 0xC02F, "rsa");
    talk.server.requireClientCertificate = 1;
    test::tls::LoadOwnCertificate(talk.client, dir + "/client");
    // The client's Certificate and ClientKeyExchange, without its own CertificateVerify (and
    // what follows its ChangeCipherSpec).
    Bytes answer;
    ASSERT_NO_FATAL_FAILURE(answer = ClientSecondFlight(talk));
    answer.resize(ChangeCipherSpecAt(answer));
    Bytes kept;
    for (const auto& [type, body] : SplitMessages(HandshakeMessages(answer))) {
      if (type != 11 && type != 16) continue;
      kept.push_back(type);
      AppendUInt24(kept, body.size());
      test::tls::Append(kept, body);
    }
    const Bytes first = HandshakeRecord(kept);
    ASSERT_EQ(0, talk.server.ReceiveData(first.data(), static_cast<int32_t>(first.size())))
        << talk.Failures();
    const Bytes transcript(talk.server.transcript.Bytes(),
                           talk.server.transcript.Bytes() + talk.server.transcript.Length());
    std::string signature = OpenSSLSignature(dir, "client", c.digest, transcript);
    ASSERT_EQ(256u, signature.size());
    if (c.edit == kFlipped) signature[100] = static_cast<char>(signature[100] ^ 1);
    Bytes body = {static_cast<uint8_t>(c.scheme >> 8), static_cast<uint8_t>(c.scheme)};
    if (c.edit != kNoSignature) {
      body.push_back(static_cast<uint8_t>(signature.size() >> 8));
      body.push_back(static_cast<uint8_t>(signature.size()));
      test::tls::Append(body, reinterpret_cast<const uint8_t*>(signature.data()), signature.size());
    }
    if (c.edit == kByteAfter) body.push_back(0);
    Bytes verify = {15};
    AppendUInt24(verify, body.size());
    test::tls::Append(verify, body);
    const Bytes record = HandshakeRecord(verify);
    const int rc = talk.server.ReceiveData(record.data(), static_cast<int32_t>(record.size()));
    if (!c.alert) {
      EXPECT_EQ(0, rc) << talk.Failures();
      EXPECT_FALSE(HasStatus(talk.serverOwner, "Could not validate client certificate verify"));
      continue;
    }
    EXPECT_NE(0, rc);
    EXPECT_EQ(c.alert, LastAlertOf(talk.serverOwner.wire));
    EXPECT_EQ(0, talk.serverOwner.completions);
  }
}

// A client Finished whose verify_data differs gets decrypt_error, one of another length
// decode_error: the client's own Finished is dropped and another goes out under its keys.
TEST(TLSServerHandshake, WrongFinishedFromClient) {
  const struct {
    size_t length;
    int alert;
  } cases[] = {{12, 51}, {11, 50}, {13, 50}, {0, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Conversation talk(kTLS12, 0xC02F, "rsa");
    // ClientKeyExchange and ChangeCipherSpec, without the Finished that follows.
    Bytes answer;
    ASSERT_NO_FATAL_FAILURE(answer = ClientSecondFlight(talk));
    ASSERT_LT(ChangeCipherSpecAt(answer), answer.size());
    answer.resize(ChangeCipherSpecAt(answer) + 6);
    ASSERT_EQ(0, talk.server.ReceiveData(answer.data(), static_cast<int32_t>(answer.size())))
        << talk.Failures();
    Bytes finished = {20};
    AppendUInt24(finished, c.length);
    test::tls::Append(finished, Bytes(c.length, 0x5A));
    talk.client.current.writeContext.sequenceNumber = 0;
    ASSERT_EQ(0, talk.client.WriteRecord(kContentHandshake, 0x0303, finished.data(),
                                         static_cast<int32_t>(finished.size())));
    const Bytes record = talk.clientOwner.Take();
    EXPECT_NE(0, talk.server.ReceiveData(record.data(), static_cast<int32_t>(record.size())));
    EXPECT_EQ(c.alert, LastAlertOf(talk.serverOwner.wire));
    EXPECT_EQ(0, talk.serverOwner.completions);
  }
}

// And the client's: a server that sends an Ed25519 certificate and signs its ECDHE parameters
// with it under TLS 1.1 (the flight of an ECDSA server, its Certificate and ServerKeyExchange
// signature replaced) fails the key-exchange check.
TEST(TLSServerHandshake, ClientRefusesEdDSAServerKeyExchangeBelowTLS12) {
  const std::string dir = TheServerFiles().dir;
  const std::string d = test::PeerPath(dir);
  ASSERT_EQ(0, test::RunPeerCommand("openssl x509 -in '" + d + "/ed25519.pem' -outform DER -out '" +
                                    d + "/ed25519.der'"));
  const std::string edCertificate = test::ReadWholeFile(dir + "/ed25519.der");
  ASSERT_FALSE(edCertificate.empty());
  Conversation talk(kTLS11, 0xC009, "ec");
  ASSERT_EQ(0, talk.server.StartHandshake());
  ASSERT_EQ(0, talk.client.StartHandshake());
  const Bytes hello = talk.clientOwner.Take();
  ASSERT_EQ(0, talk.server.ReceiveData(hello.data(), static_cast<int32_t>(hello.size())));
  // No record of the server's first flight is protected.
  const Bytes stream = HandshakeMessages(talk.serverOwner.Take());
  Bytes rebuilt;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const uint8_t type = stream[at];
    const size_t length =
        (size_t{stream[at + 1]} << 16) | (size_t{stream[at + 2]} << 8) | stream[at + 3];
    ASSERT_LE(at + 4 + length, stream.size());
    const uint8_t* body = stream.data() + at + 4;
    if (type == 11) {
      rebuilt.push_back(11);
      AppendUInt24(rebuilt, 3 + 3 + edCertificate.size());
      AppendUInt24(rebuilt, 3 + edCertificate.size());
      AppendUInt24(rebuilt, edCertificate.size());
      test::tls::Append(rebuilt, reinterpret_cast<const uint8_t*>(edCertificate.data()),
                        edCertificate.size());
    } else if (type == 12) {
      // curve_type, named_curve, the point: the parameters the signature covers.
      const size_t params = 4 + body[3];
      Bytes signedData;
      test::tls::Append(signedData, talk.client.pending.clientRandom.Bytes(), 32);
      test::tls::Append(signedData, talk.server.pending.serverRandom.Bytes(), 32);
      test::tls::Append(signedData, body, params);
      const std::string signature = OpenSSLEd25519Signature(dir, signedData);
      ASSERT_EQ(64u, signature.size());
      rebuilt.push_back(12);
      AppendUInt24(rebuilt, params + 2 + signature.size());
      test::tls::Append(rebuilt, body, params);
      rebuilt.push_back(0);
      rebuilt.push_back(static_cast<uint8_t>(signature.size()));
      test::tls::Append(rebuilt, reinterpret_cast<const uint8_t*>(signature.data()),
                        signature.size());
    } else {
      test::tls::Append(rebuilt, stream.data() + at, 4 + length);
    }
    at += 4 + length;
  }
  const Bytes record = HandshakeRecord(rebuilt);
  EXPECT_EQ(276, talk.client.ReceiveData(record.data(), static_cast<int32_t>(record.size())));
  ASSERT_FALSE(talk.clientOwner.failures.empty());
  EXPECT_EQ("276 Failed to verify key exchange signature", talk.clientOwner.failures.front());
}

// A renegotiation runs under the first handshake's keys and is bound to it.
TEST(TLSServerHandshake, RenegotiationFromClient) {
  Conversation talk(kTLS12, 0xC02F, "rsa");
  ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
  EXPECT_EQ(256, talk.client.negotiated.keyExchangeSize);
  // The second handshake runs on another group; both ends report that one.
  talk.client.supportedGroups12.AssignCStr("ecdhe_secp384r1");
  talk.client.renegotiating = 1;
  ASSERT_EQ(0, talk.client.SendClientHelloTLS());
  ASSERT_EQ(0, talk.Run()) << talk.Failures();
  EXPECT_TRUE(HasStatus(talk.serverOwner, "Rehandshake start"));
  EXPECT_TRUE(HasStatus(talk.serverOwner, "Rehandshake done"));
  EXPECT_EQ(384, talk.client.negotiated.keyExchangeSize);
  EXPECT_EQ(384, talk.server.negotiated.keyExchangeSize);
  talk.ExchangeData();

  // A renegotiation of a connection with the extended master secret must keep it.
  Conversation dropped(kTLS12, 0xC02F, "rsa");
  ASSERT_EQ(0, dropped.Handshake()) << dropped.Failures();
  ASSERT_EQ(1, dropped.server.extendedMasterSecret);
  dropped.client.useExtendedMasterSecret = 0;
  dropped.client.renegotiating = 1;
  ASSERT_EQ(0, dropped.client.SendClientHelloTLS());
  EXPECT_NE(0, dropped.Run());
  ASSERT_FALSE(dropped.serverOwner.failures.empty());
  EXPECT_EQ("276 The renegotiation drops the extended master secret",
            dropped.serverOwner.failures.back());

  // Not allowed: a warning no_renegotiation, the connection stays.
  Conversation denied(kTLS12, 0xC02F, "rsa");
  denied.server.allowRenegotiation = 0;
  ASSERT_EQ(0, denied.Handshake()) << denied.Failures();
  denied.client.renegotiating = 1;
  ASSERT_EQ(0, denied.client.SendClientHelloTLS());
  denied.Run();
  EXPECT_TRUE(HasStatus(denied.serverOwner,
                        "Renegotiate is disabled. Send NO_RENEGOTIATION alert message."));
}

// ---- scripted ClientHellos

// A ClientHello record from parts.
Bytes HelloRecord(const ClientHelloInfo& hello) {
  ByteString body;
  hello.Write(body);
  Bytes record = {22, 3, 1, 0, 0, 1, 0, 0, 0};
  const size_t n = static_cast<size_t>(body.Length());
  record[3] = static_cast<uint8_t>((n + 4) >> 8);
  record[4] = static_cast<uint8_t>(n + 4);
  record[6] = static_cast<uint8_t>(n >> 16);
  record[7] = static_cast<uint8_t>(n >> 8);
  record[8] = static_cast<uint8_t>(n);
  test::tls::Append(record, body.Bytes(), n);
  return record;
}

ClientHelloInfo BasicHello() {
  ClientHelloInfo hello;
  hello.version = 0x0303;
  hello.random = ByteString(Bytes(32, 7).data(), 32);
  hello.cipherSuites = {0xC02F, 0x002F};
  hello.compressionMethods = {0};
  TLSExtension& groups = hello.extensions.AppendNew();
  const uint16_t p256 = 23;
  WriteSupportedGroups(groups, &p256, 1);
  return hello;
}

struct ScriptedServer {
  AcceptingTransport owner;
  TLSEngine engine;
  explicit ScriptedServer(const std::string& certificate = "rsa") {
    engine.Reset(&owner, 0);
    engine.enabledProtocols = kTLS12 | kTLS11 | kTLS10;
    test::tls::LoadOwnCertificate(engine, TheServerFiles().dir + "/" + certificate);
    engine.StartHandshake();
  }
  int Receive(const Bytes& bytes) {
    return engine.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // The alert description of the last record written, -1 when it is no alert.
  int LastAlert() const { return LastAlertOf(owner.wire); }
  std::string LastFailure() const { return owner.failures.empty() ? "" : owner.failures.back(); }
};

// The pairs of the TLS 1.2 CertificateRequest: every kind of key the server checks, no MD5 or
// SHA-1, and the certificate types rsa_sign, dss_sign and ecdsa_sign.
TEST(TLSServerHandshake, CertificateRequestListsEveryCheckedKind) {
  ScriptedServer server;
  server.engine.requireClientCertificate = 1;
  ClientHelloInfo hello = BasicHello();
  SetVectorData(hello.extensions.AppendNew(), kExtSignatureAlgorithms,
                reinterpret_cast<const uint8_t*>("\x04\x01"), 2, 2);
  ASSERT_EQ(0, server.Receive(HelloRecord(hello))) << server.LastFailure();
  Bytes request;
  for (const auto& [type, body] : SplitMessages(HandshakeMessages(server.owner.wire))) {
    if (type == 13) request = body;
  }
  ASSERT_GE(request.size(), 4u);
  const Bytes types(request.begin() + 1, request.begin() + 1 + request[0]);
  EXPECT_EQ((Bytes{1, 2, 64}), types);
  const size_t at = 1 + request[0];
  const size_t length = size_t{request[at]} << 8 | request[at + 1];
  std::vector<uint16_t> pairs;
  for (size_t i = at + 2; i + 1 < at + 2 + length; i += 2) {
    pairs.push_back(static_cast<uint16_t>(request[i] << 8 | request[i + 1]));
  }
  for (uint16_t wanted : {0x0807, 0x0808, 0x0403, 0x0503, 0x0603, 0x0804, 0x0401, 0x0601}) {
    EXPECT_NE(pairs.end(), std::find(pairs.begin(), pairs.end(), wanted)) << std::hex << wanted;
  }
  for (uint16_t pair : pairs) {
    EXPECT_GT(pair >> 8, 2) << std::hex << pair;  // no MD5 (1) or SHA-1 (2)
  }
}

// The pair of a TLS 1.2 ServerKeyExchange is one the client listed: today's SHA-256 or SHA-384
// choice when listed, else the first the key can make; SHA-1 for a client without
// signature_algorithms; none gets handshake_failure in place of a ServerHello. openssl checks
// each signature over both randoms and the parameters.
TEST(TLSServerHandshake, KeyExchangeSignatureFollowsTheClientsList) {
  const std::string dir = TheServerFiles().dir;
  const struct {
    const char* certificate;
    uint16_t suite;
    std::vector<uint16_t> offered;  // empty: no signature_algorithms
    uint16_t expected;              // 0: refused with alert 40
  } cases[] = {
      {"rsa", 0xC02F, {0x0601}, 0x0601},
      {"rsa", 0xC02F, {0x0601, 0x0401}, 0x0401},
      {"rsa", 0xC030, {0x0401, 0x0501}, 0x0501},
      {"rsa", 0xC02F, {0x0101, 0x0501}, 0x0501},
      {"rsa", 0xC02F, {}, 0x0201},
      {"rsa", 0xC02F, {0x0804}, 0x0804},
      {"rsa", 0x009E, {0x0601, 0x0403}, 0x0601},
      {"rsa", 0xC02F, {0x0101, 0x0403}, 0},
      {"ec", 0xC02B, {0x0603}, 0x0603},
      {"ec", 0xC02B, {0x0401, 0x0203}, 0x0203},
      {"ec", 0xC02B, {}, 0x0203},
      {"ec", 0xC02B, {0x0101, 0x0301, 0x0401}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + std::to_string(c.suite) + " " +
                 std::to_string(c.offered.empty() ? 0 : c.offered.front()));
    ScriptedServer server(c.certificate);
    ClientHelloInfo hello = BasicHello();
    hello.cipherSuites = {c.suite};
    if (!c.offered.empty()) {
      Bytes list;
      for (uint16_t s : c.offered) {
        list.push_back(static_cast<uint8_t>(s >> 8));
        list.push_back(static_cast<uint8_t>(s));
      }
      SetVectorData(hello.extensions.AppendNew(), kExtSignatureAlgorithms, list.data(),
                    static_cast<int32_t>(list.size()), 2);
    }
    const int rc = server.Receive(HelloRecord(hello));
    if (!c.expected) {
      EXPECT_NE(0, rc);
      EXPECT_EQ(40, server.LastAlert());
      EXPECT_EQ(21, server.owner.wire.at(0));  // no ServerHello before it
      continue;
    }
    ASSERT_EQ(0, rc) << server.LastFailure();
    Bytes serverRandom, exchange;
    for (const auto& [type, body] : SplitMessages(HandshakeMessages(server.owner.wire))) {
      if (type == 2) serverRandom.assign(body.begin() + 2, body.begin() + 34);
      if (type == 12) exchange = body;
    }
    ASSERT_EQ(32u, serverRandom.size());
    ASSERT_FALSE(exchange.empty());
    // ECDHE: curve type, group, the point; DHE: p, g and Ys, each with a 16-bit length.
    size_t params = 0;
    if (c.suite == 0x009E) {
      for (int i = 0; i < 3; ++i)
        params += 2 + (size_t{exchange[params]} << 8 | exchange[params + 1]);
    } else {
      params = 4 + exchange[3];
    }
    ASSERT_LE(params + 4, exchange.size());
    EXPECT_EQ(c.expected, exchange[params] << 8 | exchange[params + 1]);
    Bytes signedData(32, 7);
    test::tls::Append(signedData, serverRandom);
    test::tls::Append(signedData, exchange.data(), params);
    const Bytes signature(exchange.begin() + static_cast<std::ptrdiff_t>(params + 4),
                          exchange.end());
    const bool pss = c.expected == 0x0804;
    const char* digest = pss ? "sha256" : TLS12HashName(c.expected >> 8);
    std::string lower(digest);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(OpenSSLVerifies(dir, c.certificate, lower, pss, signedData, signature));
  }
  // Without a pair to sign with, a shared suite that signs nothing serves.
  ScriptedServer server;
  ClientHelloInfo hello = BasicHello();
  hello.cipherSuites = {0xC02F, 0x009E, 0x009C};
  SetVectorData(hello.extensions.AppendNew(), kExtSignatureAlgorithms,
                reinterpret_cast<const uint8_t*>("\x01\x01\x04\x03"), 4, 2);
  ASSERT_EQ(0, server.Receive(HelloRecord(hello))) << server.LastFailure();
  for (const auto& [type, body] : SplitMessages(HandshakeMessages(server.owner.wire))) {
    if (type == 2) {
      EXPECT_EQ(0x009C, body[35 + body[34]] << 8 | body[36 + body[34]]);
    }
    EXPECT_NE(12, type);
  }
}

TEST(TLSServerHandshake, RefusesBadClientHellos) {
  struct Case {
    const char* name;
    void (*edit)(ClientHelloInfo&);
    int alert;
    std::string failure;
  };
  const Case cases[] = {
      {"compression", [](ClientHelloInfo& h) { h.compressionMethods = {1}; }, 47,
       "278 Could not agree on a compression method"},
      {"ssl2 version", [](ClientHelloInfo& h) { h.version = 0x0200; }, 40,
       "278 SSL 2.0 not supported"},
      {"ssl3 version", [](ClientHelloInfo& h) { h.version = 0x0300; }, 40,
       "276 Client wants SSL3.0 protocol, but the lowest enabled protocol is TLS1.0"},
      {"no common suite",
       [](ClientHelloInfo& h) {
         h.cipherSuites = {0x1301, 0x0030};
       },
       40, "278 Could not agree on a cipher suite"},
      {"only TLS 1.3",
       [](ClientHelloInfo& h) {
         const uint16_t v = 0x0304;
         WriteSupportedVersions(h.extensions.AppendNew(), &v, 1);
       },
       40, "276 Negotiate SSL version failed: client wants TLS1.3"},
      {"renegotiation_info mismatch",
       [](ClientHelloInfo& h) {
         const Bytes twelve(12, 0xAB);
         SetVectorData(h.extensions.AppendNew(), kExtRenegotiationInfo, twelve.data(), 12, 1);
       },
       47, "286 Invalid EXT_RENEGOTIATION_INFO"},
      {"ecdhe without group",
       [](ClientHelloInfo& h) {
         h.cipherSuites = {0xC02F};
         h.extensions.Clear();
       },
       40, "278 Could not agree on a cipher suite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    ClientHelloInfo hello = BasicHello();
    c.edit(hello);
    EXPECT_NE(0, server.Receive(HelloRecord(hello)));
    EXPECT_EQ(c.alert, server.LastAlert());
    EXPECT_EQ(c.failure, server.LastFailure());
  }
}

TEST(TLSServerHandshake, ExtensionBlockMustEndTheMessage) {
  ScriptedServer server;
  Bytes record = HelloRecord(BasicHello());
  record.push_back(0);  // one byte beyond the extension block
  record[4] = static_cast<uint8_t>(record[4] + 1);
  record[8] = static_cast<uint8_t>(record[8] + 1);
  EXPECT_NE(0, server.Receive(record));
  EXPECT_EQ(50, server.LastAlert());
}

// The client's messages come once each, in order.
TEST(TLSServerHandshake, ClientMessagesOutOfOrder) {
  // A Finished before any ClientKeyExchange.
  ScriptedServer server;
  ASSERT_EQ(0, server.Receive(HelloRecord(BasicHello())));
  const Bytes finished = {22, 3, 3, 0, 16, 20, 0, 0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_NE(0, server.Receive(finished));
  EXPECT_EQ(10, server.LastAlert());
  EXPECT_EQ("276 Finished", server.LastFailure());
  // A CertificateVerify without a certificate.
  ScriptedServer second;
  ASSERT_EQ(0, second.Receive(HelloRecord(BasicHello())));
  const Bytes verify = {22, 3, 3, 0, 8, 15, 0, 0, 4, 4, 1, 0, 0};
  EXPECT_NE(0, second.Receive(verify));
  EXPECT_EQ(10, second.LastAlert());
  EXPECT_EQ("276 CertificateVerify", second.LastFailure());
  // A second ClientHello during the handshake.
  ScriptedServer third;
  ASSERT_EQ(0, third.Receive(HelloRecord(BasicHello())));
  EXPECT_NE(0, third.Receive(HelloRecord(BasicHello())));
  EXPECT_EQ(10, third.LastAlert());
}

// ---- the cache

TEST(TLSSessionCache, EvictionLookupAndPurge) {
  SessionCache cache;
  auto session = [](int i) {
    TLSSession s;
    uint8_t id[32] = {};
    id[0] = static_cast<uint8_t>(i);
    id[1] = static_cast<uint8_t>(i >> 8);
    s.sessionId.Assign(id, 32);
    s.masterSecret.Assign(id, 32);
    s.version = 0x0303;
    s.cipherSuite = 0xC02F;
    return s;
  };
  for (int i = 0; i < 200; ++i) ASSERT_EQ(0, cache.Add(session(i)));
  EXPECT_EQ(200, cache.Count());
  // The 201st removes the oldest, never itself.
  ASSERT_EQ(0, cache.Add(session(200)));
  EXPECT_EQ(200, cache.Count());
  CachedSession found;
  EXPECT_FALSE(cache.Find(session(0).sessionId, found));
  EXPECT_TRUE(cache.Find(session(200).sessionId, found));
  EXPECT_TRUE(cache.Find(session(1).sessionId, found));
  EXPECT_EQ(0xC02Fu, found.cipherSuite);
  // An empty id never matches; an invalid entry is removed when found.
  EXPECT_FALSE(cache.Find(ByteString(), found));
  TLSSession broken = session(300);
  broken.masterSecret.Clear();
  ASSERT_EQ(0, cache.Add(broken));
  EXPECT_EQ(200, cache.Count());  // purged at once: it was the invalid one
  cache.Clear();
  ASSERT_EQ(0, cache.Add(broken));
  EXPECT_FALSE(cache.Find(broken.sessionId, found));
  EXPECT_EQ(0, cache.Count());
}

// Two connections' threads add and find on one cache at once.
TEST(TLSSessionCache, TwoThreadsShareOneCache) {
  SessionCache cache;
  auto work = [&cache](uint8_t tag) {
    for (int i = 0; i < 500; ++i) {
      TLSSession s;
      uint8_t id[32] = {tag, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
      s.sessionId.Assign(id, 32);
      s.masterSecret.Assign(id, 32);
      cache.Add(s);
      CachedSession found;
      cache.Find(s.sessionId, found);
    }
  };
  std::thread first(work, 1), second(work, 2);
  first.join();
  second.join();
  EXPECT_EQ(200, cache.Count());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// ---- scripted TLS 1.3 ClientHellos

ClientHelloInfo BasicHello13() {
  ClientHelloInfo hello;
  hello.version = 0x0303;
  hello.random = ByteString(Bytes(32, 9).data(), 32);
  hello.sessionId = ByteString(Bytes(32, 3).data(), 32);
  hello.cipherSuites = {0x1301};
  hello.compressionMethods = {0};
  const uint16_t version = 0x0304, groups[] = {29, 23}, scheme = 0x0804;
  WriteSupportedVersions(hello.extensions.AppendNew(), &version, 1);
  WriteSupportedGroups(hello.extensions.AppendNew(), groups, 2);
  SetVectorData(hello.extensions.AppendNew(), kExtSignatureAlgorithms,
                reinterpret_cast<const uint8_t*>("\x08\x04"), 2, 2);
  (void)scheme;
  const uint16_t shareGroup = 29;
  const ByteString share(Bytes(32, 0x55).data(), 32);
  WriteKeyShares(hello.extensions.AppendNew(), &shareGroup, &share, 1);
  return hello;
}

void RemoveExtension(ClientHelloInfo& hello, int32_t type) {
  TLSExtensionList kept;
  for (int32_t i = 0; i < hello.extensions.Count(); ++i) {
    if (hello.extensions.At(i).type != type) {
      TLSExtension& e = kept.AppendNew();
      e = hello.extensions.At(i);
    }
  }
  hello.extensions.Clear();
  hello.extensions.CopyFrom(kept);
}

// TLS_FALLBACK_SCSV in a ClientHello below the server's highest version gets
// inappropriate_fallback; at the highest version it changes nothing.
TEST(TLSServerHandshake, FallbackSCSV) {
  const struct {
    int32_t protocols;
    uint16_t version;
    bool refused;
  } cases[] = {
      {kTLS12 | kTLS11 | kTLS10, 0x0302, true},
      {kTLS12 | kTLS11 | kTLS10, 0x0301, true},
      {0xFFFF, 0x0303, true},
      {kTLS12 | kTLS11 | kTLS10, 0x0303, false},
      {kTLS11 | kTLS10, 0x0302, false},
      {kTLS11 | kTLS10, 0x0303, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.protocols) + " " + std::to_string(c.version));
    ScriptedServer server;
    server.engine.enabledProtocols = c.protocols;
    ClientHelloInfo hello = BasicHello();
    hello.version = c.version;
    hello.cipherSuites = {0xC013, 0x5600};
    const int rc = server.Receive(HelloRecord(hello));
    if (!c.refused) {
      EXPECT_EQ(0, rc) << server.LastFailure();
      EXPECT_EQ(22, server.owner.wire.at(0));
      continue;
    }
    EXPECT_NE(0, rc);
    EXPECT_EQ(86, server.LastAlert());
    EXPECT_EQ("276 The client fell back to a version below the highest enabled",
              server.LastFailure());
  }
}

// Extensions in a form no client may send: list lengths that do not match, empty lists,
// malformed host names, data in extended_master_secret, point formats without uncompressed.
TEST(TLSServerHandshake, RefusesMalformedExtensions) {
  const struct {
    const char* name;
    bool tls13;
    int32_t type;
    Bytes data;
    int alert;  // 0: accepted
  } cases[] = {
      {"host name with NUL", false, kExtServerName, {0, 6, 0, 0, 3, 'a', 0, 'b'}, 47},
      {"host name with a control byte", false, kExtServerName, {0, 6, 0, 0, 3, 'a', 1, 'b'}, 47},
      {"host name with a blank", false, kExtServerName, {0, 6, 0, 0, 3, 'a', ' ', 'b'}, 47},
      {"empty host name", false, kExtServerName, {0, 3, 0, 0, 0}, 50},
      {"name list longer than its data", false, kExtServerName, {0, 6, 0, 0, 2, 'a', 'b'}, 50},
      {"name list shorter than its data", false, kExtServerName, {0, 4, 0, 0, 2, 'a', 'b'}, 50},
      {"name longer than the list", false, kExtServerName, {0, 5, 0, 0, 3, 'a', 'b'}, 50},
      {"empty name list", false, kExtServerName, {0, 0}, 50},
      {"empty server_name", false, kExtServerName, {}, 50},
      {"two host names", false, kExtServerName, {0, 8, 0, 0, 1, 'a', 0, 0, 1, 'b'}, 47},
      {"a host name", false, kExtServerName, {0, 6, 0, 0, 3, 'a', '.', 'b'}, 0},
      {"extended_master_secret with data", false, kExtExtendedMasterSecret, {0}, 50},
      {"empty point formats", false, kExtECPointFormats, {0}, 50},
      {"point formats without uncompressed", false, kExtECPointFormats, {2, 1, 2}, 47},
      {"point formats longer than their data", false, kExtECPointFormats, {3, 1, 0}, 50},
      {"point formats with uncompressed", false, kExtECPointFormats, {2, 1, 0}, 0},
      {"empty signature_algorithms", false, kExtSignatureAlgorithms, {0, 0}, 50},
      {"odd signature_algorithms", false, kExtSignatureAlgorithms, {0, 3, 4, 1, 5}, 50},
      {"TLS 1.3 signature_algorithms shorter than their data",
       true,
       kExtSignatureAlgorithms,
       {0, 2, 8, 4, 4, 1},
       50},
      {"TLS 1.3 signature_algorithms longer than their data",
       true,
       kExtSignatureAlgorithms,
       {0, 4, 8, 4},
       50},
      {"TLS 1.3 empty signature_algorithms", true, kExtSignatureAlgorithms, {0, 0}, 50},
      {"TLS 1.3 supported_groups longer than their data",
       true,
       kExtSupportedGroups,
       {0, 6, 0, 29, 0, 23},
       50},
      {"TLS 1.3 host name with NUL", true, kExtServerName, {0, 6, 0, 0, 3, 'a', 0, 'b'}, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.engine.enabledProtocols = c.tls13 ? 0xFFFF : kTLS12 | kTLS11 | kTLS10;
    ClientHelloInfo hello = c.tls13 ? BasicHello13() : BasicHello();
    RemoveExtension(hello, c.type);
    hello.extensions.AppendNew().Set(c.type, c.data.data(), static_cast<int32_t>(c.data.size()));
    if (c.tls13 && c.type == kExtSupportedGroups) {
      // The key share stays after the groups it is of.
      RemoveExtension(hello, kExtKeyShare);
      const uint16_t group = 29;
      const ByteString share(Bytes(32, 0x55).data(), 32);
      WriteKeyShares(hello.extensions.AppendNew(), &group, &share, 1);
    }
    const int rc = server.Receive(HelloRecord(hello));
    if (!c.alert) {
      EXPECT_EQ(0, rc) << server.LastFailure();
      EXPECT_EQ(22, server.owner.wire.at(0));
      continue;
    }
    EXPECT_NE(0, rc);
    EXPECT_EQ(c.alert, server.LastAlert());
    EXPECT_EQ(21, server.owner.wire.at(0));
  }
}

// A ClientKeyExchange holds its value and nothing after it; an empty finite-field value without
// a client certificate is no value.
TEST(TLSServerHandshake, RefusesMalformedClientKeyExchange) {
  const struct {
    const char* name;
    uint16_t suite;
    bool byteAfter;  // else the value is replaced by an empty one
  } cases[] = {
      {"RSA with a byte after the block", 0x009C, true},
      {"ECDHE with a byte after the point", 0xC02F, true},
      {"DHE with a byte after the value", 0x009E, true},
      {"DHE without a value", 0x009E, false},
      {"ECDHE without a point", 0xC02F, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conversation talk(kTLS12, c.suite, "rsa");
    Bytes answer;
    ASSERT_NO_FATAL_FAILURE(answer = ClientSecondFlight(talk));
    answer.resize(ChangeCipherSpecAt(answer));
    Bytes exchange;
    for (const auto& [type, body] : SplitMessages(HandshakeMessages(answer))) {
      if (type != 16) continue;
      Bytes edited = body;
      if (c.byteAfter) {
        edited.push_back(0);
      } else {
        edited.assign(c.suite == 0xC02F ? 1 : 2, 0);
      }
      exchange.push_back(16);
      AppendUInt24(exchange, edited.size());
      test::tls::Append(exchange, edited);
    }
    ASSERT_FALSE(exchange.empty());
    const Bytes record = HandshakeRecord(exchange);
    EXPECT_NE(0, talk.server.ReceiveData(record.data(), static_cast<int32_t>(record.size())));
    EXPECT_EQ(50, LastAlertOf(talk.serverOwner.wire));
  }
}

// TLS 1.2 DHE follows the client's finite-field groups: a listed ffdhe group gives its own
// prime (the one of the server's preferred size when listed); only unknown finite-field groups
// rule DHE suites out, with insufficient_security when nothing else is shared; a client without
// finite-field groups gets the server's own prime.
TEST(TLSServerHandshake, FiniteFieldGroupsOfTheClient) {
  const struct {
    std::vector<uint16_t> groups;
    std::vector<uint16_t> suites;
    int32_t preferredBits;
    int expectedPrime;  // index into kNamedDHPrimes, -1 the classic prime, -2 ECDHE, -3 refused
  } cases[] = {
      {{256}, {0x009E}, 2048, 0},      {{257, 256}, {0x009E}, 2048, 0},
      {{257, 256}, {0x009E}, 1024, 1}, {{257, 256, 258}, {0x009E}, 4096, 2},
      {{300, 256}, {0x009E}, 2048, 0}, {{23}, {0x009E}, 2048, -1},
      {{}, {0x009E}, 2048, -1},        {{300, 23}, {0x009E, 0xC02F}, 2048, -2},
      {{300}, {0x009E}, 2048, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.groups.empty() ? 0 : c.groups.front()) + " " +
                 std::to_string(c.preferredBits));
    ScriptedServer server;
    server.engine.preferredDHBits = c.preferredBits;
    ClientHelloInfo hello = BasicHello();
    hello.cipherSuites = c.suites;
    RemoveExtension(hello, kExtSupportedGroups);
    if (!c.groups.empty()) {
      WriteSupportedGroups(hello.extensions.AppendNew(), c.groups.data(),
                           static_cast<int32_t>(c.groups.size()));
    }
    const int rc = server.Receive(HelloRecord(hello));
    if (c.expectedPrime == -3) {
      EXPECT_NE(0, rc);
      EXPECT_EQ(71, server.LastAlert());
      continue;
    }
    ASSERT_EQ(0, rc) << server.LastFailure();
    Bytes exchange;
    uint16_t suite = 0;
    for (const auto& [type, body] : SplitMessages(HandshakeMessages(server.owner.wire))) {
      if (type == 2) suite = static_cast<uint16_t>(body[35 + body[34]] << 8 | body[36 + body[34]]);
      if (type == 12) exchange = body;
    }
    if (c.expectedPrime == -2) {
      EXPECT_EQ(0xC02F, suite);
      continue;
    }
    EXPECT_EQ(0x009E, suite);
    ASSERT_GT(exchange.size(), 2u);
    const size_t length = size_t{exchange[0]} << 8 | exchange[1];
    const std::string prime = ToHex(exchange.data() + 2, length);
    std::string named;
    if (c.expectedPrime >= 0) named = kNamedDHPrimes[c.expectedPrime];
    for (char& ch : named) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c.expectedPrime >= 0) {
      EXPECT_EQ(named, prime);
    } else {
      EXPECT_EQ(size_t{256}, length);  // the server's own 2048-bit prime
      for (const char* p : kNamedDHPrimes) {
        std::string lower = p;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lower, prime);
      }
    }
  }
}

// No extension may come twice in a ClientHello, whichever version it asks for.
TEST(TLSServerHandshake, RefusesExtensionTypeGivenTwice) {
  const struct {
    bool tls13;
    int32_t type;
  } cases[] = {{false, kExtSupportedGroups},    {false, kExtExtendedMasterSecret},
               {false, kExtServerName},         {true, kExtSupportedVersions},
               {true, kExtSignatureAlgorithms}, {true, kExtKeyShare}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.tls13 ? " TLS 1.3" : " TLS 1.2"));
    ScriptedServer server;
    server.engine.enabledProtocols = 0xFFFF;
    ClientHelloInfo hello = c.tls13 ? BasicHello13() : BasicHello();
    if (c.type == kExtServerName) WriteServerName(hello.extensions.AppendNew(), "localhost");
    if (c.type == kExtExtendedMasterSecret) {
      SetVectorData(hello.extensions.AppendNew(), kExtExtendedMasterSecret, nullptr, 0, 0);
    }
    const TLSExtension first = *hello.extensions.Find(c.type);
    hello.extensions.AppendNew() = first;
    EXPECT_NE(0, server.Receive(HelloRecord(hello)));
    EXPECT_EQ(47, server.LastAlert());
    EXPECT_EQ(21, server.owner.wire.at(0));  // the alert comes in place of a ServerHello
  }
}

TEST(TLSServerHandshake13, RefusesBadClientHellos) {
  struct Case {
    const char* name;
    int32_t protocols;
    void (*edit)(ClientHelloInfo&);
    int alert;
    std::string failure;
  };
  const Case cases[] = {
      {"only TLS 1.3, no supported_versions", 0x3000,
       [](ClientHelloInfo& h) { RemoveExtension(h, kExtSupportedVersions); }, 40,
       "278 Could not agree on tls version. Only tls 1.3 is accepted."},
      {"older than every enabled version, no supported_versions", 0x0C00,
       [](ClientHelloInfo& h) {
         RemoveExtension(h, kExtSupportedVersions);
         h.version = 0x0302;
         h.cipherSuites = {0xC02F};
       },
       40, "276 Client wants TLS1.1 protocol, but the lowest enabled protocol is TLS1.2"},
      {"no signature_algorithms", 0xFFFF,
       [](ClientHelloInfo& h) { RemoveExtension(h, kExtSignatureAlgorithms); }, 40, ""},
      {"compression other than null", 0xFFFF,
       [](ClientHelloInfo& h) {
         h.compressionMethods = {0, 1};
       },
       47, "278 Could not agree on a compression method"},
      {"supported_groups without key_share", 0xFFFF,
       [](ClientHelloInfo& h) { RemoveExtension(h, kExtKeyShare); }, 109,
       "276 The ClientHello has supported_groups without key_share"},
      {"legacy version SSL 3.0", 0xFFFF, [](ClientHelloInfo& h) { h.version = 0x0300; }, 70,
       "276 A ClientHello with supported_versions names SSL3.0 as its legacy version"},
      {"share of a group not listed", 0xFFFF,
       [](ClientHelloInfo& h) {
         RemoveExtension(h, kExtKeyShare);
         const uint16_t g = 24;
         const ByteString share(Bytes(97, 4).data(), 97);
         WriteKeyShares(h.extensions.AppendNew(), &g, &share, 1);
       },
       47, ""},
      {"two shares of one group", 0xFFFF,
       [](ClientHelloInfo& h) {
         RemoveExtension(h, kExtKeyShare);
         const uint16_t g[] = {29, 29};
         const ByteString share[2] = {ByteString(Bytes(32, 4).data(), 32),
                                      ByteString(Bytes(32, 5).data(), 32)};
         WriteKeyShares(h.extensions.AppendNew(), g, share, 2);
       },
       47, ""},
      {"identities and binders differ in number", 0xFFFF,
       [](ClientHelloInfo& h) {
         const uint8_t modes[] = {1};
         SetVectorData(h.extensions.AppendNew(), kExtPSKKeyExchangeModes, modes, 1, 1);
         // One identity (5 bytes, age 0), no binder.
         const uint8_t psk[] = {0, 11, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0};
         h.extensions.AppendNew().Set(kExtPreSharedKey, psk, sizeof psk);
       },
       47, "276 Invalid Pre-Shared Key extension"},
      {"pre_shared_key not last", 0xFFFF,
       [](ClientHelloInfo& h) {
         const uint8_t psk[] = {0, 0, 0, 0};
         h.extensions.AppendNew().Set(kExtPreSharedKey, psk, sizeof psk);
         const uint8_t modes[] = {1};
         SetVectorData(h.extensions.AppendNew(), kExtPSKKeyExchangeModes, modes, 1, 1);
       },
       47, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.engine.enabledProtocols = c.protocols;
    ClientHelloInfo hello = BasicHello13();
    c.edit(hello);
    EXPECT_NE(0, server.Receive(HelloRecord(hello)));
    EXPECT_EQ(c.alert, server.LastAlert());
    if (!c.failure.empty()) {
      EXPECT_EQ(c.failure, server.LastFailure());
    }
  }
}

// A client's key share that is no value of its group is refused with illegal_parameter before
// the ServerHello: an all-zero X25519 or X448 key (which gives an all-zero secret), a point off
// its curve or (0,0), an empty share, and a finite-field share shorter or longer than p.
TEST(TLSServerHandshake13, RefusesInvalidKeyShares) {
  auto filled = [](size_t n, uint8_t value) { return Bytes(n, value); };
  auto point = [](size_t field, uint8_t x, uint8_t y) {
    Bytes out = {4};
    test::tls::Append(out, Bytes(field, x));
    test::tls::Append(out, Bytes(field, y));
    return out;
  };
  auto ffdhe = [](size_t n) {
    Bytes out(n, 0);
    out.back() = 2;
    return out;
  };
  const struct {
    const char* name;
    uint16_t group;
    Bytes share;
    bool accepted;
  } cases[] = {
      {"x25519 zero", 29, filled(32, 0), false},
      {"x448 zero", 30, filled(56, 0), false},
      {"p256 (0,0)", 23, point(32, 0, 0), false},
      {"p256 off the curve", 23, point(32, 1, 1), false},
      {"p384 (0,0)", 24, point(48, 0, 0), false},
      {"p521 off the curve", 25, point(66, 1, 2), false},
      {"x25519 empty", 29, Bytes(), false},
      {"ffdhe2048 one byte short", 256, ffdhe(255), false},
      {"ffdhe2048 one byte long", 256, ffdhe(257), false},
      {"ffdhe2048 of p's length", 256, ffdhe(256), true},
      {"x25519 of a real key", 29, filled(32, 0x55), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.engine.enabledProtocols = 0xFFFF;
    server.engine.supportedGroups13.AssignCStr(
        "ecdhe_x25519,ecdhe_x448,ecdhe_secp256r1,ecdhe_secp384r1,ecdhe_secp521r1,ffdhe_2048");
    ClientHelloInfo hello = BasicHello13();
    RemoveExtension(hello, kExtSupportedGroups);
    RemoveExtension(hello, kExtKeyShare);
    WriteSupportedGroups(hello.extensions.AppendNew(), &c.group, 1);
    const ByteString share = test::tls::FromBytes(c.share);
    WriteKeyShares(hello.extensions.AppendNew(), &c.group, &share, 1);
    const int rc = server.Receive(HelloRecord(hello));
    if (c.accepted) {
      EXPECT_EQ(0, rc) << server.LastFailure();
      EXPECT_EQ(22, server.owner.wire.at(0));
      continue;
    }
    EXPECT_NE(0, rc);
    EXPECT_EQ(47, server.LastAlert());
    EXPECT_EQ(21, server.owner.wire.at(0));  // in place of a ServerHello
  }
}

// A client with a legacy session id gets a ChangeCipherSpec right after the server's first
// handshake message, the ServerHello or the HelloRetryRequest, and only then; one without gets
// none.
TEST(TLSServerHandshake13, CompatibilityChangeCipherSpec) {
  // The content types of a flight's records.
  auto types = [](const Bytes& wire) {
    std::vector<int> out;
    for (size_t at = 0; at + 5 <= wire.size();
         at += 5 + (size_t{wire[at + 3]} << 8 | wire[at + 4])) {
      out.push_back(wire[at]);
      if (wire[at] == 20) {
        const auto start = wire.begin() + static_cast<std::ptrdiff_t>(at);
        EXPECT_EQ((Bytes{20, 3, 3, 0, 1, 1}), Bytes(start, start + 6));
      }
    }
    return out;
  };
  for (const bool withId : {true, false}) {
    SCOPED_TRACE(withId);
    ScriptedServer server;
    server.engine.enabledProtocols = 0xFFFF;
    ClientHelloInfo hello = BasicHello13();
    if (!withId) hello.sessionId.Clear();
    ASSERT_EQ(0, server.Receive(HelloRecord(hello))) << server.LastFailure();
    const std::vector<int> seen = types(server.owner.wire);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(22, seen[0]);
    EXPECT_EQ(withId ? 20 : 23, seen[1]);
    EXPECT_EQ(withId ? 1 : 0, std::count(seen.begin(), seen.end(), 20));
  }
  // After a HelloRetryRequest, and not again after the ServerHello.
  ScriptedServer retried;
  retried.engine.enabledProtocols = 0xFFFF;
  retried.engine.supportedGroups13.AssignCStr("ecdhe_secp256r1");
  ClientHelloInfo first = BasicHello13();
  ASSERT_EQ(0, retried.Receive(HelloRecord(first))) << retried.LastFailure();
  EXPECT_EQ((std::vector<int>{22, 20}), types(retried.owner.wire));
  retried.owner.wire.clear();
  ClientHelloInfo second = BasicHello13();
  RemoveExtension(second, kExtKeyShare);
  const uint16_t p256 = 23;
  // A point on P-256: its generator.
  const ByteString point = test::tls::FromBytes(
      test::tls::Hex("046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                     "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5"));
  WriteKeyShares(second.extensions.AppendNew(), &p256, &point, 1);
  ASSERT_EQ(0, retried.Receive(HelloRecord(second))) << retried.LastFailure();
  const std::vector<int> after = types(retried.owner.wire);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(22, after[0]);
  EXPECT_EQ(0, std::count(after.begin(), after.end(), 20));
}

// No accepted share: a HelloRetryRequest for the first accepted group; a second miss gets 50.
TEST(TLSServerHandshake13, HelloRetryRequestThenSecondMiss) {
  ScriptedServer server;
  server.engine.enabledProtocols = 0xFFFF;
  server.engine.supportedGroups13.AssignCStr("ecdhe_secp256r1");
  ASSERT_EQ(0, server.Receive(HelloRecord(BasicHello13())));
  EXPECT_EQ(1, server.engine.helloRetrySent);
  // The HelloRetryRequest: the fixed random, the suite and the group asked for.
  const Bytes& wire = server.owner.wire;
  ASSERT_GE(wire.size(), 5u + 4 + 2 + 32);
  EXPECT_EQ(2, wire[5]);
  EXPECT_EQ(0xCF, wire[11]);
  EXPECT_EQ(0x9C, wire[42]);
  EXPECT_TRUE(HasStatus(server.owner, "HelloRetryRequest message sent"));
  server.owner.wire.clear();
  EXPECT_NE(0, server.Receive(HelloRecord(BasicHello13())));
  EXPECT_EQ(50, server.LastAlert());

  // A second hello with a share of another accepted group than the one asked for gets 47.
  ScriptedServer other;
  other.engine.enabledProtocols = 0xFFFF;
  other.engine.supportedGroups13.AssignCStr("ecdhe_secp384r1,ecdhe_x25519");
  ClientHelloInfo first = BasicHello13();
  RemoveExtension(first, kExtSupportedGroups);
  RemoveExtension(first, kExtKeyShare);
  const uint16_t groups[] = {23, 24, 29};
  WriteSupportedGroups(first.extensions.AppendNew(), groups, 3);
  const uint16_t p256 = 23;
  const ByteString unused(Bytes(65, 4).data(), 65);
  WriteKeyShares(first.extensions.AppendNew(), &p256, &unused, 1);
  ASSERT_EQ(0, other.Receive(HelloRecord(first))) << other.LastFailure();
  ASSERT_EQ(1, other.engine.helloRetrySent);  // asks for secp384r1
  ClientHelloInfo second = BasicHello13();
  RemoveExtension(second, kExtSupportedGroups);
  WriteSupportedGroups(second.extensions.AppendNew(), groups, 3);
  other.owner.wire.clear();
  EXPECT_NE(0, other.Receive(HelloRecord(second)));  // brings x25519
  EXPECT_EQ(47, other.LastAlert());
}

// A TLS 1.2 answer of a server that has TLS 1.3 enabled ends its random with "DOWNGRD" 1.
TEST(TLSServerHandshake13, DowngradeSentinel) {
  for (const uint16_t version : {uint16_t{0x0303}, uint16_t{0x0302}}) {
    ScriptedServer server;
    server.engine.enabledProtocols = 0xFFFF;
    ClientHelloInfo hello = BasicHello();
    hello.version = version;
    hello.cipherSuites = {0xC013, 0x002F};
    ASSERT_EQ(0, server.Receive(HelloRecord(hello))) << server.LastFailure();
    const Bytes& wire = server.owner.wire;
    ASSERT_GE(wire.size(), 43u);
    // Record header 5, message header 4, version 2: the random is bytes 11 to 42.
    EXPECT_EQ("DOWNGRD", std::string(wire.begin() + 35, wire.begin() + 42));
    EXPECT_EQ(version == 0x0303 ? 1 : 0, wire[42]);
  }
}

// A TLS 1.3 client offering suites of which the server enables only TLS 1.2 ones gets TLS 1.2
// without the sentinel, which would make it refuse the connection.
TEST(TLSServerHandshake13, NoSentinelWhenNoTLS13SuiteIsEnabled) {
  ScriptedServer server;
  server.engine.enabledProtocols = 0xFFFF;
  server.engine.SetEnabledCipherSuites("TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256");
  ClientHelloInfo hello = BasicHello13();
  hello.cipherSuites = {0x1301, 0xC02F};
  RemoveExtension(hello, kExtSupportedVersions);
  const uint16_t versions[] = {0x0304, 0x0303};
  WriteSupportedVersions(hello.extensions.AppendNew(), versions, 2);
  ASSERT_EQ(0, server.Receive(HelloRecord(hello))) << server.LastFailure();
  const Bytes& wire = server.owner.wire;
  ASSERT_GE(wire.size(), 47u);
  EXPECT_EQ(0x03, wire[9]);
  EXPECT_EQ(0x03, wire[10]);
  EXPECT_NE("DOWNGRD", std::string(wire.begin() + 35, wire.begin() + 42));
  EXPECT_TRUE(HasStatus(server.owner, "No TLS1.3 cipher suite is selected, disable TLS1.3"));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// KeyUpdate from the client of an established TLS 1.3 connection: the server reads on under the
// next secret; a value other than 0 or 1 gets 47, a KeyUpdate before the end of the handshake 10.
TEST(TLSServerHandshake13, KeyUpdateFromClient) {
  using test::tls::EnginePair;
  {
    EnginePair pair(0x1301, 0x0304);
    pair.server.handshakeState = 10;
    ASSERT_EQ(0, pair.client.SendKeyUpdate(false));
    const std::string data = "after the update";
    int32_t sent = 0;
    ASSERT_EQ(0, pair.client.SendApplicationData(reinterpret_cast<const uint8_t*>(data.data()),
                                                 static_cast<int32_t>(data.size()), sent));
    ASSERT_EQ(0, pair.ClientToServer());
    EXPECT_EQ(data,
              std::string(pair.serverOwner.delivered.begin(), pair.serverOwner.delivered.end()));
  }
  const struct {
    int32_t state;
    uint8_t value;
    uint8_t alert;
  } cases[] = {{10, 2, 47}, {8, 0, 10}};
  for (const auto& c : cases) {
    EnginePair pair(0x1301, 0x0304);
    pair.server.handshakeState = c.state;
    const uint8_t message[5] = {24, 0, 0, 1, c.value};
    ASSERT_EQ(0, pair.client.WriteRecord(kContentHandshake, 0x0304, message, 5));
    EXPECT_NE(0, pair.ClientToServer());
    // The alert goes out under the server's keys: the client reads it.
    pair.ServerToClient();
    bool seen = false;
    for (const auto& s : pair.clientOwner.statuses) {
      seen |= s.find(AlertName(c.alert)) != std::string::npos;
    }
    for (const auto& e : pair.clientOwner.errors) {
      seen |= e.find(AlertName(c.alert)) != std::string::npos;
    }
    EXPECT_TRUE(seen) << static_cast<int>(c.alert);
  }
}

}  // namespace
}  // namespace tavrel
