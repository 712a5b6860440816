// The WinINet path of the HTTP client: the worker runs the request on its thread and reports
// through message 1147, which this thread turns into the client's events while it waits.
#include "net/http/http_client.h"
#include "net/http/wininet_request.h"

namespace tavrel {

std::unique_ptr<WinINetWorker> HTTPClient::StartWinInetWorker() {
  return StartWinINetRequest(*this, CurrentAction);
}

int HTTPClient::DoActionWinInet(int action) {
  LastErrorCode = 0;
  SetLastErrorText("");
  if (action == kStop) {
    // Inside one of the worker's events the worker waits for this thread: it sees the flag
    // once the event returns, and the action that waits for it takes its result. Until then
    // the action stays marked, so no other request starts from the event.
    if (InWorkerEvent) {
      if (Worker) Worker->CloseHandles();
      WorkerAbort = 1;
      return 0;
    }
    if (Worker) {
      Worker->CloseHandles();
      WorkerAbort = 1;
      while (!Worker->Finished()) WaitEvents(5, Window);
    }
    CurrentAction = 0;
    return 0;
  }
  if (action == kResetRequest && !CurrentAction) return ResetRequest();
  if (CurrentAction) {
    SetLastErrorText("Busy performing current action.");
    return kResultBusy;
  }
  WorkerAbort = 0;
  CurrentAction = static_cast<uint8_t>(action);
  ArmTimeout();
  Worker.reset();
  Worker = StartWinInetWorker();
  if (!Worker) {
    CurrentAction = 0;
    SetLastErrorText("The WinINet request path is not available.");
    return kResultHTTPProtocol;
  }
  // The action stays marked while the worker runs, so a second one is refused as busy.
  int result = WaitForWorker(*Worker);
  CurrentAction = 0;
  return result;
}

int HTTPClient::WaitForWorker(WinINetWorker& worker) {
  for (;;) {
    if (DoEvents() != 0) {
      if (worker.Finished()) {
        FlushEvents();  // the worker's last notifications
        return worker.ExitCode();
      }
      continue;
    }
    // The deadline passed or an interrupt came: one more chance, then the worker is stopped.
    CurrentAction = 0;
    if (worker.Finished()) {
      FlushEvents();
      return worker.ExitCode();
    }
    if (DoEvents() != 0) continue;
    TextString text(LastErrorText);
    worker.CloseHandles();
    WorkerAbort = 1;
    while (!worker.Finished()) WaitEvents(5, Window);
    worker.CloseHandles();
    SetLastErrorText(text.IsEmpty() ? "Interrupted." : text.CStr());
    return kResultInterrupted;
  }
}

int HTTPClient::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != kMsgWinINetStatus) return ProtocolClient::OnWindowMessage(message, wParam, lParam);
  if (!AbsoluteTimeout) ArmTimeout();
  const intptr_t* p = reinterpret_cast<const intptr_t*>(lParam);
  if (!p) return 0;
  const uint8_t outer = InWorkerEvent;
  InWorkerEvent = 1;
  const int result = FireWorkerEvent(wParam, p);
  InWorkerEvent = outer;
  return result;
}

int HTTPClient::FireWorkerEvent(uintptr_t code, const intptr_t* p) {
  auto text = [&](int i) { return reinterpret_cast<const char*>(p[i]); };
  switch (code) {
    case 1:
      return OnConnected(static_cast<int>(p[0]), text(1));
    case 2:
      return OnDisconnected(static_cast<int>(p[0]), text(1));
    case 3:
      return FireEndTransfer(static_cast<int>(p[0]));
    case 4:
      return OnError(static_cast<int>(p[0]), text(1));
    case 5:
      return FireHeader(text(0), text(1));
    case 6:
      return OnSSLStatus(text(0));
    case 7:
      return OnSSLServerAuthentication(reinterpret_cast<const void*>(p[0]),
                                       static_cast<int32_t>(p[1]), text(2), text(3), text(4),
                                       reinterpret_cast<int*>(p[5]));
    case 8:
      return FireStartTransfer(static_cast<int>(p[0]));
    case 9:
      return FireTransfer(static_cast<int>(p[0]), static_cast<int32_t>(p[1]),
                          static_cast<int32_t>(p[2]), text(3), static_cast<int32_t>(p[4]));
    default:
      return 0;
  }
}

}  // namespace tavrel
