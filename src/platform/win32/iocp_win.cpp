#include "platform/iocp.h"

#include <cstring>

#include "platform/win32/win.h"

#include <mswsock.h>

namespace plat {

static_assert(sizeof(OVERLAPPED) <= sizeof(OverlappedSpace), "OVERLAPPED fits the space");
static_assert(sizeof(CRITICAL_SECTION) <= 48, "a critical section fits the lock");

namespace {
OVERLAPPED* AsOverlapped(OverlappedSpace* op) {
  return reinterpret_cast<OVERLAPPED*>(op);
}
int PendingOrError(int result) {
  if (result == 0) return 0;
  const int error = ::WSAGetLastError();
  return error == WSA_IO_PENDING ? 997 : error;
}
}  // namespace

PortHandle CreatePort() {
  return ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
}

void ClosePort(PortHandle port) {
  if (port) ::CloseHandle(port);
}

bool AssociateWithPort(PortHandle port, SocketHandle socket, uintptr_t key) {
  return ::CreateIoCompletionPort(reinterpret_cast<HANDLE>(socket), port, key, 0) == port;
}

bool PostEmptyCompletion(PortHandle port) {
  return ::PostQueuedCompletionStatus(port, 0, 0, nullptr) != 0;
}

bool PostCompletion(PortHandle port, uintptr_t key, OverlappedSpace* op) {
  return ::PostQueuedCompletionStatus(port, 0, key, AsOverlapped(op)) != 0;
}

void WaitCompletion(PortHandle port, Completion* out) {
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  const BOOL ok = ::GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
  out->ok = ok != 0;
  out->bytes = bytes;
  out->key = key;
  out->op = reinterpret_cast<OverlappedSpace*>(overlapped);
  out->error = ok ? 0 : static_cast<int>(::GetLastError());
}

AcceptExFunction LookUpAcceptEx(SocketHandle listener) {
  GUID id = WSAID_ACCEPTEX;
  LPFN_ACCEPTEX function = nullptr;
  DWORD bytes = 0;
  if (::WSAIoctl(listener, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function,
                 sizeof function, &bytes, nullptr, nullptr) != 0)
    return nullptr;
  return reinterpret_cast<AcceptExFunction>(function);
}

SocketHandle OpenOverlappedSocket(int family) {
  return ::WSASocketA(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
}

int PostAccept(AcceptExFunction acceptEx, SocketHandle listener, SocketHandle accepted,
               void* addressSpace, uint32_t addressSpaceSize, OverlappedSpace* op) {
  auto function = reinterpret_cast<LPFN_ACCEPTEX>(acceptEx);
  DWORD received = 0;
  const DWORD each = addressSpaceSize / 2;
  std::memset(op, 0, sizeof *op);
  if (function(listener, accepted, addressSpace, 0, each, each, &received, AsOverlapped(op)))
    return 0;
  const int error = ::WSAGetLastError();
  return error == ERROR_IO_PENDING ? 997 : error;
}

int UpdateAcceptContext(SocketHandle accepted, SocketHandle listener) {
  SOCKET value = listener;
  if (::setsockopt(accepted, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT,
                   reinterpret_cast<const char*>(&value), sizeof value) != 0)
    return ::WSAGetLastError();
  return 0;
}

int PostReceive(SocketHandle socket, char* data, uint32_t size, OverlappedSpace* op,
                uint32_t* done) {
  std::memset(op, 0, sizeof *op);
  WSABUF buffer{size, data};
  DWORD flags = 0;
  DWORD count = 0;
  const int result =
      PendingOrError(::WSARecv(socket, &buffer, 1, &count, &flags, AsOverlapped(op), nullptr));
  *done = result == 0 ? count : 0;
  return result;
}

int PostSend(SocketHandle socket, const char* data, uint32_t size, OverlappedSpace* op,
             uint32_t* done) {
  std::memset(op, 0, sizeof *op);
  WSABUF buffer{size, const_cast<char*>(data)};
  DWORD count = 0;
  const int result =
      PendingOrError(::WSASend(socket, &buffer, 1, &count, 0, AsOverlapped(op), nullptr));
  *done = result == 0 ? count : 0;
  return result;
}

bool SkipCompletionOnSuccess(SocketHandle socket) {
  return ::SetFileCompletionNotificationModes(
             reinterpret_cast<HANDLE>(socket),
             FILE_SKIP_COMPLETION_PORT_ON_SUCCESS | FILE_SKIP_SET_EVENT_ON_HANDLE) != 0;
}

void CancelSocketIo(SocketHandle socket) {
  ::CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

void SleepMillis(uint32_t millis) {
  ::Sleep(millis);
}

int32_t ProcessHandleCount() {
  DWORD count = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0)
    return static_cast<int32_t>(count);
  // A system that answers 0 (a process always holds handles) keeps no count: each handle
  // value is asked in turn instead.
  count = 0;
  DWORD flags = 0;
  for (ULONG_PTR value = 4; value < 0x20000; value += 4)
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  return static_cast<int32_t>(count);
}

int ProcessorCount() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
}

int SystemLastError() {
  return static_cast<int>(::GetLastError());
}

namespace {
struct ThreadStart {
  ThreadProc proc;
  void* argument;
};
DWORD WINAPI ThreadEntry(void* parameter) {
  ThreadStart start = *static_cast<ThreadStart*>(parameter);
  ::HeapFree(::GetProcessHeap(), 0, parameter);
  return start.proc(start.argument);
}
}  // namespace

ThreadHandle StartThread(ThreadProc proc, void* argument) {
  auto* start = static_cast<ThreadStart*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (!start) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  *start = {proc, argument};
  HANDLE thread = ::CreateThread(nullptr, 0, &ThreadEntry, start, 0, nullptr);
  if (!thread) {
    const DWORD error = ::GetLastError();
    ::HeapFree(::GetProcessHeap(), 0, start);
    ::SetLastError(error);
  }
  return thread;
}

bool WaitThreads(ThreadHandle* threads, int count, uint32_t millis) {
  if (count <= 0) return true;
  return ::WaitForMultipleObjects(static_cast<DWORD>(count), threads, TRUE, millis) != WAIT_TIMEOUT;
}

void CloseThread(ThreadHandle thread) {
  if (thread) ::CloseHandle(thread);
}

EventHandle CreateManualEvent() {
  HANDLE event = ::CreateEventA(nullptr, TRUE, TRUE, "");
  if (!event) ::WSASetLastError(static_cast<int>(::GetLastError()));
  return event;
}

void SignalEvent(EventHandle event) {
  ::SetEvent(event);
}

void ClearEvent(EventHandle event) {
  ::ResetEvent(event);
}

bool WaitForEvent(EventHandle event, uint32_t millis) {
  return ::WaitForSingleObject(event, millis) == WAIT_OBJECT_0;
}

void CloseEvent(EventHandle event) {
  if (event) ::CloseHandle(event);
}

Lock::Lock() {
  ::InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(space_));
}

Lock::~Lock() {
  ::DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(space_));
}

void Lock::Enter() {
  ::EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(space_));
}

void Lock::Leave() {
  ::LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(space_));
}

}  // namespace plat
