// The server's cache of established TLS 1.0-1.2 sessions, looked up by session id. One cache
// object is shared by the engines of a listening server (the accepted engines take the
// listening engine's object), so every operation takes the cache's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/text/byte_string.h"

namespace tavrel {

struct TLSSession;

// One entry: what a later ClientHello must repeat to resume it, and the secret.
struct CachedSession {
  ByteString sessionId;
  WipingString masterSecret;
  TextString serverName;
  uint16_t version = 0;
  uint32_t cipherSuite = 0;
  int32_t extendedMasterSecret = 0;
  // Milliseconds of a steady clock when the entry was made.
  uint64_t created = 0;

  // An entry is valid with a session id and a master secret while it is younger than
  // lifetimeSeconds at now (milliseconds of the same clock as created).
  bool IsValid(uint64_t now, uint32_t lifetimeSeconds) const {
    return !sessionId.IsEmpty() && !masterSecret.IsEmpty() && now >= created &&
           now - created < uint64_t{lifetimeSeconds} * 1000;
  }
  int CopyFrom(const CachedSession& other);
};

class SessionCache {
 public:
  static constexpr int32_t kDefaultLimit = 200;
  // How long a session may be resumed after the full handshake that made it, in seconds (RFC
  // 5246 F.1.4: no more than 24 hours); it bounds the client's saved session as well.
  static constexpr uint32_t kDefaultLifetime = 24 * 60 * 60;

  SessionCache() = default;
  SessionCache(const SessionCache&) = delete;
  SessionCache& operator=(const SessionCache&) = delete;

  // A copy of the session goes to the end of the list (its created time set now, or kept from
  // an entry of the same session: resuming never makes a session younger); a list then longer
  // than its limit is purged once. 200 when memory runs out.
  int Add(const TLSSession& session);
  // The first entry with this session id, copied into out, when it is valid (an invalid or
  // expired one is removed). An empty id never matches.
  bool Find(const ByteString& sessionId, CachedSession& out);
  // Removes every invalid or expired entry; when there was none, the oldest valid entry.
  void Purge();
  int32_t Count();
  void Clear();
  int32_t limit = kDefaultLimit;
  uint32_t lifetime = kDefaultLifetime;

 private:
  void PurgeLocked();

  std::mutex lock_;
  std::vector<CachedSession> entries_;
};

}  // namespace tavrel
