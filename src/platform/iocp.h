// I/O completion ports in the terms the completion-port engine uses: the port, overlapped
// AcceptEx, WSARecv and WSASend on an operation record that starts with the system's
// OVERLAPPED, worker threads, a manual-reset event and a lock.
#pragma once

#include <cstdint>

#include "platform/socket_api.h"

namespace plat {

// Room for the system's OVERLAPPED, at the start of every operation record.
struct alignas(8) OverlappedSpace {
  uint8_t bytes[32];
};

using PortHandle = void*;

// Creates a completion port bound to no handle yet (concurrency 0): the port, or null with
// the system error (GetLastError) set.
PortHandle CreatePort();
void ClosePort(PortHandle port);
// Associates a socket with the port under the key; whether the system returned the port.
bool AssociateWithPort(PortHandle port, SocketHandle socket, uintptr_t key);
// Posts a completion without a key or an operation (the workers' stop signal).
bool PostEmptyCompletion(PortHandle port);
// Posts a completion of no bytes under the key and the operation record (work handed to the
// workers).
bool PostCompletion(PortHandle port, uintptr_t key, OverlappedSpace* op);

struct Completion {
  bool ok;  // the operation completed without error
  uint32_t bytes;
  uintptr_t key;
  OverlappedSpace* op;  // null when the wait itself failed
  int error;            // the system error when not ok
};
// Waits without a time limit for the next completion.
void WaitCompletion(PortHandle port, Completion* out);

// The AcceptEx of a listening socket, or null with the Winsock error set.
using AcceptExFunction = void*;
AcceptExFunction LookUpAcceptEx(SocketHandle listener);
// An overlapped stream socket of the family.
SocketHandle OpenOverlappedSocket(int family);
// Posts an accept into the buffer (no data, room for both addresses): 0 done at once, 997
// pending, else the Winsock error.
int PostAccept(AcceptExFunction acceptEx, SocketHandle listener, SocketHandle accepted,
               void* addressSpace, uint32_t addressSpaceSize, OverlappedSpace* op);
// SO_UPDATE_ACCEPT_CONTEXT of an accepted socket; 0 or the Winsock error.
int UpdateAcceptContext(SocketHandle accepted, SocketHandle listener);
// Posts a receive or a send of one buffer: 0 done at once (the count in *done), 997 pending,
// else the error.
int PostReceive(SocketHandle socket, char* data, uint32_t size, OverlappedSpace* op,
                uint32_t* done);
int PostSend(SocketHandle socket, const char* data, uint32_t size, OverlappedSpace* op,
             uint32_t* done);
// An operation of the socket that is done at once posts no completion to the port (and sets
// no event on the handle); whether the system took the mode.
bool SkipCompletionOnSuccess(SocketHandle socket);

// Cancels every operation in flight on the socket (they complete as aborted).
void CancelSocketIo(SocketHandle socket);

void SleepMillis(uint32_t millis);

// The open handles of this process: GetProcessHandleCount, or where the system answers 0,
// the handle values that answer GetHandleInformation.
int32_t ProcessHandleCount();

// The number of processors of the system.
int ProcessorCount();
int SystemLastError();

using ThreadHandle = void*;
using ThreadProc = uint32_t (*)(void* argument);
// Starts a thread at once with the default stack; null with the system error set.
ThreadHandle StartThread(ThreadProc proc, void* argument);
// Waits for every thread up to the milliseconds; whether all ended.
bool WaitThreads(ThreadHandle* threads, int count, uint32_t millis);
void CloseThread(ThreadHandle thread);

// A manual-reset event, created signalled and unnamed; null with the Winsock error set.
using EventHandle = void*;
EventHandle CreateManualEvent();
void SignalEvent(EventHandle event);
void ClearEvent(EventHandle event);
// Whether the event was signalled within the milliseconds.
bool WaitForEvent(EventHandle event, uint32_t millis);
void CloseEvent(EventHandle event);

// A critical section.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Enter();
  void Leave();

 private:
  alignas(8) uint8_t space_[48];
};

class LockScope {
 public:
  explicit LockScope(Lock& lock) : lock_(lock) { lock_.Enter(); }
  ~LockScope() { lock_.Leave(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  Lock& lock_;
};

}  // namespace plat
