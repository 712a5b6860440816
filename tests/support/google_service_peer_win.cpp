/*
 * Starts a Python server in the background, waits for its port file and then steers it with HTTP
 * requests on the loopback address. GoogleControl builds its URL through Google(), so the first
 * control request starts the server if nothing has yet. The log, violation and mailbox helpers
 * send such a request and pick values out of the JSON answer with JSONAnswer, counting array
 * elements from 1. One static record holds the ports, pid and CA; the pid is also copied to
 * g_stopper, which ends the server at program exit.
 */
#include "support/google_service_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/codec/base64.h"
#include "net/http/http_client.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pid stays 0 until Google() has waited for the port file, so a program that never used the
// server runs no kill.
struct PeerStopper {
  int pid = 0;
  ~PeerStopper() {
    if (pid) RunPeerCommand("kill " + std::to_string(pid));
  }
} g_stopper;

}  // namespace

// started is set before the launch, so a failed start is not tried again: later calls return at
// once, with httpPort still 0.
const GooglePeer& Google() {
  static GooglePeer peer;
  static bool started = false;
  if (started) return peer;
  started = true;
  peer.dir = PeerTempDir("google-peer");
  const std::string root(TAVREL_SOURCE_DIR);
  // The closing & leaves the server in the background; without it RunPeerCommand would wait for
  // the server itself to end.
  RunPeerCommand("/usr/bin/python3 " + PeerPath(root + "/tests/peers/google_server.py") +
                 " --dir " + PeerPath(peer.dir) + " --shapes " +
                 PeerPath(std::string(TAVREL_SHARED_DIR) + "/vectors/api-shapes/google") +
                 " --idle 300 >/dev/null 2>&1 &");
  // Waits at least 30 seconds in all (3000 pauses of 10 ms) before giving up. The file counts only
  // when all three numbers can be read; after a partial read httpPort goes back to 0 and the file
  // is opened afresh.
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(peer.dir + "\\ports");
    if (in >> peer.httpPort >> peer.httpsPort >> peer.pid) break;
    peer.httpPort = 0;
    SleepAtLeast(std::chrono::milliseconds(10));
  }
  g_stopper.pid = peer.pid;
  // Read once, straight after the port file, so the server has to write ca.pem before ports.
  peer.ca = ReadAll(peer.dir + "\\ca.pem");
  return peer;
}

std::string GoogleControlURL(const std::string& name) {
  return "http://127.0.0.1:" + std::to_string(Google().httpPort) + "/control/" + name;
}

// A control request of the fake; its JSON answer.
std::string GoogleControl(const std::string& name, const std::string& body) {
  // Sent as a POST even when body is empty. A failed request marks the test as failed but does not
  // stop it, and the caller still gets whatever TransferredData holds.
  HTTPClient client;
  client.Reset();
  client.SetTimeout(60, true);
  client.PostData.Assign(body.data(), static_cast<int32_t>(body.size()));
  EXPECT_EQ(0, client.Post(GoogleControlURL(name).c_str())) << name << client.LastErrorText.CStr();
  return std::string(client.TransferredData.CStr(), client.TransferredData.Length());
}

// The options are set after the reset and before Parse; BuildDOM has to be on by then, because
// Text and Count look up paths once parsing is over. Code page 65001 is UTF-8.
JSONAnswer::JSONAnswer(const std::string& text) {
  parser_.ResetToDefaults();
  parser_.CodePage = 65001;
  parser_.Document().BuildDOM = true;
  parser_.Document().StringProcessingOptions = 3;
  parser_.InputText.Assign(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(0, parser_.Parse()) << text;
}

std::string JSONAnswer::Text(const std::string& path) {
  bool found = false;
  parser_.TrySetXPath(path.c_str(), &found);
  return found ? parser_.GetXText() : "<none>";
}

int JSONAnswer::Count(const std::string& path) {
  bool found = false;
  parser_.TrySetXPath(path.c_str(), &found);
  return found ? parser_.Document().GetXChildCount() : 0;
}

std::vector<GoogleRequest> GoogleLog() {
  JSONAnswer answer(GoogleControl("log"));
  std::vector<GoogleRequest> out;
  // A missing log counts as 0 and gives an empty list. Elements are numbered from 1, so the first
  // method is at /json/log/[1]/method.
  const int n = answer.Count("/json/log");
  for (int i = 1; i <= n; ++i) {
    const std::string at = "/json/log/[" + std::to_string(i) + "]/";
    out.push_back({answer.Text(at + "method"), answer.Text(at + "host"), answer.Text(at + "path"),
                   answer.Text(at + "query"), answer.Text(at + "body"),
                   answer.Text(at + "authorization")});
  }
  return out;
}

// The API requests alone, without the token requests of the OAuth helper.
std::vector<GoogleRequest> GoogleApiLog() {
  std::vector<GoogleRequest> out;
  // rfind with position 0 matches only at the start: /o/oauth2/token is left out, /x/o/oauth2/
  // would stay.
  for (const GoogleRequest& r : GoogleLog())
    if (r.path.rfind("/o/oauth2/", 0) != 0) out.push_back(r);
  return out;
}

std::vector<std::string> GoogleViolations() {
  JSONAnswer answer(GoogleControl("violations"));
  std::vector<std::string> out;
  const int n = answer.Count("/json/violations");
  for (int i = 1; i <= n; ++i)
    out.push_back(answer.Text("/json/violations/[" + std::to_string(i) + "]"));
  return out;
}

std::string B64Url(const std::string& data) {
  ByteString out;
  Base64UrlEncode(out, data.data(), static_cast<int32_t>(data.size()));
  return out.CStr();
}

// A mailbox of messages made from (subject, body) pairs; the fake's ids.
std::vector<std::string> FillMailbox(int count, int pageSize, bool attachments) {
  // The JSON is put together by hand, which works because the raw values are base64url text and
  // need no escaping. A count of 0 sends an empty messages array.
  std::string body = "{\"pageSize\":" + std::to_string(pageSize) + ",\"messages\":[";
  for (int i = 0; i < count; ++i) {
    std::string mime = "To: a@example.com\r\nFrom: B <b@example.com>\r\nSubject: message " +
                       std::to_string(i) + "\r\nMIME-Version: 1.0\r\n";
    // With attachments each message has the same text, "hello", and the same two files, so only
    // the number in the subject tells them apart.
    if (attachments) {
      mime +=
          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: "
          "text/plain\r\n\r\nhello\r\n--b1\r\nContent-Type: application/octet-stream\r\n"
          "Content-Disposition: attachment; filename=\"a.bin\"\r\nContent-Transfer-Encoding: "
          "base64\r\n\r\nAAECAw==\r\n--b1\r\nContent-Type: text/plain\r\nContent-Disposition: "
          "attachment; filename=\"b.txt\"\r\n\r\nsecond\r\n--b1--\r\n";
    } else {
      mime += "Content-Type: text/plain\r\n\r\nbody " + std::to_string(i) + "\r\n";
    }
    body += std::string(i ? "," : "") + "{\"raw\":\"" + B64Url(mime) + "\"}";
  }
  body += "]}";
  JSONAnswer answer(GoogleControl("mailbox", body));
  std::vector<std::string> ids;
  for (int i = 1; i <= answer.Count("/json/ids"); ++i)
    ids.push_back(answer.Text("/json/ids/[" + std::to_string(i) + "]"));
  return ids;
}

}  // namespace tavrel::test
