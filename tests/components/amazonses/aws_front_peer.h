// The verifying SES front (tests/peers/ses_front.py) before moto, for the tests of the AWS
// request client and the SES engine: started once per test program, with its control calls.
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/http/http_client.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {

constexpr const char kFrontAccessKey[] = "AKIAIOSFODNN7EXAMPLE";
constexpr const char kFrontSecretKey[] = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

struct FrontPorts {
  int http = 0;
  int tls = 0;
  int moto = 0;
};

namespace front_detail {

// A front of its own: a test CA and a server certificate for localhost made with openssl in
// its directory, then the front (with prefix before the interpreter, e.g. a faketime command).
struct FrontProcess {
  explicit FrontProcess(const std::string& prefix = "") : dir(PeerTempDir("ses-front")) {
    const std::string unixDir = PeerPath(dir);
    RunPeerCommand("cd " + unixDir +
                   " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=SES-Test-CA"
                   " -keyout ca.key -out ca.pem"
                   " && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost"
                   " -keyout server.key -out server.csr"
                   " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1' > ext.cnf"
                   " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                   " -days 2 -extfile ext.cnf -out server.pem");
    const std::string script =
        PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/ses_front.py");
    RunPeerCommand(prefix + std::string(TAVREL_PATH_PYTHON) + " " + script + " --port-file " +
                   unixDir + "/ports --cert " + unixDir + "/server.pem --key " + unixDir +
                   "/server.key --secret '" + kFrontSecretKey + "' &");
    const std::string file = File("ports");
    for (int attempt = 0; attempt < 3000 && !pid; ++attempt) {
      std::ifstream in(file);
      if (in >> ports.http >> ports.tls >> ports.moto >> pid) break;
      pid = 0;
      SleepAtLeast(std::chrono::milliseconds(10));
    }
  }
  ~FrontProcess() {
    if (pid) RunPeerCommand("kill " + std::to_string(pid));
  }
  FrontProcess(const FrontProcess&) = delete;
  FrontProcess& operator=(const FrontProcess&) = delete;
  std::string File(const std::string& name) const {
#ifdef _WIN32
    return dir + "\\" + name;
#else
    return dir + "/" + name;
#endif
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir;
  FrontPorts ports;
  int pid = 0;
};

}  // namespace front_detail

using FrontProcess = front_detail::FrontProcess;

namespace front_detail {

inline std::string Fetch(const std::string& url, const char* method, const std::string& body) {
  HTTPClient c;
  c.Reset();
  c.PostData.Assign(body.data(), static_cast<int32_t>(body.size()));
  const int r = std::string(method) == "POST" ? c.Post(url.c_str()) : c.Get(url.c_str());
  if (r) return "fetch failed " + std::to_string(r);
  return std::string(c.TransferredData.CStr(), static_cast<size_t>(c.TransferredData.Length()));
}

}  // namespace front_detail

// The front the tests of this program share, started by the first call.
inline const FrontProcess& SharedFront() {
  static const FrontProcess process;
  return process;
}

inline const FrontPorts& Front() {
  return SharedFront().ports;
}

inline std::string FrontURL(const std::string& path = "/") {
  return "http://127.0.0.1:" + std::to_string(Front().http) + path;
}

inline std::string TakeFrontLog() {
  return front_detail::Fetch(FrontURL("/__front/log"), "GET", "");
}

inline std::string TakeFrontRequests() {
  return front_detail::Fetch(FrontURL("/__front/requests"), "GET", "");
}

inline void QueueFrontFault(int status, const std::string& contentType, const std::string& body) {
  std::string json = "{\"status\": " + std::to_string(status) + ", \"type\": \"" + contentType +
                     "\", \"body\": \"";
  for (char c : body) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  json += "\"}";
  front_detail::Fetch(FrontURL("/__front/fault"), "POST", json);
}

inline std::string MotoGet(const std::string& path) {
  return front_detail::Fetch("http://127.0.0.1:" + std::to_string(Front().moto) + path, "GET", "");
}

// What moto stored of the raw messages, read with Python's email (tests/peers/ses_stored_mail.py
// gives the line format).
inline std::vector<std::string> MotoStoredMail() {
  PeerDir dir("ses-stored");
  {
    std::ofstream out(dir.Host("data.json"), std::ios::binary);
    out << MotoGet("/moto-api/data.json");
  }
  return PeerLines(
      dir, std::string(TAVREL_PATH_PYTHON) + " " +
               PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/ses_stored_mail.py") + " " +
               dir.Unix("data.json"));
}

// tinyproxy on a free loopback port, stopped by its pid file however the test ends; with a
// connectPort, CONNECT is allowed to that port.
struct TinyProxy {
  explicit TinyProxy(const std::string& name, int connectPort = 0) : dir(name) {
    const std::vector<std::string> free =
        PeerLines(dir, std::string(TAVREL_PATH_PYTHON) + " " +
                           PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/free_port.py"));
    if (free.size() != 1) return;
    port = std::stoi(free[0]);
    {
      std::ofstream conf(dir.Host("tinyproxy.conf"), std::ios::binary);
      conf << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
           << "Allow 127.0.0.1\n";
      if (connectPort) conf << "ConnectPort " << connectPort << "\n";
      conf << "PidFile \"" << dir.Unix("tinyproxy.pid") << "\"\nLogFile \""
           << dir.Unix("tinyproxy.log") << "\"\nLogLevel Connect\n";
    }
    RunPeerCommand("tinyproxy -d -c " + dir.Unix("tinyproxy.conf") + " > " + dir.Unix("out.txt") +
                   " 2>&1 &");
    RunPeerCommand(std::string(TAVREL_PATH_PYTHON) + " " +
                   PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/wait_port.py") + " " +
                   std::to_string(port));
  }
  ~TinyProxy() {
    std::ifstream pidFile(dir.Host("tinyproxy.pid"));
    int pid = 0;
    if (pidFile >> pid) RunPeerCommand("kill " + std::to_string(pid));
  }
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;
  std::string Read(const std::string& file) const {
    std::ifstream in(dir.Host(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  PeerDir dir;
  int port = 0;
};

}  // namespace tavrel::test
