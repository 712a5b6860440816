// From the pre-master secret to the record keys for SSL 3.0 and TLS 1.0 to 1.2, and the
// Finished verify data: the master secret (with the extended master secret of RFC 7627), the
// key block and its slices, installed by role into the state's cipher slots.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "tls/connection_state.h"

namespace tavrel {

// master = PRF(pre-master, "master secret", client_random + server_random) or, extended,
// PRF(pre-master, "extended master secret", HandshakeHash(transcript)); 48 bytes into the
// state. SSL 3.0 takes its own derivation.
int DeriveMasterSecret(ConnectionState& state, const uint8_t* preMaster, int32_t preMasterLength,
                       bool extendedMasterSecret, const ByteString& transcript);

// The key block of the state's read suite (both slots hold the same suite) cut into MAC keys,
// cipher keys and IVs, installed by role.
int DeriveKeyBlock(ConnectionState& state);

// Key installers: the client values go to the slot that carries client traffic (the write
// slot of a client state, the read slot of a server state).
int InstallClientKey(ConnectionState& state, const ByteString& key, const ByteString& iv);
int InstallServerKey(ConnectionState& state, const ByteString& key, const ByteString& iv);
int InstallMACKeys(ConnectionState& state, const ByteString& client, const ByteString& server);
int InstallAEADIVs(ConnectionState& state, const ByteString& client, const ByteString& server);

// The Finished value: SSL 3.0 hash with the sender label ("CLNT", "SRVR"), 12 bytes of
// PRF(master, label, HandshakeHash) for TLS 1.0-1.2, and for TLS 1.3 the HMAC keyed with the
// finished key in the MAC key of the slot of that side (ownSide: the write slot).
int ComputeVerifyData(const ConnectionState& state, const char* label, bool ownSide,
                      const ByteString& transcript, ByteString& out);

// Copies the selectable suite of that id into the slot (keys empty); another id leaves it.
int LoadSuiteIntoSlot(uint32_t suiteId, CipherSlot& slot);
// "LABEL <client random hex> <secret hex>\n", lower-case hex.
int FormatKeyLogLine(const char* label, const ByteString& clientRandom, const ByteString& secret,
                     ByteString& line);

}  // namespace tavrel
