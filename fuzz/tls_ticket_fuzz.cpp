// The server's session tickets and the pre_shared_key that carries them: the first byte picks
// what the rest is: a ticket to unprotect (with and without a server name); the fields of a
// state that must come back unchanged from a protected ticket, and not under another name or
// with a changed byte; or a ClientHello's pre_shared_key for the server to check, after a
// valid ticket of this process or alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tls/cipher_suite_info.h"
#include "tls/tls_engine.h"
#include "tls/tls_extensions.h"
#include "tls/tls_ticket.h"
#include "tls_null_owner.h"

namespace {

using tavrel::ByteString;
using tavrel::TLSTicketState;

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void Unprotect(const uint8_t* data, size_t size) {
  TLSTicketState state;
  tavrel::UnprotectTicket(state, data, static_cast<int32_t>(size));
  tavrel::UnprotectTicket(state, data, static_cast<int32_t>(size), "localhost");
}

void RoundTrip(const uint8_t* data, size_t size) {
  if (size < 12) return;
  TLSTicketState state(0x0304, static_cast<uint16_t>(data[0] << 8 | data[1]),
                       ByteString(data + 12, static_cast<int32_t>(size - 12)), Read32(data + 2));
  state.maxEarlyData = Read32(data + 6);
  ByteString ticket;
  if (tavrel::ProtectTicket(state, "localhost", ticket) != 0) return;
  TLSTicketState back;
  if (tavrel::UnprotectTicket(back, ticket.Bytes(), ticket.Length(), "localhost") != 0 ||
      back.version != state.version || back.suite != state.suite || back.created != state.created ||
      back.maxEarlyData != state.maxEarlyData || !back.secret.Equals(state.secret)) {
    std::abort();
  }
  if (tavrel::UnprotectTicket(back, ticket.Bytes(), ticket.Length(), "other.example") == 0) {
    std::abort();
  }
  const int32_t at = (data[10] << 8 | data[11]) % ticket.Length();
  ticket.Bytes()[at] ^= 0x01;
  if (tavrel::UnprotectTicket(back, ticket.Bytes(), ticket.Length(), "localhost") == 0) {
    std::abort();
  }
}

void PreSharedKey(bool withTicket, const uint8_t* data, size_t size) {
  tavrel::fuzz::NullOwner owner;
  tavrel::fuzz::FixedEnvironment environment(3, 9);
  tavrel::TLSEngine engine;
  engine.Reset(&owner, 0);
  engine.environment = &environment;
  engine.clientServerName.AssignCStr("localhost");
  // A ClientHello stands at the end of the transcript, as when the extension is read.
  const uint8_t hello[] = {1, 0, 0, 4, 3, 3, 0, 0};
  engine.clientHelloMessage.Assign(hello, sizeof hello);
  engine.transcript.Assign(hello, sizeof hello);
  tavrel::TLSExtension extension;
  extension.type = tavrel::kExtPreSharedKey;
  if (withTicket) {
    TLSTicketState state(0x0304, 0x1301, ByteString("0123456789abcdef0123456789abcdef", 32),
                         environment.UnixTime() - 60);
    ByteString ticket;
    if (tavrel::ProtectTicket(state, "localhost", ticket) != 0) return;
    // identities: the ticket and an age; the input holds the binders vector.
    const int32_t n = ticket.Length();
    const uint8_t head[] = {static_cast<uint8_t>((n + 6) >> 8), static_cast<uint8_t>(n + 6),
                            static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    const uint8_t age[] = {0, 0, 0, 0};
    extension.data.Assign(head, 4);
    extension.data.AppendString(ticket);
    extension.data.Append(age, 4);
    extension.data.Append(data, static_cast<int32_t>(size));
  } else {
    extension.data.Assign(data, static_cast<int32_t>(size));
  }
  int32_t selected = -1;
  engine.ProcessPreSharedKey(extension, tavrel::CipherSuiteInfo(0x1301), selected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  switch (data[0] % 4) {
    case 0:
      Unprotect(data + 1, size - 1);
      break;
    case 1:
      RoundTrip(data + 1, size - 1);
      break;
    default:
      PreSharedKey(data[0] % 4 == 3, data + 1, size - 1);
      break;
  }
  return 0;
}
