// The verifying SES front (tests/peers/ses_front.py) before moto, for the tests of the AWS
// request client and the SES engine: started once per test program, with its control calls.
#pragma once

#include <chrono>
#include <fstream>
#include <string>

#include "net/http/http_client.h"
#include "support/peer_command.h"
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

struct FrontProcess {
  FrontProcess() {
    const std::string dir = PeerTempDir("ses-front");
    const std::string script =
        PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/ses_front.py");
    RunPeerCommand(std::string(TAVREL_PATH_PYTHON) + " " + script + " --port-file " +
                   PeerPath(dir) + "/ports --secret '" + kFrontSecretKey + "' &");
#ifdef _WIN32
    const std::string file = dir + "\\ports";
#else
    const std::string file = dir + "/ports";
#endif
    for (int attempt = 0; attempt < 3000 && !pid; ++attempt) {
      std::ifstream in(file);
      int tlsPort = 0;
      if (in >> ports.http >> tlsPort >> ports.moto >> pid) {
        ports.tls = tlsPort;
        break;
      }
      pid = 0;
      SleepAtLeast(std::chrono::milliseconds(10));
    }
  }
  ~FrontProcess() {
    if (pid) RunPeerCommand("kill " + std::to_string(pid));
  }
  FrontPorts ports;
  int pid = 0;
};

inline std::string Fetch(const std::string& url, const char* method, const std::string& body) {
  HTTPClient c;
  c.Reset();
  c.PostData.Assign(body.data(), static_cast<int32_t>(body.size()));
  const int r = std::string(method) == "POST" ? c.Post(url.c_str()) : c.Get(url.c_str());
  if (r) return "fetch failed " + std::to_string(r);
  return std::string(c.TransferredData.CStr(), static_cast<size_t>(c.TransferredData.Length()));
}

}  // namespace front_detail

inline const FrontPorts& Front() {
  static front_detail::FrontProcess process;
  return process.ports;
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

}  // namespace tavrel::test
