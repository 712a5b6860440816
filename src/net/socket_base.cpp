#include "net/socket_base.h"

#include <cstdio>

#include "net/iocp_engine.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/qos_functions.h"
#include "platform/socket_window.h"
#include "platform/startup.h"

namespace tavrel {

// Building an object starts nothing: the process start-up belongs to StaticInit (and to the
// creation of a component), and an operation that finds it missing says so.
SocketBase::SocketBase() : SocketBase(WindowUse::kOwn) {}

SocketBase::SocketBase(WindowUse use) : WindowChoice(use) {
  plat::SetSocketWindowHandler(&SocketBase::WindowThunk);
}

SocketBase::~SocketBase() {
  if (Window && OwnsWindow) {
    plat::SetSocketWindowOwner(Window, nullptr);
    plat::DestroySocketWindow(Window);
  }
  Window = nullptr;
  FreeSChannelCredentials();
  if (QOSFlowHandle) plat::QOSCloseHandleThunk(reinterpret_cast<plat::SysHandle>(QOSFlowHandle));
  QOSFlowHandle = 0;
  RecordFile.Close();
}

intptr_t SocketBase::WindowThunk(void* owner, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return static_cast<SocketBase*>(owner)->OnWindowMessage(message, wParam, lParam);
}

int SocketBase::Reset() {
  ResetErrorAndCharset();
  SelectWaitMillis = 20;
  TLSActive = TLSStart = 0;
  IPMode = 0;
  IPv6 = 0;
  UseGetAddrInfo = 1;
  UseInternalSecurityAPI = 0;
  LocalIPv6 = plat::SockAddrIn6();
  LocalIPv6Text[0] = 0;
  TimeoutMillis = TimeoutDeadline = 0;
  AbsoluteTimeout = 0;
  TimeoutInMilliseconds = false;
  IdleTimeoutMillis = IdleDeadline = 0;
  RecordToString = 0;
  const bool modern = plat::GetOSMajorVersion() >= 6;
  InBufferSize = modern ? 0x100000 : 0x10000;
  OutBufferSize = modern ? 0x40000 : 0x10000;
  Socket = plat::kInvalidSocket;
  LocalIPv4 = 0;
  LocalHostText.Clear();
  InterruptRequest = Interrupted = 0;
  Dispatching = IgnoreExternalEvents = IgnoreOtherWindowEvents = 0;
  if (WindowChoice == WindowUse::kOwn) EnsureWindow();
  QOSFlowHandle = QOSTrafficType = QOSDSCPValue = QOSFlowId = 0;
  IOCPEngine = nullptr;
  UseIOCP = 0;
  LastReceiveError = 0;
  PendingReadNotification = 0;
  UseWindowsMessages = true;
  SSLProvider.AssignCStr("Microsoft Unified Security Protocol Provider");
  SSLCertStoreName.AssignCStr("MY");
  SSLSecurityFlags = 0;
  SSLCipherStrength = 40;
  SSLEnabledProtocols = 4032;
  SSLEnableRenegotiation = 1;
  UseDefaultCredentials = ReuseSSLSession = SSLIncludeCertChain = 0;
  SSLEnabledCipherSuites.AssignCStr("*");
  return 1;
}

bool SocketBase::EnsureWindow() {
  if (!Window) {
    Window = plat::CreateSocketWindow(this);
    OwnsWindow = Window != nullptr;
  }
  return Window != nullptr;
}

void SocketBase::SetEventSink(EventSink* sink, void* window) {
  Sink = sink;
  if (window) {
    if (Window && OwnsWindow) {
      plat::SetSocketWindowOwner(Window, nullptr);
      plat::DestroySocketWindow(Window);
    }
    Window = window;
    OwnsWindow = false;
  }
}

int SocketBase::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (IgnoreExternalEvents && !Dispatching) return 0;
  if (!Window) return 0;
  return static_cast<int>(plat::DefaultWindowProc(Window, message, wParam, lParam));
}

int SocketBase::SetUseWindowsMessages(bool on) {
  if (Socket != plat::kInvalidSocket) {
    SetLastErrorText(
        "UseWindowsMessages cannot be changed at this time. A connection is in progress.");
    return kResultUseWindowsMessagesBusy;
  }
  UseWindowsMessages = on;
  return 0;
}

