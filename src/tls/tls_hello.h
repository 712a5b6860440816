// The hello and ticket message bodies: ClientHello, ServerHello (and HelloRetryRequest), the
// TLS 1.3 NewSessionTicket and CertificateRequest.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/byte_string.h"
#include "tls/tls_extensions.h"

namespace tavrel {

struct ClientHelloInfo {
  uint16_t version = 0;
  ByteString random;
  ByteString sessionId;
  std::vector<uint16_t> cipherSuites;
  std::vector<uint8_t> compressionMethods;
  TLSExtensionList extensions;

  int Write(ByteString& out) const;
  int Read(const uint8_t* body, int32_t length);
};

struct ServerHelloInfo {
  uint16_t version = 0;
  ByteString random;
  ByteString sessionId;
  uint16_t cipherSuite = 0;
  uint8_t compressionMethod = 0;
  TLSExtensionList extensions;

  int Write(ByteString& out) const;
  int Read(const uint8_t* body, int32_t length);
};

struct NewSessionTicketMessage {
  bool present = false;
  uint32_t lifetime = 0;
  uint32_t ageAdd = 0;
  ByteString nonce;
  ByteString ticket;
  TLSExtensionList extensions;

  int Write(ByteString& out) const;
  int Read(const uint8_t* body, int32_t length);
  // The early_data limit, 0 without the extension.
  uint32_t EarlyDataLimit() const;
  int SetEarlyDataLimit(uint32_t limit);
};

struct CertificateRequestMessage {
  ByteString context;
  TLSExtensionList extensions;

  int Write(ByteString& out) const;
  int Read(const uint8_t* body, int32_t length);
};

// The version a hello names: its supported_versions (first two bytes) or its version field.
uint16_t SelectedVersion(uint16_t helloVersion, const TLSExtensionList& extensions);
// A ClientHello's versions: its supported_versions, or the legacy version and each below it
// down to TLS 1.0.
std::vector<uint16_t> SupportedVersionsOffered(const ClientHelloInfo& hello);

}  // namespace tavrel
