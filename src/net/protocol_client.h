// ProtocolClient: the request/reply client. Incoming data collects in the reply text; a wait
// lasts until a complete unit (a line, in line mode) has arrived. It records the status of the
// last connect and disconnect for the protocol's own error reports.
#pragma once

#include <cstdint>

#include "core/file_handle.h"
#include "net/tcp_client.h"

namespace tavrel {

class ProtocolClient : public TCPClient {
 public:
  ProtocolClient();
  ~ProtocolClient() override;

  int Config(ConfigSetting& setting, const char** answer) override;
  int SetErrorAndReturn(int code, const char* text) override { return FailWith(code, text); }
  int ReportConnected(int code) override;
  int ReportDisconnected(int code) override;
  int OnDataIn(const char* data, uint32_t n, int endOfUnit) override;
  bool GetMaskSensitiveData() const override { return MaskSensitiveData != 0; }

  // The reply check of the protocol classes; a non-zero result ends the wait.
  virtual int CheckReply() { return 0; }
  virtual int OnReplyWait() { return 0; }
  virtual int Connect() { return ConnectAndWait(); }
  // With a ConnectionTimeout above 0 the connect waits by it instead of the Timeout.
  int ConnectAndWait() override;
  virtual int Disconnect() { return DisconnectSSL(); }
  virtual int Reset() { return 0; }
  using TCPConnection::Connect;
  const char* ALPNOffer() const override { return ALPNExtension.CStr(); }

  int WaitForReply();
  int FailWith(int code, const char* text);
  int SendBuffer(const void* data, uint32_t n);
  int SendCommand(const char* command, const char* argument);

  TextString Reply;
  uint8_t ReplyPending = 0;
  uint8_t StopReadingAfterReply = 1;
  int32_t ConnectStatusCode = 0;
  int32_t DisconnectStatusCode = 0;
  TextString ConnectStatusText;
  FileHandle TransferFile;
  uint8_t TransferInProgress = 0;
  uint8_t UseExtendedDST = 1;
  uint8_t CloseStreamAfterTransfer = 1;
  int32_t ConnectionTimeout = 0;
  TextString TransferText;
  TextString ALPNExtension;
  uint8_t MaskSensitiveData = 1;
};

// TransferClient: the base of the transfer protocols; sending reports its progress.
class TransferClient : public ProtocolClient {
 public:
  int OnBytesSent(uint64_t count) override { return OnTransferProgress(count, 0); }
  virtual int OnTransferProgress(uint64_t count, int flag) {
    (void)count;
    return flag;
  }
};

}  // namespace tavrel
