// The WinINet request path: open, send and read one request through WinINet on a worker
// thread, posting the client's events to its window.
#include "net/http/wininet_request.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/file_names.h"
#include "core/text/text_utils.h"
#include "net/http/http_client.h"
#include "net/portable/wininet_tables.h"
#include "platform/heap.h"
#include "platform/iocp.h"
#include "platform/system_error.h"
#include "platform/system_tables.h"
#include "platform/text.h"
#include "platform/worker_thread_api.h"

namespace tavrel {

namespace {

// The bits 0x80000000, 0x00400000, 0x200 and 0x100 are the four behaviours named here, in that
// order; Request gives all of them up if WinINet rejects the flags.
constexpr uint32_t kRequestFlags = 0x80400300u;  // reload, keep connection, no UI, no cache
constexpr uint32_t kFlagNoCookies = 0x00080000u;
constexpr uint32_t kFlagSecure = 0x00C00000u;
constexpr uint32_t kOptionSecurityFlags = 31;
constexpr uint32_t kOptionIgnoreRevocation = 47;
constexpr uint32_t kOptionProxyUsername = 43;
constexpr uint32_t kOptionProxyPassword = 44;
constexpr uint32_t kQueryRawHeaders = 21;
constexpr uint32_t kAddHeaderReplace = 0xA0000000u;
// The result of an exchange that ran to its end but whose status code does not start with 2.
constexpr int kResultStatus = 151;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInsufficientBuffer = 122;

uint32_t ThreadMain(void* argument) {
  auto* worker = static_cast<WinINetRequestWorker*>(argument);
  plat::InitializeThreadCOM();
  const int result = worker->Run();
  plat::UninitializeThreadCOM();
  return static_cast<uint32_t>(result);
}

// The name has to stand at the start of a line: "A: b\r\nCookie: c" matches through the second
// test, while "Set-Cookie: c" matches neither.
bool HasCookieLine(const TextString& headers) {
  const char* text = headers.CStr();
  return std::strncmp(text, "Cookie:", 7) == 0 || std::strstr(text, "\nCookie:") != nullptr;
}

const char* MethodOf(int action) {
  switch (action) {
    case HTTPClient::kGet:
      return "GET";
    case HTTPClient::kPost:
      return "POST";
    case HTTPClient::kHead:
      return "HEAD";
    case HTTPClient::kPut:
      return "PUT";
    case HTTPClient::kPatch:
      return "PATCH";
    default:
      return nullptr;
  }
}

// WinINet takes null as "not given" and then uses its default or leaves the header out, which an
// empty string would not say.
const char* OrNull(const TextString& t) {
  return t.Length() ? t.CStr() : nullptr;
}
const char* OrNull(const ShortString& t) {
  return t.Length() ? t.CStr() : nullptr;
}

void SetOption32(plat::SysHandle handle, uint32_t option, uint32_t value) {
  const plat::WinINetFunctions& f = plat::WinINet();
  if (f.InternetSetOptionA) f.InternetSetOptionA(handle, option, &value, sizeof value);
}

// Reads the option first so that bits already set survive: 0x100 with bits 0x200 is written back
// as 0x300. If the query fails, the bits are set on top of 0.
void OrOption(plat::SysHandle handle, uint32_t option, uint32_t bits) {
  const plat::WinINetFunctions& f = plat::WinINet();
  uint32_t value = 0, size = sizeof value;
  if (!f.InternetQueryOptionA || !f.InternetQueryOptionA(handle, option, &value, &size)) value = 0;
  SetOption32(handle, option, value | bits);
}

void SetOptionText(plat::SysHandle handle, uint32_t option, const char* text) {
  const plat::WinINetFunctions& f = plat::WinINet();
  if (f.InternetSetOptionA)
    f.InternetSetOptionA(handle, option, const_cast<char*>(text),
                         static_cast<uint32_t>(std::strlen(text)));
}

}  // namespace

WinINetRequestWorker::WinINetRequestWorker(HTTPClient& client, int action)
    : client_(client), action_(action) {}

WinINetRequestWorker::~WinINetRequestWorker() {
  if (thread_) {
    // The thread uses this object until Run returns, so it must have ended before any member goes
    // away. The wait has no limit; to end a request early, the owner sets WorkerAbort and calls
    // CloseHandles beforehand.
    plat::WaitThreads(&thread_, 1, 0xFFFFFFFFu);
    plat::CloseThread(thread_);
  }
  CloseHandles();
}

bool WinINetRequestWorker::Start() {
  thread_ = plat::StartThread(&ThreadMain, this);
  // Without a thread nothing would ever set done_, and a caller polling Finished would wait
  // forever.
  if (!thread_) done_ = true;
  return thread_ != nullptr;
}

void WinINetRequestWorker::CloseHandles() {
  const plat::WinINetFunctions& f = plat::WinINet();
  // The handles go from child to parent: the request belongs to the connection, and the connection
  // to the session.
  for (std::atomic<void*>* h : {&request_, &connection_, &session_}) {
    void* handle = h->exchange(nullptr);
    if (handle && f.InternetCloseHandle) f.InternetCloseHandle(handle);
  }
}

// Sending the message blocks until the window's thread has handled it. That is why callers can
// pass arrays on their own stack and pointers into buffers they reuse right afterwards.
void WinINetRequestWorker::Post(uintptr_t code, const intptr_t* params) {
  plat::SendWindowMessage(client_.Window, kMsgWinINetStatus, code,
                          reinterpret_cast<intptr_t>(params));
}

void WinINetRequestWorker::OnStatus(void* context, uint32_t status, const void* info) {
  auto* worker = static_cast<WinINetRequestWorker*>(context);
  // The context is the worker pointer given to InternetConnectA and HttpOpenRequestA. The session
  // is opened without one, so a status without a context is dropped.
  if (!worker) return;
  const char* text = WinINetStatusText(status, info);
  // A null text marks a status that is not reported to the client.
  if (!text) return;
  const intptr_t params[] = {reinterpret_cast<intptr_t>(text), 0};
  worker->Post(6, params);
}

int WinINetRequestWorker::Run() {
  result_ = Request();
  // result_ is a plain int, so it must be written before the atomic done_: whoever sees Finished
  // return true can then read ExitCode.
  done_ = true;
  return result_;
}

// A request that ends early: the system's error, when nothing better was said, becomes the
// WinINet error text.
int WinINetRequestWorker::Fail(int result) {
  // Read before the cleanup below, whose own system calls may overwrite the thread's last error.
  const uint32_t error = plat::GetLastError();
  CloseHandles();
  client_.CloseOutput();
  // Fail(0) with a system error of 12007 returns 12007 and its text. Fail(kResultLocalFile) after
  // a text was set keeps both that result and that text, whatever the system error is.
  if ((result == 0 || client_.LastErrorText.Length() == 0) && error != 0) {
    TextString text;
    WinINetErrorTextOf(error, text);
    client_.SetLastErrorText(text.CStr());
    return static_cast<int>(error);
  }
  return result;
}

// The waiting thread stopped the request: 301 "Interrupted.".
int WinINetRequestWorker::Stopped() {
  client_.SetLastErrorText("Interrupted.");
  // The text is set first and the result is not 0, so Fail keeps both instead of reporting the
  // error that closing the handles caused.
  return Fail(kResultInterrupted);
}

// The in-memory body followed by the whole upload stream or file; 0 or 302.
int WinINetRequestWorker::JoinUploadBody(ByteString& out) {
  HTTPClient& c = client_;
  // A body stream takes precedence; PostDataFile is not looked at when both are set.
  if (c.BodyStream) {
    if (out.AssignString(c.PostData)) return kResultOutOfMemory;
    char buffer[16384];
    for (;;) {
      const int32_t got = c.BodyStream->Read(buffer, sizeof buffer);
      if (got == 0) return 0;
      if (got < 0) {
        c.SetLastErrorText("Error reading the body stream.");
        return kResultLocalFile;
      }
      if (out.Append(buffer, got)) return kResultOutOfMemory;
    }
  }
  ByteString file;
  if (ReadFileToBytes(c.PostDataFile.CStr(), file) != 0) {
    c.SetLastErrorText("Can't open attached file for reading.");
    return kResultLocalFile;
  }
  // Without an in-memory part the file's bytes are moved rather than copied, so a large upload is
  // held once.
  if (c.PostData.Length() == 0) {
    out = std::move(file);
    return 0;
  }
  if (out.AssignString(c.PostData) || out.AppendString(file)) return kResultOutOfMemory;
  return 0;
}

// One block of the body into LocalFile or the output stream, opened on the first block.
int WinINetRequestWorker::WriteOutput(const char* data, uint32_t length) {
  HTTPClient& c = client_;
  if (!c.OutputOpen) {
    // An output stream needs no opening. For a file, a nonzero result from either open call means
    // failure, and OutputOpen then stays false.
    if (!c.OutputStream && (c.AppendToFile ? c.OutputFile.OpenForAppend(c.LocalFile.CStr())
                                           : c.OutputFile.OpenForWriteNew(c.LocalFile.CStr()))) {
      c.SetLastErrorText("Can't open local file for writing.");
      return kResultLocalFile;
    }
    c.OutputOpen = true;
  }
  uint32_t error = 0;
  if (c.OutputStream) {
    // A short write counts as a failure; the rest of the block is not tried again.
    if (c.OutputStream->Write(data, static_cast<int32_t>(length)) == static_cast<int32_t>(length))
      return 0;
  } else {
    if (c.OutputFile.WriteAll(data, length) == 0) return 0;
    error = plat::GetLastError();
  }
  // The request ends with the system's error of the write, when it gave one.
  c.SetLastErrorText("Error writing to LocalFile");
  return error ? static_cast<int>(error) : kResultLocalFile;
}

int WinINetRequestWorker::Request() {
  HTTPClient& c = client_;
  const plat::WinINetFunctions& f = plat::WinINet();
  c.LastErrorCode = 0;
  c.SetLastErrorText("");
  c.ContentLength = -1;
  c.TransferredData.Clear();

  uint32_t flags = kRequestFlags;
  // A Cookie line supplied by the caller switches WinINet's own cookie handling off, so the two do
  // not both supply cookies.
  if (!c.UseWinInetCookies || HasCookieLine(c.OtherHeaders)) flags |= kFlagNoCookies;
  const char* method = MethodOf(action_);
  if (!method) return 0;
  c.StatusLine.Clear();
  const bool https = c.Target.scheme.EqualsNoCase("https");
  // The checks of scheme and host return directly rather than through Fail: no handle is open yet,
  // and the text set here is the one to report.
  if (!https && !c.Target.scheme.EqualsNoCase("http")) {
    c.SetLastErrorText("Specified URLScheme is invalid.");
    return kResultBadScheme;
  }
  if (c.Target.host.Length() == 0) {
    c.SetLastErrorText("No server specified in URL");
    return kResultNoServer;
  }
  // These functions are indispensable. The ones for options and added headers are tested where
  // they are used.
  if (!f.InternetOpenA || !f.InternetConnectA || !f.HttpOpenRequestA || !f.HttpSendRequestA ||
      !f.HttpQueryInfoA || !f.InternetReadFile || !f.InternetCloseHandle)
    return Fail(0);

  CloseHandles();
  // Access 0 takes the proxy settings configured in the system, 1 connects directly and 3 uses the
  // proxy named here: server "cache1" with port 3128 becomes "cache1:3128". A leading '*' in
  // ProxyServer is not a server name but introduces credentials, which are set on the request
  // further down.
  const bool preconfigured = c.ProxyServer.CStr()[0] == '*' || c.ProxyAutoDetect;
  uint32_t access = 1;
  char proxy[300] = {};
  if (preconfigured) {
    access = 0;
  } else if (c.ProxyServer.Length()) {
    access = 3;
    std::snprintf(proxy, sizeof proxy, "%s:%d", c.ProxyServer.CStr(),
                  static_cast<int>(c.ProxyPort));
  }
  session_ =
      f.InternetOpenA(OrNull(c.UserAgent), access, access == 3 ? proxy : nullptr, nullptr, 0);
  if (!session_) return Fail(0);
  // Installed before connecting, because the connection and request handles inherit the callback
  // from the session.
  plat::SetWinINetStatusHandler(session_, &WinINetRequestWorker::OnStatus);
  connection_ = f.InternetConnectA(session_, c.Target.host.CStr(),
                                   static_cast<uint16_t>(c.Target.port), OrNull(c.User),
                                   OrNull(c.Password), 3, 0, reinterpret_cast<uintptr_t>(this));
  if (!connection_) return Fail(0);

  const WinINetSecurity security = MapSecurityFlags(c.SSLSecurityFlags);
  if (https) {
    flags |= security.flags | (security.ignoreRevocationOption ? 0x2Fu : 0u) | kFlagSecure;
  }
  // WinINet takes the version as "HTTP/1.1"; the client keeps "1.1".
  TextString version;
  // Both "1.0" and "HTTP/1.0" end up as "HTTP/1.0". An empty HTTPVersion leaves version empty, and
  // OrNull then lets WinINet choose.
  if (c.HTTPVersion.Length()) {
    if (std::strncmp(c.HTTPVersion.CStr(), "HTTP/", 5) != 0) version.AssignCStr("HTTP/");
    version.AppendCStr(c.HTTPVersion.CStr());
  }
  // WinINet reads this array up to the null entry; the whole Accept text goes in as a single
  // entry.
  const char* accept[2] = {c.Accept.CStr(), nullptr};
  const char** acceptTypes = c.Accept.Length() ? accept : nullptr;
  for (;;) {
    request_ = f.HttpOpenRequestA(connection_, method, c.Target.path.CStr(), OrNull(version),
                                  OrNull(c.Referer), acceptTypes, flags,
                                  reinterpret_cast<uintptr_t>(this));
    if (request_ || plat::GetLastError() != kErrorInvalidParameter || flags == 0) break;
    // The second attempt drops the optional flags, including the one against cookies, but keeps
    // kFlagSecure so that an https request is never opened as plain http.
    flags = https ? kFlagSecure : 0;
    if (!https || c.WorkerAbort) {
      request_ = f.HttpOpenRequestA(connection_, method, c.Target.path.CStr(), OrNull(version),
                                    OrNull(c.Referer), acceptTypes, flags,
                                    reinterpret_cast<uintptr_t>(this));
      break;
    }
  }
  if (!request_) return Fail(0);
  if (https) {
    // These options live on the request handle, so they have to be set between opening and sending
    // it.
    if (security.flags) OrOption(request_, kOptionSecurityFlags, security.flags);
    if (security.ignoreRevocationOption) SetOption32(request_, kOptionIgnoreRevocation, 1);
  }

  struct Header {
    const char* name;
    const TextString* value;
  } headers[] = {{"Content-Type", &c.ContentType},
                 {"From", &c.From},
                 {"If-Modified-Since", &c.IfModifiedSince},
                 {"Pragma", &c.Pragma}};
  for (const Header& h : headers) {
    if (h.value->Length() == 0) continue;
    TextString line(h.name);
    line.AppendCStr(": ");
    line.AppendString(*h.value);
    line.AppendCStr("\r\n");
    // A length of 0xFFFFFFFF tells WinINet to measure the text up to its terminator.
    if (!f.HttpAddRequestHeadersA ||
        !f.HttpAddRequestHeadersA(request_, line.CStr(), 0xFFFFFFFFu, 0))
      return Fail(0);
  }
  if (c.OtherHeaders.Length() &&
      (!f.HttpAddRequestHeadersA ||
       !f.HttpAddRequestHeadersA(request_, c.OtherHeaders.CStr(), 0xFFFFFFFFu, kAddHeaderReplace)))
    return Fail(0);

  // Proxy credentials reach WinINet only as its two options, never a log line.
  const char* proxyText = c.ProxyServer.CStr();
  // "*joe*x*y" gives the user name "joe" and the password "x*y", since the split is at the first
  // '*' after the leading one. "*joe" sets a user name alone, and a lone "*" sets nothing.
  if (proxyText[0] == '*' && proxyText[1]) {
    char credentials[100] = {};
    std::snprintf(credentials, sizeof credentials, "%s", proxyText + 1);
    if (char* star = std::strchr(credentials, '*')) {
      *star = 0;
      SetOptionText(request_, kOptionProxyPassword, star + 1);
    }
    SetOptionText(request_, kOptionProxyUsername, credentials);
    // The copy on the stack is erased once both options have been set from it.
    plat::WipeBytes(credentials, sizeof credentials);
  }
  // Set after the credentials from ProxyServer, so ProxyUser and ProxyPassword override them when
  // given.
  if (c.ProxyUser.Length()) SetOptionText(request_, kOptionProxyUsername, c.ProxyUser.CStr());
  if (c.ProxyPassword.Length())
    SetOptionText(request_, kOptionProxyPassword, c.ProxyPassword.CStr());

  // An upload file or body stream follows the in-memory body in the one buffer WinINet sends.
  ByteString joined;
  const ByteString* bodyBytes = &c.PostData;
  // Reading the whole upload into memory also lets the resend below use the same bytes without
  // rewinding the stream.
  if (c.BodyStream || c.PostDataFile.Length()) {
    if (int result = JoinUploadBody(joined)) return Fail(result);
    bodyBytes = &joined;
  }
  void* body = bodyBytes->Length() ? const_cast<char*>(bodyBytes->Data()) : nullptr;
  const uint32_t bodyLength = static_cast<uint32_t>(bodyBytes->Length());
  if (!f.HttpSendRequestA(request_, nullptr, 0, body, bodyLength)) {
    // The request is sent again at most once, and just for these two errors when SSLSecurityFlags
    // already permits the relaxation; the option is changed before resending.
    const uint32_t error = plat::GetLastError();
    bool retried = false;
    if (error == 12044 && security.ignoreRevocationOption) {
      OrOption(request_, kOptionIgnoreRevocation, 1);
      retried = true;
    } else if (error == 12045 && (c.SSLSecurityFlags & 0x10)) {
      OrOption(request_, kOptionSecurityFlags, kWinINetIgnoreUnknownCA);
      const intptr_t warning[] = {
          reinterpret_cast<intptr_t>("Warning: the certification authority check is turned off "
                                     "by SSLSecurityFlags; sending again"),
          0};
      Post(6, warning);
      retried = true;
    }
    if (!retried || !f.HttpSendRequestA(request_, nullptr, 0, body, bodyLength)) return Fail(0);
  }
  intptr_t connected[] = {0, reinterpret_cast<intptr_t>("OK"), 0};
  Post(1, connected);
  // Direction 0 is sending and 1 is receiving. The end of sending is posted further down, once the
  // response headers have been read.
  intptr_t sending[] = {0, 0};
  Post(8, sending);

  uint32_t size = 4000;
  ByteString raw;
  raw.SetLength(static_cast<int32_t>(size));
  if (!f.HttpQueryInfoA(request_, kQueryRawHeaders, raw.Data(), &size, nullptr)) {
    // When the buffer is too small, WinINet stores the size it needs in size, so the second query
    // gets a buffer that fits.
    if (plat::GetLastError() != kErrorInsufficientBuffer) return Fail(0);
    raw.SetLength(static_cast<int32_t>(size) + 1);
    size += 1;
    if (!f.HttpQueryInfoA(request_, kQueryRawHeaders, raw.Data(), &size, nullptr)) return Fail(0);
  }
  raw.SetLength(static_cast<int32_t>(size));
  Post(3, sending);

  bool first = true;
  // The block holds lines that each end in a zero byte. For "HTTP/1.1 200 OK", n is 15 and the
  // next line starts at 16; the first line becomes StatusLine and empty ones are skipped.
  for (int32_t at = 0; at < raw.Length();) {
    const char* line = raw.Data() + at;
    const int32_t n = static_cast<int32_t>(std::strlen(line));
    at += n + 1;
    if (first) {
      c.StatusLine.Assign(line, n);
      first = false;
      continue;
    }
    if (n == 0) continue;
    c.TransferredHeaders.Append(line, n);
    c.TransferredHeaders.AppendCStr("\r\n");
    // The line is cut into name and value on a copy that lives to the end of this pass, long
    // enough because Post returns after the client has handled the event.
    ByteString split(line, n);
    const char* value = split.SplitHeaderLine();
    if (!value) value = "";
    const char* name = split.CStr();
    c.ResponseHeaders.Add(name, value);
    const intptr_t header[] = {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(value),
                               0};
    Post(5, header);
    if (plat::lstrcmpiA(name, "Content-Type") == 0) c.ResponseContentType.AssignCStr(value);
    if (plat::lstrcmpiA(name, "Content-Length") == 0) c.ContentLength = StrToInt64(value);
    if (plat::lstrcmpiA(name, "Set-Cookie") == 0) c.ParseSetCookie(value);
  }
  if (c.WorkerAbort) return Stopped();
  intptr_t receiving[] = {1, 0};
  Post(8, receiving);

  // A length of 0 or an unknown one becomes -1, and the loop then reads until WinINet delivers no
  // more bytes.
  int64_t remaining = c.ContentLength > 0 ? c.ContentLength : -1;
  int64_t received = 0;
  char block[2000];
  const bool toOutput = c.OutputStream || c.LocalFile.Length();
  // The waiting thread can stop the loop at any moment: CloseHandles sets request_ to null, and
  // WorkerAbort tells a stop from a real read error.
  while (request_ && !c.WorkerAbort) {
    uint32_t want = sizeof block;
    if (c.ReadContentLength && remaining >= 0) {
      if (remaining == 0) break;
      // With ReadContentLength and a length of 4500 the reads ask for 2000, 2000 and 500 bytes,
      // and then the loop ends without another read.
      if (remaining < want) want = static_cast<uint32_t>(remaining);
    }
    uint32_t got = 0;
    if (!f.InternetReadFile(request_, block, want, &got))
      return c.WorkerAbort ? Stopped() : Fail(0);
    if (got == 0) break;
    if (c.ReadContentLength && remaining >= 0) remaining -= got;
    received += got;
    int64_t keep = got;
    // MaxTransferredData limits just the copy in memory. With a limit of 5000 and 4000 bytes
    // stored, a block of 2000 adds 1000 and later blocks add nothing, while the output and the
    // Transfer event still get the full block.
    if (c.MaxTransferredData > 0) {
      const int64_t room = c.MaxTransferredData - c.TransferredData.Length();
      keep = room < 0 ? 0 : (room < keep ? room : keep);
    }
    // A failed append is reported, but the download goes on.
    if (keep > 0 && c.TransferredData.Append(block, keep) != 0)
      c.OnError(200, "Error appending to TransferredData.");
    if (toOutput) {
      if (int result = WriteOutput(block, got)) return Fail(result);
    }
    // Stays -1 when the length is unknown. 2000 of 4500 bytes gives 44, and a body longer than
    // announced is held at 100.
    int32_t percent = -1;
    if (c.ContentLength > 0) {
      const int64_t p = received * 100 / c.ContentLength;
      percent = static_cast<int32_t>(p > 100 ? 100 : p);
    }
    const intptr_t transfer[] = {1,
                                 static_cast<intptr_t>(received),
                                 percent,
                                 reinterpret_cast<intptr_t>(block),
                                 static_cast<intptr_t>(got),
                                 0};
    Post(9, transfer);
  }
  if (c.WorkerAbort) return Stopped();
  // Closed before the closing events are posted, so their handlers find the output complete.
  c.CloseOutput();
  Post(3, receiving);
  intptr_t disconnected[] = {0, reinterpret_cast<intptr_t>("OK"), 0};
  Post(2, disconnected);
  // Points into the client's StatusLine, not into WinINet memory, so it outlives CloseHandles.
  const char* status = std::strchr(c.StatusLine.CStr(), ' ');
  CloseHandles();
  // "HTTP/1.1 204 No Content" returns 0; "HTTP/1.1 404 Not Found" leaves "404 Not Found" as the
  // error text and returns kResultStatus. A response without a status line counts as success.
  if (c.StatusLine.Length() == 0 || (status && status[1] == '2')) return 0;
  c.SetLastErrorText(status ? status + 1 : c.StatusLine.CStr());
  return kResultStatus;
}

bool WinINetAvailable() {
  return plat::WinINet().InternetOpenA != nullptr;
}

std::unique_ptr<WinINetWorker> StartWinINetRequest(HTTPClient& client, int action) {
  if (!WinINetAvailable()) return nullptr;
  // The checks that SSLSecurityFlags turns off are named in a warning (in the calling thread).
  const WinINetSecurity security = MapSecurityFlags(client.SSLSecurityFlags);
  if (client.Target.scheme.EqualsNoCase("https") &&
      (security.flags || security.ignoreRevocationOption)) {
    TextString off, line("WinINet certificate checks turned off by SSLSecurityFlags: ");
    DescribeIgnoredChecks(security, off);
    line.AppendString(off);
    client.FireLog(1, line.CStr(), "Warning");
  }
  auto worker = std::unique_ptr<WinINetRequestWorker>(new (std::nothrow)
                                                          WinINetRequestWorker(client, action));
  // If the thread did not start, the worker is destroyed here; its destructor then has no thread
  // to wait for and no handles to close.
  if (!worker || !worker->Start()) return nullptr;
  return worker;
}

}  // namespace tavrel
