// The secret paths of the TLS record layer under valgrind's memcheck, with the secrets marked
// undefined so that a branch or an address that depends on them is reported:
// - CBC records (MAC-then-encrypt) opened with the keys and the ciphertext undefined, so that
//   the plaintext, the padding and the MAC are too: TLS 1.0, 1.1 (explicit IV) and 1.2, HMAC
//   with SHA-1, SHA-256 and SHA-384; a valid record, bad padding, a bad MAC and a pad byte
//   longer than the record;
// - AEAD records opened with an altered tag (AES-GCM under TLS 1.2, ChaCha20-Poly1305 under
//   TLS 1.3) and a valid AES-GCM record, the key and IV undefined;
// - the Finished value compared with the master secret undefined, the ticket MAC compared with
//   the process ticket key undefined, and the PSK binder compared with the resumption secret
//   undefined;
// - encrypt-then-MAC records, intact and with a bad padding under a right MAC.
// One case a run (argument 0 to kCases - 1); the exit code is non-zero when a result is wrong.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pubkey/constant_time.h"
#include "tls/connection_state.h"
#include "tls/key_derivation.h"
#include "tls/record_protection.h"
#include "tls/tls13_key_schedule.h"
#include "tls/tls_names.h"
#include "tls/tls_ticket.h"

