#include "net/iocp_engine.h"

#include <cstring>
#include <new>

#include "net/socket_base.h"
#include "platform/heap.h"

namespace tavrel {

namespace {
constexpr uint32_t kKindAccept = 0;
constexpr uint32_t kKindReceive = 1;
constexpr uint32_t kKindSend = 2;
constexpr int kIoPending = 997;
constexpr int kDoneAtOnce = -1;  // a receive done at once on a socket that skips the port
constexpr uint32_t kAddressSpace = 128;  // AcceptEx room for both addresses of either family
// The receive buffer is used in two halves: a worker posts the next receive into one half as
// soon as the other is filled, while the owner still reads that one.
constexpr uint32_t kReceiveHalf = kIOCPBufferBytes / 2;
}  // namespace

struct IOCPEngine::Buffer {
  plat::OverlappedSpace overlapped;  // first: the completion gives this address back
  uint32_t kind;
  uint32_t filled;   // receive: bytes in data
  uint32_t offset;   // receive: bytes handed out (updated after the owner's copy)
  uint32_t toSend;   // send: bytes posted and not completed
  uint32_t sent;     // send: bytes of the last completion
  uint8_t inFlight;  // an operation on this buffer has not completed
  uint8_t doneAtOnce;  // send: done at once, in flight for the owner until its FD_WRITE
  plat::SocketHandle accepted;
  char* data;  // the buffer's bytes, after the block's headers
};

struct IOCPEngine::Record {
  plat::SocketHandle socket;
  int32_t acceptCount;
  Buffer* accepts;
  plat::AcceptExFunction acceptEx;
  int family;
  Buffer* receive;  // two halves; the owner reads receive[current] first
  uint32_t current;
  Buffer* send;
  uint32_t closed;
  uint32_t lastError;
  uint32_t unregistered;  // the owner closes the socket: nothing more is delivered
  int32_t pending;        // operations in flight
  uint32_t peerEnded;     // the peer ended its side; we may still send
  uint32_t closeDeferred; // the close waits for the send in flight
  uint32_t skipsPort;     // operations done at once post no completion: finished here
  uint32_t receiveAsked;  // a worker is asked to post the next receive
  int32_t posting;        // a worker posts on the socket outside the lock
  plat::OverlappedSpace receiveRequest;  // the operation of that request
  Record* previous;
  Record* next;
  uint32_t message;
  void* context;
  NotifyCallback callback;
};

int (*IOCPEngine::ProcessorCount)() = &plat::ProcessorCount;
int32_t IOCPEngine::ThreadLimit = -1;

IOCPEngine::IOCPEngine() = default;

IOCPEngine::~IOCPEngine() {
  Shutdown();
}

int32_t IOCPEngine::PoolSize(int32_t processors) {
  if (processors < 0 || processors > 16) return kIOCPMaxWorkers;
  return processors * 2;
}

namespace {
uint32_t WorkerEntry(void* engine) {
  return static_cast<uint32_t>(static_cast<IOCPEngine*>(engine)->WorkerLoop());
}
}  // namespace

int IOCPEngine::Start() {
  if (port_) return 0;
  event_ = plat::CreateManualEvent();
  if (!event_) return plat::SocketLastError();
  port_ = plat::CreatePort();
  if (!port_) {
    const int error = plat::SystemLastError();
    plat::CloseEvent(event_);
    event_ = nullptr;
    return error;
  }
  const int32_t wanted = PoolSize(ProcessorCount());
  int error = 0;
  for (int32_t i = 0; i < wanted; ++i) {
    if (ThreadLimit >= 0 && workerCount_ >= ThreadLimit) {
      error = 8;  // ERROR_NOT_ENOUGH_MEMORY, what a failed thread creation reports
      break;
    }
    plat::ThreadHandle thread = plat::StartThread(&WorkerEntry, this);
    if (!thread) {
      error = plat::SystemLastError();
      break;
    }
    workers_[workerCount_++] = thread;
  }
  if (workerCount_ > 0 || wanted < 1) return 0;
  plat::ClosePort(port_);
  port_ = nullptr;
  plat::CloseEvent(event_);
  event_ = nullptr;
  return error != 0 ? error : 8;
}

void IOCPEngine::Shutdown() {
  if (port_) {
    // Every operation in flight is cancelled and its completion taken by the workers, so that
    // no buffer is freed under the system's feet.
    {
      plat::LockScope hold(lock_);
      for (Record* list : {active_, closed_})
        for (Record* r = list; r; r = r->next) {
          plat::CancelSocketIo(r->socket);
          for (int32_t i = 0; r->accepts && i < r->acceptCount; ++i)
            if (r->accepts[i].accepted != plat::kInvalidSocket) {
              plat::CancelSocketIo(r->accepts[i].accepted);
              plat::CloseSocketHandle(r->accepts[i].accepted);
              r->accepts[i].accepted = plat::kInvalidSocket;
            }
          r->closed = 1;
          r->unregistered = 1;
        }
    }
    for (int round = 0; round < 50 && workerCount_ > 0 && PendingOperations() > 0; ++round)
      plat::SleepMillis(10);
    for (int32_t i = 0; i < workerCount_; ++i) plat::PostEmptyCompletion(port_);
    plat::WaitThreads(workers_, workerCount_, 1000);
    for (int32_t i = 0; i < workerCount_; ++i) {
      plat::CloseThread(workers_[i]);
      workers_[i] = nullptr;
    }
    workerCount_ = 0;
    plat::ClosePort(port_);
    port_ = nullptr;
  }
  plat::LockScope hold(lock_);
  while (active_) {
    Record* r = active_;
    Unlink(active_, r);
    Link(closed_, r);
  }
  // A record whose operation never ended is left to the system rather than freed under it.
  while (closed_) {
    Record* r = closed_;
    Unlink(closed_, r);
    if (r->pending <= 0) FreeRecord(r);
  }
  if (event_) plat::CloseEvent(event_);
  event_ = nullptr;
  signaled_ = false;
  queue_.Clear();
  delivering_.Clear();
}

// ---- records

void IOCPEngine::Link(Record*& head, Record* record) {
  record->previous = nullptr;
  record->next = head;
  if (head) head->previous = record;
  head = record;
}

void IOCPEngine::Unlink(Record*& head, Record* record) {
  if (record->previous)
    record->previous->next = record->next;
  else
    head = record->next;
  if (record->next) record->next->previous = record->previous;
  record->previous = record->next = nullptr;
}

IOCPEngine::Record* IOCPEngine::NewRecord(plat::SocketHandle socket, int32_t acceptCount) {
  auto* r = static_cast<Record*>(plat::HeapAlloc(sizeof(Record)));
  if (!r) return nullptr;
  std::memset(r, 0, sizeof *r);
  r->socket = socket;
  r->acceptCount = acceptCount;
  auto newBuffers = [](int32_t count, uint32_t kind, uint32_t size) {
    auto* b = static_cast<Buffer*>(plat::HeapAlloc((sizeof(Buffer) + size) * count));
    if (!b) return b;
    char* data = reinterpret_cast<char*>(b + count);
    for (int32_t i = 0; i < count; ++i) {
      std::memset(&b[i], 0, sizeof(Buffer));
      b[i].kind = kind;
      b[i].accepted = plat::kInvalidSocket;
      b[i].data = data + static_cast<size_t>(i) * size;
    }
    return b;
  };
  if (acceptCount > 0) {
    r->accepts = newBuffers(acceptCount, kKindAccept, kAddressSpace);
    if (!r->accepts) {
      FreeRecord(r);
      return nullptr;
    }
  } else {
    r->receive = newBuffers(2, kKindReceive, kReceiveHalf);
    r->send = newBuffers(1, kKindSend, kIOCPBufferBytes);
    if (!r->receive || !r->send) {
      FreeRecord(r);
      return nullptr;
    }
  }
  return r;
}

void IOCPEngine::FreeRecord(Record* r) {
  if (r == askLater_) askLater_ = nullptr;
  for (int32_t i = 0; r->accepts && i < r->acceptCount; ++i)
    if (r->accepts[i].accepted != plat::kInvalidSocket)
      plat::CloseSocketHandle(r->accepts[i].accepted);
  plat::HeapFree(r->accepts);
  plat::HeapFree(r->receive);
  plat::HeapFree(r->send);
  plat::HeapFree(r);
}

IOCPEngine::Record* IOCPEngine::FindActive(plat::SocketHandle socket) const {
  for (Record* r = active_; r; r = r->next)
    if (r->socket == socket) return r;
  return nullptr;
}

IOCPEngine::Record* IOCPEngine::FindRecord(plat::SocketHandle socket) const {
  if (Record* r = FindActive(socket)) return r;
  // A closed record still hands out what it buffered, also once its owner let it go.
  for (Record* r = closed_; r; r = r->next)
    if (r->socket == socket) return r;
  return nullptr;
}

int32_t IOCPEngine::PendingOperations() {
  plat::LockScope hold(lock_);
  int32_t n = 0;
  for (Record* list : {active_, closed_})
    for (Record* r = list; r; r = r->next) n += r->pending;
  return n;
}

int32_t IOCPEngine::RecordCount() {
  plat::LockScope hold(lock_);
  int32_t n = 0;
  for (Record* r = active_; r; r = r->next) ++n;
  for (Record* r = closed_; r; r = r->next) ++n;
  return n;
}

bool IOCPEngine::SendInFlight(plat::SocketHandle socket) {
  plat::LockScope hold(lock_);
  const Record* r = FindRecord(socket);
  return r && r->send && r->send->inFlight;
}

void IOCPEngine::Queue(Record* r, int32_t event, uintptr_t extra) {
  if (r->unregistered) return;
  SocketNotification n{r->callback, r->context, r->message, r->socket, extra, event, r};
  // The owner takes the whole queue when it wakes: only the first notification since its
  // last idle wait needs to set the event.
  if (queue_.Push(n) == 0 && event_ && !signaled_) {
    signaled_ = true;
    plat::SignalEvent(event_);
  }
}

void IOCPEngine::CloseRecord(Record* r) {
  if (r->closed) return;
  r->closed = 1;
  Unlink(active_, r);
  Link(closed_, r);
  Queue(r, plat::kFdClose);
}

// ---- posting

int IOCPEngine::PostAcceptOn(Record* r, Buffer* b) {
  b->accepted = plat::OpenOverlappedSocket(r->family);
  if (b->accepted == plat::kInvalidSocket) return plat::SocketLastError();
  // A completion comes through the port even when the accept is done at once.
  const int result =
      plat::PostAccept(r->acceptEx, r->socket, b->accepted, b->data, kAddressSpace, &b->overlapped);
  if (result == 0 || result == kIoPending) {
    b->inFlight = 1;
    ++r->pending;
    return 0;
  }
  plat::CloseSocketHandle(b->accepted);
  b->accepted = plat::kInvalidSocket;
  return result;
}

int IOCPEngine::PostReceiveOn(Record* r, uint32_t* done) {
  Buffer* b = &r->receive[r->current];
  b->filled = b->offset = 0;
  const int result = plat::PostReceive(r->socket, b->data, kReceiveHalf, &b->overlapped, done);
  if (result == 0 && r->skipsPort) return kDoneAtOnce;
  if (result == 0 || result == kIoPending) {
    b->inFlight = 1;
    ++r->pending;
    return 0;
  }
  return result;
}

// ---- registration

int IOCPEngine::Register(void* context, NotifyCallback callback, plat::SocketHandle socket,
                         uint32_t message, int32_t events) {
  if (events == 0) return 0;
  if (!port_) return plat::kWsaENotSock;
  const bool listener = (events & plat::kFdAccept) != 0;
  plat::LockScope hold(lock_);
  Record* r = NewRecord(socket, listener ? kIOCPAcceptBuffers : 0);
  if (!r) return 200;
  r->message = message;
  r->context = context;
  r->callback = callback;
  if (!plat::AssociateWithPort(port_, socket, reinterpret_cast<uintptr_t>(r))) {
    const int error = plat::SystemLastError();
    FreeRecord(r);
    return error != 0 ? error : plat::kWsaENotSock;
  }
  // A connection's receives and sends that are done at once are finished by the caller
  // instead of by a worker woken through the port.
  if (!listener) r->skipsPort = plat::SkipCompletionOnSuccess(socket) ? 1 : 0;
  if (listener) {
    r->acceptEx = plat::LookUpAcceptEx(socket);
    // The accept sockets take the listener's family, so IPv6 and dual-stack listeners work.
    r->family = plat::GetSocketFamily(socket);
    if (r->family == 0) r->family = plat::kAfInet;
    int error = r->acceptEx ? 0 : plat::SocketLastError();
    for (int32_t i = 0; error == 0 && i < r->acceptCount; ++i)
      error = PostAcceptOn(r, &r->accepts[i]);
    if (error != 0) {
      // What was posted already ends with the socket; the record waits for those endings.
      Link(closed_, r);
      r->closed = 1;
      r->unregistered = 1;
      return error;
    }
    Link(active_, r);
    return 0;
  }
  uint32_t received = 0;
  const int error = PostReceiveOn(r, &received);
  Link(active_, r);
  if (error != 0 && error != kDoneAtOnce) {
    // A client that is gone already (reset before its first receive) is closed as a failed
    // completion would close it, so that its owner hears of it.
    r->lastError = static_cast<uint32_t>(error);
    CloseRecord(r);
    return 0;
  }
  Queue(r, plat::kFdWrite);  // a new connection can send at once
  // The next receive is asked for once the owner has read this one.
  if (error == kDoneAtOnce) FinishReceive(r, &r->receive[r->current], true, received);
  return 0;
}

void IOCPEngine::Unregister(plat::SocketHandle socket) {
  lock_.Enter();
  for (;;) {
    Record* r = FindActive(socket);
    if (!r) break;
    r->closed = 1;
    Unlink(active_, r);
    Link(closed_, r);
    r->unregistered = 1;
  }
  for (Record* r = closed_; r; r = r->next)
    if (r->socket == socket) r->unregistered = 1;
  // Whatever is queued for the socket belongs to the old owner.
  queue_.DropSocket(socket);
  // A worker still posting on the socket outside the lock finishes before the owner closes
  // it, so that no operation lands on a later socket with the same handle.
  while (PostingOn(socket)) {
    lock_.Leave();
    plat::SleepMillis(0);
    lock_.Enter();
  }
  lock_.Leave();
}

bool IOCPEngine::PostingOn(plat::SocketHandle socket) const {
  for (const Record* list : {active_, closed_})
    for (const Record* r = list; r; r = r->next)
      if (r->socket == socket && r->posting > 0) return true;
  return false;
}

// ---- the workers

int IOCPEngine::WorkerLoop() {
  for (;;) {
    plat::Completion c{};
    plat::WaitCompletion(port_, &c);
    if (!c.op) {
      if (!c.ok) return c.error;  // 735 when the port was closed
      return 0;                   // the stop signal
    }
    if (c.key == 0) return 0;
    // The handlers leave the lock around their socket calls and hold it again on return.
    lock_.Enter();
    auto* r = reinterpret_cast<Record*>(c.key);
    if (c.op == &r->receiveRequest)
      PostAskedReceive(r);
    else
      HandleCompletion(r, reinterpret_cast<Buffer*>(c.op), c.ok, c.bytes, c.error);
    lock_.Leave();
  }
}

void IOCPEngine::HandleCompletion(Record* r, Buffer* b, bool ok, uint32_t bytes, int error) {
  b->inFlight = 0;
  --r->pending;
  if (!ok) r->lastError = static_cast<uint32_t>(error);
  if (b->kind == kKindAccept) {
    const plat::SocketHandle accepted = b->accepted;
    b->accepted = plat::kInvalidSocket;
    if (r->closed) {
      if (accepted != plat::kInvalidSocket) plat::CloseSocketHandle(accepted);
      return;
    }
    // A failed accept or context update closes that socket; the buffer takes a new accept
    // either way, so clients that reset at once cannot use the outstanding accepts up. The
    // socket calls run outside the lock (Unregister waits for them).
    ++r->posting;
    lock_.Leave();
    const bool updated = ok && plat::UpdateAcceptContext(accepted, r->socket) == 0;
    if (!updated && accepted != plat::kInvalidSocket) plat::CloseSocketHandle(accepted);
    if (updated) {
      // The owner hears of the client before the next accept socket is made.
      lock_.Enter();
      if (r->closed)
        plat::CloseSocketHandle(accepted);
      else
        Queue(r, plat::kFdAccept, accepted);
      lock_.Leave();
    }
    const plat::SocketHandle next = plat::OpenOverlappedSocket(r->family);
    const int openError = next == plat::kInvalidSocket ? plat::SocketLastError() : 0;
    lock_.Enter();
    --r->posting;
    if (r->closed || next == plat::kInvalidSocket) {
      if (next != plat::kInvalidSocket) plat::CloseSocketHandle(next);
      if (openError != 0) r->lastError = static_cast<uint32_t>(openError);
      return;
    }
    b->accepted = next;
    b->inFlight = 1;
    ++r->pending;
    ++r->posting;
    lock_.Leave();
    // A completion comes through the port even when the accept is done at once.
    const int result =
        plat::PostAccept(r->acceptEx, r->socket, next, b->data, kAddressSpace, &b->overlapped);
    lock_.Enter();
    --r->posting;
    if (result == 0 || result == kIoPending) {
      if (r->closed) plat::CancelSocketIo(r->socket);
      return;
    }
    b->inFlight = 0;
    --r->pending;
    b->accepted = plat::kInvalidSocket;
    plat::CloseSocketHandle(next);
    r->lastError = static_cast<uint32_t>(result);
    return;
  }
  if (!ok) bytes = 0;
  if (b->kind == kKindReceive) {
    FinishReceive(r, b, ok, bytes);
    // The next receive goes out before the owner has read this one.
    if (bytes > 0) PostNextReceive(r);
    return;
  }
  b->toSend = 0;
  b->sent = bytes;
  if (bytes == 0) CloseRecord(r);
  if (!r->closed) Queue(r, plat::kFdWrite);
  EndDeferredClose(r);
}

// The owner's thread asks for the next receive rather than posting it: a receive that waits
// for data is finished by the thread that posted it, and the owner's thread is the busy one.
void IOCPEngine::AskForReceive(Record* r) {
  if (r->receiveAsked) return;
  r->receiveAsked = 1;
  ++r->pending;
  if (plat::PostCompletion(port_, reinterpret_cast<uintptr_t>(r), &r->receiveRequest)) return;
  r->receiveAsked = 0;
  --r->pending;
  PostNextReceive(r);
}

void IOCPEngine::PostAskedReceive(Record* r) {
  r->receiveAsked = 0;
  --r->pending;
  PostNextReceive(r);
}

// One receive at a time, into the half the owner reads next: the current one once it is
// handed out, else the other one. A receive done at once is followed by the next.
void IOCPEngine::PostNextReceive(Record* r) {
  for (;;) {
    Buffer* current = &r->receive[r->current];
    Buffer* other = &r->receive[1 - r->current];
    if (r->closed || current->inFlight || other->inFlight) return;
    Buffer* b = HandedOut(current) ? current : HandedOut(other) ? other : nullptr;
    if (!b) return;
    // The call runs outside the lock so that the owner's receives and sends do not wait for
    // it; the half counts as in flight meanwhile, and Unregister waits for the call to return.
    b->filled = b->offset = 0;
    b->inFlight = 1;
    ++r->pending;
    ++r->posting;
    lock_.Leave();
    uint32_t received = 0;
    const int result = plat::PostReceive(r->socket, b->data, kReceiveHalf, &b->overlapped,
                                         &received);
    lock_.Enter();
    --r->posting;
    if (result == kIoPending || (result == 0 && !r->skipsPort)) {
      // The completion comes through the port (it may have come already).
      if (r->closed) plat::CancelSocketIo(r->socket);
      return;
    }
    b->inFlight = 0;
    --r->pending;
    if (result != 0) {
      r->lastError = static_cast<uint32_t>(result);
      CloseRecord(r);
      return;
    }
    FinishReceive(r, b, true, received);
    if (received == 0) return;
  }
}

bool IOCPEngine::HandedOut(const Buffer* b) {
  return b->offset >= b->filled;
}

void IOCPEngine::FinishReceive(Record* r, Buffer* b, bool ok, uint32_t bytes) {
  b->offset = 0;
  b->filled = bytes;
  // The owner reads the filled half next when it has handed out the current one.
  if (b != &r->receive[r->current] && HandedOut(&r->receive[r->current]))
    r->current = b == &r->receive[0] ? 0 : 1;
  if (bytes == 0 && ok) r->peerEnded = 1;
  if (bytes == 0) CloseRecord(r);
  if (!r->unregistered) Queue(r, plat::kFdRead);
}

void IOCPEngine::EndDeferredClose(Record* r) {
  if (!r->closeDeferred) return;
  r->closeDeferred = 0;
  Queue(r, plat::kFdClose);
}

// ---- delivery

void IOCPEngine::FreeIdleClosedRecords() {
  Record* r = closed_;
  while (r) {
    Record* next = r->next;
    if (r->pending <= 0 && r->unregistered) {
      Unlink(closed_, r);
      FreeRecord(r);
    }
    r = next;
  }
}

int IOCPEngine::Wait(uint32_t waitMillis) {
  if (!event_) return 0;
  lock_.Enter();
  if (queue_.Count() == 0) {
    // No notification names a record now, so the ended ones can go.
    FreeIdleClosedRecords();
    if (signaled_) {
      plat::ClearEvent(event_);
      signaled_ = false;
    }
    lock_.Leave();
    if (!plat::WaitForEvent(event_, waitMillis)) return 0;
    lock_.Enter();
  }
  // The event stays set until the next idle wait clears it; what is queued meanwhile is
  // taken then without waiting.
  queue_.TakeAll(&delivering_);
  lock_.Leave();
  for (int32_t i = 0; i < delivering_.Count(); ++i) {
    const SocketNotification n = delivering_.At(i);
    {
      // A notification of a record the owner has let go of, or of a socket handle that a
      // newer record uses now, is not delivered.
      plat::LockScope hold(lock_);
      auto* source = static_cast<Record*>(const_cast<void*>(n.source));
      const Record* current = FindActive(n.socket);
      bool known = current == source;
      if (!known && !current)
        for (const Record* r = closed_; r; r = r->next)
          if (r == source && !r->unregistered) known = true;
      if (!known) {
        if (n.event == plat::kFdAccept) plat::CloseSocketHandle(n.extra);
        continue;
      }
      // The owner closes on FD_CLOSE, which would cancel a send still in flight (say the echo
      // of the peer's last bytes before its half-close): the close is told once it is done.
      if (n.event == plat::kFdClose && source->send && source->send->inFlight) {
        source->closeDeferred = 1;
        continue;
      }
      // A send done at once is reaped with its FD_WRITE, as the worker's completion would be
      // just before it.
      if (n.event == plat::kFdWrite && source->send && source->send->doneAtOnce) {
        source->send->doneAtOnce = 0;
        source->send->inFlight = 0;
        EndDeferredClose(source);
      }
    }
    ++deliveryDepth_;
    if (n.event == plat::kFdAccept) {
      pendingAccepted_ = n.extra;
      n.callback(n.context, n.socket, n.message, plat::kFdAccept);
      const plat::SocketHandle untaken = pendingAccepted_;
      pendingAccepted_ = plat::kInvalidSocket;
      if (untaken != plat::kInvalidSocket)
        plat::CloseSocketHandle(untaken);
      else
        n.callback(n.context, n.extra, kMsgTCPNotify, plat::kFdConnect);
    } else {
      n.callback(n.context, n.socket, n.message, n.event);
    }
    --deliveryDepth_;
    AskDeferredReceive();
  }
  delivering_.Clear();
  return 0;
}

void IOCPEngine::WantReceive(Record* r) {
  // During a delivery the request waits until the owner's handler returns, so that what the
  // handler sends in answer goes out first.
  if (deliveryDepth_ > 0) {
    if (askLater_ && askLater_ != r) AskForReceive(askLater_);
    askLater_ = r;
    return;
  }
  AskForReceive(r);
}

void IOCPEngine::AskDeferredReceive() {
  if (!askLater_) return;  // the owner's thread alone sets it
  plat::LockScope hold(lock_);
  Record* r = askLater_;
  askLater_ = nullptr;
  if (r && !r->closed && !r->receive[0].inFlight && !r->receive[1].inFlight) AskForReceive(r);
}

plat::SocketHandle IOCPEngine::TakeAccepted(plat::SocketHandle) {
  const plat::SocketHandle s = pendingAccepted_;
  pendingAccepted_ = plat::kInvalidSocket;
  return s;
}

int IOCPEngine::SocketNotifyCallback(void* context, uintptr_t socket, uint32_t message,
                                     int32_t event) {
  return static_cast<SocketBase*>(context)->OnWindowMessage(
      message, socket, static_cast<intptr_t>(static_cast<uint16_t>(event)));
}

// ---- data

int IOCPEngine::Receive(plat::SocketHandle socket, void* buffer, int n, int flags) {
  plat::LockScope hold(lock_);
  Record* r = FindRecord(socket);
  if (!r || !r->receive) return plat::RecvSocket(socket, buffer, n, flags);
  Buffer* b = &r->receive[r->current];
  if (b->offset < b->filled) {
    const uint32_t remaining = b->filled - b->offset;
    const uint32_t count = n < 0 ? 0 : (static_cast<uint32_t>(n) < remaining ? n : remaining);
    // Nothing writes a half that is not handed out, so the copy needs no lock; the bytes count
    // as handed out once copied.
    lock_.Leave();
    std::memcpy(buffer, b->data + b->offset, count);
    lock_.Enter();
    b->offset += count;
    if (HandedOut(b)) {
      Buffer* other = &r->receive[1 - r->current];
      if (!other->inFlight && !HandedOut(other)) r->current = 1 - r->current;
      if (!r->closed && !b->inFlight && !other->inFlight) WantReceive(r);
    }
    return static_cast<int>(count);
  }
  // Nothing is buffered (the other half is handed out too). The end of the stream waits for
  // our send in flight: the owner closes when it reads it.
  const bool endWaits = r->peerEnded && r->send && r->send->inFlight;
  if (endWaits) r->closeDeferred = 1;
  if (!r->closed || endWaits) {
    r->lastError = plat::kWsaEWouldBlock;
    plat::SetSocketLastError(plat::kWsaEWouldBlock);
    return -1;
  }
  if (r->lastError == 0 || r->lastError == plat::kWsaEWouldBlock) return 0;
  plat::SetSocketLastError(static_cast<int>(r->lastError));
  return -1;
}

int IOCPEngine::Send(plat::SocketHandle socket, const void* data, int n, int flags) {
  plat::LockScope hold(lock_);
  Record* r = FindRecord(socket);
  if (!r || !r->send) return plat::SendSocket(socket, data, n, flags);
  Buffer* b = r->send;
  // After the peer's end (a half-close) the connection still sends until the owner closes.
  if (r->closed && !(r->peerEnded && !r->unregistered)) {
    if (r->lastError == 0 || r->lastError == plat::kWsaEWouldBlock) return 0;
    plat::SetSocketLastError(static_cast<int>(r->lastError));
    return -1;
  }
  if (b->inFlight) {
    r->lastError = plat::kWsaEWouldBlock;
    plat::SetSocketLastError(plat::kWsaEWouldBlock);
    return -1;
  }
  const uint32_t count =
      n < 0 ? 0 : (static_cast<uint32_t>(n) < kIOCPBufferBytes ? n : kIOCPBufferBytes);
  // The buffer counts as in flight while it is filled and posted outside the lock; the owner
  // alone frees records, and not while an operation is pending.
  b->inFlight = 1;
  ++r->pending;
  b->toSend = count;
  b->sent = 0;
  r->lastError = 0;
  lock_.Leave();
  std::memcpy(b->data, data, count);
  uint32_t done = 0;
  const int result = plat::PostSend(socket, b->data, count, &b->overlapped, &done);
  lock_.Enter();
  if (result == kIoPending || (result == 0 && !r->skipsPort))
    return static_cast<int>(count);  // the completion comes through the port
  b->inFlight = 0;
  --r->pending;
  b->toSend = 0;
  if (result == 0) {
    // No completion comes: the send stays in flight for the owner until its FD_WRITE is
    // delivered, as one reaped by a worker would.
    b->sent = done;
    if (r->closed) {
      EndDeferredClose(r);
    } else {
      b->inFlight = 1;
      b->doneAtOnce = 1;
      Queue(r, plat::kFdWrite);
    }
    return static_cast<int>(count);
  }
  r->lastError = static_cast<uint32_t>(result);
  plat::SetSocketLastError(result);
  return -1;
}

int IOCPEngine::GetError(plat::SocketHandle socket) {
  plat::LockScope hold(lock_);
  const Record* r = FindRecord(socket);
  return r ? static_cast<int>(r->lastError) : 0;
}

void IOCPEngine::Drain(plat::SocketHandle socket) {
  char scratch[4096];
  while (Receive(socket, scratch, sizeof scratch, 0) > 0) {
  }
}

}  // namespace tavrel
