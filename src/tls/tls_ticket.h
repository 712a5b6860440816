// The session tickets the own server issues under TLS 1.3: the state they carry and its
// protection under a key made once per process (AES-128-CTR and HMAC-SHA256).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// The key name at the start of every protected ticket.
extern const char kTicketKeyName[];  // "FEI45 Gjwblb Ltc", 16 bytes
constexpr int kResultBadTicket = -1;
constexpr uint32_t kTicketLifetimeSeconds = 604800;

struct TLSTicketState {
  TLSTicketState() = default;
  TLSTicketState(uint16_t version, uint16_t suite, const ByteString& secret, uint32_t created);

  uint16_t version = 0x0304;
  uint16_t suite = 0;
  WipingString secret;  // the resumption master secret
  uint32_t created = 0;  // seconds since 1970, UTC
  uint32_t maxEarlyData = 0;
};

// Key name (16), random IV (16), 16-bit length n, the encrypted state (n), HMAC-SHA256 (32)
// over all before it.
int ProtectTicket(const TLSTicketState& state, ByteString& out);
// -1 for a ticket that is cut short, carries a MAC that differs (compared in constant time)
// or whose state does not parse; the key name is not compared.
int UnprotectTicket(TLSTicketState& out, const uint8_t* bytes, int32_t length);
// The same with the MAC covering, after the ticket bytes, the server name of the connection
// that issued the ticket: under another name the ticket does not verify. The layout stays.
int ProtectTicket(const TLSTicketState& state, const char* serverName, ByteString& out);
int UnprotectTicket(TLSTicketState& out, const uint8_t* bytes, int32_t length,
                    const char* serverName);
// Whether a ticket created at created is still usable at now (at most 604800 s old).
bool TicketIsFresh(uint32_t created, uint32_t now);

}  // namespace tavrel
