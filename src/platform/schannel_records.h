// The SChannel records the platform TLS path hands to secur32 and reads back from it, in the
// layout of the system's (32-bit words, pointers of the build). The declarations are ours.
#pragma once

#include <cstdint>

namespace plat {

// SCHANNEL_CRED, version 4.
struct SChannelCred {
  uint32_t version = 4;
  uint32_t credentialCount = 0;
  const void* const* credentials = nullptr;  // certificate contexts
  void* rootStore = nullptr;
  uint32_t mapperCount = 0;
  void** mappers = nullptr;
  uint32_t supportedAlgorithmCount = 0;
  const uint32_t* supportedAlgorithms = nullptr;
  uint32_t enabledProtocols = 0;
  uint32_t minimumCipherStrength = 0;
  uint32_t maximumCipherStrength = 0;
  uint32_t sessionLifespan = 0;
  uint32_t flags = 0;
  uint32_t credentialFormat = 0;
};

// TLS_PARAMETERS: one set of protocol limits of SCH_CREDENTIALS.
struct TLSParameters {
  uint32_t alpnIdCount = 0;
  void* alpnIds = nullptr;
  uint32_t disabledProtocols = 0;
  uint32_t disabledCryptoCount = 0;
  void* disabledCrypto = nullptr;
  uint32_t flags = 0;
};

// SCH_CREDENTIALS, version 5 (the form that can speak TLS 1.3).
struct SChCredentials {
  uint32_t version = 5;
  uint32_t credentialFormat = 0;
  uint32_t credentialCount = 0;
  const void* const* credentials = nullptr;
  void* rootStore = nullptr;
  uint32_t mapperCount = 0;
  void** mappers = nullptr;
  uint32_t sessionLifespan = 0;
  uint32_t flags = 0;
  uint32_t tlsParameterCount = 0;
  TLSParameters* tlsParameters = nullptr;
};

// SecPkgContext_StreamSizes (attribute 4).
struct SecStreamSizes {
  uint32_t header = 0;
  uint32_t trailer = 0;
  uint32_t maximumMessage = 0;
  uint32_t buffers = 0;
  uint32_t blockSize = 0;
};

// SecPkgContext_ConnectionInfo (attribute 0x5A).
struct SecConnectionInfo {
  uint32_t protocol = 0;
  uint32_t cipher = 0;
  uint32_t cipherStrength = 0;
  uint32_t hash = 0;
  uint32_t hashStrength = 0;
  uint32_t exchange = 0;
  uint32_t exchangeStrength = 0;
};

// SecPkgContext_ApplicationProtocol (attribute 0x23).
struct SecApplicationProtocol {
  uint32_t negotiationStatus = 0;
  uint32_t negotiationExtension = 0;
  uint8_t protocolIdSize = 0;
  uint8_t protocolId[255] = {};
};

constexpr uint32_t kSecBufferEmpty = 0;
constexpr uint32_t kSecBufferExtra = 5;
constexpr uint32_t kSecBufferStreamTrailer = 6;
constexpr uint32_t kSecBufferStreamHeader = 7;
constexpr uint32_t kSecBufferApplicationProtocols = 18;

constexpr int32_t kSecEOk = 0;
constexpr int32_t kSecIIncompleteCredentials = 0x00090320;
constexpr int32_t kSecIContextExpired = 0x00090317;
constexpr int32_t kSecIRenegotiate = 0x00090321;
constexpr int32_t kSecEIncompleteMessage = static_cast<int32_t>(0x80090318u);
constexpr int32_t kCertECNNoMatch = static_cast<int32_t>(0x800B010Fu);

constexpr uint32_t kSecAttrStreamSizes = 4;
constexpr uint32_t kSecAttrApplicationProtocol = 0x23;
constexpr uint32_t kSecAttrRemoteCertContext = 0x53;
constexpr uint32_t kSecAttrConnectionInfo = 0x5A;
constexpr uint32_t kIscRetExtendedError = 0x4000;

constexpr uint32_t kSChannelShutdown = 1;
constexpr uint32_t kSChannelAlert = 2;

}  // namespace plat
