// The SMTP server of the client tests: tests/peers/smtp_peer.py on python3-aiosmtpd, one per
// case, on a free loopback port, configured by a JSON text and read back through its log.
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/codec/base64.h"
#include "core/text/byte_string.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {

inline std::string FromBase64(const std::string& text) {
  TextString s(text.c_str());
  if (Base64Decode(s, false, false, false) != 0) return "<bad base64>";
  return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

// A test CA and a server certificate for 127.0.0.1 and localhost under it, made once.
struct SMTPTestPKI {
  PeerDir dir{"smtp-pki"};
  std::string caPem;
  SMTPTestPKI() {
    RunPeerCommand(
        "cd " + dir.unix +
        " && openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj '/CN=Tavrel SMTP Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign "
        "-keyout ca.key -out ca.pem 2>/dev/null"
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n'"
        " > leaf.ext && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost "
        "-keyout leaf.key -out leaf.csr 2>/dev/null && openssl x509 -req -days 2 -set_serial 7 "
        "-in leaf.csr -CA ca.pem -CAkey ca.key -extfile leaf.ext -out leaf.pem 2>/dev/null"
        " && openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj /CN=localhost "
        "-addext subjectAltName=IP:127.0.0.1 -keyout self.key -out self.pem 2>/dev/null"
        " && printf 'subjectAltName=DNS:other.example\nextendedKeyUsage=serverAuth\n' > other.ext"
        " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=other.example -keyout other.key "
        "-out other.csr 2>/dev/null && openssl x509 -req -days 2 -set_serial 8 -in other.csr "
        "-CA ca.pem -CAkey ca.key -extfile other.ext -out other.pem 2>/dev/null");
    std::ifstream in(dir.Host("ca.pem"), std::ios::binary);
    caPem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

inline const SMTPTestPKI& SMTPPKI() {
  static const SMTPTestPKI* pki = new SMTPTestPKI();
  return *pki;
}

class SMTPPeer {
 public:
  // config holds the members of smtp_peer.py's JSON object; "cert" and "key" are added from the
  // test PKI: "leaf" (127.0.0.1 and localhost under the test CA), "self" (self-signed) or
  // "other" (under the test CA for another name).
  explicit SMTPPeer(const std::string& config, const std::string& script = "smtp_peer.py",
                    const std::string& certificate = "leaf")
      : dir_(CurrentTestName() + "-smtp") {
    std::string full = "{\"cert\": \"" + SMTPPKI().dir.Unix(certificate + ".pem") +
                       "\", \"key\": \"" + SMTPPKI().dir.Unix(certificate + ".key") + "\"";
    if (!config.empty()) full += ", " + config;
    full += "}";
    std::ofstream(dir_.Host("config.json"), std::ios::binary) << full;
    RunPeerCommand("timeout 300 /usr/bin/python3 " +
                   PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/" + script) + " " +
                   dir_.unix + " > " + dir_.Unix("out.txt") + " 2>&1 &");
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(dir_.Host("port"));
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) SleepAtLeast(std::chrono::milliseconds(10));
    }
  }
  ~SMTPPeer() { RunPeerCommand("kill $(cat " + dir_.Unix("pid") + ") 2>/dev/null"); }
  SMTPPeer(const SMTPPeer&) = delete;
  SMTPPeer& operator=(const SMTPPeer&) = delete;

  int port() const { return port_; }
  std::string Read(const std::string& file) const {
    std::ifstream in(dir_.Host(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The rest of each log line that starts with the tag and a space.
  std::vector<std::string> Log(const std::string& tag) const {
    std::vector<std::string> out;
    std::ifstream in(dir_.Host("log.txt"), std::ios::binary);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(tag + " ", 0) == 0) out.push_back(line.substr(tag.size() + 1));
    return out;
  }
  // The decoded values of a base64 log tag (DATA, MSG).
  std::vector<std::string> Decoded(const std::string& tag) const {
    std::vector<std::string> out;
    for (const std::string& s : Log(tag)) out.push_back(FromBase64(s));
    return out;
  }
  std::string Diagnostics() const { return Read("log.txt") + Read("out.txt"); }
  const PeerDir& dir() const { return dir_; }

 private:
  PeerDir dir_;
  int port_ = 0;
};

}  // namespace tavrel::test
