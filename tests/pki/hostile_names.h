// The certificates of hostile_names.py, made at test time: a CA whose name constraints permit
// only attacker.com, leaves with hostile names for a victim host under it, and a stand-in for
// Python's nullbytecert.pem. Each is kept as DER and as PEM files (NAME.pem, NAME.key) in the
// peer folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/codec/base64.h"
#include "pki/x509/x509_decode.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel::test {

struct HostileNames {
  explicit HostileNames(const std::string& name, const std::string& victim = "bank.com")
      : dir(name) {
    const std::string script =
        PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pki/hostile_names.py");
    for (const std::string& line :
         PeerLines(dir, "/usr/bin/python3 " + script + " " + dir.unix + " " + victim)) {
      std::istringstream in(line);
      std::string label, base64;
      in >> label >> base64;
      ByteString bytes(base64.c_str());
      Base64Decode(bytes, false, false, true);
      der[label] = bytes;
    }
  }
  // The certificate decoded for verification; null when the script did not make it.
  std::unique_ptr<X509Certificate> Decode(const std::string& label) const {
    auto found = der.find(label);
    if (found == der.end()) return nullptr;
    auto certificate = std::make_unique<X509Certificate>();
    if (DecodeCertificateBytes(found->second, *certificate) != 0 ||
        certificate->encoding.AssignString(found->second) != 0 ||
        certificate->DecodeCertificateForVerify() != 0)
      return nullptr;
    return certificate;
  }

  PeerDir dir;
  std::map<std::string, ByteString> der;
};

}  // namespace tavrel::test
