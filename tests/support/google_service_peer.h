// The fake Gmail and People service of the tests (tests/peers/google_server.py), started once
// per test program on first use and stopped when the program ends; its control requests (reset,
// log, violations, mailbox) and a reader of its JSON answers. Windows build only.
#pragma once

#include <string>
#include <vector>

#include "docs/json/json_parser.h"

namespace tavrel::test {

struct GooglePeer {
  int httpPort = 0;   // 127.0.0.1: plain HTTP (control, OAuth) and the CONNECT tunnels
  int httpsPort = 0;  // 127.0.0.1: the Google hosts over TLS (certificate of ca)
  int pid = 0;
  std::string dir;
  std::string ca;  // the test CA, PEM
};

const GooglePeer& Google();
std::string GoogleControlURL(const std::string& name);
// A control request of the fake; its JSON answer.
std::string GoogleControl(const std::string& name, const std::string& body = "");

// Reads values of a JSON answer by path.
class JSONAnswer {
 public:
  explicit JSONAnswer(const std::string& text);
  std::string Text(const std::string& path);
  int Count(const std::string& path);

 private:
  JSONParser parser_;
};

struct GoogleRequest {
  std::string method, host, path, query, body, authorization;
};

// Every request the fake saw since its last reset; ApiLog leaves out the token requests.
std::vector<GoogleRequest> GoogleLog();
std::vector<GoogleRequest> GoogleApiLog();
std::vector<std::string> GoogleViolations();

std::string B64Url(const std::string& data);
// A mailbox of count messages ("message i" with "body i", or with two attachments); the ids.
std::vector<std::string> FillMailbox(int count, int pageSize, bool attachments = false);

}  // namespace tavrel::test
