// The readers of hello, ticket and CertificateRequest bodies, the client's checks of
// ServerHello and EncryptedExtensions, and the intake of peer key-exchange values.
#include <cstddef>
#include <cstdint>

#include "tls/keys/key_exchange_groups.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"

// Feeds one body to one parser per run: the first byte modulo 8 picks the target, the rest is the
// body. Modes 0 to 2 use message readers alone, 3 and 4 a client engine prepared with an offer, 5
// to 7 a key exchange. Return codes of the parsers are dropped, so a run fails only by crashing or
// by a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 8;
  const int32_t n = static_cast<int32_t>(size - 1);
  const uint8_t* body = data + 1;
  switch (mode) {
    case 0: {
      tavrel::ClientHelloInfo hello;
      hello.Read(body, n);
      tavrel::TLSExtensionList list;
      // A second reader starts again at the first byte, so the extension list is tried even when
      // the hello was refused.
      tavrel::WireReader in(body, n);
      list.ReadBlock(in);
      break;
    }
    case 1: {
      tavrel::ServerHelloInfo hello;
      hello.Read(body, n);
      break;
    }
    case 2: {
      tavrel::NewSessionTicketMessage ticket;
      ticket.present = true;
      ticket.Read(body, n);
      ticket.EarlyDataLimit();
      tavrel::CertificateRequestMessage request;
      request.Read(body, n);
      break;
    }
    case 3:
    case 4: {
      tavrel::TLSEngine engine;
      engine.Reset(nullptr, 1);
      engine.alpnProtocols.AssignCStr("h2,http/1.1");
      engine.serverName.AssignCStr("example.com");
      engine.secureRenegotiation = 1;
      tavrel::TLSExtensionList offered;
      const uint16_t suites[] = {0xC02F};
      engine.BuildClientHelloExtensions12(suites, 1, tavrel::ByteString(), offered);
      if (mode == 3) {
        engine.ParseServerHelloExtensions(body, n);
      } else {
        engine.OnEncryptedExtensions(body, n);
      }
      break;
    }
    default: {
      static const int32_t kGroups[] = {29, 30, 23};
      tavrel::KeyExchangeParams exchange;
      // Only modes 5 to 7 get here: first byte 14 gives mode 6, index 1, group 30.
      SetKeyExchangeGroup(exchange, kGroups[mode - 5]);
      if (exchange.GenerateEphemeralKey() == 0 && exchange.SetPeerPublicValue(body, n) == 0) {
        tavrel::ByteString secret;
        exchange.ComputeSharedSecret(secret);
      }
      break;
    }
  }
  return 0;
}