int SocketBase::AsyncSelect(plat::SocketHandle socket, void* window, uint32_t message,
                            int32_t events) {
  AsyncSocket = socket;
  AsyncMessage = message;
  AsyncEvents = events;
  if (UseWindowsMessages) return plat::AsyncSelectSocket(socket, window, message, events);
  if (events != 0) plat::SetNonBlocking(socket, true);
  return 0;
}

// ---- timeouts

int SocketBase::SetTimeout(uint32_t value, bool clearDeadline) {
  if (value >= 2147484) value = kResultTimeoutMax;
  TimeoutMillis = TimeoutInMilliseconds ? value : value * 1000;
  if (clearDeadline) TimeoutDeadline = 0;
  return 0;
}

uint32_t SocketBase::GetTimeout() const {
  return TimeoutInMilliseconds ? TimeoutMillis : TimeoutMillis / 1000;
}

uint32_t SocketBase::ArmTimeout() {
  ArmIdleTimeout();
  if (TimeoutMillis == 0) {
    TimeoutDeadline = 0;
    return 0;
  }
  TimeoutArmedAt = plat::GetTickCount();
  TimeoutDeadline = TimeoutArmedAt + TimeoutMillis;
  if (TimeoutDeadline == 0) TimeoutDeadline = 1;  // 0 means "none"
  return TimeoutDeadline;
}

// Elapsed time against the armed duration, so that a deadline beyond the counter's wrap holds.
bool SocketBase::TimeoutPassed(uint32_t now) const {
  if (TimeoutDeadline == 0) return false;
  return plat::TickTimeoutPassed(TimeoutArmedAt, TimeoutDeadline - TimeoutArmedAt, now);
}

int SocketBase::SetIdleTimeout(uint32_t value, bool clearDeadline) {
  IdleTimeoutMillis = TimeoutInMilliseconds ? value : value * 1000;
  if (clearDeadline) IdleDeadline = 0;
  ArmIdleTimeout();
  return 0;
}

uint32_t SocketBase::GetIdleTimeout() const {
  return TimeoutInMilliseconds ? IdleTimeoutMillis : IdleTimeoutMillis / 1000;
}

uint32_t SocketBase::ArmIdleTimeout() {
  if (IdleTimeoutMillis == 0) {
    IdleDeadline = 0;
    return 0;
  }
  IdleArmedAt = plat::GetTickCount();
  IdleDeadline = IdleArmedAt + IdleTimeoutMillis;
  if (IdleDeadline == 0) IdleDeadline = 1;
  return IdleDeadline;
}

bool SocketBase::IdleTimeoutPassed(uint32_t now) const {
  if (IdleDeadline == 0) return false;
  return plat::TickTimeoutPassed(IdleArmedAt, IdleDeadline - IdleArmedAt, now);
}

// ---- the wait pass

int SocketBase::WaitEvents(uint32_t waitMillis, void* window) {
  if (InterruptRequest) {
    InterruptRequest = 0;
    Interrupted = 1;
    SetLastErrorText(kTextInterrupted);
    return 0;
  }
  if (IOCPEngine) {
    // The engine's notifications, then what was posted to the window meanwhile (re-reads).
    static_cast<tavrel::IOCPEngine*>(IOCPEngine)->Wait(waitMillis);
    DispatchQueued(64);
  } else if (UseWindowsMessages) {
    plat::QueuedMessage msg;
    if (plat::TakeMessage(IgnoreOtherWindowEvents ? window : nullptr, &msg)) {
      if (msg.message == plat::kWmQuit) {
        plat::PostQuit(static_cast<int>(msg.wParam));
        return 0;
      }
      Dispatching = 1;
      plat::TranslateAndDispatch(msg);
      Dispatching = 0;
      if (msg.message == plat::kWmClose || !plat::IsWindowAlive(window)) return 0;
    } else if (waitMillis != 0) {
      plat::WaitForInput(waitMillis);
    }
  } else {
    SelectWait(waitMillis, AsyncMessage);
  }
  if (InterruptRequest) {
    InterruptRequest = 0;
    Interrupted = 1;
    SetLastErrorText(kTextInterrupted);
    return 0;
  }
  if (TimeoutPassed(plat::GetTickCount())) {
    SetLastErrorText(kTextTimeout);
    return 0;
  }
  return UseWindowsMessages ? (plat::IsWindowAlive(window) ? 1 : 0) : 1;
}

