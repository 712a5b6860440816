/*
 * Derives the master secret from a pre-master secret, cuts the key block into MAC keys, cipher
 * keys and IVs, and computes Finished values and key log lines. ConnectionState carries results
 * between the derivation calls: DeriveMasterSecret fills masterSecret, which DeriveKeyBlock and,
 * below TLS 1.3, ComputeVerifyData read. The suite must be loaded in both slots before
 * DeriveKeyBlock, which installs keys into them. Client and server values reach the read or write
 * slot through isClient, so both ends share the same code.
 */
#include "tls/key_derivation.h"

#include "crypto/hash/hash_ids.h"
#include "crypto/hash/hmac_object.h"
#include "tls/record_protection.h"
#include "tls/tls_names.h"
#include "tls/tls_prf.h"

namespace tavrel {
namespace {

constexpr int32_t kMasterSecretLength = 48;
// A fixed amount that covers the non-AEAD suites; the unused tail is ignored. AES-256-CBC with
// SHA-384 needs 2 * 48 + 2 * 32 + 2 * 16 = 192 bytes. Asking the PRF for more does not change the
// bytes before.
constexpr int32_t kKeyBlockLength = 256;

// The client's keys protect what the client sends: that is the write slot on a client and the read
// slot on a server.
CipherSlot& ClientSlot(ConnectionState& state) {
  return state.isClient ? state.writeContext : state.readContext;
}
CipherSlot& ServerSlot(ConnectionState& state) {
  return state.isClient ? state.readContext : state.writeContext;
}

int Randoms(const ByteString& first, const ByteString& second, WipingString& out) {
  int rc = out.AssignString(first);
  return rc ? rc : out.AppendString(second);
}

// Takes the next length bytes and moves offset past them, so the order of the calls defines the
// layout of the block. A request beyond the end fails and leaves offset alone.
int Slice(const ByteString& block, int32_t& offset, int32_t length, WipingString& out) {
  if (offset + length > block.Length()) return kResultTLSProtocol;
  const int rc = out.Assign(block.Bytes() + offset, length);
  offset += length;
  return rc;
}

}  // namespace

// The label and seed depend on the version and on the extended master secret; the output is 48
// bytes in each case. SSL 3.0 is tested first, so extendedMasterSecret has no effect there.
int DeriveMasterSecret(ConnectionState& state, const uint8_t* preMaster, int32_t preMasterLength,
                       bool extendedMasterSecret, const ByteString& transcript) {
  WipingString seed;
  const char* label = "master secret";
  int rc = 0;
  if (state.version < kVersionTLS10) {
    label = "";
    rc = Randoms(state.clientRandom, state.serverRandom, seed);
  } else if (extendedMasterSecret) {
    label = "extended master secret";
    // The seed is the hash of the handshake instead of the two randoms, so the transcript must
    // hold the messages up to and including ClientKeyExchange and nothing later.
    rc = HandshakeHash(state.prfHash, transcript.Bytes(), transcript.Length(), seed);
  } else {
    rc = Randoms(state.clientRandom, state.serverRandom, seed);
  }
  if (rc) return rc;
  return TLSPRF(state.version, state.prfHash, preMaster, preMasterLength, label, seed.Bytes(),
                seed.Length(), kMasterSecretLength, state.masterSecret);
}

int InstallClientKey(ConnectionState& state, const ByteString& key, const ByteString& iv) {
  return ClientSlot(state).suite.SetKeyAndIV(key.Bytes(), key.Length(), iv.Bytes(), iv.Length());
}

int InstallServerKey(ConnectionState& state, const ByteString& key, const ByteString& iv) {
  return ServerSlot(state).suite.SetKeyAndIV(key.Bytes(), key.Length(), iv.Bytes(), iv.Length());
}

int InstallMACKeys(ConnectionState& state, const ByteString& client, const ByteString& server) {
  const int rc = ClientSlot(state).suite.SetMACKey(client.Bytes(), client.Length());
  return rc ? rc : ServerSlot(state).suite.SetMACKey(server.Bytes(), server.Length());
}

int InstallAEADIVs(ConnectionState& state, const ByteString& client, const ByteString& server) {
  const int rc = ClientSlot(state).suite.SetAEADIV(client.Bytes(), client.Length());
  return rc ? rc : ServerSlot(state).suite.SetAEADIV(server.Bytes(), server.Length());
}

// Needs masterSecret and both randoms. Sizes are taken from the read slot's suite alone, so both
// slots must hold the same suite. After a failure one slot may already have new keys while the
// other does not.
int DeriveKeyBlock(ConnectionState& state) {
  const CipherSuiteInfo& suite = state.readContext.suite;
  const bool ssl3 = state.version < kVersionTLS10;
  WipingString seed, block;
  // Server random first here, the reverse of the master secret's seed; swapping them gives keys
  // the peer does not have.
  int rc = Randoms(state.serverRandom, state.clientRandom, seed);
  if (rc) return rc;
  // This is the amount cut from the key block. For export suites the final key has the length
  // KeyLength() returns instead.
  const int32_t keyLength = suite.keyLength;
  const ByteString& master = state.masterSecret;
  WipingString clientKey, serverKey, clientIV, serverIV, clientMAC, serverMAC;
  int32_t offset = 0;
  if (suite.IsAEAD()) {
    // GCM and CCM take 4 fixed IV bytes per side; ChaCha20-Poly1305 a whole 12-byte IV.
    const int32_t ivLength =
        CipherKindOfName(suite.cipherName.CStr()) == RecordCipherKind::kChaChaPoly ? 12 : 4;
    // AEAD suites have no MAC keys, so just keys and IVs are requested: 2 * 16 + 2 * 4 = 40 bytes
    // for AES-128-GCM, 2 * 32 + 2 * 12 = 88 for ChaCha20-Poly1305.
    rc = TLSPRF(state.version, state.prfHash, master.Bytes(), master.Length(), "key expansion",
                seed.Bytes(), seed.Length(), 2 * keyLength + 2 * ivLength, block);
    if (!rc) rc = Slice(block, offset, keyLength, clientKey);
    if (!rc) rc = Slice(block, offset, keyLength, serverKey);
    if (!rc) rc = Slice(block, offset, ivLength, clientIV);
    if (!rc) rc = Slice(block, offset, ivLength, serverIV);
    ByteString none;
    // The keys go in with an empty IV because the AEAD IV parts are installed separately below.
    if (!rc) rc = InstallClientKey(state, clientKey, none);
    if (!rc) rc = InstallServerKey(state, serverKey, none);
    if (!rc) rc = InstallAEADIVs(state, clientIV, serverIV);
    return rc;
  }
  const int32_t hash = suite.MACHashId();
  // A negative id means the suite has no MAC hash; both MAC slices are then empty.
  const int32_t macLength = hash < 0 ? 0 : HashDigestSize(static_cast<uint32_t>(hash));
  const int32_t blockSize = suite.BlockSize();
  rc = TLSPRF(state.version, state.prfHash, master.Bytes(), master.Length(),
              ssl3 ? "" : "key expansion", seed.Bytes(), seed.Length(), kKeyBlockLength, block);
  // The order is fixed by the protocol: MAC keys, cipher keys, IVs, client before server. For
  // AES-128-CBC with SHA-1 the pieces start at 0, 20, 40, 56, 72 and 88 and end at 104.
  if (!rc) rc = Slice(block, offset, macLength, clientMAC);
  if (!rc) rc = Slice(block, offset, macLength, serverMAC);
  if (!rc) rc = Slice(block, offset, keyLength, clientKey);
  if (!rc) rc = Slice(block, offset, keyLength, serverKey);
  if (rc) return rc;
  // Export suites use the sliced keys as secrets for a second PRF run that yields the final keys.
  // Their IVs come from a separate block with an empty secret, not from the rest of the key block,
  // and the randoms are client first.
  if (suite.IsExport()) {
    WipingString randoms, finalKey, ivBlock;
    rc = Randoms(state.clientRandom, state.serverRandom, randoms);
    if (!rc) {
      rc = TLSPRF(state.version, state.prfHash, clientKey.Bytes(), clientKey.Length(),
                  "client write key", randoms.Bytes(), randoms.Length(), suite.KeyLength(),
                  finalKey);
    }
    if (!rc) rc = clientKey.AssignString(finalKey);
    if (!rc) {
      rc = TLSPRF(state.version, state.prfHash, serverKey.Bytes(), serverKey.Length(),
                  "server write key", randoms.Bytes(), randoms.Length(), suite.KeyLength(),
                  finalKey);
    }
    if (!rc) rc = serverKey.AssignString(finalKey);
    if (!rc) {
      rc = TLSPRF(state.version, state.prfHash, nullptr, 0, "IV block", randoms.Bytes(),
                  randoms.Length(), 2 * blockSize, ivBlock);
    }
    int32_t ivOffset = 0;
    if (!rc) rc = Slice(ivBlock, ivOffset, blockSize, clientIV);
    if (!rc) rc = Slice(ivBlock, ivOffset, blockSize, serverIV);
  } else {
    if (!rc) rc = Slice(block, offset, blockSize, clientIV);
    if (!rc) rc = Slice(block, offset, blockSize, serverIV);
  }
  if (!rc) rc = InstallMACKeys(state, clientMAC, serverMAC);
  if (!rc) rc = InstallClientKey(state, clientKey, clientIV);
  if (!rc) rc = InstallServerKey(state, serverKey, serverIV);
  return rc;
}

// Serves both the Finished we send and the one we expect. ownSide matters for TLS 1.3 alone; older
// versions tell the sides apart by label.
int ComputeVerifyData(const ConnectionState& state, const char* label, bool ownSide,
                      const ByteString& transcript, ByteString& out) {
  if (state.version < kVersionTLS10) {
    return ComputeSSL3Hash(label, state.masterSecret, transcript.Bytes(), transcript.Length(), out);
  }
  WipingString hash;
  int rc = HandshakeHash(state.prfHash, transcript.Bytes(), transcript.Length(), hash);
  if (rc) return rc;
  if (state.version == kVersionTLS13) {
    // In TLS 1.3 the label is unused: the slot's macKey is the HMAC key, the write slot's for our
    // own Finished and the read slot's for the peer's. The result has the hash's full length, not
    // the 12 bytes of TLS 1.0 to 1.2.
    const CipherSlot& slot = ownSide ? state.writeContext : state.readContext;
    HMACObject hmac;
    rc = hmac.Init(state.prfHash == kPRFSHA384 ? kHashSHA384 : kHashSHA256,
                   slot.suite.macKey.Bytes(), slot.suite.macKey.Length());
    return rc ? rc : hmac.ComputeMAC(hash.Bytes(), static_cast<uint32_t>(hash.Length()), out);
  }
  return TLSPRF(state.version, state.prfHash, state.masterSecret.Bytes(),
                state.masterSecret.Length(), label, hash.Bytes(), hash.Length(), 12, out);
}

// Writes the label, client random and secret separated by spaces and ended by a newline, in
// lowercase hex. A 32-byte random and a 48-byte secret give 64 and 96 digits; the byte 0xA5
// becomes "a5".
int FormatKeyLogLine(const char* label, const ByteString& clientRandom, const ByteString& secret,
                     ByteString& line) {
  static const char kHex[] = "0123456789abcdef";
  int rc = line.AssignCStr(label);
  if (!rc) rc = line.AppendByte(' ');
  const ByteString* parts[2] = {&clientRandom, &secret};
  for (int p = 0; p < 2 && !rc; ++p) {
    for (int32_t i = 0; !rc && i < parts[p]->Length(); ++i) {
      const uint8_t b = parts[p]->Bytes()[i];
      rc = line.AppendByte(static_cast<uint8_t>(kHex[b >> 4]));
      if (!rc) rc = line.AppendByte(static_cast<uint8_t>(kHex[b & 15]));
    }
    if (!rc) rc = line.AppendByte(p == 0 ? ' ' : '\n');
  }
  return rc;
}

}  // namespace tavrel
