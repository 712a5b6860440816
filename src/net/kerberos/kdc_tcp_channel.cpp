#include "net/kerberos/kdc_tcp_channel.h"

#include <cstring>

namespace tavrel {

const char kRecordTooLongText[] = "Message too long";

namespace {

constexpr uint32_t kConnectTimeoutSeconds = 60;

}  // namespace

int KDCTCPChannel::Attach(RecordReceiver* owner) {
  Owner = owner;
  if (Connection.Socket != plat::kInvalidSocket) Connection.Disconnect();
  if (int rc = Connection.Reset()) return rc;
  // Records come in whatever pieces the stream gives, and a connection carries the exchanges
  // of many runs: reading goes on after each arrival.
  Connection.StopReadingAfterReply = 0;
  Connection.RecordReader = &Reader;
  Reader.Attach(Owner);
  Active = 0;
  Error.Clear();
  return 0;
}

int KDCTCPChannel::SetActive(bool on) {
  if (on && Active) return kResultChannelActive;
  if (Reader.Collected() || Reader.Refused()) Connect(false, Connection.GetTimeout());
  Reader.Attach(Owner);
  Active = on ? 1 : 0;
  return 0;
}

int KDCTCPChannel::Fail(int code) {
  Error.AssignString(Connection.LastErrorText);
  return code;
}

int KDCTCPChannel::Connect(bool on, uint32_t timeout) {
  Connection.SetTimeout(kConnectTimeoutSeconds, true);
  int rc = on ? Connection.Connect() : Connection.Disconnect();
  Connection.SetTimeout(timeout, true);
  return rc ? Fail(rc) : 0;
}

int KDCTCPChannel::Send(const ByteString& bytes, const char* host, int32_t port, uint32_t timeout) {
  if (bytes.IsEmpty()) return 0;
  ByteString record;
  const uint32_t length = static_cast<uint32_t>(bytes.Length());
  int rc = 0;
  for (int shift = 24; !rc && shift >= 0; shift -= 8)
    rc = record.AppendByte(static_cast<uint8_t>(length >> shift));
  if (!rc) rc = record.AppendString(bytes);
  if (rc) return rc;
  const bool open = Connection.Socket != plat::kInvalidSocket && Connection.IsConnectionReady();
  const bool same =
      std::strcmp(Connection.RemoteHostText.CStr(), host) == 0 && Connection.RemotePort == port;
  if (open && !same) rc = Connect(false, timeout);
  if (!rc && !(open && same)) {
    rc = Connection.RemoteHostText.AssignCStr(host);
    if (!rc) rc = Connection.SetRemotePort(port);
    if (!rc) rc = Connect(true, timeout);
    if (rc) return Error.IsEmpty() ? Fail(rc) : rc;
  }
  if (rc) return rc;
  SentOnKeptConnection = open && same;
  if (int r = LastRecord.AssignString(record)) return r;
  rc = Connection.SendBuffer(record.CStr(), static_cast<uint32_t>(record.Length()));
  return rc ? Fail(rc) : 0;
}

int KDCTCPChannel::Resend(uint32_t timeout) {
  if (!SentOnKeptConnection || LastRecord.IsEmpty() || Reader.Collected()) return 1;
  SentOnKeptConnection = false;
  Reader.Attach(Owner);
  if (int rc = Connect(true, timeout)) return rc;
  const int rc =
      Connection.SendBuffer(LastRecord.CStr(), static_cast<uint32_t>(LastRecord.Length()));
  return rc ? Fail(rc) : 0;
}

}  // namespace tavrel
