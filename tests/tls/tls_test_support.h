// Helpers of the TLS tests: an in-memory owner for engines, a fixed environment, and keying of
// an engine's states without a handshake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cipher/vector_reader.h"
#include "support/peer_command.h"
#include "support/test_paths.h"
#include "tls/key_derivation.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel::test::tls {

using cipher::Bytes;
using cipher::Hex;
using cipher::ToHex;

// Appends bytes one by one: g++ 12 at -O3 warns falsely about vector::insert of a range.
inline void Append(Bytes& out, const uint8_t* data, size_t n) {
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) out.push_back(data[i]);
}
inline void Append(Bytes& out, const Bytes& more) {
  Append(out, more.data(), more.size());
}

inline Bytes ToBytes(const ByteString& s) {
  return Bytes(s.Bytes(), s.Bytes() + s.Length());
}
inline ByteString FromBytes(const Bytes& b) {
  return ByteString(b.data(), static_cast<int32_t>(b.size()));
}

// Runs a shell command of a peer and gives its standard output ("" when it failed).
inline std::string PeerOutput(const std::string& command) {
  const std::string dir = PeerTempDir("tls-peer");
  const std::string file = dir + "/out.txt";
  if (RunPeerCommand(command + " > '" + PeerPath(file) + "'") != 0) return "";
  std::string out;
  ReadFile(file, out);
  return out;
}

// The hex digits of a text ("AB:CD" or "abcd"), lower-cased, everything else dropped.
// An ACVP vector set of shared/vectors/acvp (prompts and answers), unpacked into dir.
inline bool LoadAcvp(const std::string& dir, const char* algorithm, cipher::Json& vectors,
                     cipher::Json& expected) {
  std::string texts[2];
  const char* names[2] = {"vectors", "expected"};
  for (int i = 0; i < 2; ++i) {
    const std::string file = dir + "/" + names[i] + ".json";
    if (RunPeerCommand("bzcat '" + PeerPath(VectorPath("acvp/")) + names[i] + "/" + algorithm +
                       ".bz2' > '" + PeerPath(file) + "'") != 0 ||
        !ReadFile(file, texts[i])) {
      return false;
    }
  }
  vectors = cipher::Json::Parse(texts[0]);
  expected = cipher::Json::Parse(texts[1]);
  return true;
}

inline std::string HexDigits(const std::string& text) {
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) out += c;
    if (c >= 'A' && c <= 'F') out += static_cast<char>(c + 32);
  }
  return out;
}

// The owner of an engine: keeps what the engine writes, delivers and reports.
class MemoryTransport : public TLSTransport {
 public:
  int ReportError(int code, const char* text) override {
    errors.push_back(std::to_string(code) + " " + text);
    return 0;
  }
  int ReportStatus(const char* text) override {
    statuses.emplace_back(text);
    return 0;
  }
  int AuthenticatePeerCertificate(const char*, const ByteString&, int, const char*, int&) override {
    return 0;
  }
  int WriteTransport(const uint8_t* data, int32_t length) override {
    ++writes;
    if (blockWrites) return kResultWouldBlock;
    wire.insert(wire.end(), data, data + length);
    return 0;
  }
  int Fail(int code, const char*) override { return code; }
  int OnHandshakeComplete(int) override { return 0; }
  int DeliverApplicationData(const uint8_t* data, int32_t length) override {
    delivered.insert(delivered.end(), data, data + length);
    ++deliveries;
    return 0;
  }
  int RequestServerCertificate(const char*, const char*, int&, ByteString&, ByteString&,
                               ByteString&) override {
    return 0;
  }
  // Takes what was written so far.
  Bytes Take() {
    Bytes out;
    out.swap(wire);
    return out;
  }

  Bytes wire;
  Bytes delivered;
  int writes = 0;
  int deliveries = 0;
  bool blockWrites = false;
  std::vector<std::string> errors;
  std::vector<std::string> statuses;
};

// A memory owner that also keeps the failures ("code text") and counts completed handshakes.
class RecordingTransport : public MemoryTransport {
 public:
  int Fail(int code, const char* text) override {
    failures.push_back(std::to_string(code) + " " + (text ? text : ""));
    return code;
  }
  int OnHandshakeComplete(int) override {
    ++completions;
    return 0;
  }

