// IOCPEngine: the completion-port path of a listening server, in place of the hidden window's
// WSAAsyncSelect. Registered sockets are associated with one completion port; a pool of worker
// threads completes overlapped AcceptEx, WSARecv and WSASend operations into per-socket 128 KB
// buffers and only queues notifications. The owner's wait pass (Wait) delivers them in its own
// thread as the window would (message, socket, FD_ event), and Receive and Send copy between
// the caller and the buffers. The workers post the receives (into the two halves of the receive
// buffer, the next as soon as one completes); an operation done at once posts no completion and
// is finished by its caller; socket calls and copies run outside the engine's lock.
#pragma once

#include <cstdint>

#include "net/portable/notification_queue.h"
#include "platform/iocp.h"
#include "platform/socket_api.h"

namespace tavrel {

constexpr uint32_t kIOCPBufferBytes = 131072;
constexpr int32_t kIOCPAcceptBuffers = 32;
constexpr int32_t kIOCPMaxWorkers = 32;

class IOCPEngine {
 public:
  IOCPEngine();
  ~IOCPEngine();
  IOCPEngine(const IOCPEngine&) = delete;
  IOCPEngine& operator=(const IOCPEngine&) = delete;

  // The event, the port and min(2 x processors, 32) workers; 0 when at least one worker runs.
  int Start();
  // Stops the workers (waiting at most 1000 ms) and frees every record; the engine can start
  // again afterwards.
  void Shutdown();
  bool IsStarted() const { return port_ != nullptr; }
  int32_t WorkerCount() const { return workerCount_; }

  // A listener (events with FD_ACCEPT) gets 32 outstanding accepts, a connection a receive
  // and a send buffer and an FD_WRITE at once; 0, 200 or the system error.
  int Register(void* context, NotifyCallback callback, plat::SocketHandle socket, uint32_t message,
               int32_t events);
  // The owner is about to close the socket: its record takes no more notifications and is
  // freed once its operations have ended.
  void Unregister(plat::SocketHandle socket);
  // The count copied, 0 at the end of the stream, -1 with the error set (10035: nothing yet).
  int Receive(plat::SocketHandle socket, void* buffer, int n, int flags);
  // The count taken (at most 128 KB), -1 with the error set (10035 while a send is in
  // flight), 0 for a closed socket without error.
  int Send(plat::SocketHandle socket, const void* data, int n, int flags);
  int GetError(plat::SocketHandle socket);
  // Discards what is buffered for the socket.
  void Drain(plat::SocketHandle socket);
  // Delivers the queued notifications, waiting up to the milliseconds for the first; 0.
  int Wait(uint32_t waitMillis);
  // During the delivery of an accept: the accepted socket, handed over once (invalid when
  // none is waiting). An accepted socket nobody takes is closed.
  plat::SocketHandle TakeAccepted(plat::SocketHandle listener);

  // Calls the context object's window-message operation (a SocketBase).
  static int SocketNotifyCallback(void* context, uintptr_t socket, uint32_t message, int32_t event);
  // The pool size for a processor count: twice the count, 32 when below 0 or above 32.
  static int32_t PoolSize(int32_t processors);
  // Test seams: the processor count the start reads, and a cap on the threads it can make
  // (-1: none).
  static int (*ProcessorCount)();
  static int32_t ThreadLimit;

  int WorkerLoop();
  // Records not freed yet (test probe).
  int32_t RecordCount();
  int32_t PendingOperations();
  // A send of the socket has not completed yet, so the next one would be refused (test probe).
  bool SendInFlight(plat::SocketHandle socket);

 private:
  struct Buffer;
  struct Record;
  Record* NewRecord(plat::SocketHandle socket, int32_t acceptCount);
  void FreeRecord(Record* record);
  Record* FindActive(plat::SocketHandle socket) const;
  Record* FindRecord(plat::SocketHandle socket) const;
  void Queue(Record* record, int32_t event, uintptr_t extra = 0);
  void CloseRecord(Record* record);
  int PostAcceptOn(Record* record, Buffer* buffer);
  int PostReceiveOn(Record* record, uint32_t* done);
  void HandleCompletion(Record* record, Buffer* buffer, bool ok, uint32_t bytes, int error);
  void FinishReceive(Record* record, Buffer* buffer, bool ok, uint32_t bytes);
  void AskForReceive(Record* record);
  void PostAskedReceive(Record* record);
  void WantReceive(Record* record);
  void AskDeferredReceive();
  void PostNextReceive(Record* record);
  static bool HandedOut(const Buffer* buffer);
  void EndDeferredClose(Record* record);
  bool PostingOn(plat::SocketHandle socket) const;
  void FreeIdleClosedRecords();
  static void Unlink(Record*& head, Record* record);
  static void Link(Record*& head, Record* record);

  plat::PortHandle port_ = nullptr;
  int32_t workerCount_ = 0;
  plat::ThreadHandle workers_[kIOCPMaxWorkers] = {};
  plat::Lock lock_;
  Record* active_ = nullptr;
  Record* closed_ = nullptr;
  plat::EventHandle event_ = nullptr;
  bool signaled_ = false;  // the event is set (or about to be) for what is queued
  NotificationQueue queue_;
  NotificationQueue delivering_;
  plat::SocketHandle pendingAccepted_ = plat::kInvalidSocket;
  int32_t deliveryDepth_ = 0;    // the owner's handlers running in Wait
  Record* askLater_ = nullptr;   // a receive to ask for once the handler returns
};

}  // namespace tavrel