namespace tavrel {
namespace {

using Bytes = std::vector<uint8_t>;

void Secret(const void* bytes, size_t length) {
  VALGRIND_MAKE_MEM_UNDEFINED(bytes, length);
}
void Public(const void* bytes, size_t length) {
  VALGRIND_MAKE_MEM_DEFINED(bytes, length);
}

int Wrong(const char* what) {
  std::fprintf(stderr, "tls ct check failed: %s\n", what);
  return 1;
}

// Keys a slot of the suite with fixed bytes; with secret set the key bytes are undefined
// before the cipher and the MAC are keyed from them.
int Key(CipherSlot& slot, uint32_t suite, bool secret) {
  slot.Reset();
  slot.suite = CipherSuiteInfo(suite);
  uint8_t key[32], mac[48], iv[16];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(0x40 + i);
  for (int i = 0; i < 48; ++i) mac[i] = static_cast<uint8_t>(0x90 + i);
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(0x10 + i);
  if (secret) {
    Secret(key, sizeof key);
    Secret(mac, sizeof mac);
    Secret(iv, sizeof iv);
  }
  const int32_t keyLength = slot.suite.KeyLength();
  int rc = 0;
  if (slot.suite.IsAEAD()) {
    rc = slot.suite.SetKeyAndIV(key, keyLength, nullptr, 0);
    const int32_t ivLength = suite >> 8 == 0x13 ? 12 : 4;
    if (!rc) rc = slot.suite.SetAEADIV(iv, ivLength);
  } else {
    rc = slot.suite.SetMACKey(mac, slot.suite.MACLength());
    if (!rc) rc = slot.suite.SetKeyAndIV(key, keyLength, iv, 16);
  }
  slot.active = 1;
  return rc;
}

// A CBC record built by hand: data, its MAC (altered on request) and pad + 1 padding bytes
// (one altered on request), behind an explicit IV from TLS 1.1 on; or, short, a record of the
// fewest blocks the MAC allows whose last byte claims 255 bytes of padding.
Bytes HandmadeCBC(CipherSlot& sender, uint16_t version, const Bytes& data, uint8_t pad, bool badMAC,
                  bool badPad, bool shortRecord) {
  const int32_t macLength = sender.suite.MACLength();
  const size_t ivLength = version >= 0x0302 ? 16 : 0;
  Bytes plain(ivLength, 0x5A);
  if (shortRecord) {
    plain.resize(ivLength + (static_cast<size_t>(macLength) + 1 + 15) / 16 * 16, 0x33);
    plain.back() = 255;
  } else {
    plain.insert(plain.end(), data.begin(), data.end());
    uint8_t mac[64];
    ComputeRecordMAC(sender.suite, version, sender.sequenceNumber, 23, data.data(),
                     static_cast<int32_t>(data.size()), mac);
    if (badMAC) mac[3] ^= 1;
    plain.insert(plain.end(), mac, mac + macLength);
    plain.resize(plain.size() + pad + 1u, pad);
    if (badPad) plain[plain.size() - 2] ^= 0x40;
  }
  ++sender.sequenceNumber;
  RecordCipher cipher = sender.suite.cipher;
  cipher.EncryptCBC(plain.data(), static_cast<int32_t>(plain.size()));
  Bytes record = {23, static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version),
                  static_cast<uint8_t>(plain.size() >> 8), static_cast<uint8_t>(plain.size())};
  record.insert(record.end(), plain.begin(), plain.end());
  return record;
}

struct CBCCase {
  uint32_t suite;
  uint16_t version;
};
const CBCCase kCBCCases[] = {
    {0x002F, 0x0301}, {0x002F, 0x0302}, {0x002F, 0x0303}, {0x003C, 0x0303}, {0xC028, 0x0303}};
constexpr int kCBCKinds = 4;  // valid, bad padding, bad MAC, short record
constexpr int kCBC = 5 * kCBCKinds;

int CheckCBC(int which) {
  const CBCCase& c = kCBCCases[which / kCBCKinds];
  const int kind = which % kCBCKinds;
  CipherSlot sender, receiver;
  if (Key(sender, c.suite, false) || Key(receiver, c.suite, true)) return Wrong("keys");
  const int32_t macLength = sender.suite.MACLength();
  // A long padding, so that the MAC may stand at many places.
  Bytes data(300, 'd');
  const size_t used = data.size() + static_cast<size_t>(macLength) + 1;
  const uint8_t pad = static_cast<uint8_t>(192 + (16 - (used + 192) % 16) % 16);
  const Bytes record = HandmadeCBC(sender, c.version, data, pad, kind == 2, kind == 1, kind == 3);
  // The received bytes are followed as secret too.
  Secret(record.data() + kRecordHeaderLength, record.size() - kRecordHeaderLength);
  RecordRules rules;
  rules.version = c.version;
  ByteString plain;
  RecordFailure failure;
  const int rc = OpenRecord(receiver, rules, record.data(), static_cast<int32_t>(record.size()),
                            plain, failure);
  if (kind != 0) {
    return rc == kResultTLSRecord && std::strcmp(failure.text, kInvalidMACText) == 0
               ? 0
               : Wrong("CBC record accepted");
  }
  if (rc) return Wrong("CBC record refused");
  Public(plain.Bytes(), static_cast<size_t>(plain.Length()));
  if (plain.Length() != kRecordHeaderLength + static_cast<int32_t>(data.size()) ||
      std::memcmp(plain.Bytes() + kRecordHeaderLength, data.data(), data.size()) != 0) {
    return Wrong("CBC content");
  }
  return 0;
}

// Encrypt-then-MAC under TLS 1.2: an intact record, and one whose MAC is right but whose
// padding is not; the padding of an authentic record is checked in fixed time too.
int CheckEncryptThenMAC(bool badPad) {
  CipherSlot sender, receiver;
  if (Key(sender, 0x002F, false) || Key(receiver, 0x002F, true)) return Wrong("keys");
  receiver.encryptThenMac = true;
  const Bytes data(100, 'e');
  const uint8_t pad = static_cast<uint8_t>(160 + (16 - (data.size() + 1 + 160) % 16) % 16);
  Bytes body(16, 0x5A);
  body.insert(body.end(), data.begin(), data.end());
  body.resize(body.size() + pad + 1u, pad);
  if (badPad) body[body.size() - 7] ^= 2;
  RecordCipher cipher = sender.suite.cipher;
  cipher.EncryptCBC(body.data(), static_cast<int32_t>(body.size()));
  uint8_t mac[20];
  ComputeRecordMAC(sender.suite, 0x0303, 0, 23, body.data(), static_cast<int32_t>(body.size()),
                   mac);
  body.insert(body.end(), mac, mac + 20);
  Bytes record = {23, 3, 3, static_cast<uint8_t>(body.size() >> 8),
                  static_cast<uint8_t>(body.size())};
  record.insert(record.end(), body.begin(), body.end());
  RecordRules rules;
  rules.version = 0x0303;
  ByteString plain;
  RecordFailure failure;
  const int rc = OpenRecord(receiver, rules, record.data(), static_cast<int32_t>(record.size()),
                            plain, failure);
  if (badPad) return rc == kResultTLSRecord ? 0 : Wrong("EtM padding accepted");
  if (rc) return Wrong("EtM record refused");
  Public(plain.Bytes(), static_cast<size_t>(plain.Length()));
  return plain.Length() == kRecordHeaderLength + 100 ? 0 : Wrong("EtM content");
}

// AEAD: 0 an altered AES-GCM tag under TLS 1.2, 1 an altered ChaCha20-Poly1305 tag under
// TLS 1.3, 2 a valid AES-GCM record under TLS 1.2.
int CheckAEAD(int which) {
  const uint32_t suite = which == 1 ? 0x1303 : 0xC02F;
  RecordRules rules;
  rules.version = which == 1 ? 0x0304 : 0x0303;
  rules.tls13 = which == 1;
  CipherSlot sender, receiver;
  if (Key(sender, suite, false) || Key(receiver, suite, true)) return Wrong("keys");
  const Bytes data(200, 'a');
  ByteString record;
  struct NoRandom : RecordRandom {
    int Fill(uint8_t*, int32_t) override { return 1; }
  } random;
  if (SealRecord(sender, rules, 23, 0x0303, data.data(), static_cast<int32_t>(data.size()), random,
                 record)) {
    return Wrong("seal");
  }
  if (which != 2) record.Bytes()[record.Length() - 1] ^= 1;
  Secret(record.Bytes() + kRecordHeaderLength,
         static_cast<size_t>(record.Length() - kRecordHeaderLength));
  ByteString plain;
  RecordFailure failure;
  const int rc = OpenRecord(receiver, rules, record.Bytes(), record.Length(), plain, failure);
  if (which != 2) return rc == 2010 ? 0 : Wrong("AEAD record accepted");
  if (rc) return Wrong("AEAD record refused");
  Public(plain.Bytes(), static_cast<size_t>(plain.Length()));
  return plain.Length() == kRecordHeaderLength + 200 ? 0 : Wrong("AEAD content");
}

// The Finished value of TLS 1.2 computed from an undefined master secret and compared in
// fixed time with a matching and with an altered received value.
int CheckFinished() {
  ConnectionState state;
  state.Reset();
  state.isClient = 1;
  state.version = 0x0303;
  uint8_t master[48];
  for (int i = 0; i < 48; ++i) master[i] = static_cast<uint8_t>(0x33 + i);
  state.masterSecret.Assign(master, 48);
  state.readContext.suite = CipherSuiteInfo(0xC02F);
  state.writeContext.suite = CipherSuiteInfo(0xC02F);
  state.UpdatePRFHash();
  ByteString transcript, received;
  transcript.Assign("client hello, server hello, ...", 31);
  if (ComputeVerifyData(state, "client finished", true, transcript, received)) {
    return Wrong("verify data");
  }
  Secret(state.masterSecret.Bytes(), 48);
  for (int altered = 0; altered < 2; ++altered) {
    ByteString expected;
    if (ComputeVerifyData(state, "client finished", false, transcript, expected)) {
      return Wrong("verify data");
    }
    Bytes peer(received.Bytes(), received.Bytes() + received.Length());
    if (altered) peer[11] ^= 0x80;
    bool same = expected.Length() == static_cast<int32_t>(peer.size()) &&
                ct::EqualBytes(peer.data(), expected.Bytes(), expected.Length());
    Public(&same, sizeof same);
    if (same == (altered != 0)) return Wrong("Finished compare");
  }
  return 0;
}

// A ticket of the own server under the process ticket key, which the ticket code marks
// undefined when it is made: intact, with an altered MAC and with an altered state.
int CheckTicket() {
  ByteString secret;
  secret.Assign("resumption master secret 32 byt", 32);
  const TLSTicketState state(0x0304, 0x1301, secret, 1700000000u);
  ByteString ticket;
  if (ProtectTicket(state, ticket)) return Wrong("protect ticket");
  Public(ticket.Bytes(), static_cast<size_t>(ticket.Length()));
  for (int altered = 0; altered < 3; ++altered) {
    Bytes bytes(ticket.Bytes(), ticket.Bytes() + ticket.Length());
    if (altered == 1) bytes.back() ^= 1;
    if (altered == 2) bytes[40] ^= 1;
    TLSTicketState out;
    const int rc = UnprotectTicket(out, bytes.data(), static_cast<int32_t>(bytes.size()));
    if ((rc == 0) != (altered == 0)) return Wrong("ticket verdict");
  }
  return 0;
}

// The binder of a ClientHello from an undefined resumption secret, compared in fixed time with
// a matching and an altered received binder.
int CheckBinder() {
  const int32_t prf = 2;  // SHA-256
  const int32_t bindersLength = SingleBinderLength(prf);
  Bytes hello(120 + static_cast<size_t>(bindersLength), 0x61);
  ByteString preceding, resumption, nonce, received;
  resumption.Assign("0123456789abcdef0123456789abcdef", 32);
  nonce.Assign("\x00\x01", 2);
  if (CalcPSKBinder(prf, preceding, hello.data(), static_cast<int32_t>(hello.size()), bindersLength,
                    resumption, nonce, received)) {
    return Wrong("binder");
  }
  Secret(resumption.Bytes(), 32);
  for (int altered = 0; altered < 2; ++altered) {
    ByteString expected;
    if (CalcPSKBinder(prf, preceding, hello.data(), static_cast<int32_t>(hello.size()),
                      bindersLength, resumption, nonce, expected)) {
      return Wrong("binder");
    }
    Bytes peer(received.Bytes(), received.Bytes() + received.Length());
    if (altered) peer[0] ^= 1;
    bool same = expected.Length() == static_cast<int32_t>(peer.size()) &&
                ct::EqualBytes(peer.data(), expected.Bytes(), expected.Length());
    Public(&same, sizeof same);
    if (same == (altered != 0)) return Wrong("binder compare");
  }
  return 0;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
  const int which = argc > 1 ? std::atoi(argv[1]) : 0;
  if (which < tavrel::kCBC) return tavrel::CheckCBC(which);
  switch (which - tavrel::kCBC) {
    case 0:
    case 1:
    case 2:
      return tavrel::CheckAEAD(which - tavrel::kCBC);
    case 3:
      return tavrel::CheckFinished();
    case 4:
      return tavrel::CheckTicket();
    case 5:
      return tavrel::CheckBinder();
    default:
      return tavrel::CheckEncryptThenMAC(which - tavrel::kCBC == 7);
  }
}