  int completions = 0;
  std::vector<std::string> failures;
};

// An engine that keeps the handshake messages it is given instead of handling them.
class RecordingEngine : public TLSEngine {
 public:
  int ProcessHandshakeMessage(const uint8_t* message, int32_t length) override {
    messages.emplace_back(message, message + length);
    return 0;
  }
  std::vector<Bytes> messages;
};

// Random bytes from a counter and a fixed clock, so records can be compared.
class FixedEnvironment : public TLSEnvironment {
 public:
  int Random(uint8_t* bytes, int32_t length) override {
    for (int32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(next++);
    return 0;
  }
  uint32_t UnixTime() override { return 0x5F5E1000u; }
  uint8_t next = 0x40;
};

// Fills a state with fixed randoms and master secret for the suite and version and derives its
// keys (TLS 1.0 to 1.2).
void FillState(ConnectionState& state, bool client, uint32_t suite, uint16_t version);

// Keys an engine's current state directly, both directions active: for TLS 1.2 and below
// through the key block, for TLS 1.3 with fixed traffic keys and IVs (the two roles match).
void KeyEngine(TLSEngine& engine, uint32_t suite, uint16_t version);

// A client and a server engine on memory transports, keyed alike.
struct EnginePair {
  EnginePair(uint32_t suite, uint16_t version);
  // Moves what one side wrote to the other; the result of ReceiveData.
  int ClientToServer();
  int ServerToClient();

  MemoryTransport clientOwner, serverOwner;
  FixedEnvironment clientEnvironment, serverEnvironment;
  TLSEngine client, server;
};

inline void FillState(ConnectionState& state, bool client, uint32_t suite, uint16_t version) {
  state.Reset();
  state.isClient = client ? 1 : 0;
  state.version = version;
  Bytes clientRandom(32, 0x11), serverRandom(32, 0x22), master(48, 0x33);
  state.clientRandom = FromBytes(clientRandom);
  state.serverRandom = FromBytes(serverRandom);
  state.masterSecret.Assign(master.data(), 48);
  state.readContext.suite = CipherSuiteInfo(suite);
  state.writeContext.suite = CipherSuiteInfo(suite);
  state.UpdatePRFHash();
  if (version < kVersionTLS13) DeriveKeyBlock(state);
}

inline void KeyEngine(TLSEngine& engine, uint32_t suite, uint16_t version) {
  ConnectionState& state = engine.current;
  FillState(state, engine.role != 0, suite, version);
  if (version == kVersionTLS13) {
    engine.tls13 = 1;
    const int32_t keyLength = state.readContext.suite.keyLength;
    Bytes clientKey(static_cast<size_t>(keyLength), 0x44), serverKey(clientKey.size(), 0x55);
    Bytes clientIV(12, 0x66), serverIV(12, 0x77);
    CipherSlot& clientSlot = engine.role ? state.writeContext : state.readContext;
    CipherSlot& serverSlot = engine.role ? state.readContext : state.writeContext;
    clientSlot.suite.SetKeyAndIV(clientKey.data(), keyLength, nullptr, 0);
    clientSlot.suite.SetAEADIV(clientIV.data(), 12);
    serverSlot.suite.SetKeyAndIV(serverKey.data(), keyLength, nullptr, 0);
    serverSlot.suite.SetAEADIV(serverIV.data(), 12);
  }
  state.readContext.active = state.writeContext.active = 1;
  engine.tlsState = 2;
}

inline EnginePair::EnginePair(uint32_t suite, uint16_t version) {
  client.Reset(&clientOwner, 1);
  server.Reset(&serverOwner, 0);
  client.environment = &clientEnvironment;
  server.environment = &serverEnvironment;
  KeyEngine(client, suite, version);
  KeyEngine(server, suite, version);
}

inline int EnginePair::ClientToServer() {
  Bytes bytes = clientOwner.Take();
  return server.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

inline int EnginePair::ServerToClient() {
  Bytes bytes = serverOwner.Take();
  return client.ReceiveData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace tavrel::test::tls
