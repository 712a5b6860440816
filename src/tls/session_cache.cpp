/*
 * Keeps sessions in one vector, in the order they were added, behind a single lock. Add builds its
 * entry before it takes the lock, appends it and evicts when the list outgrows limit. Find hands
 * out a copy, so no reference into the vector outlives the lock. Ages are measured on a steady
 * clock, which changes to the wall clock do not move.
 */
#include "tls/session_cache.h"

#include <chrono>

#include "tls/tls_engine.h"

namespace tavrel {
namespace {

uint64_t NowMillis() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The first failed copy stops the string copies after it, but the plain fields are set regardless.
// After a nonzero result the target is only partly filled and must be dropped, as Add and Find do.
int CachedSession::CopyFrom(const CachedSession& other) {
  int rc = sessionId.AssignString(other.sessionId);
  if (!rc) rc = masterSecret.AssignString(other.masterSecret);
  if (!rc) rc = serverName.AssignString(other.serverName);
  version = other.version;
  cipherSuite = other.cipherSuite;
  extendedMasterSecret = other.extendedMasterSecret;
  created = other.created;
  return rc;
}

int SessionCache::Add(const TLSSession& session) {
  CachedSession entry;
  int rc = entry.sessionId.AssignString(session.sessionId);
  if (!rc) rc = entry.masterSecret.AssignString(session.masterSecret);
  if (!rc) rc = entry.serverName.AssignString(session.serverName);
  if (rc) return rc;
  entry.version = session.version;
  entry.cipherSuite = session.cipherSuite;
  entry.extendedMasterSecret = session.extendedMasterSecret;
  entry.created = NowMillis();
  std::lock_guard<std::mutex> guard(lock_);
  // The entry takes the earliest time found under the same id and secret: a session stored at 1000
  // and added again at 5000 is stored as 1000. The older duplicate stays in the list.
  for (const CachedSession& e : entries_) {
    if (e.sessionId.Equals(entry.sessionId) && e.masterSecret.Equals(entry.masterSecret) &&
        e.created < entry.created) {
      entry.created = e.created;
    }
  }
  entries_.emplace_back();
  rc = entries_.back().CopyFrom(entry);
  if (rc) {
    entries_.pop_back();
    return rc;
  }
  // std::mutex is not recursive, so the variant that expects the lock to be held is needed here.
  if (static_cast<int32_t>(entries_.size()) > limit) PurgeLocked();
  return 0;
}

bool SessionCache::Find(const ByteString& sessionId, CachedSession& out) {
  if (sessionId.IsEmpty()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].sessionId.Equals(sessionId)) continue;
    if (!entries_[i].IsValid(NowMillis(), lifetime)) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      return false;
    }
    return out.CopyFrom(entries_[i]) == 0;
  }
  return false;
}

void SessionCache::Purge() {
  std::lock_guard<std::mutex> guard(lock_);
  PurgeLocked();
}

void SessionCache::PurgeLocked() {
  bool removed = false;
  const uint64_t now = NowMillis();
  // Walking from the end, an erase shifts only entries that were already checked.
  for (size_t i = entries_.size(); i-- > 0;) {
    if (!entries_[i].IsValid(now, lifetime)) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  if (removed || entries_.empty()) return;
  // The oldest valid entry; among equal times the one added first, so that a burst of
  // sessions made within one millisecond never evicts the entry just added.
  size_t oldest = 0;
  for (size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].created < entries_[oldest].created) oldest = i;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(oldest));
}

int32_t SessionCache::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int32_t>(entries_.size());
}

void SessionCache::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

}  // namespace tavrel
