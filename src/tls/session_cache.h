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

  // An entry without a ticket is valid with a session id and a master secret, for ever.
  bool IsValid() const { return !sessionId.IsEmpty() && !masterSecret.IsEmpty(); }
  int CopyFrom(const CachedSession& other);
};

class SessionCache {
 public:
  static constexpr int32_t kDefaultLimit = 200;

  SessionCache() = default;
  SessionCache(const SessionCache&) = delete;
  SessionCache& operator=(const SessionCache&) = delete;

  // A copy of the session goes to the end of the list (its created time set now); a list then
  // longer than its limit is purged once. 200 when memory runs out.
  int Add(const TLSSession& session);
  // The first entry with this session id, copied into out, when it is valid (an invalid one is
  // removed). An empty id never matches.
  bool Find(const ByteString& sessionId, CachedSession& out);
  // Removes every invalid entry; when there was none, the oldest valid entry.
  void Purge();
  int32_t Count();
  void Clear();
  int32_t limit = kDefaultLimit;

 private:
  void PurgeLocked();

  std::mutex lock_;
  std::vector<CachedSession> entries_;
};

}  // namespace tavrel
