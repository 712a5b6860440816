/*
 * Seals session state into tickets and opens them again. ProtectTicket serialises the fields,
 * encrypts them and appends a MAC; UnprotectTicket checks the MAC before it decrypts or parses.
 * Both take their keys from one random block made at first use, so tickets do not outlive the
 * process. Age is a separate question: UnprotectTicket does not call TicketIsFresh. The forms
 * without a server name pass null, which leaves the name out of the MAC.
 */
#include "tls/tls_ticket.h"

#include <cstring>

#include "crypto/cipher/aes.h"
#include "crypto/crypto_provider.h"
#include "crypto/random_source.h"
#include "platform/once.h"
#include "pubkey/constant_time.h"
#include "pubkey/edwards/ct_declassify.h"
#include "tls/cipher_suite_catalogue.h"
#include "tls/tls_wire.h"

namespace tavrel {

const char kTicketKeyName[] = "FEI45 Gjwblb Ltc";

namespace {

constexpr int32_t kNameLength = 16;
constexpr int32_t kIVLength = 16;
constexpr int32_t kMACLength = 32;

// The process ticket key: bytes 0-15 the AES key, 16-31 the HMAC key.
struct TicketKey {
  uint8_t bytes[32];
  // Result of the one attempt to make the key; both ticket functions return it when it is not 0.
  int result;
};
TicketKey gTicketKey;
plat::OnceFlag gTicketKeyOnce;

const TicketKey& ProcessTicketKey() {
  plat::CallOnce(gTicketKeyOnce, [] {
    gTicketKey.result = ProcessRandomSource().Generate(gTicketKey.bytes, 0, 32);
    // The constant-time check follows the key as secret.
    TAVREL_CLASSIFY(gTicketKey.bytes, sizeof gTicketKey.bytes);
  });
  return gTicketKey;
}

// AES-128-CTR with the IV as the first counter block, over any length.
int CtrInPlace(const uint8_t* key, const uint8_t* iv, ByteString& data) {
  // CTR mode XORs a keystream onto the data, so this one function both encrypts and decrypts.
  AESContext aes;
  if (int rc = aes.SetEncryptKey(key, 16)) return rc;
  uint8_t counter[16];
  std::memcpy(counter, iv, 16);
  const int32_t length = data.Length();
  const int32_t whole = length / 16 * 16;
  if (whole) {
    if (int rc = aes.CtrXor(counter, data.Bytes(), data.Bytes(), static_cast<size_t>(whole / 16))) {
      return rc;
    }
  }
  if (whole < length) {
    // CtrXor counts in whole blocks, so the tail goes through a padded copy: of 62 bytes, 48 are
    // done in place and 14 here.
    uint8_t block[16] = {};
    std::memcpy(block, data.Bytes() + whole, static_cast<size_t>(length - whole));
    if (int rc = aes.CtrXor(counter, block, block, 1)) return rc;
    std::memcpy(data.Bytes() + whole, block, static_cast<size_t>(length - whole));
  }
  return 0;
}

// The name enters the MAC input after the data but is not written to the ticket; null adds
// nothing.
int MAC(const uint8_t* key, const uint8_t* data, int32_t length, const char* name,
        ByteString& out) {
  ByteString k, d;
  int rc = k.Assign(key, 16);
  if (!rc) rc = d.Assign(data, length);
  if (!rc && name) rc = d.AppendCStr(name);
  return rc ? rc : ComputeHMACOnStrings(kHMACSHA256, k, d, out);
}

}  // namespace

TLSTicketState::TLSTicketState(uint16_t v, uint16_t s, const ByteString& resumption, uint32_t when)
    : version(v), suite(s), created(when) {
  secret.AssignString(resumption);
}

bool TicketIsFresh(uint32_t created, uint32_t now) {
  // The first test keeps the unsigned subtraction from wrapping, so a creation time later than now
  // counts as not fresh.
  return now >= created && now - created <= kTicketLifetimeSeconds;
}

int ProtectTicket(const TLSTicketState& state, ByteString& out) {
  return ProtectTicket(state, nullptr, out);
}

int UnprotectTicket(TLSTicketState& out, const uint8_t* bytes, int32_t length) {
  return UnprotectTicket(out, bytes, length, nullptr);
}

int ProtectTicket(const TLSTicketState& state, const char* serverName, ByteString& out) {
  const TicketKey& key = ProcessTicketKey();
  if (key.result) return key.result;
  // UnprotectTicket reads the fields in this same order. A 48-byte secret gives 2+2+2+48+4+4 = 62
  // bytes of state and a ticket of 16+16+2+62+32 = 128.
  WipingString plain;
  int rc = AppendUInt(plain, state.version, 2);
  if (!rc) rc = AppendUInt(plain, state.suite, 2);
  if (!rc) rc = AppendVector(plain, state.secret.Bytes(), state.secret.Length(), 2);
  if (!rc) rc = AppendUInt(plain, state.created, 4);
  if (!rc) rc = AppendUInt(plain, state.maxEarlyData, 4);
  uint8_t iv[kIVLength];
  // The AES key is shared by all tickets, so each needs its own IV: a repeated one would repeat
  // the keystream.
  if (!rc) rc = ProcessRandomSource().Generate(iv, 0, kIVLength);
  if (!rc) rc = CtrInPlace(key.bytes, iv, plain);
  if (rc) return rc;
  ByteString mac;
  rc = out.Assign(kTicketKeyName, kNameLength);
  if (!rc) rc = out.Append(iv, kIVLength);
  if (!rc) rc = AppendVector(out, plain.Bytes(), plain.Length(), 2);
  if (!rc) rc = MAC(key.bytes + 16, out.Bytes(), out.Length(), serverName, mac);
  return rc ? rc : out.AppendString(mac);
}

int UnprotectTicket(TLSTicketState& out, const uint8_t* bytes, int32_t length,
                    const char* serverName) {
  const int32_t head = kNameLength + kIVLength + 2;
  // At least 66 bytes must be there before the length at bytes 32 and 33 is read.
  if (!bytes || length < head + kMACLength) return kResultBadTicket;
  const int32_t n = bytes[head - 2] << 8 | bytes[head - 1];
  if (length != head + n + kMACLength) return kResultBadTicket;
  const TicketKey& key = ProcessTicketKey();
  if (key.result) return key.result;
  ByteString mac;
  if (int rc = MAC(key.bytes + 16, bytes, head + n, serverName, mac)) return rc;
  bool same = ct::EqualBytes(mac.Bytes(), bytes + head + n, kMACLength);
  TAVREL_DECLASSIFY(&same, sizeof same);  // the verdict is public
  if (!same) return kResultBadTicket;
  WipingString plain;
  if (int rc = plain.Assign(bytes + head, n)) return rc;
  if (int rc = CtrInPlace(key.bytes, bytes + kNameLength, plain)) return rc;
  // An authentic state is the server's own: its fields are parsed as they come.
  TAVREL_DECLASSIFY(plain.Bytes(), static_cast<size_t>(plain.Length()));
  WireReader in(plain);
  // Parsed into a local first, so a state that does not parse leaves out untouched.
  TLSTicketState state;
  state.version = static_cast<uint16_t>(in.ReadUInt(2));
  state.suite = static_cast<uint16_t>(in.ReadUInt(2));
  in.ReadVector(2, state.secret);
  state.created = in.ReadUInt(4);
  state.maxEarlyData = in.ReadUInt(4);
  if (in.Failed() || in.Remaining() != 0) return kResultBadTicket;
  out.version = state.version;
  out.suite = state.suite;
  out.created = state.created;
  out.maxEarlyData = state.maxEarlyData;
  return out.secret.AssignString(state.secret);
}

}  // namespace tavrel