int SocketBase::DispatchQueued(int limit) {
  plat::QueuedMessage msg;
  int n = 0;
  while (n < limit && plat::TakeMessage(Window, &msg)) {
    Dispatching = 1;
    plat::TranslateAndDispatch(msg);
    Dispatching = 0;
    ++n;
  }
  return n;
}

int SocketBase::SelectWait(uint32_t waitMillis, uint32_t message) {
  const plat::SocketHandle socket = AsyncSocket;
  if (socket == plat::kInvalidSocket) return 0;
  auto deliver = [&](int32_t event, int32_t error) {
    const uint32_t word = (static_cast<uint32_t>(error) << 16) | static_cast<uint16_t>(event);
    OnWindowMessage(message, socket, static_cast<intptr_t>(word));
  };
  if (PendingReadNotification) {
    PendingReadNotification = 0;
    deliver(plat::kFdRead, 0);
  }
  plat::SelectReady ready;
  int result = -1;
  for (int calls = 0; calls < 3; ++calls) {
    result = plat::SelectOne(socket, (AsyncEvents & plat::kFdWrite) != 0, waitMillis, &ready);
    if (result >= 0) break;
    const int error = plat::SocketLastError();
    if (error == plat::kWsaEIntr) {
      if (calls == 2) return 0;
      continue;
    }
    if (AsyncEvents & plat::kFdClose) deliver(plat::kFdClose, error);
    return -1;
  }
  if (result == 0) return 0;
  if (ready.exception && (AsyncEvents & plat::kFdConnect)) {
    AsyncEvents &= ~plat::kFdConnect;
    deliver(plat::kFdConnect, plat::HasPeer(socket) ? 0 : plat::kWsaENotConn);
  }
  if (ready.writable) {
    if (AsyncEvents & plat::kFdConnect) {
      int error = 0;
      plat::GetSocketOption(socket, plat::kSolSocket, plat::kSoError, &error);
      AsyncEvents &= ~plat::kFdConnect;
      deliver(plat::kFdConnect, error);
    }
    if (AsyncEvents & plat::kFdWrite) {
      AsyncEvents &= ~plat::kFdWrite;
      deliver(plat::kFdWrite, 0);
    }
  }
  if (!ready.readable) return 0;
  if (AsyncEvents & plat::kFdAccept) {
    deliver(plat::kFdAccept, 0);
  } else {
    LastReceiveError = 0;
    deliver(plat::kFdRead, 0);
    const uint32_t error = LastReceiveError;
    if (error != 0 && (AsyncEvents & plat::kFdClose) && error != plat::kWsaEWouldBlock &&
        error != plat::kWsaEIntr)
      deliver(plat::kFdClose, static_cast<int32_t>(error));
  }
  return 0;
}

int SocketBase::DoEvents() {
  WaitEvents(SelectWaitMillis, Window);
  return 0;
}

int SocketBase::PumpEvents() {
  return WaitEvents(SelectWaitMillis, Window);
}

int SocketBase::FlushEvents() {
  for (int i = 0; i < 100; ++i) WaitEvents(0, Window);
  return 0;
}

const char* SocketBase::FormatIPv4(uint32_t address) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  std::snprintf(DottedAddress, sizeof DottedAddress, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return DottedAddress;
}

int SocketBase::SetInBufferSize(uint32_t size) {
  InBufferSize = size;
  if (size != 0 && Socket != plat::kInvalidSocket &&
      plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoRcvBuf, static_cast<int>(size)) != 0)
    return plat::SocketLastError();
  return 0;
}

int SocketBase::SetOutBufferSize(uint32_t size) {
  OutBufferSize = size;
  if (size != 0 && Socket != plat::kInvalidSocket &&
      plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoSndBuf, static_cast<int>(size)) != 0)
    return plat::SocketLastError();
  return 0;
}

}  // namespace tavrel
