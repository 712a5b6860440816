// The portable half of the platform TLS path: the readers of handshake records (SChannel hands
// us its tokens and the peer's flights as bytes), the CryptoAPI algorithm names of the platform
// cipher list, the ALPN buffer, the credential records and the negotiated-parameters text.
// Every reader checks each length against the bytes present.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "platform/schannel_records.h"

namespace tavrel {

// The 24-bit big-endian value at data (the caller checked that three bytes are there).
uint32_t ReadUInt24BE(const uint8_t* data);

// The first handshake type of one complete handshake record whose messages fill it exactly;
// -1 for anything else.
int PeekHandshakeType(const uint8_t* data, int32_t length);

// The version and suite names and the ALPN protocol of a ServerHello record (the version of
// supported_versions when present); the record length from its header. False when the bytes
// are no well-formed ServerHello.
bool DescribeServerHello(const uint8_t* data, int32_t length, TextString& version,
                         TextString& suite, TextString& alpn, uint32_t& recordLength);

// "Cipher Suites:\r\n    " and the offered suites of a ClientHello record; false (and empty)
// when the bytes are no well-formed ClientHello.
bool DescribeClientHelloSuites(const uint8_t* data, int32_t length, TextString& out);

// The first certificate of the Certificate message that the handshake records hold (the
// messages may span records; records of other types are passed over); 0, or 281 when the
// bytes hold none or a length does not fit.
int ReadPeerCertificateNames(const uint8_t* data, int32_t length, ByteString& certificate);

// The ALG_ID of a CryptoAPI algorithm name ("CALG_AES_128"), case-insensitive.
bool CalgNameToId(const char* name, uint32_t& id);
// The ids of a ";"-separated list of names, trimmed; unknown names left out, at most 32.
constexpr int32_t kMaxSChannelAlgorithms = 32;
int32_t SChannelCipherAlgorithms(const char* text, uint32_t (&ids)[kMaxSChannelAlgorithms]);
// Whether every name of the platform cipher list is known ("*" or empty: all).
bool PlatformCipherListIsValid(const char* text, TextString& firstUnknown);

// The APPLICATION_PROTOCOLS buffer for a ","-separated list (names of 1..255 bytes); empty when
// no name is usable.
int BuildALPNBuffer(const char* protocols, ByteString& out);

// What the credentials are acquired with.
struct SChannelCredentialInput {
  const void* certificateContext = nullptr;
  uint32_t protocols = 0;
  uint32_t minimumStrength = 0;
  const char* cipherList = nullptr;
  bool useDefaultCredentials = false;
  bool outbound = true;
};

// The credential record SChannel reads; the pointers point into this object.
struct SChannelCredentialRecords {
  bool useVersion5 = false;
  plat::SChannelCred v4;
  plat::SChCredentials v5;
  plat::TLSParameters parameters;
  const void* certificate = nullptr;
  uint32_t algorithms[kMaxSChannelAlgorithms] = {};
  void* Record() { return useVersion5 ? static_cast<void*>(&v5) : static_cast<void*>(&v4); }
};
// Fills the records (version 5 when both TLS 1.3 bits are set, else version 4). Not copyable
// once built: the pointers refer to its own members.
void BuildSChannelCredentials(const SChannelCredentialInput& input, SChannelCredentialRecords& out);

// The names the negotiated-parameters text uses.
const char* SChannelProtocolName(uint32_t protocol, TextString& scratch);
const char* SChannelCipherName(uint32_t algorithm, TextString& scratch);
const char* SChannelExchangeName(uint32_t algorithm, TextString& scratch);
// "Negotiated SSL parameters: Protocol: ... Key exchange strength: %d ".
int DescribeSChannelConnection(const plat::SecConnectionInfo& info, TextString& out);

}  // namespace tavrel
