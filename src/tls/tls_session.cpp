// The session record's times and tests: when a ticket came, its obfuscated age, whether the
// record may still be offered, and the copy of its TLS 1.3 ticket fields.
#include <cstring>

#include "tls/tls_engine.h"

namespace tavrel {

void TLSSession::SetCreatedTime(TLSEnvironment& environment) {
  createdTime = environment.CurrentTimeMillis();
}

uint64_t TLSSession::ObfuscatedTicketAge(TLSEnvironment& environment) const {
  return environment.CurrentTimeMillis() - createdTime + ticketAgeAdd;
}

bool TLSSession::IsValid(TLSEnvironment& environment, uint32_t lifetimeSeconds) const {
  const uint64_t now = environment.CurrentTimeMillis();
  if (!ticket.IsEmpty()) return now < createdTime + uint64_t{ticketLifetime} * 1000;
  return !sessionId.IsEmpty() && !masterSecret.IsEmpty() && now >= createdTime &&
         now - createdTime < uint64_t{lifetimeSeconds} * 1000;
}

bool TLSSession::MatchesHost(const char* host) const {
  const char* name = host ? host : "";
  return serverName.EqualsBytes(name, static_cast<int32_t>(std::strlen(name)));
}

int TLSSession::CopyTicket13(const TLSSession& other) {
  ticketLifetime = other.ticketLifetime;
  ticketAgeAdd = other.ticketAgeAdd;
  createdTime = other.createdTime;
  const int rc = resumptionSecret.AssignString(other.resumptionSecret);
  return rc ? rc : ticketNonce.AssignString(other.ticketNonce);
}

}  // namespace tavrel
